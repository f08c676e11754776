/*
 * Builds the plug-in window. Every control is added to the single content component with a
 * parameter ID and caption, and one look-and-feel draws them all. resized() places each part at
 * fixed coordinates in the 960 x 724 design space and scales content to the window width, while
 * the locked aspect ratio makes the height follow. Clicking the version link opens the update
 * menu. The update checker reports a newer version through onUpdateAvailable, which rewrites the
 * link and stores the download address.
 */
#include "editor/VellanorEditor.h"

#include "editor/Fonts.h"
#include "editor/UpdateMenu.h"
#include "processor/FactoryPresets.h"
#include "processor/VellanorProcessor.h"

namespace vellanor
{
namespace
{
// Hover time in milliseconds before a tooltip appears, given to the tooltip window attached to
// this editor.
constexpr int tooltipDelayMs = 600;

} // namespace

VellanorEditor::VellanorEditor (VellanorProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      processorRef (processorToEdit),
      pianoView (processorToEdit),
      tooltipWindow (this, tooltipDelayMs)
{
    // Both the editor and content get the look. The destructor clears both while laf, a member,
    // still exists.
    setLookAndFeel (&laf);
    content.setLookAndFeel (&laf);

    addAndMakeVisible (content);
    content.addAndMakeVisible (pianoView);

    titleLabel.setText ("VELLANOR", juce::dontSendNotification);
    titleLabel.setFont (makeFont (23.0f, juce::Font::bold).withExtraKerningFactor (0.035f));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xffe8c97a));
    content.addAndMakeVisible (titleLabel);

    addToggle (freezeToggle, "freeze", "FREEZE");
    addKnob (inputGainKnob, "inputGain", "Send");
    addKnob (decayScaleKnob, "decayScale", "Decay");
    addKnob (brightnessKnob, "brightness", "Tone");
    addKnob (mixKnob, "mix", "Mix");
    addKnob (outputGainKnob, "outputGain", "Output");
    addChoice (modelChoice, "model", "Model");
    addChoice (temperamentChoice, "temperament", "Temperament");
    addKnob (masterTuneKnob, "masterTune", "Tune");
    addKnob (stretchKnob, "stretch", "Stretch");
    addKnob (unisonDetuneKnob, "unisonDetune", "Detune");
    addKnob (halfPedalKnob, "halfPedal", "Pedal");
    addKnob (redampKnob, "redamp", "Release");
    addKnob (freezeInputKnob, "freezeInput", "Freeze In");
    addKnob (pickupPosKnob, "pickupPos", "Pickup");
    addKnob (pickupDriveKnob, "pickupDrive", "Drive");
    addKnob (blendKnob, "blend", "Board");
    addKnob (unaCordaKnob, "unaCorda", "U.Corda");
    addKnob (feltKnob, "felt", "Felt");
    addKnob (couplingKnob, "coupling", "Coupling");
    addKnob (stereoWidthKnob, "stereoWidth", "Width");
    addKnob (predelayKnob, "predelay", "Pre-Delay");
    addKnob (duckKnob, "duck", "Ducking");
    addKnob (wetLoCutKnob, "wetLoCut", "Low Cut");
    addKnob (wetHiCutKnob, "wetHiCut", "High Cut");
    addChoice (scaleRootChoice, "scaleRoot", "Root");
    addChoice (scaleTypeChoice, "scaleType", "Scale");
    addToggle (midiModeToggle, "midiMode", "MIDI Dampers");
    addToggle (ecoToggle, "eco", "Eco");

    presetBox.setTextWhenNothingSelected ("Preset...");
    // ComboBox IDs must be non-zero because 0 means no selection, so preset i gets ID i + 1 and
    // onChange passes that ID on unchanged.
    for (int i = 0; i < numFactoryPresets; ++i)
        presetBox.addItem (factoryPresets[(size_t) i].name, i + 1);
    presetBox.onChange = [this] { applyFactoryPreset (processorRef, presetBox.getSelectedId()); };
    content.addAndMakeVisible (presetBox);

    helpButton.onClick = [this] { showAbout(); };
    content.addAndMakeVisible (helpButton);

    installTooltips();

    // JucePlugin_VersionString is a string literal, so the two literals join at compile time, for
    // example into "v1.2.0".
    versionLink.setButtonText ("v" JucePlugin_VersionString);
    versionLink.setFont (makeFont (10.5f), false, juce::Justification::centredRight);
    versionLink.setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xffbdb298));
    versionLink.onClick = [this]
    {
        // Each click rebuilds the menu from the current updateAvailable, so the download item
        // appears as soon as a check has reported.
        showUpdateMenu (versionLink, laf, updateChecker, updateAvailable,
                        [this] (int result) { handleUpdateMenuResult (result, updateChecker, downloadUrl); });
    };
    content.addAndMakeVisible (versionLink);

    // The callback is assigned before the check starts, so a report from that check finds it in
    // place.
    updateChecker.onUpdateAvailable = [this] (juce::String version, juce::String url)
    { showUpdateAvailable (versionLink, downloadUrl, updateAvailable, version, url); };
    updateChecker.startCheck (false);

    // JUCE creates the editor's constrainer with the resize limits, so the
    // aspect ratio can only be fixed after them.
    setResizable (true, true);
    setResizeLimits (672, 506, 1536, 1158);
    // The design ratio 960/724 is about 1.326. The limits 672 x 506 and 1536 x 1158 are 0.7 and
    // 1.6 times the design size, so both ends keep nearly the same ratio.
    if (auto* limits = getConstrainer())
        limits->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    // Setting the size last runs resized() at the design size, where the scale is 1.
    setSize (designWidth, designHeight);
}

