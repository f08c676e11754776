/*
 * Child-process side of the concurrent-writer test: stores count keys, each named prefix plus
 * index and holding its index, and saves after each one; it returns 2 for too few arguments and 1
 * on a failed save.
 */
#include "SettingsWriterProcess.h"

#include "editor/SharedPropertiesFile.h"
#include "editor/UpdateChecker.h"

namespace vellanor::testing
{
int runSettingsWriter (int argc, char** argv)
{
    if (argc < 5)
        return 2;

    const juce::File file { juce::String (argv[2]) };
    const juce::String prefix (argv[3]);
    const auto count = juce::String (argv[4]).getIntValue();

    // No message loop here: no save timer.
    auto options = updateSettingsOptions();
    options.millisecondsBeforeSaving = -1;
    SharedPropertiesFile settings (file, options);

    for (int i = 0; i < count; ++i)
    {
        settings.setValue (prefix + juce::String (i), i);

        if (! settings.saveIfNeeded())
            return 1;
    }

    return 0;
}
} // namespace vellanor::testing
