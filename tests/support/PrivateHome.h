#pragma once

#include "editor/UpdateChecker.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdlib>

namespace vellanor::testing
{
// Points HOME at a fresh temporary folder (named uniquely, since ctest runs
// several test processes at once) whose update settings have automatic
// checks switched off, so anything that opens an editor neither goes online nor
// touches the user's real settings file. Restores HOME when it goes.
struct PrivateHome
{
    explicit PrivateHome (const juce::String& name = "vellanor-test-home")
        : home (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile (name + "-" + juce::Uuid().toString()))
    {
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

        juce::PropertiesFile settings (updateSettingsOptions());
        settings.setValue ("updatesEnabled", false);
        settings.saveIfNeeded();
    }

    ~PrivateHome()
    {
        restore ("HOME", previousHome);
        restore ("XDG_CONFIG_HOME", previousConfigHome);
        home.deleteRecursively();
    }

    PrivateHome (const PrivateHome&) = delete;
    PrivateHome& operator= (const PrivateHome&) = delete;

    const juce::String previousHome { juce::SystemStats::getEnvironmentVariable ("HOME", {}) };
    const juce::String previousConfigHome { juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}) };
    const juce::File home;

private:
    static void restore (const char* variable, const juce::String& value)
    {
        if (value.isNotEmpty())
            ::setenv (variable, value.toRawUTF8(), 1);
        else
            ::unsetenv (variable);
    }
};
} // namespace vellanor::testing
