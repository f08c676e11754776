/*
 * Checks the processor's parameters against the hand-written expectedTable: id, name, label, JUCE
 * parameter class, range, interval, skew, default value and default text, in layout order. Further
 * tests cover choice item lists, percent text, typed-text parsing, snapping to the interval grid
 * and the handling of NaN and infinities. The table's row order must match getParameters(). The
 * NaN and range-conversion tests walk only its floating rows. Fixture tests share one
 * VellanorProcessor, while the PercentText tests call params::percentText directly.
 */
#include "ProcessorTestSupport.h"

#include "processor/ParameterLayout.h"

#include <limits>
#include <string>
#include <vector>

namespace vellanor
{
namespace
{
// Selects which JUCE parameter class a row must be, and whether its interval and skew are checked
// (floating rows only).
enum class Kind
{
    floating,
    integer,
    boolean,
    choice
};

// start, end and defaultValue are plain values. interval and skew are compared only for floating
// rows, and defaultText is what getCurrentValueAsText shows at the default.
struct Row
{
    const char* id;
    const char* name;
    Kind kind;
    float start, end, interval, skew;
    float defaultValue;
    const char* label;
    const char* defaultText;
};

// clang-format off
const std::vector<Row> expectedTable {
    { "model",        "Piano Model",        Kind::choice,   0, 1, 1, 1,          0,     "",      "Grand" },
    { "masterTune",   "Master Tune",        Kind::floating, 415, 466, 0.1f, 1,   440,   "Hz",    "440.0" },
    { "stretch",      "Stretch Tuning",     Kind::floating, 0, 2, 0.01f, 1,      1,     "",      "1.00" },
    { "temperament",  "Temperament",        Kind::choice,   0, 3, 1, 1,          0,     "",      "Equal" },
    { "unisonDetune", "Unison Detune",      Kind::floating, 0, 12, 0.01f, 0.5f,  1.2f,  "cents", "1.20" },
    { "decayScale",   "Decay",              Kind::floating, 0.25f, 4, 0.01f, 0.5f, 1,   "x",     "1.00" },
    { "brightness",   "String Brightness",  Kind::floating, 0, 1, 0.01f, 1,      0.7f,  "",      "0.70" },
    { "redamp",       "Re-damp Time",       Kind::floating, 0.01f, 0.5f, 0.001f, 0.4f, 0.08f, "s", "0.080" },
    { "halfPedal",    "Half-Pedal Shape",   Kind::floating, 0, 1, 0.01f, 1,      0.5f,  "",      "0.50" },
    { "freeze",       "Freeze",             Kind::boolean,  0, 1, 1, 1,          0,     "",      "Off" },
    { "freezeInput",  "Freeze Input",       Kind::floating, 0, 1, 0.01f, 1,      0,     "",      "0 %" },
    { "pickupPos",    "Pickup Position",    Kind::floating, 0.03f, 0.5f, 0.001f, 1, 0.12f, "",   "0.120" },
    { "pickupDrive",  "Pickup Drive",       Kind::floating, 1, 8, 0.01f, 0.5f,   1,     "",      "1.00" },
    { "blend",        "Piezo / Soundboard", Kind::floating, 0, 1, 0.01f, 1,      0.7f,  "",      "70 %" },
    { "unaCorda",     "Una Corda",          Kind::floating, 0, 1, 0.01f, 1,      0,     "",      "0.00" },
    { "felt",         "Felt Mute",          Kind::floating, 0, 1, 0.01f, 1,      0,     "",      "0.00" },
    { "coupling",     "Bridge Coupling",    Kind::floating, 0, 1, 0.01f, 1,      0.3f,  "",      "0.30" },
    { "stereoWidth",  "Stereo Width",       Kind::floating, 0, 1, 0.01f, 1,      0.8f,  "",      "80 %" },
    { "dampersTop",   "Dampers End At Key", Kind::integer,  48, 88, 1, 1,        66,    "",      "66" },
    { "midiMode",     "MIDI Damper Mode",   Kind::boolean,  0, 1, 1, 1,          1,     "",      "On" },
    { "eco",          "Eco Mode",           Kind::boolean,  0, 1, 1, 1,          0,     "",      "Off" },
    { "inputGain",    "Input Send",         Kind::floating, -24, 24, 0.1f, 1,    0,     "dB",    "0.0" },
    { "mix",          "Mix",                Kind::floating, 0, 1, 0.01f, 1,      0.35f, "",      "35 %" },
    { "outputGain",   "Output",             Kind::floating, -24, 12, 0.1f, 1,    0,     "dB",    "0.0" },
    { "predelay",     "Pre-Delay",          Kind::floating, 0, 250, 0.1f, 0.5f,  0,     "ms",    "0.0" },
    { "duck",         "Ducking",            Kind::floating, 0, 1, 0.01f, 1,      0,     "",      "0 %" },
    { "wetLoCut",     "Low Cut",            Kind::floating, 20, 1000, 1, 0.4f,   20,    "Hz",    "20" },
    { "wetHiCut",     "High Cut",           Kind::floating, 1000, 20000, 10, 0.4f, 20000, "Hz",  "20000" },
    { "scaleRoot",    "Scale Root",         Kind::choice,   0, 11, 1, 1,         0,     "",      "C" },
    { "scaleType",    "Scale",              Kind::choice,   0, 21, 1, 1,         0,     "",      "All Strings" },
};
// clang-format on

class ParameterLayoutTest : public ::testing::Test
{
protected:
    VellanorProcessor processor;
};

TEST_F (ParameterLayoutTest, ParametersMatchTheTableInLayoutOrder)
{
    const auto& parameters = processor.getParameters();
    // Both sizes are asserted so the loop below indexes valid positions in the table and in the
    // parameter list alike.
    ASSERT_EQ (parameters.size(), params::numParameters);
    ASSERT_EQ (expectedTable.size(), (size_t) params::numParameters);

    for (size_t i = 0; i < expectedTable.size(); ++i)
    {
        const auto& row = expectedTable[i];
        SCOPED_TRACE (row.id);

        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]);
        // ASSERT ends this row before a null pointer from a failed cast could be dereferenced.
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), row.id);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        // Allowing 100 characters compares the full name rather than a shortened one.
        EXPECT_EQ (ranged->getName (100), row.name);
        EXPECT_EQ (ranged->getLabel(), row.label);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_FALSE (ranged->isOrientationInverted());
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);

        switch (row.kind)
        {
            case Kind::floating: EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (ranged), nullptr); break;
            case Kind::integer:  EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (ranged), nullptr); break;
            case Kind::boolean:  EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr); break;
            case Kind::choice:   EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (ranged), nullptr); break;
        }

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);

        // Choice, int and bool parameters are checked only for start and end; their interval and
        // skew are not compared.
        if (row.kind == Kind::floating)
        {
            EXPECT_FLOAT_EQ (range.interval, row.interval);
            EXPECT_FLOAT_EQ (range.skew, row.skew);
            EXPECT_FALSE (range.symmetricSkew);
        }

        // The default is checked three ways: the normalised default converted back to plain, the
        // raw value the processor reads, and the text shown at the default.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ (testing::rawValue (processor, row.id), row.defaultValue);
        EXPECT_EQ (ranged->getCurrentValueAsText(), row.defaultText);
    }
}