VellanorEditor::~VellanorEditor()
{
    // Content is cleared first, then the editor, so no component still points at laf when it is
    // destroyed.
    content.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void VellanorEditor::layoutKnob (KnobControl& knob, juce::Rectangle<int> cell)
{
    // A 14 px caption strip comes off the bottom, then a 2 px gap, each clamped to the cell height
    // so a tiny cell cannot go negative. A 100 px cell gives caption 14, gap 2 and slider 84.
    knob.label.setBounds (cell.removeFromBottom (juce::jmin (14, cell.getHeight())));
    cell.removeFromBottom (juce::jmin (2, cell.getHeight()));
    knob.slider.setBounds (cell);
}

void VellanorEditor::resized()
{
    // Content always stays 960 x 724 and only its transform changes. The scale comes from the
    // width alone because the constrainer fixes the ratio: a 1440 px wide window gives a scale of
    // 1.5.
    content.setBounds (0, 0, designWidth, designHeight);
    const auto scale = (float) getWidth() / (float) designWidth;
    content.setTransform (juce::AffineTransform::scale (scale, scale));

    titleLabel.setBounds (46, 10, 150, 30);
    modelChoice.label.setBounds (196, 10, 42, 30);
    modelChoice.box.setBounds (238, 13, 100, 24);
    temperamentChoice.label.setBounds (348, 10, 78, 30);
    temperamentChoice.box.setBounds (426, 13, 140, 24);
    helpButton.setBounds (926, 14, 22, 22);
    ecoToggle.button.setBounds (854, 10, 70, 30);
    midiModeToggle.button.setBounds (729, 10, 125, 30);
    presetBox.setBounds (593, 13, 132, 24);
    pianoView.setBounds (10, 40, 940, 330);
    freezeToggle.button.setBounds (20, 428, 130, 24);

    // Five 158 px cells fill exactly 790 px, and 14 px margins on each side leave each knob 130 px
    // wide.
    layoutKnobRow ({ 160, 380, 790, 136 }, 158, 14,
                   { &inputGainKnob, &decayScaleKnob, &brightnessKnob, &mixKnob, &outputGainKnob });
    // Thirteen 72 px cells use 936 of the 940 px, and each knob is 62 px wide after 5 px margins.
    layoutKnobRow ({ 10, 532, 940, 100 }, 72, 5,
                   { &masterTuneKnob, &stretchKnob, &unisonDetuneKnob, &halfPedalKnob, &redampKnob,
                     &freezeInputKnob, &pickupPosKnob, &pickupDriveKnob, &blendKnob, &unaCordaKnob, &feltKnob,
                     &couplingKnob, &stereoWidthKnob });
    // Four 74 px cells from x = 40 end at 336, left of the root box's caption at 360.
    layoutKnobRow ({ 40, 638, 910, 74 }, 74, 5, { &predelayKnob, &duckKnob, &wetLoCutKnob, &wetHiCutKnob });

    // Right of the third knob row: the two scale boxes and the version link.
    scaleRootChoice.label.setBounds (360, 636, 36, 78);
    scaleRootChoice.box.setBounds (396, 662, 114, 26);
    scaleTypeChoice.label.setBounds (520, 636, 42, 78);
    scaleTypeChoice.box.setBounds (562, 662, 158, 26);
    versionLink.setBounds (760, 688, 190, 20);
}

void VellanorEditor::layoutKnobRow (juce::Rectangle<int> row, int cellWidth, int sideMargin,
                                    std::initializer_list<KnobControl*> knobs)
{
    for (auto* knob : knobs)
    {
        // Cells are cut from the left of what remains. Once the row is used up, later knobs get
        // zero-width cells instead of spilling past it.
        const auto cell = row.removeFromLeft (juce::jmin (row.getWidth(), cellWidth));
        // The margin is trimmed from both sides and the width is clamped at zero: a 72 px cell
        // with margin 5 starts 5 px in and is 62 px wide.
        layoutKnob (*knob, cell.withTrimmedLeft (juce::jmin (sideMargin, cell.getWidth()))
                               .withWidth (juce::jmax (cell.getWidth() - 2 * sideMargin, 0)));
    }
}
} // namespace vellanor
