/*
 * Table-driven tests that check each knob, choice box and toggle in the editor. They verify its
 * caption, styling, tooltip and starting text, and that it stays in step with its parameter in
 * both directions. Each case holds a pointer to a member of VellanorEditor together with the
 * parameter ID, so one loop covers every control of a kind through (*editor).*member. valueBoxOf
 * finds a slider's text box, and doubleClickOn builds the mouse event for a double click. Further
 * tests match the control count to the processor's parameter list and check how value boxes treat
 * NaN and infinity, whether typed in or set by the host.
 */
#include "EditorFixture.h"

#include <limits>

namespace vellanor::testing
{
namespace
{
// freshValueText is the value box text right after construction, that is, at the parameter's
// default.
struct KnobCase
{
    KnobControl VellanorEditor::*member;
    const char* id;
    const char* caption; // as shown, in capitals
    const char* freshValueText;
    const char* tooltip;
};

struct ChoiceCase
{
    ChoiceControl VellanorEditor::*member;
    const char* id;
    const char* caption;
    const char* tooltip;
};

struct ToggleCase
{
    ToggleControl VellanorEditor::*member;
    const char* id;
    const char* caption;
    const char* tooltip;
};

using E = VellanorEditor;

// 22 knobs, which together with 4 choices and 3 toggles make the 29 controls counted below.
const KnobCase knobCases[] = {
    { &E::inputGainKnob, "inputGain", "SEND", "0.0",
      "How hard the input drives the strings. Higher gives a thicker, louder resonance." },
    { &E::decayScaleKnob, "decayScale", "DECAY", "1.00",
      "Scales how long the strings ring out, from a quarter to four times their natural decay." },
    { &E::brightnessKnob, "brightness", "TONE", "0.70",
      "String brightness. Lower is warm and felted, higher is open and singing." },
    { &E::mixKnob, "mix", "MIX", "35 %", "Wet / dry balance. This is your reverb amount." },
    { &E::outputGainKnob, "outputGain", "OUTPUT", "0.0", "Overall output level." },
    { &E::masterTuneKnob, "masterTune", "TUNE", "440.0", "Master tuning reference (concert A), from 415 to 466 Hz." },
    { &E::stretchKnob, "stretch", "STRETCH", "1.00",
      "Stretch tuning. Spreads the tuning outward from the middle, the way a real piano is tuned." },
    { &E::unisonDetuneKnob, "unisonDetune", "DETUNE", "1.20",
      "Detune within each unison string group. Low is concert-fresh, high is honky-tonk." },
    { &E::halfPedalKnob, "halfPedal", "PEDAL", "0.50",
      "Half-pedal shape: how the sustain pedal blends between damped and open strings." },
    { &E::redampKnob, "redamp", "RELEASE", "0.080",
      "Re-damp time. How quickly strings are silenced when a note releases." },
    { &E::freezeInputKnob, "freezeInput", "FREEZE IN", "0 %",
      "With Freeze on, how much new input keeps feeding the frozen wash." },
    { &E::pickupPosKnob, "pickupPos", "PICKUP", "0.120",
      "Pickup position along the string. Near 0.5 hollows the tone, near the bridge it turns thin and glassy." },
    { &E::pickupDriveKnob, "pickupDrive", "DRIVE", "1.00",
      "Pickup drive. Pushes the pickup harder for saturation and bite." },
    { &E::blendKnob, "blend", "BOARD", "70 %", "Blend between the piezo pickups and the soundboard body." },
    { &E::unaCordaKnob, "unaCorda", "U.CORDA", "0.00",
      "Una corda (soft pedal). Veils the tone, as if the hammer shifted off a string." },
    { &E::feltKnob, "felt", "FELT", "0.00",
      "Felt mute across the strings, for a soft, muffled practice-piano tone." },
    { &E::couplingKnob, "coupling", "COUPLING", "0.30",
      "Bridge coupling between strings. More coupling spreads the sympathetic resonance." },
    { &E::stereoWidthKnob, "stereoWidth", "WIDTH", "80 %", "Stereo width of the wet resonance." },
    { &E::predelayKnob, "predelay", "PRE-DELAY", "0.0",
      "Pre-delay. Delay before the wet resonance begins, up to 250 ms." },
    { &E::duckKnob, "duck", "DUCKING", "0 %",
      "Ducking. Pushes the wet down while input plays so it blooms in the gaps." },
    { &E::wetLoCutKnob, "wetLoCut", "LOW CUT", "20", "Low cut. High-pass filter on the wet signal to trim rumble." },
    { &E::wetHiCutKnob, "wetHiCut", "HIGH CUT", "20000",
      "High cut. Low-pass filter on the wet signal to tame fizz." },
};

const ChoiceCase choiceCases[] = {
    { &E::modelChoice, "model", "Model", "Grand or upright piano. Changes the string scaling and character." },
    { &E::temperamentChoice, "temperament", "Temperament",
      "Tuning system for the strings: Equal, Werckmeister III, Kirnberger III, or 1/4-comma Meantone." },
    { &E::scaleRootChoice, "scaleRoot", "Root", "Root note for Scale mode." },
    { &E::scaleTypeChoice, "scaleType", "Scale",
      "Restrict the open strings to a musical scale. All Strings lets everything ring." },
};

const ToggleCase toggleCases[] = {
    { &E::freezeToggle, "freeze", "FREEZE",
      "Freeze the current resonance so it rings on indefinitely. Freeze In feeds it new sound." },
    { &E::midiModeToggle, "midiMode", "MIDI Dampers",
      "MIDI Dampers. When on, only strings you play by MIDI resonate. Off leaves every string open." },
    { &E::ecoToggle, "eco", "Eco", "Eco mode. Puts silent strings to sleep to save CPU." },
};

// Returns the first Label child, which is the value box when the slider has a text box, and
// nullptr when it has none.
juce::Label* valueBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

// Click count 2 marks the event as a double click. The component is both the event and original
// component, with zero position and pressure and the same time for the event and the mouse-down.
juce::MouseEvent doubleClickOn (juce::Component& component)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, {}, now, 2, false };
}
} // namespace

