#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vellanor
{
// One lock for every settings file of the product, held by whoever writes or
// moves one: saves are rare and short.
inline constexpr const char* settingsFileLockName = "VellanorSettingsFile";
inline constexpr int settingsFileLockTimeoutMs = 2000;

// A properties file that several writers keep open at once: the update checker
// of every open editor, in either deliverable, and the standalone program.
// A save re-reads the file under an inter-process lock and writes back what is
// there with only this writer's own changes applied, so keys that another
// writer stored since this one read the file survive.
//
// Call saveIfNeeded() and save() through this type: the base class versions
// write the whole in-memory copy.
class SharedPropertiesFile : public juce::PropertiesFile
{
public:
    explicit SharedPropertiesFile (const Options&);
    SharedPropertiesFile (const juce::File&, const Options&);
    ~SharedPropertiesFile() override;

    bool saveIfNeeded();
    bool save();

private:
    void timerCallback() override;

    // The values as this writer last read or wrote them; what differs from
    // them now is this writer's change.
    juce::StringPairArray baseline;
    Options options;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedPropertiesFile)
};
} // namespace vellanor
