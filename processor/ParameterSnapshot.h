#pragma once

#include "engine/EngineParams.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vellanor
{
// Reads 27 parameters (all but midiMode, scaleRoot and scaleType) and converts
// them to engine units. One atomic load per value; no allocation, no lock.
EngineParams pullParameters (juce::AudioProcessorValueTreeState& apvts);

// One parameter's raw value, read as its default when it is not finite.
float pullRawValue (const juce::AudioProcessorValueTreeState& apvts, const char* id);
} // namespace vellanor