using EditorControlsTest = EditorFixture;

TEST_F (EditorControlsTest, TwentyNineControlsCoverEveryParameterButDampersTop)
{
    // 22 + 4 + 3 = 29.
    EXPECT_EQ (std::size (knobCases) + std::size (choiceCases) + std::size (toggleCases), 29u);

    juce::StringArray ids;
    for (const auto& c : knobCases) ids.add (c.id);
    for (const auto& c : choiceCases) ids.add (c.id);
    for (const auto& c : toggleCases) ids.add (c.id);
    // dampersTop is a parameter with no editor control, so it is added by hand to complete the
    // list.
    ids.add ("dampersTop");

    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);
        EXPECT_TRUE (ids.contains (ranged->getParameterID())) << ranged->getParameterID();
    }
    // Each parameter ID is found in the list, and equal sizes mean no listed ID lacks a parameter,
    // given the list holds no duplicates.
    EXPECT_EQ (processor.getParameters().size(), ids.size());
}

TEST_F (EditorControlsTest, KnobsShowTheirCaptionValueAndTooltip)
{
    for (const auto& c : knobCases)
    {
        auto& knob = (*editor).*c.member;
        EXPECT_EQ (knob.label.getText(), c.caption) << c.id;
        EXPECT_EQ (knob.label.getJustificationType(), juce::Justification (juce::Justification::centred)) << c.id;
        EXPECT_FLOAT_EQ (knob.label.getFont().getHeight(), 10.0f) << c.id;
        EXPECT_FLOAT_EQ (knob.label.getFont().getExtraKerningFactor(), 0.05f) << c.id;
        EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag) << c.id;
        EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow) << c.id;
        EXPECT_TRUE (knob.slider.isTextBoxEditable()) << c.id;
        EXPECT_EQ (knob.slider.getTextBoxWidth(), 66) << c.id;
        EXPECT_EQ (knob.slider.getTextBoxHeight(), 16) << c.id;
        EXPECT_EQ (knob.slider.getTooltip(), c.tooltip) << c.id;
        EXPECT_EQ (knob.label.getTooltip(), "") << c.id;

        auto* valueBox = valueBoxOf (knob.slider);
        ASSERT_NE (valueBox, nullptr) << c.id;
        EXPECT_EQ (valueBox->getText(), c.freshValueText) << c.id;
    }
}

