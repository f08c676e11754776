#include "editor/UpdateChecker.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace
{
// Every editor the tests open starts an update check. A home folder of our own
// with automatic checks switched off keeps the tests off the network and away
// from the user's real settings file.
juce::File makePrivateHome()
{
    auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("vellanor-editor-tests", {}, false);
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    return home;
}

void switchOffUpdateChecks()
{
    juce::PropertiesFile settings (vellanor::updateSettingsOptions());
    settings.setValue ("updatesEnabled", false);
    settings.saveIfNeeded();
}
} // namespace

int main (int argc, char** argv)
{
    const auto home = makePrivateHome();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        switchOffUpdateChecks();
        testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
