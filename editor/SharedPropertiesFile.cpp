#include "SharedPropertiesFile.h"

namespace vellanor
{
namespace
{
juce::PropertiesFile::Options readOnly (juce::PropertiesFile::Options options)
{
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;
    options.processLock = nullptr;
    return options;
}
} // namespace

SharedPropertiesFile::SharedPropertiesFile (const Options& o)
    : SharedPropertiesFile (o.getDefaultFile(), o)
{
}

SharedPropertiesFile::SharedPropertiesFile (const juce::File& f, const Options& o)
    : juce::PropertiesFile (f, o),
      baseline (getAllProperties()),
      options (o)
{
}

SharedPropertiesFile::~SharedPropertiesFile()
{
    saveIfNeeded();

    // Whatever happened, the base class must not write its whole copy over the file.
    setNeedsToBeSaved (false);
}

bool SharedPropertiesFile::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return ! needsToBeSaved() || save();
}

bool SharedPropertiesFile::save()
{
    const juce::ScopedLock sl (getLock());

    juce::InterProcessLock fileLock (settingsFileLockName);

    if (! fileLock.enter (settingsFileLockTimeoutMs))
        return false;

    auto& values = getAllProperties();

    // What is on disk now, written by anyone; if it cannot be read, this
    // writer's own copy is the best there is.
    juce::PropertiesFile disk (getFile(), readOnly (options));
    auto merged = disk.isValidFile() && getFile().existsAsFile() ? disk.getAllProperties() : values;

    for (int i = 0; i < values.size(); ++i)
    {
        const auto& key = values.getAllKeys()[i];
        const auto& value = values.getAllValues()[i];

        if (! baseline.containsKey (key) || baseline[key] != value)
            merged.set (key, value);
    }

    for (const auto& key : baseline.getAllKeys())
        if (! values.containsKey (key))
            merged.remove (juce::StringRef (key));

    values = merged;
    const auto written = juce::PropertiesFile::save();

    if (written)
        baseline = merged;

    fileLock.exit();
    return written;
}

void SharedPropertiesFile::timerCallback()
{
    saveIfNeeded();
}
} // namespace vellanor