TEST_F (EditorControlsTest, KnobsAndParametersFollowEachOther)
{
    for (const auto& c : knobCases)
    {
        auto& knob = (*editor).*c.member;
        auto& p = parameter (c.id);
        const auto range = p.getNormalisableRange();

        EXPECT_DOUBLE_EQ (knob.slider.getMinimum(), range.start) << c.id;
        EXPECT_DOUBLE_EQ (knob.slider.getMaximum(), range.end) << c.id;
        EXPECT_DOUBLE_EQ (knob.slider.getInterval(), range.interval) << c.id;

        // Turning the knob moves the parameter...
        const auto turnedTo = range.convertFrom0to1 (0.73f);
        knob.slider.setValue (turnedTo, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (plainValue (c.id), (float) knob.slider.getValue()) << c.id;
        // Within one interval, because the slider snaps the turned value to its step.
        EXPECT_NEAR (plainValue (c.id), turnedTo, range.interval) << c.id;

        // ...and a host or preset moving the parameter turns the knob.
        const auto setTo = range.convertFrom0to1 (0.21f);
        setPlainValue (c.id, setTo);
        EXPECT_FLOAT_EQ ((float) knob.slider.getValue(), plainValue (c.id)) << c.id;
        EXPECT_NEAR (knob.slider.getValue(), setTo, range.interval) << c.id;
        EXPECT_EQ (valueBoxOf (knob.slider)->getText(), p.getCurrentValueAsText()) << c.id;
    }
}

TEST_F (EditorControlsTest, DoubleClickReturnsAKnobAndItsParameterToTheDefault)
{
    for (const auto& c : knobCases)
    {
        auto& knob = (*editor).*c.member;
        auto& p = parameter (c.id);
        const auto defaultPlain = p.convertFrom0to1 (p.getDefaultValue());

        // Moves the knob to 0.1 of its range when the default lies above the middle and to 0.9
        // otherwise, so it is surely away from the default before the double click.
        knob.slider.setValue (p.convertFrom0to1 (p.getDefaultValue() > 0.5f ? 0.1f : 0.9f), juce::sendNotificationSync);
        ASSERT_NE (plainValue (c.id), defaultPlain) << c.id;

        knob.slider.mouseDoubleClick (doubleClickOn (knob.slider));
        EXPECT_FLOAT_EQ (plainValue (c.id), defaultPlain) << c.id;
        EXPECT_FLOAT_EQ ((float) knob.slider.getValue(), defaultPlain) << c.id;
    }
}

TEST_F (EditorControlsTest, ChoiceBoxesListTheParameterItemsAndFollowIt)
{
    for (const auto& c : choiceCases)
    {
        auto& choice = (*editor).*c.member;
        auto* p = dynamic_cast<juce::AudioParameterChoice*> (&parameter (c.id));
        ASSERT_NE (p, nullptr) << c.id;

        EXPECT_EQ (choice.label.getText(), c.caption) << c.id;
        EXPECT_EQ (choice.label.getJustificationType(), juce::Justification (juce::Justification::centredLeft));
        EXPECT_FLOAT_EQ (choice.label.getFont().getHeight(), 10.0f) << c.id;
        EXPECT_FLOAT_EQ (choice.label.getFont().getExtraKerningFactor(), 0.0f) << c.id;
        EXPECT_EQ (choice.box.getTooltip(), c.tooltip) << c.id;
        EXPECT_EQ (choice.label.getTooltip(), "") << c.id;

        // Item IDs run from index + 1, since a JUCE ComboBox reserves ID 0 for no selection.
        ASSERT_EQ (choice.box.getNumItems(), p->choices.size()) << c.id;
        for (int i = 0; i < p->choices.size(); ++i)
        {
            EXPECT_EQ (choice.box.getItemId (i), i + 1) << c.id;
            EXPECT_EQ (choice.box.getItemText (i), p->choices[i]) << c.id;
        }
        EXPECT_EQ (choice.box.getSelectedId(), p->getIndex() + 1) << c.id;

        const auto last = p->choices.size();
        // Selecting the last item ID must set the parameter's index to last - 1.
        choice.box.setSelectedId (last, juce::sendNotificationSync);
        EXPECT_EQ (p->getIndex(), last - 1) << c.id;

        // A plain value of 1 is choice index 1, which the box shows as ID 2 with that choice's
        // text.
        setPlainValue (c.id, 1.0f);
        EXPECT_EQ (choice.box.getSelectedId(), 2) << c.id;
        EXPECT_EQ (choice.box.getText(), p->choices[1]) << c.id;
    }
}

TEST_F (EditorControlsTest, ChoiceItemsReadAsTheUserSeesThem)
{
    auto& model = editor->modelChoice.box;
    EXPECT_EQ (model.getNumItems(), 2);
    EXPECT_EQ (model.getItemText (0), "Grand");
    EXPECT_EQ (model.getItemText (1), "Upright");
    EXPECT_EQ (model.getText(), "Grand");

    auto& scale = editor->scaleTypeChoice.box;
    EXPECT_EQ (scale.getNumItems(), 22);
    EXPECT_EQ (scale.getItemId (0), 1);
    EXPECT_EQ (scale.getItemText (0), "All Strings");
    EXPECT_EQ (scale.getItemId (21), 22);
    EXPECT_EQ (scale.getItemText (21), "Major Triad");

    scale.setSelectedId (22, juce::sendNotificationSync);
    // Item ID 22 is index 21, the parameter's plain value.
    EXPECT_EQ (plainValue ("scaleType"), 21.0f);

    EXPECT_EQ (editor->scaleRootChoice.box.getNumItems(), 12);
    EXPECT_EQ (editor->temperamentChoice.box.getText(), "Equal");
}

TEST_F (EditorControlsTest, SwitchesReadTheirCaptionAndFollowTheirParameter)
{
    for (const auto& c : toggleCases)
    {
        auto& toggle = (*editor).*c.member;
        EXPECT_EQ (toggle.button.getButtonText(), c.caption) << c.id;
        EXPECT_EQ (toggle.button.getTooltip(), c.tooltip) << c.id;

        // The raw parameter value counts as on above 0.5.
        const auto initiallyOn = plainValue (c.id) > 0.5f;
        EXPECT_EQ (toggle.button.getToggleState(), initiallyOn) << c.id;

        toggle.button.setToggleState (! initiallyOn, juce::sendNotificationSync);
        EXPECT_EQ (plainValue (c.id) > 0.5f, ! initiallyOn) << c.id;

        setPlainValue (c.id, initiallyOn ? 1.0f : 0.0f);
        EXPECT_EQ (toggle.button.getToggleState(), initiallyOn) << c.id;
    }
}

TEST_F (EditorControlsTest, OnlyTheControlsAndTheHelpButtonHaveTooltips)
{
    EXPECT_EQ (editor->helpButton.getTooltip(), "About Vellanor, and how to reach me.");
    EXPECT_EQ (editor->presetBox.getTooltip(), "");
    EXPECT_EQ (editor->titleLabel.getTooltip(), "");
    EXPECT_EQ (editor->versionLink.getTooltip(), "");
}

// What a musician types into a knob's value box, as its text changes: "nan"
// puts the knob back at its default, an infinity at the end of its range, and
// a NaN from the host shows as the default too; the box never shows a garbage
// number, and a value typed afterwards takes as usual.
TEST_F (EditorControlsTest, ValueBoxTakesNaNAsTheDefaultAndInfinityAsTheRangeEnd)
{
    // Sets the value box text with a synchronous notification, as when a user finishes typing into
    // it.
    const auto type = [] (KnobControl& knob, const char* text)
    { valueBoxOf (knob.slider)->setText (text, juce::sendNotificationSync); };

    for (const auto& c : knobCases)
    {
        SCOPED_TRACE (c.id);
        auto& knob = (*editor).*c.member;
        auto& p = parameter (c.id);
        const auto range = p.getNormalisableRange();
        const auto defaultPlain = p.convertFrom0to1 (p.getDefaultValue());
        auto* box = valueBoxOf (knob.slider);
        ASSERT_NE (box, nullptr);

        for (const auto* typed : { "nan", "NaN", "-nan" })
        {
            // Moved away from the default before each spelling, so the return to the default is
            // actually observed.
            knob.slider.setValue (range.convertFrom0to1 (p.getDefaultValue() > 0.5f ? 0.1f : 0.9f), juce::sendNotificationSync);
            type (knob, typed);
            EXPECT_FLOAT_EQ (plainValue (c.id), defaultPlain) << typed;
            EXPECT_FLOAT_EQ ((float) knob.slider.getValue(), defaultPlain) << typed;
            EXPECT_EQ (box->getText(), c.freshValueText) << typed;
        }

        type (knob, "inf");
        EXPECT_FLOAT_EQ (plainValue (c.id), range.end);
        // p.getText at 1.0 and 0.0 is the parameter's own text for the ends of its range.
        EXPECT_EQ (box->getText(), p.getText (1.0f, 0));
        type (knob, "-inf");
        EXPECT_FLOAT_EQ (plainValue (c.id), range.start);
        EXPECT_EQ (box->getText(), p.getText (0.0f, 0));

        // A NaN arriving as a normalised value from the host must leave the knob and its box
        // showing the default.
        p.setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
        EXPECT_FLOAT_EQ ((float) knob.slider.getValue(), defaultPlain);
        EXPECT_EQ (box->getText(), c.freshValueText);

        // After the NaN and infinity cases, a normal typed value must still be taken and shown as
        // the parameter's text.
        const auto typedBack = range.convertFrom0to1 (0.6f);
        type (knob, juce::String (typedBack).toRawUTF8());
        EXPECT_NEAR (plainValue (c.id), typedBack, range.interval);
        EXPECT_EQ (box->getText(), p.getCurrentValueAsText());
    }
}
} // namespace vellanor::testing
