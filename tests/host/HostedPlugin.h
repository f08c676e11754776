#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>

namespace vellanor::testing
{
// The built Vellanor.vst3 bundle.
juce::File vst3Bundle();

// What a host's scan finds in the bundle.
juce::OwnedArray<juce::PluginDescription> scanVst3Bundle();

// A new instance of the plug-in, loaded through JUCE's VST3 hosting; null and
// a message in error when loading fails.
std::unique_ptr<juce::AudioPluginInstance> loadVellanor (juce::String& error,
                                                         double sampleRate = 48000.0,
                                                         int blockSize = 512);

// The hosted parameter whose VST3 id JUCE's wrapper derives from the
// processor's parameter id; null if the plug-in has none.
juce::AudioProcessorParameter* findHostedParameter (juce::AudioPluginInstance& plugin,
                                                    const juce::String& processorParameterId);

// JUCE's wrapper's VST3 parameter id for a processor parameter id.
juce::String hostedParameterId (const juce::String& processorParameterId);

// Sets a hosted parameter to a plain value given as text, as a host's typed entry does.
void setHostedParameterFromText (juce::AudioProcessorParameter& parameter, const juce::String& text);

// A fixture holding one freshly loaded instance.
class HostedPluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = loadVellanor (error);
        ASSERT_NE (plugin, nullptr) << error;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace vellanor::testing
