#include "EngineTestSupport.h"

#include "engine/KeyVoice.h"
#include "engine/KeyVoiceWideLanes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <memory>
#include <vector>

namespace vellanor
{
void PrintTo (KeyLanes lanes, std::ostream* out) { *out << keyLanesName (lanes); }
} // namespace vellanor

using vellanor::KeyLanes;
using vellanor::KeyVoice;
using vellanor::test::pulledDefaults;

namespace
{
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

void expectSameState (const KeyVoice& a, const KeyVoice& b)
{
    EXPECT_TRUE (sameBits (a.level, b.level));
    EXPECT_TRUE (sameBits (a.meterSum, b.meterSum));
    EXPECT_TRUE (sameBits (a.lastSum, b.lastSum));
    EXPECT_TRUE (sameBits (a.open, b.open));
    EXPECT_TRUE (sameBits (a.wakeRamp, b.wakeRamp));
    for (int s = 0; s < a.numStrings; ++s)
    {
        const auto& x = a.strings[s];
        const auto& y = b.strings[s];
        EXPECT_TRUE (sameBits (a.lastOut[s], b.lastOut[s]));
        EXPECT_EQ (x.writeIndex, y.writeIndex);
        EXPECT_TRUE (x.delay == y.delay) << s;
        EXPECT_TRUE (sameBits (x.delayLen, y.delayLen) && sameBits (x.tapA, y.tapA) && sameBits (x.tapB, y.tapB));
        EXPECT_TRUE (sameBits (x.lossStateA, y.lossStateA) && sameBits (x.lossStateB, y.lossStateB));
        EXPECT_TRUE (sameBits (x.dcX, y.dcX) && sameBits (x.dcY, y.dcY));
        for (int j = 0; j < 8; ++j)
            EXPECT_TRUE (sameBits (x.allpass[j].state, y.allpass[j].state)) << s << " " << j;
    }
}
// Every way of running the strings this processor has, each in turn, against the plain loop.
class KeyVoiceLanes : public ::testing::TestWithParam<KeyLanes>
{
protected:
    void SetUp() override
    {
        if (! vellanor::useKeyLanes (GetParam()))
            GTEST_SKIP() << vellanor::keyLanesName (GetParam()) << ": not on this processor";
    }
    void TearDown() override { vellanor::useKeyLanes (vellanor::fastestKeyLanes()); }
};

std::string pathName (const ::testing::TestParamInfo<KeyLanes>& info)
{
    static const char* const names[] = { "Plain", "KeyByKey", "Avx2", "Avx512", "Neon" };
    return names[static_cast<int> (info.param)];
}
} // namespace

INSTANTIATE_TEST_SUITE_P (EveryPath, KeyVoiceLanes, ::testing::ValuesIn (vellanor::allKeyLanes), pathName);

