#pragma once

#include "processor/VellanorProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cmath>
#include <limits>

// What the worst hosts feed a plug-in: hostile input audio, MIDI floods and
// parameter automation. Shared by the host-torture test and the soak benchmark.
namespace vellanor::testing
{
enum class InputKind
{
    silence,
    noise,
    square,        // full scale, random period
    dc,
    denormalNoise, // magnitudes far below the smallest normal float
    hot,           // well above full scale
    nonFinite,     // noise with bursts of NaN and infinities
    quietNaN,      // silence with a burst of NaN in one channel
    numKinds
};

enum class MidiKind
{
    none,
    sparse,       // a few notes and pedal moves, as a player makes them
    flood,        // thousands of channel messages on all channels
    garbage,      // random status and data bytes, truncated messages
    sysex,        // short and long system-exclusive messages among notes
    outOfRange,   // notes below A0 and above C8 only
    pedalPanic,   // pedal down, chords, controllers 120 and 123 mid-pedal
    numKinds
};

// The parameters whose change redesigns the strings.
inline constexpr std::array<const char*, 13> designParameterIds {
    "model", "masterTune", "stretch", "temperament", "unisonDetune", "decayScale", "brightness",
    "redamp", "freeze", "pickupPos", "unaCorda", "felt", "eco"
};

inline bool isDesignParameter (const juce::AudioProcessorParameter& parameter)
{
    if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter))
        for (auto* id : designParameterIds)
            if (withId->paramID == id)
                return true;

    return false;
}

// A normalised value with the range ends well represented.
inline float randomNormalised (juce::Random& random)
{
    const int pick = random.nextInt (10);
    return pick == 0 ? 0.0f : pick == 1 ? 1.0f : random.nextFloat();
}

// Sets every parameter (or every parameter but the design ones) the way a host
// plays back automation: no gestures, new values every call.
inline void automateParameters (VellanorProcessor& processor, juce::Random& random, bool includeDesign)
{
    for (auto* parameter : processor.getParameters())
        if (includeDesign || ! isDesignParameter (*parameter))
            parameter->setValueNotifyingHost (randomNormalised (random));
}

// Fills the first numChannels channels of buffer; its other channels are left alone.
inline void fillInput (juce::AudioBuffer<float>& buffer, int numChannels, InputKind kind, juce::Random& random)
{
    const int n = buffer.getNumSamples();
    const int period = 2 + random.nextInt (400);
    const float level = random.nextFloat() * 2.0f - 1.0f;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* out = buffer.getWritePointer (ch);

        for (int i = 0; i < n; ++i)
        {
            const float noise = random.nextFloat() * 2.0f - 1.0f;

            switch (kind)
            {
                case InputKind::silence: out[i] = 0.0f; break;
                case InputKind::noise: out[i] = 0.5f * noise; break;
                case InputKind::square: out[i] = (i / (period / 2 + 1)) % 2 == 0 ? 1.0f : -1.0f; break;
                case InputKind::dc: out[i] = level; break;
                case InputKind::denormalNoise: out[i] = noise * std::numeric_limits<float>::denorm_min() * 1000.0f; break;
                case InputKind::hot: out[i] = 16.0f * noise; break;
                case InputKind::nonFinite:
                case InputKind::numKinds: out[i] = 0.5f * noise; break;
                case InputKind::quietNaN: out[i] = 0.0f; break;
            }
        }
    }

    if ((kind != InputKind::nonFinite && kind != InputKind::quietNaN) || n == 0)
        return;

    const float specials[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity() };
    const int bursts = 1 + random.nextInt (4);

    for (int b = 0; b < bursts; ++b)
    {
        const int start = random.nextInt (n);
        const int length = juce::jmin (n - start, 1 + random.nextInt (300));
        auto* out = buffer.getWritePointer (random.nextInt (numChannels));

        for (int i = start; i < start + length; ++i)
            out[i] = specials[kind == InputKind::quietNaN ? 0 : random.nextInt (3)];
    }
}

