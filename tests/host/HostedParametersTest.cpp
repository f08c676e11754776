/*
 * Checks the parameter list a host sees when it loads the plug-in as a VST3. The first thirty
 * entries are the plug-in's own parameters in layout order, matched against parameterTable for id,
 * name, label, default text and steps. The wrapper's bypass and MIDI controller parameters follow
 * them. Further tests compare value texts at chosen normalised values and the text shown after
 * typed entry. Parameters are looked up by the hashed id that hostedParameterId derives, and idOf
 * reads a hosted parameter's id.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

using vellanor::testing::findHostedParameter;
using vellanor::testing::hostedParameterId;

namespace
{
struct ParameterRow
{
    // The processor's own id; the host sees it only in hashed form.
    const char* id;
    const char* name;
    const char* label;
    // Expected current text on a fresh instance, where every parameter sits at its default.
    const char* defaultText;
    int discreteSteps; // 0 where the host sees a continuous parameter
};

// Layout order, as the host lists them.
const ParameterRow parameterTable[] = {
    { "model", "Piano Model", "", "Grand", 2 },
    { "masterTune", "Master Tune", "Hz", "440.0", 0 },
    { "stretch", "Stretch Tuning", "", "1.00", 0 },
    { "temperament", "Temperament", "", "Equal", 4 },
    { "unisonDetune", "Unison Detune", "cents", "1.20", 0 },
    { "decayScale", "Decay", "x", "1.00", 0 },
    { "brightness", "String Brightness", "", "0.70", 0 },
    { "redamp", "Re-damp Time", "s", "0.080", 0 },
    { "halfPedal", "Half-Pedal Shape", "", "0.50", 0 },
    { "freeze", "Freeze", "", "Off", 2 },
    { "freezeInput", "Freeze Input", "", "0 %", 0 },
    { "pickupPos", "Pickup Position", "", "0.120", 0 },
    { "pickupDrive", "Pickup Drive", "", "1.00", 0 },
    { "blend", "Piezo / Soundboard", "", "70 %", 0 },
    { "unaCorda", "Una Corda", "", "0.00", 0 },
    { "felt", "Felt Mute", "", "0.00", 0 },
    { "coupling", "Bridge Coupling", "", "0.30", 0 },
    { "stereoWidth", "Stereo Width", "", "80 %", 0 },
    { "dampersTop", "Dampers End At Key", "", "66", 41 },
    { "midiMode", "MIDI Damper Mode", "", "On", 2 },
    { "eco", "Eco Mode", "", "Off", 2 },
    { "inputGain", "Input Send", "dB", "0.0", 0 },
    { "mix", "Mix", "", "35 %", 0 },
    { "outputGain", "Output", "dB", "0.0", 0 },
    { "predelay", "Pre-Delay", "ms", "0.0", 0 },
    { "duck", "Ducking", "", "0 %", 0 },
    { "wetLoCut", "Low Cut", "Hz", "20", 0 },
    { "wetHiCut", "High Cut", "Hz", "20000", 0 },
    { "scaleRoot", "Scale Root", "", "C", 12 },
    { "scaleType", "Scale", "", "All Strings", 22 },
};

// Must equal the rows of parameterTable, which the first test indexes by position.
constexpr int numOwnParameters = 30;
constexpr juce::uint32 wrapperBypassId = 0x62797073;     // 'byps'
constexpr juce::uint32 wrapperMidiCcFirstId = 0x6d636d00; // 'mdm*'
constexpr int wrapperMidiCcCount = 16 * 130;              // channels x VST3 controller numbers

class HostedParameters : public vellanor::testing::HostedPluginTest
{
protected:
    // Looks a parameter up by processor id. On failure the EXPECT records it and the first
    // parameter is returned, so the caller still holds a reference.
    juce::AudioProcessorParameter& parameter (const char* id)
    {
        auto* p = findHostedParameter (*plugin, id);
        EXPECT_NE (p, nullptr) << id;
        return p != nullptr ? *p : *plugin->getParameters().getFirst();
    }
};

// Empty for a parameter without a host id, which then matches no expected id.
juce::String idOf (juce::AudioProcessorParameter* p)
{
    auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
    return withId != nullptr ? withId->getParameterID() : juce::String();
}
} // namespace

TEST_F (HostedParameters, OwnParametersComeFirstInLayoutOrderWithNamesLabelsAndDefaults)
{
    const auto& all = plugin->getParameters();
    ASSERT_GE (all.size(), numOwnParameters);

    // Only the first numOwnParameters entries are compared; the wrapper's additions follow them.
    for (int i = 0; i < numOwnParameters; ++i)
    {
        const auto& row = parameterTable[i];
        auto* p = all[i];
        SCOPED_TRACE (row.id);

        // The host reports hashed ids, so the table id goes through the same hash before
        // comparing.
        EXPECT_EQ (idOf (p), hostedParameterId (row.id));
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getLabel(), row.label);
        EXPECT_EQ (p->getCurrentValueAsText(), row.defaultText);
        EXPECT_FLOAT_EQ (p->getValue(), p->getDefaultValue());
        EXPECT_TRUE (p->isAutomatable());

        // Steps are checked only for discrete rows; a row with 0 is not checked for being
        // continuous.
        if (row.discreteSteps > 0)
        {
            EXPECT_TRUE (p->isDiscrete());
            EXPECT_EQ (p->getNumSteps(), row.discreteSteps);
        }
    }
}

TEST_F (HostedParameters, WrapperAddsBypassAndMidiControllerParametersButNoProgramParameter)
{
    const auto& all = plugin->getParameters();
    // The count must be exact: own parameters, one bypass and 2080 controller entries. Any extra
    // parameter, such as a program parameter, fails here as well.
    ASSERT_EQ (all.size(), numOwnParameters + 1 + wrapperMidiCcCount);

    auto* bypass = all[numOwnParameters];
    // The bypass sits directly after the own parameters and must be the one the instance reports
    // as its bypass.
    EXPECT_EQ (bypass, plugin->getBypassParameter());
    EXPECT_EQ (idOf (bypass), juce::String (wrapperBypassId));
    EXPECT_EQ (bypass->getName (100), "Bypass");

    for (int i = 0; i < wrapperMidiCcCount; ++i)
    {
        auto* cc = all[numOwnParameters + 1 + i];
        // Controller ids run consecutively from wrapperMidiCcFirstId in list order. ASSERT stops
        // at the first mismatch instead of logging up to 2080 failures.
        ASSERT_EQ (idOf (cc), juce::String (wrapperMidiCcFirstId + static_cast<juce::uint32> (i))) << i;
        ASSERT_TRUE (cc->getName (100).startsWith ("MIDI CC ")) << i;
        ASSERT_FALSE (cc->isAutomatable()) << i;
    }

    // Checked by name, since no id is given for a program parameter.
    for (auto* p : all)
        EXPECT_NE (p->getName (100), "Program");
}

TEST_F (HostedParameters, ValueTextsAtRangeEndsAndChoices)
{
    struct Case
    {
        const char* id;
        float normalised;
        const char* text;
    };

    // A discrete parameter's choices sit at k / (steps - 1). For scaleType's 22 choices, 1/21 is
    // the second choice and 1.0 the last.
    const Case cases[] = {
        { "model", 1.0f, "Upright" },
        { "temperament", 1.0f, "1/4-comma Meantone" },
        { "scaleRoot", 1.0f, "B" },
        { "scaleType", 1.0f, "Major Triad" },
        { "scaleType", 1.0f / 21.0f, "Major (Ionian)" },
        { "dampersTop", 0.0f, "48" },
        { "dampersTop", 1.0f, "88" },
        { "freeze", 1.0f, "On" },
        { "mix", 0.0f, "0 %" },
        { "mix", 1.0f, "100 %" },
        { "masterTune", 0.0f, "415.0" },
        { "masterTune", 1.0f, "466.0" },
        { "redamp", 1.0f, "0.500" },
        { "predelay", 1.0f, "250.0" },
        { "wetLoCut", 1.0f, "1000" },
        { "outputGain", 0.0f, "-24.0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parameter (c.id).getText (c.normalised, 1024), c.text) << c.id << " at " << c.normalised;
}

TEST_F (HostedParameters, TypedValuesAreReadByTheParameterClassRule)
{
    struct Case
    {
        const char* id;
        const char* typed;
        const char* shown;
    };

    // mix reads typed text as a fraction, so 0.5 shows 50 % and 50 is clamped to 100 %. dampersTop
    // clamps 47 and 89 into its 48 to 88 range.
    const Case cases[] = {
        { "mix", "0.5", "50 %" },
        { "mix", "50", "100 %" },
        { "dampersTop", "47", "48" },
        { "dampersTop", "89", "88" },
        { "dampersTop", "70", "70" },
        { "masterTune", "442", "442.0" },
        { "wetHiCut", "5000", "5000" },
    };

    for (const auto& c : cases)
    {
        auto& p = parameter (c.id);
        // The typed text reaches the parameter the way a host's text entry would.
        vellanor::testing::setHostedParameterFromText (p, c.typed);
        EXPECT_EQ (p.getCurrentValueAsText(), c.shown) << c.id << " typed " << c.typed;
    }
}
