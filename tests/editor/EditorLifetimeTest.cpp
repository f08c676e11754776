#include "editor/VellanorEditor.h"
#include "processor/VellanorProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace vellanor::testing
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// The same input and MIDI for any processor: a decaying tone with chords and
// pedal changes, so strings ring and dampers move while editors come and go.
void fillBlock (int blockIndex, juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto n = blockIndex * blockSize + i;
            audio.setSample (ch, i, 0.3f * std::sin (0.031f * (float) n + (float) ch) * std::exp (-0.0001f * (float) (n % 24000)));
        }

    midi.clear();
    const int notes[] = { 48, 55, 60, 64, 67 };
    switch (blockIndex % 40)
    {
        case 0:
            for (auto note : notes)
                midi.addEvent (juce::MidiMessage::noteOn (1, note + (blockIndex / 40) % 5, 0.8f), 10);
            break;
        case 10: midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0); break;
        case 20:
            for (auto note : notes)
                midi.addEvent (juce::MidiMessage::noteOff (1, note + (blockIndex / 40) % 5), 3);
            break;
        case 30: midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 100); break;
        default: break;
    }
}

void runBlock (VellanorProcessor& processor, int blockIndex, std::vector<float>& output)
{
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    fillBlock (blockIndex, audio, midi);
    processor.processBlock (audio, midi);
    for (int ch = 0; ch < 2; ++ch)
        output.insert (output.end(), audio.getReadPointer (ch), audio.getReadPointer (ch) + blockSize);
}

std::vector<float> parameterValues (VellanorProcessor& processor)
{
    std::vector<float> values;
    for (auto* p : processor.getParameters())
        values.push_back (p->getValue());
    return values;
}
} // namespace

TEST (EditorLifetimeTest, OpeningAndClosingWhileAudioRunsChangesNeitherParametersNorSound)
{
    VellanorProcessor withEditors;
    withEditors.prepareToPlay (sampleRate, blockSize);
    const auto parametersBefore = parameterValues (withEditors);

    // A processor that never has an editor gets the same blocks in step, on
    // the same thread, as the reference for the sound.
    VellanorProcessor reference;
    reference.prepareToPlay (sampleRate, blockSize);

    std::atomic<bool> editorsDone { false };
    std::vector<float> outputWithEditors, referenceOutput;
    int blocksRun = 0;

    std::thread audioThread ([&]
    {
        // Keep processing until the last editor is gone, and long enough that
        // every editor overlaps with audio.
        for (; ! editorsDone.load() || blocksRun < 100; ++blocksRun)
        {
            runBlock (withEditors, blocksRun, outputWithEditors);
            runBlock (reference, blocksRun, referenceOutput);
        }
    });

    juce::Image frame (juce::Image::ARGB, 960, 724, true);
    int editorsOpened = 0;
    for (; editorsOpened < 50; ++editorsOpened)
    {
        auto editor = std::unique_ptr<juce::AudioProcessorEditor> (withEditors.createEditorIfNeeded());
        auto* vellanorEditor = dynamic_cast<VellanorEditor*> (editor.get());
        if (vellanorEditor == nullptr)
            break;

        // What a shown editor does between its birth and death: animate, and
        // now and then paint (painting is slow under the thread sanitizer).
        for (int tick = 0; tick < 3; ++tick)
            vellanorEditor->pianoView.timerCallback();
        if (editorsOpened % 10 == 0)
        {
            juce::Graphics g (frame);
            editor->paintEntireComponent (g, true);
        }

        // As the wrappers do before they delete the editor.
        withEditors.editorBeingDeleted (editor.get());
    }
    editorsDone = true;
    audioThread.join();
    ASSERT_EQ (editorsOpened, 50) << "createEditor does not give this plug-in's editor";

    EXPECT_EQ (withEditors.getActiveEditor(), nullptr);
    EXPECT_EQ (parameterValues (withEditors), parametersBefore);

    float peak = 0.0f;
    for (auto sample : outputWithEditors)
        peak = std::max (peak, std::abs (sample));
    EXPECT_GT (peak, 1.0e-3f) << "nothing was played";

    ASSERT_EQ (outputWithEditors.size(), referenceOutput.size());
    EXPECT_TRUE (outputWithEditors == referenceOutput) << "the editor changed the sound";

    juce::MemoryBlock stateWithEditors, referenceState;
    withEditors.getStateInformation (stateWithEditors);
    reference.getStateInformation (referenceState);
    EXPECT_EQ (stateWithEditors, referenceState);
}
} // namespace vellanor::testing
