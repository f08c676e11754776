#include "processor/VellanorProcessor.h"

#include "processor/ParameterSnapshot.h"
#include "processor/ScaleMasks.h"

#include <algorithm>
#include <cmath>

namespace vellanor
{
namespace
{
constexpr int lowestNote = 21;
constexpr int highestNote = lowestNote + VellanorProcessor::numKeys - 1;

bool isPianoNote (int note) { return note >= lowestNote && note <= highestNote; }

// How far the sustain pedal lifts the dampers: nothing below 0.2, fully from 0.8,
// and a power curve between whose exponent the half-pedal shape sets (3.6 to 0.4).
float pedalLift (float pedal, float halfPedal)
{
    if (pedal <= 0.2f)
        return 0.0f;

    if (pedal >= 0.8f)
        return 1.0f;

    const float exponent = (1.0f - halfPedal) * 3.2f + 0.4f;
    return std::pow ((pedal - 0.2f) / 0.6f, exponent);
}
} // namespace

void VellanorProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // A host that skips prepareToPlay gets silence; the engine is not ready to run.
    if (blockSize == 0)
    {
        buffer.clear();
        return;
    }

    const auto snapshot = pullParameters (apvts);
    engine.setParameters (snapshot);

    const bool midiModeOn = isMidiModeOn();

    handleMidi (midi);
    computeDamperTargets (snapshot, scaleMask(), midiModeOn);
    engine.setKeyOpen (keyOpen.data());
    runEngine (buffer);
    publishDisplayValues (midiModeOn);
}

// Forgets held keys, pedal and the MIDI-seen flag, and hands the engine the current snapshot
// and the damper targets the next block will compute, so that it starts settled at them.
void VellanorProcessor::forgetMidiAndHandOverParameters()
{
    keyHeld.fill (false);
    sustainPedal = 0.0f;
    midiSeen = false;

    const auto snapshot = pullParameters (apvts);
    computeDamperTargets (snapshot, scaleMask(), isMidiModeOn());
    engine.setParameters (snapshot);
    engine.setKeyOpen (keyOpen.data());
}

std::array<float, VellanorProcessor::numKeys> VellanorProcessor::scaleMask() const
{
    std::array<float, numKeys> mask;
    fillScaleMask (mask, pullRawValue (apvts, "scaleType"), pullRawValue (apvts, "scaleRoot"));
    return mask;
}

bool VellanorProcessor::isMidiModeOn() const
{
    return pullRawValue (apvts, "midiMode") > 0.5f;
}

void VellanorProcessor::handleMidi (const juce::MidiBuffer& midi)
{
    for (const auto metadata : midi)
    {
        // Every message handled below is three bytes long; a truncated one
        // would be read past its end.
        if (metadata.numBytes < 3)
            continue;

        const auto message = metadata.getMessage();

        if (message.isNoteOn())
        {
            if (isPianoNote (message.getNoteNumber()))
            {
                keyHeld[(size_t) (message.getNoteNumber() - lowestNote)] = true;
                midiSeen = true;
            }
        }
        else if (message.isNoteOff (true))
        {
            if (isPianoNote (message.getNoteNumber()))
            {
                keyHeld[(size_t) (message.getNoteNumber() - lowestNote)] = false;
                midiSeen = true;
            }
        }
        else if (message.isController() && message.getControllerNumber() == 64)
        {
            sustainPedal = (float) message.getControllerValue() / 127.0f;
            midiSeen = true;
        }
        else if (message.isAllNotesOff() || message.isAllSoundOff())
        {
            keyHeld.fill (false);
        }
    }
}

void VellanorProcessor::computeDamperTargets (const EngineParams& snapshot,
                                              const std::array<float, numKeys>& mask,
                                              bool midiModeOn)
{
    if (! (midiModeOn && midiSeen))
    {
        // Until MIDI takes over, every string of the scale rings as if the pedal were down.
        keyOpen = mask;
        return;
    }

    const float lift = pedalLift (sustainPedal, snapshot.halfPedal);

    for (int k = 0; k < numKeys; ++k)
        keyOpen[(size_t) k] = (keyHeld[(size_t) k] || k > snapshot.dampersTop) ? 1.0f : lift * mask[(size_t) k];
}

void VellanorProcessor::runEngine (juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    const int numInputs = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    const int numOutputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());

    if (numOutputs < 1)
        return;

    for (int pos = 0; pos < n; pos += blockSize)
    {
        const int c = std::min (blockSize, n - pos);

        if (numInputs > 0)
        {
            engineInput.copyFrom (0, 0, buffer, 0, pos, c);
            engineInput.copyFrom (1, 0, buffer, numInputs > 1 ? 1 : 0, pos, c);
        }
        else
        {
            engineInput.clear (0, c);
        }

        const float* inL = engineInput.getReadPointer (0);
        const float* inR = engineInput.getReadPointer (1);

        if (numOutputs > 1)
        {
            engine.process (inL, inR, buffer.getWritePointer (0, pos), buffer.getWritePointer (1, pos), c);
        }
        else
        {
            engine.process (inL, inR, engineOutput.getWritePointer (0), engineOutput.getWritePointer (1), c);
            buffer.copyFrom (0, pos, engineOutput, 0, 0, c);
            buffer.addFrom (0, pos, engineOutput, 1, 0, c);
            buffer.applyGain (0, pos, c, 0.5f);
        }
    }
}

void VellanorProcessor::publishDisplayValues (bool midiModeOn)
{
    for (int k = 0; k < numKeys; ++k)
    {
        keyLevels[(size_t) k].store (engine.keyLevels[k], std::memory_order_relaxed);
        keyDamperOpen[(size_t) k].store (engine.keyDamperOpen[k], std::memory_order_relaxed);
    }

    pedalDisplay.store (sustainPedal, std::memory_order_relaxed);
    midiDampersActive.store (midiModeOn && midiSeen ? 1 : 0, std::memory_order_relaxed);
}
} // namespace vellanor
