/*
 * Checks StringWaveguide's building blocks, often by setting its fields directly instead of
 * through design. It covers line sizing, fractional reads, a bare loop through step, coefficient
 * glides, and two ways of silencing a string. fillHistory writes straight into the line behind
 * writeIndex, so readDelay can be checked against known values.
 */
#include "engine/StringWaveguide.h"

#include <gtest/gtest.h>

#include <cmath>

using vellanor::StringWaveguide;

namespace
{
// Writes value(m) so that s(m), m writes before the next one, reads it back.
template <typename Fn>
void fillHistory (StringWaveguide& s, int count, Fn value)
{
    // The unsigned subtraction and the mask wrap indices below slot 0, so with writeIndex 3 the
    // seventh value lands in slot 2044.
    for (int m = 1; m <= count; ++m)
        s.delay[(s.writeIndex - static_cast<std::uint64_t> (m)) & s.mask] = value (m);
}
} // namespace

TEST (StringWaveguide, PrepareSizesPowerOfTwoLines)
{
    struct Case { double rate; std::size_t length; };
    // Lengths are powers of two. Both 44.1 and 48 kHz get 2048, the length doubles with the rate
    // above that, and a 100 Hz rate gets 32.
    for (const auto& c : { Case { 44100.0, 2048 }, Case { 48000.0, 2048 }, Case { 96000.0, 4096 },
                           Case { 192000.0, 8192 }, Case { 100.0, 32 } })
    {
        StringWaveguide s;
        s.prepare (c.rate, 25.0);
        EXPECT_EQ (s.delay.size(), c.length) << c.rate;
        EXPECT_EQ (s.mask, c.length - 1);
        EXPECT_EQ (s.writeIndex, 0u);
        EXPECT_FLOAT_EQ (s.dcPole, static_cast<float> (std::exp (-4.39822971502571 / c.rate)));
        // exp(-20/rate) gives a per-sample glide with a time constant of rate/20 samples, which is
        // 50 ms at any rate.
        EXPECT_FLOAT_EQ (s.delayLenCoeff, static_cast<float> (std::exp (-20.0 / c.rate)));
    }
}

TEST (StringWaveguide, ReadDelayInterpolatesAcrossTheWrap)
{
    StringWaveguide s;
    s.prepare (48000.0, 25.0);
    s.writeIndex = 3; // reads wrap below slot 0
    const float values[] = { 0.0f, 0.3f, -1.7f, 2.5f, 0.25f, -4.0f, 9.0f, 1.5f };
    fillHistory (s, 7, [&] (int m) { return values[m]; });

    // At a whole d, readDelay(d) returns the value written d + 1 writes ago, so readDelay(0) gives
    // the newest value.
    EXPECT_EQ (s.readDelay (2.0f), values[3]);
    EXPECT_EQ (s.readDelay (0.0f), values[1]);
    // At a half-sample offset the four nearest values are weighted -1/16, 9/16, 9/16 and -1/16,
    // the cubic Lagrange weights at the midpoint.
    const float expected = -0.0625f * values[2] + 0.5625f * values[3] + 0.5625f * values[4] - 0.0625f * values[5];
    EXPECT_NEAR (s.readDelay (2.5f), expected, 1e-6f);
}

TEST (StringWaveguide, StepIsAPureLoopWithoutFiltersAndReadsPickupTaps)
{
    StringWaveguide s;
    s.prepare (48000.0, 25.0);
    s.delayLen = s.delayLenTarget = 10.0f;
    s.tapA = s.tapATarget = 3.0f;
    s.tapB = s.tapBTarget = 10.0f;
    s.loopGain = 1.0f;
    s.lossCoeffA = s.lossCoeffB = 0.0f;
    s.activeStages = 0;
    s.allpass[0].coeff = 0.9f; // must not be run with zero active stages

    std::vector<float> out, pickup;
    for (int t = 0; t < 12; ++t)
    {
        float p = 0.0f;
        out.push_back (s.step (t == 0 ? 1.0f : 0.0f, p));
        pickup.push_back (p);
    }
    for (int t = 0; t < 11; ++t)
        EXPECT_EQ (out[t], 0.0f) << t;
    EXPECT_EQ (out[11], 1.0f); // delayLen + 1 samples around the loop, DC blocker passes the first sample
    // The pickup sees the pulse as +1 at sample 3 (tapA) and -1 at sample 7 (tapB minus tapA),
    // with silence in between.
    EXPECT_EQ (pickup[3], 1.0f);
    EXPECT_EQ (pickup[7], -1.0f);
    EXPECT_EQ (pickup[5], 0.0f);
}

