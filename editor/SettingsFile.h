#pragma once

#include "SharedPropertiesFile.h"

namespace vellanor
{
// The options of the one settings file the update check and the standalone
// program share. On Linux it lives in the user's configuration folder
// ($XDG_CONFIG_HOME, or ~/.config), read afresh on each call.
juce::PropertiesFile::Options updateSettingsOptions();

// The settings file, after moving into it what an earlier version left in
// the place it used to keep its settings.
juce::File settingsFile();

// Where earlier versions kept the update check's settings: a folder of its
// own in the home folder on Linux; nowhere else differs.
juce::File legacySettingsFile();

// Adds the keys of an old settings file that the current one lacks (the
// current file's values are the newer), then removes the old file, and its
// folder when nothing else is in it. Leaves the old file where it is if it
// cannot be read or the merged file cannot be written.
bool moveSettingsFile (const juce::File& oldFile, const juce::File& currentFile);
} // namespace vellanor
