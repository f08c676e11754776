#include "processor/ParameterSnapshot.h"

#include <cmath>

namespace vellanor
{
namespace
{
float raw (const juce::AudioProcessorValueTreeState& apvts, const char* id) { return pullRawValue (apvts, id); }

bool isOn (float value) { return value > 0.5f; }

// Levels at or below the floor are silence, not a tiny gain.
float decibelsToGain (float decibels)
{
    return decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}
} // namespace

// A value that is not finite counts as the parameter's default, so that no
// road by which one might arrive can leave the engine silent or ringing NaN.
float pullRawValue (const juce::AudioProcessorValueTreeState& apvts, const char* id)
{
    const float value = apvts.getRawParameterValue (id)->load();

    if (std::isfinite (value))
        return value;

    const auto* parameter = apvts.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}

EngineParams pullParameters (juce::AudioProcessorValueTreeState& apvts)
{
    EngineParams p;
    p.model = isOn (raw (apvts, "model"));
    p.masterTune = raw (apvts, "masterTune");
    p.stretch = raw (apvts, "stretch");
    p.temperament = static_cast<std::int32_t> (raw (apvts, "temperament"));
    p.unisonDetune = raw (apvts, "unisonDetune");
    p.decayScale = raw (apvts, "decayScale");
    p.brightness = raw (apvts, "brightness");
    p.redamp = raw (apvts, "redamp");
    p.halfPedal = raw (apvts, "halfPedal");
    p.freeze = isOn (raw (apvts, "freeze"));
    p.freezeInput = raw (apvts, "freezeInput");
    p.pickupPos = raw (apvts, "pickupPos");
    p.pickupDrive = raw (apvts, "pickupDrive");
    p.blend = raw (apvts, "blend");
    p.unaCorda = raw (apvts, "unaCorda");
    p.felt = raw (apvts, "felt");
    p.coupling = raw (apvts, "coupling");
    p.stereoWidth = raw (apvts, "stereoWidth");
    p.dampersTop = static_cast<std::int32_t> (raw (apvts, "dampersTop")) - 1;
    p.eco = isOn (raw (apvts, "eco"));
    p.inputGain = decibelsToGain (raw (apvts, "inputGain"));
    p.mix = raw (apvts, "mix");
    p.outputGain = decibelsToGain (raw (apvts, "outputGain"));
    p.predelay = raw (apvts, "predelay") * 0.001f;
    p.duck = raw (apvts, "duck");
    p.wetLoCut = raw (apvts, "wetLoCut");
    p.wetHiCut = raw (apvts, "wetHiCut");
    return p;
}
} // namespace vellanor
