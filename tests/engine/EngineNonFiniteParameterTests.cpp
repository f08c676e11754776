#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using vellanor::EngineParams;
using vellanor::ResonanceEngine;
using namespace vellanor::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

struct FieldCase
{
    const char* name;
    float EngineParams::*field;
};

// The float fields a snapshot hands the engine.
const FieldCase fieldCases[] = {
    { "masterTune", &EngineParams::masterTune },   { "stretch", &EngineParams::stretch },
    { "unisonDetune", &EngineParams::unisonDetune }, { "decayScale", &EngineParams::decayScale },
    { "brightness", &EngineParams::brightness },   { "redamp", &EngineParams::redamp },
    { "halfPedal", &EngineParams::halfPedal },     { "freezeInput", &EngineParams::freezeInput },
    { "pickupPos", &EngineParams::pickupPos },     { "pickupDrive", &EngineParams::pickupDrive },
    { "blend", &EngineParams::blend },             { "unaCorda", &EngineParams::unaCorda },
    { "felt", &EngineParams::felt },               { "coupling", &EngineParams::coupling },
    { "stereoWidth", &EngineParams::stereoWidth }, { "inputGain", &EngineParams::inputGain },
    { "mix", &EngineParams::mix },                 { "outputGain", &EngineParams::outputGain },
    { "predelay", &EngineParams::predelay },       { "duck", &EngineParams::duck },
    { "wetLoCut", &EngineParams::wetLoCut },       { "wetHiCut", &EngineParams::wetHiCut },
};

// Energy of the engine's output for `blocks` blocks of steady noise; finite
// turns false at the first sample that is not.
double runNoise (ResonanceEngine& engine, Noise& noise, int blocks, bool& finite)
{
    std::vector<float> inL (block), inR (block), outL (block), outR (block);
    double sum = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < block; ++i)
            inL[static_cast<std::size_t> (i)] = inR[static_cast<std::size_t> (i)] = 0.1f * noise.next();
        engine.process (inL.data(), inR.data(), outL.data(), outR.data(), block);
        for (int i = 0; i < block; ++i)
        {
            const float l = outL[static_cast<std::size_t> (i)], r = outR[static_cast<std::size_t> (i)];
            finite = finite && std::isfinite (l) && std::isfinite (r);
            sum += double (l) * l + double (r) * r;
        }
    }
    return sum;
}

// Two engines fed the same noise: one left at the defaults, the other given a
// NaN in one field for a while.
struct SideBySide
{
    explicit SideBySide (float EngineParams::*field)
    {
        poisoned.*field = std::numeric_limits<float>::quiet_NaN();
    }

    // Both engines' output energy over the next `blocks` blocks.
    std::pair<double, double> run (int blocks)
    {
        const double a = runNoise (*untouched, noiseA, blocks, untouchedFinite);
        const double b = runNoise (*engine, noiseB, blocks, engineFinite);
        return { a, b };
    }

    bool damperPositionsAreNumbers() const
    {
        for (const auto& voice : engine->voices)
            if (! std::isfinite (voice.open))
                return false;
        return true;
    }

    const EngineParams defaults = pulledDefaults();
    EngineParams poisoned = defaults;
    std::unique_ptr<ResonanceEngine> untouched = makeEngine (rate, defaults);
    std::unique_ptr<ResonanceEngine> engine = makeEngine (rate, defaults);
    Noise noiseA, noiseB;
    bool untouchedFinite = true, engineFinite = true;
};

void PrintTo (const FieldCase& c, std::ostream* os)
{
    *os << c.name;
}

class EngineNonFiniteParameter : public ::testing::TestWithParam<FieldCase>
{
};
} // namespace

// A snapshot that carries a NaN for a while, from whatever caller, leaves no
// lasting mark: once the values are finite again, a preparation (at another
// rate, or the same) and a reset give the sound of an engine never touched.
// The damper positions, which outlive both, must be numbers again by then.
TEST_P (EngineNonFiniteParameter, APreparationAfterwardsSoundsAsAnUntouchedEngine)
{
    SideBySide engines (GetParam().field);
    engines.run (20);
    engines.engine->setParameters (engines.poisoned);
    engines.run (20);
    engines.engine->setParameters (engines.defaults);
    engines.run (20);

    for (double newRate : { 44100.0, rate })
    {
        SCOPED_TRACE (newRate);
        for (auto* e : { engines.untouched.get(), engines.engine.get() })
        {
            e->prepare (newRate, block);
            e->reset();
        }
        engines.engineFinite = true;
        engines.run (24);
        const auto [reference, prepared] = engines.run (24);

        ASSERT_TRUE (engines.untouchedFinite);
        EXPECT_TRUE (engines.engineFinite);
        EXPECT_GT (prepared, 0.8 * reference);
        EXPECT_LT (prepared, 1.25 * reference);
    }

    EXPECT_TRUE (engines.damperPositionsAreNumbers());
}

INSTANTIATE_TEST_SUITE_P (EveryFloatField, EngineNonFiniteParameter, ::testing::ValuesIn (fieldCases),
                          [] (const ::testing::TestParamInfo<FieldCase>& info) { return std::string (info.param.name); });

// The re-damp time sets only the dampers' glide: a NaN there must not reach
// the strings, neither while it stands nor through the retune that follows it.
TEST (EngineNonFiniteRedamp, KeepsSoundingWhileItStandsAndAfter)
{
    SideBySide engines (&EngineParams::redamp);
    engines.run (20);
    engines.engine->setParameters (engines.poisoned);
    const auto [whileBadReference, whileBad] = engines.run (20);
    engines.engine->setParameters (engines.defaults);
    const auto [afterReference, after] = engines.run (20);

    ASSERT_TRUE (engines.untouchedFinite);
    EXPECT_TRUE (engines.engineFinite);
    EXPECT_GT (whileBad, 0.8 * whileBadReference);
    EXPECT_GT (after, 0.8 * afterReference);
    EXPECT_LT (after, 1.25 * afterReference);
    EXPECT_TRUE (engines.damperPositionsAreNumbers());
}