TEST_F (ParameterLayoutTest, ChoiceItemsInIndexOrder)
{
    const std::vector<std::pair<const char*, juce::StringArray>> choices {
        { "model", { "Grand", "Upright" } },
        { "temperament", { "Equal", "Werckmeister III", "Kirnberger III", "1/4-comma Meantone" } },
        { "scaleRoot", { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" } },
        { "scaleType",
          { "All Strings", "Major (Ionian)", "Natural Minor", "Harmonic Minor", "Melodic Minor", "Dorian",
            "Phrygian", "Lydian", "Mixolydian", "Locrian", "Major Pentatonic", "Minor Pentatonic", "Blues",
            "Whole Tone", "Diminished (W-H)", "Diminished (H-W)", "Lydian Dominant", "Altered",
            "Bebop Dominant", "Bebop Major", "Bebop Minor", "Major Triad" } },
    };

    for (const auto& [id, items] : choices)
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter (id));
        ASSERT_NE (choice, nullptr) << id;
        EXPECT_EQ (choice->choices, items) << id;

        // The text a host shows for each index is the item itself.
        const juce::AudioProcessorParameter& asHostSeesIt = *choice;
        // Index i is converted to 0..1 and read back through the base-class getText, as a host
        // would call it. For example, scaleRoot index 2 shows "D".
        for (int i = 0; i < items.size(); ++i)
            EXPECT_EQ (asHostSeesIt.getText (choice->convertTo0to1 ((float) i), 100), items[i]) << id << " " << i;
    }
}

