/*
 * Builds the editor's parameter widgets and binds each to its parameter in processorRef.apvts:
 * each add function sets up a widget and its caption, adds them to content, and only then creates
 * the attachment that keeps widget and parameter in step. The attachment is held in the control
 * struct, so it lives as long as that struct. installTooltips hands a text to each widget that
 * takes one, reaching them as members of the editor.
 */
#include "editor/ParameterControls.h"

#include "editor/Fonts.h"
#include "editor/VellanorEditor.h"
#include "processor/VellanorProcessor.h"

namespace vellanor
{
void VellanorEditor::addKnob (KnobControl& knob, const char* parameterId, const juce::String& caption)
{
    // Dragging up, down, left or right all turn the knob; the editable value box sits below it at
    // 66 × 16 pixels.
    knob.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 66, 16);
    content.addAndMakeVisible (knob.slider);

    // Knob captions are shown in capitals with slightly wider letter spacing, unlike the choice
    // captions below.
    knob.label.setText (caption.toUpperCase(), juce::dontSendNotification);
    knob.label.setJustificationType (juce::Justification::centred);
    knob.label.setFont (makeFont (10.0f).withExtraKerningFactor (0.05f));
    content.addAndMakeVisible (knob.label);

    // Range, skew, value text, typed-text rule, double-click default and host
    // gestures all come from the parameter through the attachment.
    knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processorRef.apvts, parameterId, knob.slider);
}

void VellanorEditor::addChoice (ChoiceControl& choice, const char* parameterId, const juce::String& caption)
{
    // The items must exist before the attachment, so the box shows the current item at once.
    if (auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (processorRef.apvts.getParameter (parameterId)))
        choice.box.addItemList (parameter->choices, 1);
    content.addAndMakeVisible (choice.box);

    choice.label.setText (caption, juce::dontSendNotification);
    choice.label.setFont (makeFont (10.0f));
    choice.label.setJustificationType (juce::Justification::centredLeft);
    content.addAndMakeVisible (choice.label);

    choice.attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        processorRef.apvts, parameterId, choice.box);
}

void VellanorEditor::addToggle (ToggleControl& toggle, const char* parameterId, const juce::String& caption)
{
    // The caption is used as given, not in capitals as on a knob.
    toggle.button.setButtonText (caption);
    content.addAndMakeVisible (toggle.button);

    // The attachment binds the button's toggle state to the parameter, so a click changes the
    // parameter and a change from the host moves the button.
    toggle.attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        processorRef.apvts, parameterId, toggle.button);
}

void VellanorEditor::installTooltips()
{
    // Each entry pairs a widget's tooltip client with its text; the pointers are to this editor's
    // own members, so they stay valid for the loop below.
    const std::pair<juce::SettableTooltipClient*, const char*> tips[] = {
        { &freezeToggle.button, "Freeze the current resonance so it rings on indefinitely. Freeze In feeds it new sound." },
        { &inputGainKnob.slider, "How hard the input drives the strings. Higher gives a thicker, louder resonance." },
        { &decayScaleKnob.slider, "Scales how long the strings ring out, from a quarter to four times their natural decay." },
        { &brightnessKnob.slider, "String brightness. Lower is warm and felted, higher is open and singing." },
        { &mixKnob.slider, "Wet / dry balance. This is your reverb amount." },
        { &outputGainKnob.slider, "Overall output level." },
        { &modelChoice.box, "Grand or upright piano. Changes the string scaling and character." },
        { &temperamentChoice.box, "Tuning system for the strings: Equal, Werckmeister III, Kirnberger III, or 1/4-comma Meantone." },
        { &masterTuneKnob.slider, "Master tuning reference (concert A), from 415 to 466 Hz." },
        { &stretchKnob.slider, "Stretch tuning. Spreads the tuning outward from the middle, the way a real piano is tuned." },
        { &unisonDetuneKnob.slider, "Detune within each unison string group. Low is concert-fresh, high is honky-tonk." },
        { &halfPedalKnob.slider, "Half-pedal shape: how the sustain pedal blends between damped and open strings." },
        { &redampKnob.slider, "Re-damp time. How quickly strings are silenced when a note releases." },
        { &freezeInputKnob.slider, "With Freeze on, how much new input keeps feeding the frozen wash." },
        { &pickupPosKnob.slider, "Pickup position along the string. Near 0.5 hollows the tone, near the bridge it turns thin and glassy." },
        { &pickupDriveKnob.slider, "Pickup drive. Pushes the pickup harder for saturation and bite." },
        { &blendKnob.slider, "Blend between the piezo pickups and the soundboard body." },
        { &unaCordaKnob.slider, "Una corda (soft pedal). Veils the tone, as if the hammer shifted off a string." },
        { &feltKnob.slider, "Felt mute across the strings, for a soft, muffled practice-piano tone." },
        { &couplingKnob.slider, "Bridge coupling between strings. More coupling spreads the sympathetic resonance." },
        { &stereoWidthKnob.slider, "Stereo width of the wet resonance." },
        { &predelayKnob.slider, "Pre-delay. Delay before the wet resonance begins, up to 250 ms." },
        { &duckKnob.slider, "Ducking. Pushes the wet down while input plays so it blooms in the gaps." },
        { &wetLoCutKnob.slider, "Low cut. High-pass filter on the wet signal to trim rumble." },
        { &wetHiCutKnob.slider, "High cut. Low-pass filter on the wet signal to tame fizz." },
        { &scaleRootChoice.box, "Root note for Scale mode." },
        { &scaleTypeChoice.box, "Restrict the open strings to a musical scale. All Strings lets everything ring." },
        { &midiModeToggle.button, "MIDI Dampers. When on, only strings you play by MIDI resonate. Off leaves every string open." },
        { &ecoToggle.button, "Eco mode. Puts silent strings to sleep to save CPU." },
        { &helpButton, "About Vellanor, and how to reach me." },
    };

    // Every entry is set once; a widget listed twice would keep the later text.
    for (const auto& [client, text] : tips)
        client->setTooltip (text);
}
} // namespace vellanor
