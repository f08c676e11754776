/*
 * Helpers shared by the processor tests. They set parameters through the normalised host path,
 * read the stored plain values, build MIDI messages and buffers, make repeatable noise, measure
 * energy and capture every normalised value. Inside namespace vellanor, a bare testing:: names
 * these helpers, so test files write ::testing:: to reach gtest.
 */
#pragma once

#include "processor/VellanorProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace vellanor::testing
{
// Sets a parameter to a plain value the way a host or control does.
inline void setPlain (VellanorProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (id);
    // An ASSERT inside a void helper returns only from the helper; the calling test goes on after
    // the failure is recorded.
    ASSERT_NE (parameter, nullptr) << id;
    // The plain value goes through the parameter's own range into 0..1, then to the host, the same
    // path a control or automation takes.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

inline float rawValue (VellanorProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

inline juce::MidiMessage noteOn (int note, int velocity = 100, int channel = 1)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
}

inline juce::MidiMessage noteOff (int note, int channel = 1)
{
    return juce::MidiMessage::noteOff (channel, note, (juce::uint8) 64);
}

inline juce::MidiMessage controller (int number, int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}

inline juce::MidiBuffer midiOf (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer midi;
    int position = 0;

    for (const auto& message : messages)
        midi.addEvent (message, position++);

    return midi;
}

// Deterministic test noise in [-amplitude, amplitude].
inline void fillNoise (juce::AudioBuffer<float>& buffer, int seed, float amplitude = 0.25f)
{
    // A seeded juce::Random repeats its sequence. nextFloat lies in [0, 1), so each sample lies in
    // [-amplitude, amplitude).
    juce::Random random (seed);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * amplitude);
}

inline double energy (const juce::AudioBuffer<float>& buffer)
{
    double sum = 0.0;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);

    // The sum of squares over every channel and sample, not normalised by length.
    return sum;
}

// Every parameter's normalised value, to show that something left them all alone.
inline std::vector<float> allParameterValues (VellanorProcessor& processor)
{
    std::vector<float> values;

    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());

    return values;
}
} // namespace vellanor::testing
