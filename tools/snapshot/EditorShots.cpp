#include "Shots.h"
#include "editor/VellanorEditor.h"
#include "processor/FactoryPresets.h"
#include "processor/VellanorProcessor.h"
#include "tests/support/PrivateHome.h"

namespace vellanor::snapshot
{
namespace
{
// The whole window as the user sees it, at one pixel per logical pixel.
bool writeEditor (VellanorEditor& editor, const juce::File& folder, const juce::String& name)
{
    return writePng (editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f), folder, name);
}

// A held C major chord with the pedal down and a little noise driving the
// strings, long enough for the meters to fill.
void ringKeys (VellanorProcessor& processor)
{
    constexpr int blockSize = 512;
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random noise (7);

    for (int block = 0; block < 60; ++block)
    {
        midi.clear();
        if (block == 0)
        {
            for (auto note : { 36, 48, 52, 55, 60, 64, 67, 72, 76, 79 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.9f), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 90), 0);
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                audio.setSample (ch, i, 0.25f * (noise.nextFloat() * 2.0f - 1.0f));
        processor.processBlock (audio, midi);
    }
}

void animate (VellanorEditor& editor, int ticks)
{
    for (int i = 0; i < ticks; ++i)
        editor.pianoView.timerCallback();
}

} // namespace

bool renderEditorShots (const juce::File& folder)
{
    // Every editor starts an update check: keep the tool off the network and out
    // of the user's settings.
    const vellanor::testing::PrivateHome privateHome ("vellanor-snapshot");
    bool ok = true;

    {
        VellanorProcessor processor;
        VellanorEditor editor (processor);
        ok = writeEditor (editor, folder, "editor-default") && ok;

        editor.setSize (672, 506);
        ok = writeEditor (editor, folder, "editor-smallest") && ok;

        editor.setSize (1536, 1158);
        ok = writeEditor (editor, folder, "editor-largest") && ok;
    }

    {
        VellanorProcessor processor;
        VellanorEditor editor (processor);
        editor.presetBox.setSelectedId (2, juce::sendNotificationSync); // Saloon Upright
        animate (editor, 2);
        ok = writeEditor (editor, folder, "editor-preset-saloon-upright") && ok;
    }

    {
        VellanorProcessor processor;
        VellanorEditor editor (processor);
        ringKeys (processor);
        animate (editor, 12);
        ok = writeEditor (editor, folder, "editor-keys-ringing") && ok;
    }

    {
        VellanorProcessor processor;
        VellanorEditor editor (processor);
        if (editor.updateChecker.onUpdateAvailable != nullptr)
            editor.updateChecker.onUpdateAvailable ("1.0.4", "https://www.quelmarsh.com/download");
        ok = writeEditor (editor, folder, "editor-update-notice") && ok;
    }

    return ok;
}
} // namespace vellanor::snapshot
