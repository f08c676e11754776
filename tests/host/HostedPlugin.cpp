/*
 * Helpers shared by the host tests. They find the built VST3 bundle from the module path fixed at
 * build time, scan it and load an instance. They also map a processor parameter id to the id a
 * host sees, so parameters can be found in a hosted instance's list. loadVellanor rescans the
 * bundle on every call and creates its instance from the first description found.
 */
#include "HostedPlugin.h"

namespace vellanor::testing
{
// Three parent steps climb from the module file to the bundle directory that the VST3 format
// scans.
juce::File vst3Bundle()
{
    // <bundle>/Contents/<architecture>/Vellanor.so
    return juce::File (VELLANOR_VST3_MODULE_FILE).getParentDirectory().getParentDirectory().getParentDirectory();
}

juce::OwnedArray<juce::PluginDescription> scanVst3Bundle()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, vst3Bundle().getFullPathName());
    return types;
}

std::unique_ptr<juce::AudioPluginInstance> loadVellanor (juce::String& error, double sampleRate, int blockSize)
{
    auto types = scanVst3Bundle();

    // An empty scan leaves a reason in error and returns null, so callers can print error beside
    // their null check.
    if (types.isEmpty())
    {
        error = "no plug-in found in " + vst3Bundle().getFullPathName();
        return {};
    }

    juce::VST3PluginFormat format;
    // On failure this returns null and fills error.
    return format.createInstanceFromDescription (*types.getFirst(), sampleRate, blockSize, error);
}

juce::String hostedParameterId (const juce::String& processorParameterId)
{
    // JUCE's wrapper hashes the id and clears the top bit for hosts that dislike negative ids.
    auto id = static_cast<juce::uint32> (processorParameterId.hashCode()) & 0x7fffffffu;
    return juce::String (id);
}

juce::AudioProcessorParameter* findHostedParameter (juce::AudioPluginInstance& plugin,
                                                    const juce::String& processorParameterId)
{
    const auto wanted = hostedParameterId (processorParameterId);

    // Linear search: parameters that are not hosted parameters are skipped, the first matching id
    // wins, and null means none matched.
    for (auto* parameter : plugin.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (withId->getParameterID() == wanted)
                return parameter;

    return nullptr;
}

void setHostedParameterFromText (juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    // The parameter converts the text itself, so clamping and units follow the plug-in's rules,
    // and the change is notified as a user edit would be.
    parameter.setValueNotifyingHost (parameter.getValueForText (text));
}
} // namespace vellanor::testing
