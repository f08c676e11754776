/*
 * Finds the settings file and carries into it whatever an older location still holds.
 * updateSettingsOptions gives the current options, and legacySettingsFile reuses them with the
 * folder set back to the bare application name on Linux and BSD. On other platforms both give the
 * same file, so settingsFile skips the move. moveSettingsFile merges under the inter-process lock
 * that SharedPropertiesFile also takes when it saves, so a save cannot interleave with the merge.
 */
#include "SettingsFile.h"

namespace vellanor
{
namespace
{
constexpr const char* applicationName = "Vellanor";

// $XDG_CONFIG_HOME when it names an absolute path, as the convention asks;
// ~/.config otherwise.
juce::File userConfigFolder()
{
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

    // An empty or relative value, such as "config", falls back to ~/.config.
    if (configHome.startsWithChar ('/'))
        return juce::File (configHome);

    return juce::File ("~/.config");
}

// Options for a file that is only read, so nothing is written back to it when it is closed.
juce::PropertiesFile::Options readOnly (juce::PropertiesFile::Options options)
{
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;
    return options;
}
} // namespace

juce::PropertiesFile::Options updateSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = ".settings";
   #if JUCE_LINUX || JUCE_BSD
    // An absolute folder name is used as it is.
    options.folderName = userConfigFolder().getFullPathName();
   #else
    options.folderName = applicationName;
   #endif
    options.osxLibrarySubFolder = "Application Support/Vellanor";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File legacySettingsFile()
{
    auto options = updateSettingsOptions();
   #if JUCE_LINUX || JUCE_BSD
    options.folderName = applicationName;
   #endif
    return options.getDefaultFile();
}

juce::File settingsFile()
{
    const auto current = updateSettingsOptions().getDefaultFile();
    const auto legacy = legacySettingsFile();

    // Where both paths name the same file, the move is skipped; the current path is returned
    // whatever the move's outcome.
    if (legacy != current && legacy.existsAsFile())
        moveSettingsFile (legacy, current);

    return current;
}

bool moveSettingsFile (const juce::File& oldFile, const juce::File& currentFile)
{
    juce::InterProcessLock fileLock (settingsFileLockName);

    if (! fileLock.enter (settingsFileLockTimeoutMs))
        return false;

    // Another process may have moved it while this one waited.
    if (! oldFile.existsAsFile())
        return true;

    juce::PropertiesFile old (oldFile, readOnly (updateSettingsOptions()));

    if (! old.isValidFile())
        return false;

    auto options = updateSettingsOptions();
    // A negative delay keeps the setValue calls below from saving one by one; the merge is written
    // once, by save, after its folder exists.
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile current (currentFile, options);

    if (! current.isValidFile())
        return false;

    const auto& oldValues = old.getAllProperties();

    // Only keys the current file lacks are taken: old {a: 1, b: 2} merged into current {b: 3}
    // gives {a: 1, b: 3}.
    for (int i = 0; i < oldValues.size(); ++i)
        if (! current.containsKey (oldValues.getAllKeys()[i]))
            current.setValue (oldValues.getAllKeys()[i], oldValues.getAllValues()[i]);

    if (! currentFile.getParentDirectory().createDirectory() || ! current.save())
        return false;

    // The old file is deleted only after the merge is on disk, so a failure before this point
    // keeps both files.
    if (! oldFile.deleteFile())
        return false;

    const auto oldFolder = oldFile.getParentDirectory();

    if (oldFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
        oldFolder.deleteFile();

    return true;
}
} // namespace vellanor