TEST (StringWaveguide, GlideMovesCoefficientsAndStageCounts)
{
    StringWaveguide s;
    s.prepare (48000.0, 25.0);
    s.loopGain = 0.5f;
    s.loopGainTarget = 1.0;
    s.lossCoeffA = s.lossCoeffB = 0.0f;
    s.lossCoeffTarget = 0.5;
    for (auto& stage : s.allpass)
        stage = { -0.2f, 0.7f };
    s.allpassCoeffTarget = -0.6;
    s.activeStages = 2;
    s.targetStages = 6;

    s.glide (64);
    // One 64-sample glide moves each coefficient about 8.5% of the way. loopGain 0.5 heading for 1
    // becomes about 0.5425, and the all-pass coefficient -0.2 heading for -0.6 becomes about
    // -0.234.
    const float share = 1.0f - std::exp (-4.0f / 45.0f);
    EXPECT_NEAR (s.loopGain, 0.5f + 0.5f * share, 1e-6f);
    EXPECT_NEAR (share, 0.085f, 0.001f);
    EXPECT_EQ (s.lossCoeffB, s.lossCoeffA);
    EXPECT_NEAR (s.lossCoeffA, 0.5f * share, 1e-6f);
    for (const auto& stage : s.allpass)
        EXPECT_EQ (stage.coeff, s.allpass[0].coeff);
    EXPECT_NEAR (s.allpass[0].coeff, -0.2f - 0.4f * share, 1e-6f);
    // The stage count jumps to the target at once. Stages 2 to 5 start from zero state, while
    // stages 0 and 1 and stage 6, beyond the target, keep theirs.
    EXPECT_EQ (s.activeStages, 6);
    EXPECT_EQ (s.allpass[0].state, 0.7f);
    EXPECT_EQ (s.allpass[1].state, 0.7f);
    for (int j = 2; j < 6; ++j)
        EXPECT_EQ (s.allpass[j].state, 0.0f) << j;
    EXPECT_EQ (s.allpass[6].state, 0.7f);

    for (int j = 2; j < 6; ++j)
        s.allpass[j].state = 0.3f;
    s.targetStages = 2;
    s.glide (64);
    EXPECT_EQ (s.activeStages, 2);
    EXPECT_EQ (s.allpass[3].state, 0.3f); // dropped stages keep their state
}

TEST (StringWaveguide, ClearingWhatWasWrittenSilencesTheWholeLine)
{
    struct Case { const char* name; std::uint64_t start; int samples; };
    for (const auto& c : { Case { "from the start", 0, 64 }, Case { "across the line's end", 2040, 64 },
                           Case { "ending at the line's end", 1984, 64 }, Case { "one slot", 2047, 1 },
                           Case { "longer than the line", 100, 5000 } })
    {
        SCOPED_TRACE (c.name);
        StringWaveguide s;
        s.prepare (48000.0, 25.0);
        ASSERT_EQ (s.delay.size(), 2048u);
        s.writeIndex = c.start;
        s.delayLen = s.delayLenTarget = 300.25f;
        s.tapA = s.tapATarget = 20.0f;
        s.tapB = s.tapBTarget = 150.0f;
        s.loopGain = 0.9f;
        s.lossStateA = 0.5f;
        for (int i = 0; i < c.samples; ++i)
        {
            float pickup = 0.0f;
            s.step (1.0f, pickup);
        }
        // noteWritten reports how many samples were stepped. clearWritten must then zero the whole
        // line in every case, including a count beyond its 2048 slots.
        s.noteWritten (c.samples);

        s.clearWritten();
        for (float v : s.delay)
            ASSERT_EQ (v, 0.0f);
        EXPECT_EQ (s.lossStateA, 0.0f);
        // writeIndex stays where stepping left it: start plus samples, wrapped by the mask.
        EXPECT_EQ (s.writeIndex, (c.start + static_cast<std::uint64_t> (c.samples)) & s.mask);
    }
}

TEST (StringWaveguide, ClearSilencesButKeepsDesign)
{
    StringWaveguide s;
    s.prepare (48000.0, 25.0);
    s.writeIndex = 77;
    s.delayLen = 100.5f;
    s.tapA = 6.0f;
    s.tapB = 99.0f;
    s.loopGain = 0.99f;
    s.lossCoeffA = s.lossCoeffB = 0.2f;
    s.allpass[4] = { -0.3f, 1.0f };
    s.lossStateA = s.lossStateB = s.dcX = s.dcY = 1.0f;
    std::fill (s.delay.begin(), s.delay.end(), 0.5f);

    s.clear();
    for (float v : s.delay)
        ASSERT_EQ (v, 0.0f);
    EXPECT_EQ (s.lossStateA + s.lossStateB + s.dcX + s.dcY + s.allpass[4].state, 0.0f);
    // clear zeroes the line and every filter state but keeps writeIndex and all the designed
    // values.
    EXPECT_EQ (s.writeIndex, 77u);
    EXPECT_EQ (s.delayLen, 100.5f);
    EXPECT_EQ (s.tapA, 6.0f);
    EXPECT_EQ (s.tapB, 99.0f);
    EXPECT_EQ (s.loopGain, 0.99f);
    EXPECT_EQ (s.lossCoeffA, 0.2f);
    EXPECT_EQ (s.allpass[4].coeff, -0.3f);
}
