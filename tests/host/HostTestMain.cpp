#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The hosting code and the plug-in's parameter texts expect a message manager;
// the test thread is the message thread for the whole run.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