// Fills midi for one block of numSamples; returns true when an event is longer
// than 8 bytes (JUCE copies those to the heap when the block's MIDI is read).
inline bool fillMidi (juce::MidiBuffer& midi, int numSamples, MidiKind kind, juce::Random& random)
{
    midi.clear();
    bool longEvent = false;
    const int lastPosition = juce::jmax (1, numSamples);
    // Now and then a time stamp outside the block, as sloppy hosts send.
    auto position = [&]
    {
        if (random.nextInt (20) != 0)
            return random.nextInt (lastPosition);
        return random.nextBool() ? -1 - random.nextInt (50) : numSamples + random.nextInt (100);
    };
    auto channel = [&] { return 1 + random.nextInt (16); };
    auto note = [&] { return 21 + random.nextInt (88); };

    auto addBytes = [&] (const juce::uint8* bytes, int size)
    {
        midi.addEvent (bytes, size, position());
        longEvent = longEvent || size > 8;
    };

    switch (kind)
    {
        case MidiKind::none:
        case MidiKind::numKinds:
            break;

        case MidiKind::sparse:
            for (int i = random.nextInt (4); --i >= 0;)
            {
                const int pick = random.nextInt (3);
                midi.addEvent (pick == 0   ? juce::MidiMessage::noteOn (1, note(), (juce::uint8) (1 + random.nextInt (127)))
                               : pick == 1 ? juce::MidiMessage::noteOff (1, note())
                                           : juce::MidiMessage::controllerEvent (1, 64, random.nextInt (128)),
                               position());
            }
            break;

        case MidiKind::flood:
            for (int i = 1000 + random.nextInt (4000); --i >= 0;)
            {
                const auto status = (juce::uint8) (0x80 + random.nextInt (0x70));
                const juce::uint8 bytes[] = { status, (juce::uint8) random.nextInt (128), (juce::uint8) random.nextInt (128) };
                // Half the controllers go to the pedal and the panic controllers.
                const bool pedalOrPanic = (status & 0xf0) == 0xb0 && random.nextBool();
                juce::uint8 controller[] = { status, (juce::uint8) (random.nextBool() ? 64 : 120 + 3 * random.nextInt (2)),
                                             bytes[2] };
                addBytes (pedalOrPanic ? controller : bytes, 3);
            }
            break;

        case MidiKind::garbage:
            for (int i = 100 + random.nextInt (2000); --i >= 0;)
            {
                juce::uint8 bytes[8];
                const int size = 1 + random.nextInt ((int) sizeof (bytes));

                for (auto& byte : bytes)
                    byte = (juce::uint8) random.nextInt (256);

                // A status byte first, or JUCE drops the event; the rest is anything.
                bytes[0] |= 0x80;
                addBytes (bytes, size);
            }
            break;

        case MidiKind::sysex:
            for (int i = 1 + random.nextInt (20); --i >= 0;)
            {
                std::array<juce::uint8, 512> bytes {};
                const int size = random.nextBool() ? 2 + random.nextInt (7) : 9 + random.nextInt ((int) bytes.size() - 9);
                bytes[0] = 0xf0;

                for (int b = 1; b < size - 1; ++b)
                    bytes[(size_t) b] = (juce::uint8) random.nextInt (128);

                bytes[(size_t) size - 1] = 0xf7;
                addBytes (bytes.data(), size);
                midi.addEvent (juce::MidiMessage::noteOn (channel(), note(), (juce::uint8) 90), position());
            }
            break;

        case MidiKind::outOfRange:
            for (int i = 1 + random.nextInt (200); --i >= 0;)
            {
                const int outside = random.nextBool() ? random.nextInt (21) : 109 + random.nextInt (19);
                midi.addEvent (random.nextBool() ? juce::MidiMessage::noteOn (channel(), outside, (juce::uint8) 100)
                                                 : juce::MidiMessage::noteOff (channel(), outside),
                               position());
            }
            break;

        case MidiKind::pedalPanic:
            midi.addEvent (juce::MidiMessage::controllerEvent (channel(), 64, 127), 0);

            for (int i = 0; i < 40; ++i)
                midi.addEvent (juce::MidiMessage::noteOn (channel(), note(), (juce::uint8) 100), position());

            midi.addEvent (juce::MidiMessage::controllerEvent (channel(), 64, 40 + random.nextInt (50)), position());
            midi.addEvent (juce::MidiMessage::allNotesOff (channel()), position());
            midi.addEvent (juce::MidiMessage::noteOn (channel(), note(), (juce::uint8) 100), position());
            midi.addEvent (juce::MidiMessage::allSoundOff (channel()), position());
            break;
    }

    return longEvent;
}

// The largest output magnitude the output chain can produce from input whose
// largest finite magnitude is maxInput: the soft clip keeps the wet part below
// 4, the mix is a proportion and the output gain tops out at +12 dB.
inline float outputBound (float maxInput)
{
    const float maximumOutputGain = std::pow (10.0f, 12.0f * 0.05f);
    return juce::jmax (4.0f, maxInput) * maximumOutputGain * 1.0001f;
}
} // namespace vellanor::testing