TEST (PercentText, RoundsToWholePercentWithHalvesToEven)
{
    // Halves go to the even neighbour: 0.125 gives 12.5, shown as 12, and 0.375 gives 37.5, shown
    // as 38. Non-halves round to nearest: 0.994 gives 99 and 0.996 gives 100.
    const std::vector<std::pair<float, const char*>> cases {
        { 0.0f, "0 %" }, { 1.0f, "100 %" }, { 0.35f, "35 %" }, { 0.7f, "70 %" },
        { 0.125f, "12 %" }, { 0.375f, "38 %" }, { 0.994f, "99 %" }, { 0.996f, "100 %" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (params::percentText (value, 2), text) << value;
}

TEST_F (ParameterLayoutTest, TypedTextIsReadByTheClassRule)
{
    auto* mix = processor.apvts.getParameter ("mix");
    // "0.5" reads as half the range and shows 50 %. "50" reads as a plain value beyond the end of
    // 1 and clamps to 100 %, not 50 %.
    EXPECT_EQ (mix->getText (mix->getValueForText ("0.5"), 0), "50 %");
    EXPECT_EQ (mix->getText (mix->getValueForText ("50"), 0), "100 %");

    auto* top = processor.apvts.getParameter ("dampersTop");
    // Typed values past 48..88 clamp to the nearest end (47 to 48, 89 to 88), while the ends
    // themselves read unchanged.
    EXPECT_FLOAT_EQ (top->convertFrom0to1 (top->getValueForText ("47")), 48.0f);
    EXPECT_FLOAT_EQ (top->convertFrom0to1 (top->getValueForText ("89")), 88.0f);
    EXPECT_FLOAT_EQ (top->convertFrom0to1 (top->getValueForText ("48")), 48.0f);
    EXPECT_FLOAT_EQ (top->convertFrom0to1 (top->getValueForText ("88")), 88.0f);
}

TEST_F (ParameterLayoutTest, ValuesSnapToTheIntervalGridFromTheRangeStart)
{
    // Snapping counts steps from the range start. wetHiCut starts at 1000 with step 10, so 2004
    // goes to 2000; pickupPos starts at 0.03 with step 0.001, so 0.0604 goes to 0.060; masterTune
    // steps 0.1 from 415, so 441.26 goes to 441.3.
    const std::vector<std::tuple<const char*, float, float>> cases {
        { "wetLoCut", 120.4f, 120.0f },
        { "wetHiCut", 2004.0f, 2000.0f },
        { "pickupPos", 0.0604f, 0.06f },
        { "masterTune", 441.26f, 441.3f },
    };

    for (const auto& [id, typed, expected] : cases)
    {
        testing::setPlain (processor, id, typed);
        // Compared within a tolerance because grid steps such as 0.001 and 0.1 are not exact in
        // float.
        EXPECT_NEAR (testing::rawValue (processor, id), expected, 1.0e-4f) << id;
    }
}

TEST (ParameterLayout, UnknownIdFindsNothing)
{
    VellanorProcessor processor;
    // Both lookups return nullptr for an unknown id, so callers must check before dereferencing.
    EXPECT_EQ (processor.apvts.getParameter ("noSuchParameter"), nullptr);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("noSuchParameter"), nullptr);
}

TEST (PercentText, NeverPrintsANumberForAValueThatIsNotOne)
{
    // NaN and both infinities must all print "--", never a number.
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity() })
        EXPECT_EQ (params::percentText (bad, 0), "--") << bad;
}

