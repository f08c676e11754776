/*
 * Declares the JUCE audio processor that owns a ResonanceEngine, the parameter tree, the per-key
 * MIDI state and the two buffers the engine reads from and writes to. prepareToPlay and
 * processBlock are the only writers of the held-key, pedal, key-open, MIDI-seen, buffer and
 * block-size fields, and tests read them through the const getters. The private helpers split
 * block work into MIDI handling, damper targets built from an EngineParams snapshot and a per-key
 * scale mask, the engine run, and publishing display values. Public atomics pass per-key levels,
 * damper openness, the pedal and an active-damper count to the editor without locks.
 */
#pragma once

#include "engine/ResonanceEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace vellanor
{
// The plug-in's audio processor, created by both wrappers through createPluginFilter.
class VellanorProcessor : public juce::AudioProcessor
{
public:
    // Taken from the engine, so every per-key array here has exactly the engine's key count.
    static constexpr int numKeys = ResonanceEngine::numKeys;
    // Processor name and the root element of the saved state.
    static constexpr const char* productName = "Vellanor";

    VellanorProcessor();
    ~VellanorProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Accepts or rejects a host's proposed bus layout.
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Audio-side values, read by tests and tools; only prepareToPlay and processBlock change them.
    int getPreparedBlockSize() const noexcept { return blockSize; }
    const std::array<float, numKeys>& getKeyOpenTargets() const noexcept { return keyOpen; }
    const std::array<bool, numKeys>& getKeysHeld() const noexcept { return keyHeld; }
    float getSustainPedal() const noexcept { return sustainPedal; }
    bool hasSeenMidi() const noexcept { return midiSeen; }
    const juce::AudioBuffer<float>& getEngineInputBuffer() const noexcept { return engineInput; }
    const juce::AudioBuffer<float>& getEngineOutputBuffer() const noexcept { return engineOutput; }
    const ResonanceEngine& getEngine() const noexcept { return engine; }

    // Holds the automatable parameters; the editor and the tests look each one up by its string
    // ID.
    juce::AudioProcessorValueTreeState apvts;

    // Display hand-over: stored by the audio thread at the end of each block with
    // relaxed ordering, one value at a time; read by the piano view.
    std::array<std::atomic<float>, numKeys> keyLevels;
    // Per-key damper openness for the display, next to the levels above.
    std::array<std::atomic<float>, numKeys> keyDamperOpen;
    std::atomic<float> pedalDisplay;
    // A 32-bit integer so it can be stored and loaded atomically alongside the float values.
    std::atomic<std::int32_t> midiDampersActive;

private:
    void forgetMidiAndHandOverParameters();
    std::array<float, numKeys> scaleMask() const;
    bool isMidiModeOn() const;
    void handleMidi (const juce::MidiBuffer& midi);
    // Takes the parameter snapshot and the mask as arguments, so one read of the parameters serves
    // the whole computation.
    void computeDamperTargets (const EngineParams& snapshot, const std::array<float, numKeys>& mask, bool midiModeOn);
    void runEngine (juce::AudioBuffer<float>& buffer);
    void publishDisplayValues (bool midiModeOn);

    ResonanceEngine engine;
    // Per-key held flags from MIDI, value-initialised to all false.
    std::array<bool, numKeys> keyHeld {};
    float sustainPedal = 0.0f;
    bool midiSeen = false;
    // Per-key damper-open targets, zero until the audio thread computes them; getKeyOpenTargets
    // exposes this array.
    std::array<float, numKeys> keyOpen {};
    juce::AudioBuffer<float> engineInput;
    juce::AudioBuffer<float> engineOutput;
    // Stays 0 until prepareToPlay has run.
    int blockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellanorProcessor)
};
} // namespace vellanor
