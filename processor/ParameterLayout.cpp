#include "processor/ParameterLayout.h"

#include <cmath>
#include <memory>

namespace vellanor::params
{
namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using FloatAttributes = juce::AudioParameterFloatAttributes;

constexpr int versionHint = 1;

enum class Text
{
    plain,
    percent
};

// The plain range of a continuous parameter, except that NaN, which JUCE's
// clamps let through from a host, typed text or automation, reads as the
// default: the parameter then never holds it, and neither its texts, its knob,
// the saved state nor the engine ever see it. Infinities clamp to the ends.
juce::NormalisableRange<float> floatRange (float start, float end, float interval, float skew, float defaultValue)
{
    const juce::NormalisableRange<float> plain (start, end, interval, skew);
    const auto orDefault = [defaultValue] (float value) { return std::isnan (value) ? defaultValue : value; };

    juce::NormalisableRange<float> range (
        start, end,
        [plain, defaultValue] (float, float, float proportion)
        { return std::isnan (proportion) ? defaultValue : plain.convertFrom0to1 (proportion); },
        [plain, orDefault] (float, float, float value) { return plain.convertTo0to1 (orDefault (value)); },
        [plain, orDefault] (float, float, float value) { return plain.snapToLegalValue (orDefault (value)); });

    // Read by the value text's decimals, the knob's step and skew, and the host.
    range.interval = interval;
    range.skew = skew;
    return range;
}

void addFloat (Layout& layout, const char* id, const char* name,
               float start, float end, float interval, float skew,
               float defaultValue, const char* label = "", Text text = Text::plain)
{
    auto attributes = FloatAttributes().withLabel (label);

    if (text == Text::percent)
        attributes = attributes.withStringFromValueFunction (percentText);

    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, versionHint }, name,
                                                             floatRange (start, end, interval, skew, defaultValue),
                                                             defaultValue, attributes));
}

void addChoice (Layout& layout, const char* id, const char* name, const juce::StringArray& items)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, versionHint }, name, items, 0));
}

// JUCE's AudioParameterInt reports itself continuous, so its wrapper would hand
// hosts a continuous control; a range of whole keys reaches hosts as steps.
class SteppedIntParameter final : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;
    bool isDiscrete() const override { return true; }
};

void addBool (Layout& layout, const char* id, const char* name, bool defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, versionHint }, name, defaultValue));
}
} // namespace

juce::String percentText (float value, int)
{
    // No value of the parameter is ever one of these; shown, it reads as no number at all.
    if (! std::isfinite (value))
        return "--";

    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    return juce::String (static_cast<int> (std::nearbyint (value * 100.0f))) + " %";
}

Layout createLayout()
{
    Layout layout;

    addChoice (layout, "model", "Piano Model", { "Grand", "Upright" });
    addFloat (layout, "masterTune", "Master Tune", 415.0f, 466.0f, 0.1f, 1.0f, 440.0f, "Hz");
    addFloat (layout, "stretch", "Stretch Tuning", 0.0f, 2.0f, 0.01f, 1.0f, 1.0f);
    addChoice (layout, "temperament", "Temperament",
               { "Equal", "Werckmeister III", "Kirnberger III", "1/4-comma Meantone" });
    addFloat (layout, "unisonDetune", "Unison Detune", 0.0f, 12.0f, 0.01f, 0.5f, 1.2f, "cents");
    addFloat (layout, "decayScale", "Decay", 0.25f, 4.0f, 0.01f, 0.5f, 1.0f, "x");
    addFloat (layout, "brightness", "String Brightness", 0.0f, 1.0f, 0.01f, 1.0f, 0.7f);
    addFloat (layout, "redamp", "Re-damp Time", 0.01f, 0.5f, 0.001f, 0.4f, 0.08f, "s");
    addFloat (layout, "halfPedal", "Half-Pedal Shape", 0.0f, 1.0f, 0.01f, 1.0f, 0.5f);
    addBool (layout, "freeze", "Freeze", false);
    addFloat (layout, "freezeInput", "Freeze Input", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, "", Text::percent);
    addFloat (layout, "pickupPos", "Pickup Position", 0.03f, 0.5f, 0.001f, 1.0f, 0.12f);
    addFloat (layout, "pickupDrive", "Pickup Drive", 1.0f, 8.0f, 0.01f, 0.5f, 1.0f);
    addFloat (layout, "blend", "Piezo / Soundboard", 0.0f, 1.0f, 0.01f, 1.0f, 0.7f, "", Text::percent);
    addFloat (layout, "unaCorda", "Una Corda", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f);
    addFloat (layout, "felt", "Felt Mute", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f);
    addFloat (layout, "coupling", "Bridge Coupling", 0.0f, 1.0f, 0.01f, 1.0f, 0.3f);
    addFloat (layout, "stereoWidth", "Stereo Width", 0.0f, 1.0f, 0.01f, 1.0f, 0.8f, "", Text::percent);
    layout.add (std::make_unique<SteppedIntParameter> (juce::ParameterID { "dampersTop", versionHint },
                                                       "Dampers End At Key", 48, 88, 66));
    addBool (layout, "midiMode", "MIDI Damper Mode", true);
    addBool (layout, "eco", "Eco Mode", false);
    addFloat (layout, "inputGain", "Input Send", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, "dB");
    addFloat (layout, "mix", "Mix", 0.0f, 1.0f, 0.01f, 1.0f, 0.35f, "", Text::percent);
    addFloat (layout, "outputGain", "Output", -24.0f, 12.0f, 0.1f, 1.0f, 0.0f, "dB");
    addFloat (layout, "predelay", "Pre-Delay", 0.0f, 250.0f, 0.1f, 0.5f, 0.0f, "ms");
    addFloat (layout, "duck", "Ducking", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, "", Text::percent);
    addFloat (layout, "wetLoCut", "Low Cut", 20.0f, 1000.0f, 1.0f, 0.4f, 20.0f, "Hz");
    addFloat (layout, "wetHiCut", "High Cut", 1000.0f, 20000.0f, 10.0f, 0.4f, 20000.0f, "Hz");
    addChoice (layout, "scaleRoot", "Scale Root",
               { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" });
    addChoice (layout, "scaleType", "Scale",
               { "All Strings", "Major (Ionian)", "Natural Minor", "Harmonic Minor", "Melodic Minor",
                 "Dorian", "Phrygian", "Lydian", "Mixolydian", "Locrian", "Major Pentatonic",
                 "Minor Pentatonic", "Blues", "Whole Tone", "Diminished (W-H)", "Diminished (H-W)",
                 "Lydian Dominant", "Altered", "Bebop Dominant", "Bebop Major", "Bebop Minor",
                 "Major Triad" });

    return layout;
}
} // namespace vellanor::params
