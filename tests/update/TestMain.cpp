#include "SettingsWriterProcess.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc > 1 && juce::String (argv[1]) == vellanor::testing::settingsWriterFlag)
        return vellanor::testing::runSettingsWriter (argc, argv);

    // The fetches go to a server of the test's own on 127.0.0.1: never through a proxy.
   #if ! JUCE_WINDOWS
    setenv ("no_proxy", "*", 1);
    setenv ("NO_PROXY", "*", 1);
   #endif

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
