#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vellanor::params
{
// Every parameter the plug-in exposes, in the order hosts list them.
constexpr int numParameters = 30;

juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

// Shared value text of the proportion parameters: 0.35 reads "35 %", and a
// value that is not finite reads "--".
juce::String percentText (float value, int maximumStringLength);
} // namespace vellanor::params
