#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vellanor
{
class VellanorProcessor;

class VellanorEditor : public juce::AudioProcessorEditor
{
public:
    explicit VellanorEditor (VellanorProcessor&);

    //==============================================================================
    // Help button and about panel (editor/AboutPanel.cpp)

    // The gold coin with the embossed question mark at the top right.
    struct HelpButton : juce::Button
    {
        HelpButton() : juce::Button ("help") {}
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    // Opens the about panel in a call-out box pointing at the help button.
    void showAbout();

private:
    HelpButton helpButton;
};
} // namespace vellanor