// NaN passes JUCE's range clamps; a continuous parameter takes it as its
// default wherever it comes from (a host's normalised value, typed text or a
// plain value), while infinities clamp to the range ends. The parameter never
// holds NaN, so its text, its raw value and the saved state never show one.
TEST_F (ParameterLayoutTest, NaNIsTheDefaultAndInfinitiesTheEndsOfEveryContinuousParameter)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    for (const auto& row : expectedTable)
    {
        if (row.kind != Kind::floating)
            continue;
        SCOPED_TRACE (row.id);
        auto* p = processor.apvts.getParameter (row.id);
        const juce::AudioProcessorParameter& asHostSeesIt = *p;
        const float defaultValue = p->getDefaultValue();

        // Moving to 0.9 first ensures the default after NaN is set by the NaN, not left over from
        // before.
        p->setValueNotifyingHost (0.9f);
        p->setValueNotifyingHost (nan);
        EXPECT_FLOAT_EQ (p->getValue(), defaultValue);
        EXPECT_FLOAT_EQ (testing::rawValue (processor, row.id), row.defaultValue);
        EXPECT_EQ (p->getCurrentValueAsText(), row.defaultText);

        // Unlike NaN, infinities clamp: +inf gives the range end and -inf the range start, in
        // plain units.
        p->setValueNotifyingHost (inf);
        EXPECT_FLOAT_EQ (testing::rawValue (processor, row.id), row.end);
        p->setValueNotifyingHost (-inf);
        EXPECT_FLOAT_EQ (testing::rawValue (processor, row.id), row.start);

        // getText given NaN directly also shows the default text, without the value ever being
        // stored.
        EXPECT_EQ (asHostSeesIt.getText (nan, 0), row.defaultText);
        EXPECT_FLOAT_EQ (p->getValueForText ("nan"), defaultValue);
        EXPECT_FLOAT_EQ (p->getValueForText ("-NaN"), defaultValue);
        EXPECT_FLOAT_EQ (p->getValueForText ("inf"), 1.0f);
        EXPECT_FLOAT_EQ (p->getValueForText ("-inf"), 0.0f);
        EXPECT_FLOAT_EQ (p->convertTo0to1 (nan), defaultValue);
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (nan), row.defaultValue);

        // NaN is sent again just before saving, so the saved state is written right after a NaN
        // arrives; its text must still contain no "nan".
        p->setValueNotifyingHost (nan);
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        EXPECT_FALSE (state.toString().containsIgnoreCase ("nan"));
    }
}

// The custom range hands JUCE's own conversions through unchanged: the same
// normalised values, skew and grid as a plain range of the same figures.
TEST_F (ParameterLayoutTest, ContinuousRangesConvertAsPlainRangesDo)
{
    for (const auto& row : expectedTable)
    {
        if (row.kind != Kind::floating)
            continue;
        SCOPED_TRACE (row.id);
        const auto& range = processor.apvts.getParameter (row.id)->getNormalisableRange();
        // A plain JUCE range built from the same table figures is the reference for each
        // conversion.
        const juce::NormalisableRange<float> plain (row.start, row.end, row.interval, row.skew);

        // 0.0625 is exact in binary, so the loop runs 17 times and hits 1.0 exactly.
        for (float proportion = 0.0f; proportion <= 1.0f; proportion += 0.0625f)
        {
            EXPECT_EQ (range.convertFrom0to1 (proportion), plain.convertFrom0to1 (proportion)) << proportion;
            // The offset of 0.37 of a step puts the value between grid points, so snapping and
            // convertTo0to1 are tested off the grid. At proportion 1 the value also lies past the
            // end, which tests clamping.
            const float value = plain.convertFrom0to1 (proportion) + 0.37f * row.interval;
            // EXPECT_EQ requires bit-identical results, not merely close ones.
            EXPECT_EQ (range.convertTo0to1 (value), plain.convertTo0to1 (value)) << value;
            EXPECT_EQ (range.snapToLegalValue (value), plain.snapToLegalValue (value)) << value;
        }
    }
}
} // namespace
} // namespace vellanor
