#pragma once

#include "editor/ParameterControls.h"
#include "editor/PianoView.h"
#include "editor/UpdateChecker.h"
#include "editor/VellanorLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vellanor
{
class VellanorProcessor;

// The plug-in's window. Every control lives in `content`, laid out in a fixed
// 960 x 724 design space; resized() scales that one component to the width.
class VellanorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int designWidth = 960;
    static constexpr int designHeight = 724;

    explicit VellanorEditor (VellanorProcessor&);
    ~VellanorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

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

    //==============================================================================
    // The window's parts in construction order. Public so the update menu, the
    // tests and the snapshot tool can reach them; only the editor rearranges them.
    VellanorProcessor& processorRef;
    VellanorLookAndFeel laf;
    juce::Component content;
    PianoView pianoView;

    ToggleControl freezeToggle;
    KnobControl inputGainKnob, decayScaleKnob, brightnessKnob, mixKnob, outputGainKnob;
    ChoiceControl modelChoice, temperamentChoice, scaleRootChoice, scaleTypeChoice;
    KnobControl masterTuneKnob, stretchKnob, unisonDetuneKnob, halfPedalKnob, redampKnob, freezeInputKnob,
        pickupPosKnob, pickupDriveKnob, blendKnob, unaCordaKnob, feltKnob, couplingKnob, stereoWidthKnob,
        predelayKnob, duckKnob, wetLoCutKnob, wetHiCutKnob;
    ToggleControl midiModeToggle, ecoToggle;

    juce::ComboBox presetBox;
    juce::Label titleLabel;
    HelpButton helpButton;
    juce::TooltipWindow tooltipWindow;
    UpdateChecker updateChecker;
    juce::HyperlinkButton versionLink;
    juce::String downloadUrl;
    bool updateAvailable = false;

private:
    // editor/ParameterControls.cpp
    void addKnob (KnobControl& knob, const char* parameterId, const juce::String& caption);
    void addChoice (ChoiceControl& choice, const char* parameterId, const juce::String& caption);
    void addToggle (ToggleControl& toggle, const char* parameterId, const juce::String& caption);
    void installTooltips();

    void layoutKnob (KnobControl& knob, juce::Rectangle<int> cell);
    void layoutKnobRow (juce::Rectangle<int> row, int cellWidth, int sideMargin,
                        std::initializer_list<KnobControl*> knobs);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellanorEditor)
};
} // namespace vellanor
