#include "tests/support/PrivateHome.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The processor's parameter tree and editor need JUCE's message manager; an
// editor opened by a test must not go online or touch the user's settings.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const vellanor::testing::PrivateHome home ("vellanor-processor-tests");
    return RUN_ALL_TESTS();
}