// The vector-lane string loop must reproduce the plain loop bit for bit.
TEST_P (KeyVoiceLanes, LanesMatchThePlainLoopExactly)
{
    // Reads held still where the fast stationary loop must give way to the general one, or only just not.
    enum Held { none, shortReads, spanNearLine, spanPastLine, loopGlidesAlone };
    struct Case { int key; float unaCorda; bool unevenStages; bool waking; int n; bool gliding; Held held = none; bool eco = false; };
    for (const auto& c : { Case { 60, 0.0f, false, false, 64, true }, Case { 60, 0.8f, false, true, 64, false },
                           Case { 15, 0.0f, false, false, 50, false }, Case { 30, 0.0f, true, false, 64, true },
                           Case { 87, 0.0f, false, true, 17, true }, Case { 9, 0.9f, true, true, 64, false },
                           Case { 80, 0.0f, false, false, 64, false }, Case { 20, 0.0f, false, true, 64, true },
                           Case { 3, 0.0f, false, false, 64, false }, Case { 5, 0.0f, false, true, 40, true },
                           Case { 10, 0.0f, false, false, 64, false }, Case { 40, 0.7f, false, false, 64, false },
                           Case { 84, 0.0f, false, false, 23, false }, Case { 66, 0.0f, false, true, 61, false },
                           Case { 70, 0.0f, false, false, 64, false, shortReads },
                           Case { 20, 0.0f, false, false, 64, false, spanNearLine },
                           Case { 50, 0.0f, false, false, 64, false, spanPastLine },
                           Case { 60, 0.0f, false, false, 64, false, none, true },
                           Case { 30, 0.0f, false, true, 64, true, none, true },
                           Case { 3, 0.0f, false, true, 64, false, loopGlidesAlone } })
    {
        SCOPED_TRACE (c.key);
        SCOPED_TRACE (c.gliding);
        auto p = pulledDefaults();
        p.unaCorda = c.unaCorda;
        p.masterTune = 443.0f;
        p.eco = c.eco;
        auto plain = std::make_unique<KeyVoice>();
        plain->prepare (c.key, 48000.0);
        plain->retune (p);
        plain->openTarget = 0.3f; // the damper moves during the run
        if (c.gliding)
        {
            plain->strings[0].delayLen += 3.7f;
            plain->strings[plain->numStrings - 1].tapA += 1.3f;
        }
        auto& held = plain->strings[0];
        auto hold = [] (float& value, float& target, float v) { value = target = v; };
        if (c.held == shortReads)
        {
            hold (held.delayLen, held.delayLenTarget, 3.5f);
            hold (held.tapA, held.tapATarget, 0.5f);
            hold (held.tapB, held.tapBTarget, 1.2f);
        }
        if (c.held == spanNearLine || c.held == spanPastLine)
            hold (held.tapB, held.tapBTarget, held.tapA + (c.held == spanNearLine ? 1960.0f : 2000.0f));
        if (c.held == loopGlidesAlone)
            held.delayLen += 3.7f;
        if (c.unevenStages)
            plain->strings[1].activeStages = plain->strings[0].activeStages == 1 ? 3 : 1;
        auto lanes = std::make_unique<KeyVoice> (*plain);

        vellanor::test::Noise noise;
        const float unaCordaFactor = (c.key >= 26 && c.unaCorda > 0.5f) ? 0.05f : 1.0f;
        for (int block = 0; block < 200; ++block)
        {
            float board[64], coupling[64];
            for (int i = 0; i < 64; ++i)
            {
                board[i] = block < 20 ? noise.next() : 0.0f;
                coupling[i] = 1e-3f * noise.next();
            }
            if (c.waking && block % 50 == 0)
                plain->wakeRamp = lanes->wakeRamp = 0.0f;
            float outA[3][64] = {}, outB[3][64] = {};
            const int m = c.eco ? 1 : plain->numStrings;
            plain->runStrings (board, coupling, outA[0], outA[1], 0.3f, 0.9f, outA[2], c.n, m, unaCordaFactor);
            lanes->runStringsInLanes (board, coupling, outB[0], outB[1], 0.3f, 0.9f, outB[2], c.n, m, unaCordaFactor);
            ASSERT_EQ (std::memcmp (outA, outB, sizeof (outA)), 0) << block;
        }
        expectSameState (*plain, *lanes);
        EXPECT_GT (plain->meterSum, 0.0f);
    }
}

// Keys run side by side (where the processor allows) must give what running them one after
// another with the plain loop gives, in the shared buffers and in every key.
TEST_P (KeyVoiceLanes, AwakeKeysTogetherMatchOneAfterAnother)
{
    // everyLoopGlides: every key's loop read still on its way to its delay, as under a moving
    // pedal, some from below and some from above, some crossing whole samples within a run.
    struct Case { bool eco; float unaCorda; int n; bool everyLoopGlides = false; };
    for (const auto& c : { Case { false, 0.0f, 64 }, Case { false, 0.8f, 50 }, Case { true, 0.0f, 64 },
                           Case { false, 0.0f, 17 }, Case { false, 0.0f, 24 }, Case { false, 0.8f, 8 },
                           Case { false, 0.0f, 64, true }, Case { false, 0.8f, 23, true }, Case { true, 0.0f, 64, true },
                           Case { false, 0.0f, 8, true } })
    {
        SCOPED_TRACE (c.n);
        SCOPED_TRACE (c.everyLoopGlides);
        auto p = pulledDefaults();
        p.eco = c.eco;
        p.unaCorda = c.unaCorda;
        std::vector<std::unique_ptr<KeyVoice>> plain, together;
        std::vector<KeyVoice*> awake;
        float panL[88], panR[88];
        for (int k = 0; k < 88; ++k)
        {
            panL[k] = 0.2f + 0.007f * static_cast<float> (k);
            panR[k] = 1.1f - panL[k];
            auto voice = std::make_unique<KeyVoice>();
            voice->prepare (k, 48000.0);
            voice->retune (p);
            voice->openTarget = k % 3 == 0 ? 0.0f : 0.7f;
            if (k >= 40 && k < 60)
                voice->open = voice->openTarget = 0.0f; // dampers at rest from the start
            if (k % 11 == 0)
                voice->strings[0].delayLen += 2.3f; // still gliding: runs the general loop for a while
            if (c.everyLoopGlides)
                for (int s = 0; s < voice->numStrings; ++s)
                    voice->strings[s].delayLen += 0.9f * static_cast<float> ((k + s) % 5) - 1.7f;
            if (k % 13 == 0 && (k < 40 || k >= 60))
                voice->wakeRamp = 0.0f;
            if (k == 47 || k == 52)
                voice->wakeRamp = k == 47 ? 0.0f : 0.40625f; // just woken among keys at rest
            // Write positions spread over the line, so that reads and writes cross its end.
            for (int s = 0; s < voice->numStrings; ++s)
                voice->strings[s].writeIndex = (voice->strings[s].mask - static_cast<std::uint64_t> (7 * k % 97))
                                               & voice->strings[s].mask;
            together.push_back (std::make_unique<KeyVoice> (*voice));
            if (k % 5 != 3) // gaps, as sleeping keys leave them
                awake.push_back (together.back().get());
            plain.push_back (std::move (voice));
        }

        vellanor::test::Noise noise;
        for (int block = 0; block < 120; ++block)
        {
            float board[64], coupling[64];
            for (int i = 0; i < 64; ++i)
            {
                board[i] = block < 30 ? noise.next() : 0.0f;
                coupling[i] = 1e-3f * noise.next();
            }
            float outA[3][64] = {}, outB[3][64] = {};
            for (const auto* voice : awake)
            {
                auto& reference = *plain[static_cast<std::size_t> (voice->key)];
                reference.runStrings (board, coupling, outA[0], outA[1], panL[voice->key], panR[voice->key], outA[2],
                                      c.n, reference.activeStrings(), reference.unaCordaFactor());
            }
            vellanor::runAwakeKeys (awake.data(), static_cast<int> (awake.size()),
                                    { board, coupling, outB[0], outB[1], outB[2], panL, panR, c.n });
            ASSERT_EQ (std::memcmp (outA, outB, sizeof (outA)), 0) << block;
        }
        for (const auto* voice : awake)
        {
            SCOPED_TRACE (voice->key);
            expectSameState (*plain[static_cast<std::size_t> (voice->key)], *voice);
        }
    }
}

