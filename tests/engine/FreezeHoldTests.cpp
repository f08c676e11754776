#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <cstdlib>
#include <ostream>

using namespace vellanor;
using namespace vellanor::test;

namespace
{
struct FreezeCase
{
    double rate;
    float coupling;
    float unisonDetune;
    bool eco;
    float mix;
    double seconds; // simulated time, in the Release suite
};

std::ostream& operator<< (std::ostream& os, const FreezeCase& c)
{
    return os << c.rate << " Hz, coupling " << c.coupling << ", detune " << c.unisonDetune << ", eco " << c.eco
              << ", mix " << c.mix << ", " << c.seconds << " s";
}

#ifdef VELLANOR_SHORT_SOAK
constexpr bool shortSoak = true;
#else
constexpr bool shortSoak = false;
#endif

// VELLANOR_FREEZE_SECONDS sets every case's length; sanitizer builds run each case briefly.
double simulatedSeconds (const FreezeCase& c)
{
    if (const char* text = std::getenv ("VELLANOR_FREEZE_SECONDS"))
        return std::max (std::atof (text), 13.0);
    return shortSoak ? 13.0 : c.seconds;
}
} // namespace

class FreezeHold : public ::testing::TestWithParam<FreezeCase>
{
};

// A burst rings every string, then freeze holds it: for minutes on end the frozen sound may
// fade but never grows, and the runaway guard never has to step in.
TEST_P (FreezeHold, FrozenTailNeverGrows)
{
    const auto& c = GetParam();
    if (shortSoak && c.rate > 48000.0)
        GTEST_SKIP() << "the high rates run in the full-length suite";
    auto p = pulledDefaults();
    p.coupling = c.coupling;
    p.unisonDetune = c.unisonDetune;
    p.eco = c.eco;
    p.mix = c.mix;
    p.freezeInput = 0.0f;
    auto engine = makeEngine (c.rate, p);

    constexpr int block = 512;
    const auto perSecond = static_cast<std::size_t> (c.rate);
    const auto seconds = static_cast<std::size_t> (simulatedSeconds (c));
    const auto total = seconds * perSecond;
    const auto burstEnd = static_cast<std::size_t> (0.3 * c.rate);
    const auto freezeAt = static_cast<std::size_t> (0.5 * c.rate);

    std::vector<double> energy (seconds, 0.0);
    float inL[block], inR[block], outL[block], outR[block];
    Noise noise;
    bool guardFired = false;
    bool frozen = false;
    for (std::size_t pos = 0; pos < total; pos += block)
    {
        if (! frozen && pos >= freezeAt)
        {
            p.freeze = true;
            engine->setParameters (p);
            frozen = true;
        }
        const int n = static_cast<int> (std::min<std::size_t> (block, total - pos));
        for (int i = 0; i < n; ++i)
        {
            const bool inBurst = pos + static_cast<std::size_t> (i) < burstEnd;
            inL[i] = inBurst ? 0.5f * noise.next() : 0.0f;
            inR[i] = inBurst ? 0.5f * noise.next() : 0.0f;
        }
        engine->process (inL, inR, outL, outR, n);
        guardFired = guardFired || engine->runawayGuard > 0.0f;
        for (int i = 0; i < n; ++i)
            energy[(pos + static_cast<std::size_t> (i)) / perSecond]
                += static_cast<double> (outL[i]) * outL[i] + static_cast<double> (outR[i]) * outR[i];
    }

    auto windowEnergy = [&] (std::size_t start) {
        double sum = 0.0;
        for (std::size_t s = start; s < start + 10; ++s)
            sum += energy[s];
        return sum;
    };
    const double reference = windowEnergy (2);
    ASSERT_GT (reference, 0.0);
    double worstGrowthDb = -1e9;
    for (std::size_t start = 3; start + 10 <= seconds; ++start)
        worstGrowthDb = std::max (worstGrowthDb, 10.0 * std::log10 (windowEnergy (start) / reference));
    EXPECT_LT (worstGrowthDb, 1.0);
    EXPECT_FALSE (guardFired);
    RecordProperty ("worstGrowthDb", std::to_string (worstGrowthDb));
    std::cout << "worst 10 s window against 2-12 s: " << worstGrowthDb << " dB\n";
}

// The corners most likely to run away (the defaults, strings of one key in unison with the
// strongest bridge, eco's single strings on the bridge) run ten minutes; the rest of the table
// a minute or two. The whole table costs about two minutes of one core running the engine
// at 30 times real time.
INSTANTIATE_TEST_SUITE_P (
    RatesCouplingsDetunes, FreezeHold,
    ::testing::Values (FreezeCase { 48000.0, 0.3f, 1.2f, false, 0.35f, 600.0 },
                       FreezeCase { 44100.0, 1.0f, 0.0f, false, 1.0f, 600.0 },
                       FreezeCase { 44100.0, 0.3f, 1.2f, true, 0.35f, 600.0 },
                       FreezeCase { 192000.0, 1.0f, 12.0f, false, 1.0f, 45.0 },
                       FreezeCase { 192000.0, 0.0f, 0.0f, true, 0.35f, 45.0 },
                       FreezeCase { 96000.0, 0.3f, 0.0f, true, 1.0f, 90.0 },
                       FreezeCase { 96000.0, 1.0f, 12.0f, false, 0.35f, 60.0 },
                       FreezeCase { 44100.0, 0.0f, 0.0f, false, 0.35f, 120.0 },
                       FreezeCase { 44100.0, 1.0f, 12.0f, true, 1.0f, 120.0 },
                       FreezeCase { 48000.0, 0.0f, 12.0f, false, 1.0f, 120.0 }));
