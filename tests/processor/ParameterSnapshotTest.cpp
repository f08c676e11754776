/*
 * Checks how pullParameters turns the processor's parameter tree into an EngineParams snapshot. It
 * covers the defaults, decibel gains becoming linear factors with silence at the floor, switches
 * that turn on only above one half, whole-number and unit conversions, and values that are not
 * finite falling back to each parameter's default. The fixture owns one processor, and every check
 * pulls a fresh snapshot after its writes. setRaw stores straight into a parameter's atomic, past
 * its range, while testing::setPlain goes through normalisation as a host would.
 */
#include "ProcessorTestSupport.h"

#include "processor/ParameterSnapshot.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace vellanor
{
namespace
{
class ParameterSnapshotTest : public ::testing::Test
{
protected:
    // Each call builds a new snapshot from the tree as it is now, so a test pulls again after
    // every write instead of reusing an earlier result.
    EngineParams pull() { return pullParameters (processor.apvts); }

    // Raw writes reach values the ranges never produce, to show the conversion itself.
    void setRaw (const char* id, float value) { processor.apvts.getRawParameterValue (id)->store (value); }

    VellanorProcessor processor;
};

// Exact comparison for the int and bool fields; float fields pick the non-template overload below,
// because an exact non-template match wins over the template.
template <typename Value>
void expectField (Value a, Value b, const char* name)
{
    EXPECT_EQ (a, b) << name;
}

// A parameter's value comes back from its normalised form, so a float may be a few ulps off.
void expectField (float a, float b, const char* name)
{
    EXPECT_FLOAT_EQ (a, b) << name;
}

void expectSameFields (const EngineParams& a, const EngineParams& b)
{
// The macro stringifies the field name so a failure names it. A field added to EngineParams is not
// compared until it is listed here.
#define VELLANOR_EXPECT_FIELD(name) expectField (a.name, b.name, #name)
    VELLANOR_EXPECT_FIELD (model);
    VELLANOR_EXPECT_FIELD (masterTune);
    VELLANOR_EXPECT_FIELD (stretch);
    VELLANOR_EXPECT_FIELD (temperament);
    VELLANOR_EXPECT_FIELD (unisonDetune);
    VELLANOR_EXPECT_FIELD (decayScale);
    VELLANOR_EXPECT_FIELD (brightness);
    VELLANOR_EXPECT_FIELD (redamp);
    VELLANOR_EXPECT_FIELD (halfPedal);
    VELLANOR_EXPECT_FIELD (freeze);
    VELLANOR_EXPECT_FIELD (freezeInput);
    VELLANOR_EXPECT_FIELD (pickupPos);
    VELLANOR_EXPECT_FIELD (pickupDrive);
    VELLANOR_EXPECT_FIELD (blend);
    VELLANOR_EXPECT_FIELD (unaCorda);
    VELLANOR_EXPECT_FIELD (felt);
    VELLANOR_EXPECT_FIELD (coupling);
    VELLANOR_EXPECT_FIELD (stereoWidth);
    VELLANOR_EXPECT_FIELD (dampersTop);
    VELLANOR_EXPECT_FIELD (inputGain);
    VELLANOR_EXPECT_FIELD (mix);
    VELLANOR_EXPECT_FIELD (outputGain);
    VELLANOR_EXPECT_FIELD (eco);
    VELLANOR_EXPECT_FIELD (predelay);
    VELLANOR_EXPECT_FIELD (duck);
    VELLANOR_EXPECT_FIELD (wetLoCut);
    VELLANOR_EXPECT_FIELD (wetHiCut);
#undef VELLANOR_EXPECT_FIELD
}

TEST_F (ParameterSnapshotTest, DefaultsGiveTheDefaultSnapshotExceptTheZeroBasedDampersTop)
{
    auto expected = EngineParams();
    // The tree's default for dampersTop pulls as 65, one below the plain value (see the 88 to 87
    // case below), so the expected snapshot is patched to match.
    expected.dampersTop = 65;
    expectSameFields (pull(), expected);
}

TEST_F (ParameterSnapshotTest, GainsAreLinearWithSilenceAtTheFloor)
{
    // Decibels to linear as 10^(dB/20): -24 dB gives 10^-1.2, about 0.063, and +24 dB gives
    // 10^1.2, about 15.85.
    testing::setPlain (processor, "outputGain", -24.0f);
    testing::setPlain (processor, "inputGain", 24.0f);
    EXPECT_FLOAT_EQ (pull().outputGain, std::pow (10.0f, -1.2f));
    EXPECT_FLOAT_EQ (pull().inputGain, std::pow (10.0f, 1.2f));

    testing::setPlain (processor, "outputGain", 12.0f);
    EXPECT_FLOAT_EQ (pull().outputGain, std::pow (10.0f, 0.6f));

    // At -100 dB and below, the gain is exactly zero. Just above it, -99.9 dB still gives
    // 10^-4.995, a small positive factor, so the floor is inclusive at -100.
    setRaw ("outputGain", -100.0f);
    setRaw ("inputGain", -140.0f);
    EXPECT_EQ (pull().outputGain, 0.0f);
    EXPECT_EQ (pull().inputGain, 0.0f);

    setRaw ("outputGain", -99.9f);
    EXPECT_GT (pull().outputGain, 0.0f);
}

TEST_F (ParameterSnapshotTest, SwitchesAndModelAreSetOnlyAboveOneHalf)
{
    for (const char* id : { "model", "freeze", "eco" })
    {
        // A raw 0.5 must read as off and 0.51 as on, so the test needs a strict "greater than one
        // half".
        setRaw (id, 0.5f);
        const auto atHalf = pull();
        setRaw (id, 0.51f);
        const auto above = pull();

        // Picks the snapshot field that belongs to the current id; all three are read as booleans.
        const auto field = [id] (const EngineParams& p)
        { return std::strcmp (id, "model") == 0 ? p.model : std::strcmp (id, "freeze") == 0 ? p.freeze : p.eco; };

        EXPECT_FALSE (field (atHalf)) << id;
        EXPECT_TRUE (field (above)) << id;
    }

    testing::setPlain (processor, "model", 1.0f);
    EXPECT_TRUE (pull().model);
    testing::setPlain (processor, "model", 0.0f);
    EXPECT_FALSE (pull().model);
}

TEST_F (ParameterSnapshotTest, WholeNumbersAndUnits)
{
    // dampersTop is pulled zero-based, one below the plain value: 88 gives 87 and 48 gives 47.
    testing::setPlain (processor, "dampersTop", 88.0f);
    EXPECT_EQ (pull().dampersTop, 87);
    testing::setPlain (processor, "dampersTop", 48.0f);
    EXPECT_EQ (pull().dampersTop, 47);

    testing::setPlain (processor, "temperament", 3.0f);
    EXPECT_EQ (pull().temperament, 3);

    // Predelay is stored in milliseconds and pulled in seconds: 250 gives 0.25.
    testing::setPlain (processor, "predelay", 250.0f);
    EXPECT_FLOAT_EQ (pull().predelay, 0.25f);

    // Tuning, cutoff and half-pedal keep their plain units in the snapshot.
    testing::setPlain (processor, "masterTune", 432.0f);
    testing::setPlain (processor, "wetHiCut", 2000.0f);
    testing::setPlain (processor, "halfPedal", 0.7f);
    const auto p = pull();
    EXPECT_FLOAT_EQ (p.masterTune, 432.0f);
    EXPECT_FLOAT_EQ (p.wetHiCut, 2000.0f);
    EXPECT_FLOAT_EQ (p.halfPedal, 0.7f);
}

// Whatever road a value that is not finite took to the tree, the engine gets
// the parameter's default in its place.
TEST_F (ParameterSnapshotTest, NonFiniteValuesPullAsTheDefaults)
{
    auto defaults = EngineParams();
    defaults.dampersTop = 65;

    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        // Writes the bad value into every parameter that has an ID. The dynamic_cast skips any
        // parameter without one. The whole snapshot must then equal the defaults, including
        // dampersTop at 65.
        for (auto* parameter : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                setRaw (withId->paramID.toRawUTF8(), bad);

        expectSameFields (pull(), defaults);
    }
}
} // namespace
} // namespace vellanor