// The whole engine, as a host drives it (bursts, a held chord, dampers moving, keys falling
// asleep and waking), renders the same bits on every path as with the plain loop, in host
// calls of any length against the plain loop's 512-sample calls.
TEST_P (KeyVoiceLanes, EngineRendersThePlainLoopsBits)
{
    struct Case { double rate; int call; };
    for (const auto c : { Case { 48000.0, 512 }, Case { 96000.0, 512 }, Case { 48000.0, 8 }, Case { 48000.0, 3 },
                          Case { 96000.0, 1 } })
    {
        const double rate = c.rate;
        SCOPED_TRACE (rate);
        SCOPED_TRACE (c.call);
        auto p = pulledDefaults();
        const auto n = static_cast<std::size_t> (rate * 0.4);
        vellanor::test::StereoBuffer in (n);
        vellanor::test::Noise noise;
        for (std::size_t i = 0; i < n; ++i)
        {
            const bool burst = i < n / 10 || (i > n / 2 && i < n / 2 + n / 20);
            in.left[i] = burst ? 0.5f * noise.next() : 0.0f;
            in.right[i] = burst ? 0.4f * noise.next() : 0.0f;
        }
        auto render = [&] (KeyLanes lanes, int call) {
            vellanor::useKeyLanes (lanes);
            auto engine = vellanor::test::makeEngine (rate, p, 1.0f);
            float open[88];
            vellanor::test::StereoBuffer out (n);
            for (std::size_t pos = 0; pos < n; pos += static_cast<std::size_t> (call))
            {
                // Dampers fall on the lower keys after the first burst and lift again later, taking
                // effect at the start of a 512-sample block whatever the calls: handed over before
                // the call that reaches it, they take effect at the next grid point.
                const int count = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (call), n - pos));
                const std::size_t block = (pos + static_cast<std::size_t> (count) - 1) / 512 * 512;
                const bool lowered = block > n / 5 && block < 3 * n / 4;
                for (int k = 0; k < 88; ++k)
                    open[k] = (lowered && k < 60) ? 0.0f : 1.0f;
                engine->setKeyOpen (open);
                engine->process (in.left.data() + pos, in.right.data() + pos, out.left.data() + pos,
                                 out.right.data() + pos, count);
            }
            return out;
        };
        const auto plain = render (KeyLanes::plain, 512);
        const auto lanes = render (GetParam(), c.call);
        ASSERT_EQ (std::memcmp (plain.left.data(), lanes.left.data(), n * sizeof (float)), 0);
        ASSERT_EQ (std::memcmp (plain.right.data(), lanes.right.data(), n * sizeof (float)), 0);
        float peak = 0.0f;
        for (const float x : plain.left)
            peak = std::max (peak, std::abs (x));
        EXPECT_GT (peak, 1e-3f);
    }
}
