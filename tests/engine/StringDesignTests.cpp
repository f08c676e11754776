/*
 * Checks how StringWaveguide::design turns a StringDesign into target coefficients, and how the
 * string behaves once stepped. makeDesign fills frequency, inharmonicity, t60, stage count and the
 * frozen flag. preparedString prepares at a given rate with 25.0. Most tests read the targets
 * directly: loop closure, frozen loss, neutral dispersion, clamping, caching and snapping. The
 * last two strike the string with one impulse and measure its pitch and decay with demodulate.
 */
#include "EngineTestSupport.h"

#include "engine/StringWaveguide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using vellanor::StringDesign;
using vellanor::StringWaveguide;

namespace
{
constexpr double twoPi = 6.283185307179586;

StringDesign makeDesign (double f, double b, double t60, int stages, bool frozen = false)
{
    StringDesign d;
    d.frequency = f;
    d.inharmonicity = b;
    d.t60 = t60;
    d.stages = stages;
    d.frozen = frozen;
    return d;
}

StringWaveguide preparedString (double rate)
{
    StringWaveguide s;
    s.prepare (rate, 25.0);
    return s;
}

// Magnitude of the first-order DC blocker (1 - z^-1)/(1 - dcPole z^-1) at w radians per sample.
// Above its corner this exceeds 1; at Nyquist, for example, it is 2/(1 + dcPole).
double dcMagnitude (const StringWaveguide& s, double w)
{
    const auto z1 = std::polar (1.0, -w);
    return std::abs ((1.0 - z1) / (1.0 - static_cast<double> (s.dcPole) * z1));
}
} // namespace

TEST (StringDesign, ReadDelayClosesTheLoopAtOnePeriod)
{
    auto s = preparedString (48000.0);
    s.design (makeDesign (110.0, 0.0001, 10.0, 4));
    const double period = 48000.0 / 110.0;
    const double w0 = twoPi * 110.0 / 48000.0;
    // The delay line, plus one sample, plus the phase delay of the loss filter and all-pass stages
    // at the fundamental, must add up to one period: 48000/110 ≈ 436.36 samples.
    const double loop = s.delayLenTarget + 1.0
                        + s.loopPhaseDelay (s.lossCoeffTarget, s.allpassCoeffTarget, s.targetStages, w0);
    EXPECT_NEAR (loop, period, 1e-4);
    // tapA sits at 6% of the period, about 26.18 samples, and tapB at one whole period.
    EXPECT_NEAR (s.tapATarget, 0.06 * period, 1e-4);
    EXPECT_FLOAT_EQ (s.tapBTarget, static_cast<float> (period));
    EXPECT_LT (s.allpassCoeffTarget, -0.0001);
    EXPECT_GT (s.allpassCoeffTarget, -0.98);
    EXPECT_LT (s.loopGainTarget, 0.99999);
    EXPECT_GT (s.lossCoeffTarget, 0.0);
}

TEST (StringDesign, FrozenStringKeepsItsEnergy)
{
    auto s = preparedString (48000.0);
    s.design (makeDesign (110.0, 0.0001, 10.0, 4, true));
    EXPECT_EQ (s.lossCoeffTarget, 0.0);
    // The loop gain makes up the blocker's gain where it is highest, so it lies below unity here.
    EXPECT_GT (dcMagnitude (s, twoPi * 110.0 / 48000.0), 1.0);
    EXPECT_LT (s.loopGainTarget, 1.0);
    EXPECT_GT (s.loopGainTarget, 0.9999);
}

TEST (StringDesign, NothingToFitGivesTheNeutralCoefficient)
{
    struct Case { double rate, f, b; int stages; };
    // Zero stages, negligible inharmonicity (5e-8), or a 4186 Hz note at 22050 Hz each leave
    // nothing to fit.
    for (const auto& c : { Case { 48000.0, 110.0, 0.0001, 0 }, Case { 48000.0, 110.0, 5e-8, 4 },
                           Case { 22050.0, 4186.0, 0.01, 1 } })
    {
        auto s = preparedString (c.rate);
        EXPECT_EQ (s.designDispersion (makeDesign (c.f, c.b, 1.0, c.stages), c.stages), -0.0001) << c.f;
    }
    auto s = preparedString (48000.0);
    // Stage requests are clamped to 0..8, so 11 gives 8 and -3 gives 0.
    s.design (makeDesign (110.0, 0.0001, 10.0, 11));
    EXPECT_EQ (s.targetStages, 8);
    s.design (makeDesign (110.0, 0.0001, 10.0, -3));
    EXPECT_EQ (s.targetStages, 0);
}

TEST (StringDesign, DispersionCacheSkipsTheSearchWhenTuningIsUnchanged)
{
    auto s = preparedString (48000.0);
    s.design (makeDesign (110.0, 0.0001, 10.0, 4));
    const double fitted = s.allpassCoeffTarget;
    const double gain = s.loopGainTarget;
    // If design takes the cache rather than refitting, this marker comes straight back.
    s.cachedAllpassCoeff = -0.5; // marks whether the cache is taken
    // Only t60 changes, from 10 to 3 s, so dispersion is reused while the loop gain drops for the
    // faster decay.
    s.design (makeDesign (110.0, 0.0001, 3.0, 4));
    EXPECT_EQ (s.allpassCoeffTarget, -0.5);
    EXPECT_LT (s.loopGainTarget, gain);

    // A new inharmonicity forces a fresh fit, which differs from both the marker and the first
    // fit.
    s.design (makeDesign (110.0, 0.0002, 3.0, 4));
    EXPECT_NE (s.allpassCoeffTarget, -0.5);
    EXPECT_NE (s.allpassCoeffTarget, fitted);

    s.prepare (48000.0, 25.0);
    EXPECT_FALSE (s.dispersionCached);
}

TEST (StringDesign, FirstDesignSnapsLaterDesignsGlide)
{
    auto s = preparedString (48000.0);
    s.design (makeDesign (220.0, 0.0003, 6.0, 4));
    // The first design after prepare sets current values straight to their targets, including
    // every all-pass stage (stage 7 is checked here) and the stage count.
    EXPECT_EQ (s.delayLen, s.delayLenTarget);
    EXPECT_EQ (s.tapA, s.tapATarget);
    EXPECT_EQ (s.tapB, s.tapBTarget);
    EXPECT_EQ (s.loopGain, static_cast<float> (s.loopGainTarget));
    EXPECT_EQ (s.lossCoeffA, static_cast<float> (s.lossCoeffTarget));
    EXPECT_EQ (s.lossCoeffB, s.lossCoeffA);
    EXPECT_EQ (s.allpass[7].coeff, static_cast<float> (s.allpassCoeffTarget));
    EXPECT_EQ (s.activeStages, 4);

    const float gain = s.loopGain, loss = s.lossCoeffA, ap = s.allpass[0].coeff, len = s.delayLen;
    // A later design moves only the targets. Current values and activeStages stay put until glide
    // moves them.
    s.design (makeDesign (233.0, 0.0004, 2.0, 2));
    EXPECT_EQ (s.loopGain, gain);
    EXPECT_EQ (s.lossCoeffA, loss);
    EXPECT_EQ (s.allpass[0].coeff, ap);
    EXPECT_EQ (s.delayLen, len);
    EXPECT_EQ (s.activeStages, 4);
    EXPECT_EQ (s.targetStages, 2);
}

TEST (StringDesign, BrightnessClampsAndPickupTapHasAFloor)
{
    auto a = preparedString (48000.0), b = preparedString (48000.0);
    auto d = makeDesign (300.0, 0.0005, 5.0, 2);
    d.brightness = 1.5;
    a.design (d);
    d.brightness = 1.0;
    b.design (d);
    // Brightness is clamped to 0..1, so 1.5 designs like 1 and -1 designs like 0.
    EXPECT_EQ (a.lossCoeffTarget, b.lossCoeffTarget);
    d.brightness = -1.0;
    a.design (d);
    d.brightness = 0.0;
    b.design (d);
    EXPECT_EQ (a.lossCoeffTarget, b.lossCoeffTarget);

    auto s = preparedString (48000.0);
    s.pickupPos = 0.03;
    // A frequency of 48000/50 gives a 50-sample period. Position 0.03 yields a 1.5-sample tap, and
    // position 1.5 yields 25, half the period, rather than 75.
    s.design (makeDesign (48000.0 / 50.0, 0.0005, 1.0, 1));
    EXPECT_EQ (s.tapATarget, 1.5f);
    s.pickupPos = 1.5;
    s.design (makeDesign (48000.0 / 50.0, 0.0005, 1.0, 1));
    EXPECT_EQ (s.tapATarget, 25.0f);
}

// A designed string, struck and left alone, rings at its fundamental with its decay time.
TEST (StringDesign, StruckStringRingsAtItsDesignedPitchAndDecay)
{
    using vellanor::test::demodulate;
    struct Case { double rate, f, b, t60; int stages; };
    for (const auto& c : { Case { 48000.0, 110.0, 0.0001, 10.0, 4 }, Case { 48000.0, 41.2, 0.0002, 16.0, 8 },
                           Case { 48000.0, 440.0, 0.0008, 6.0, 2 }, Case { 44100.0, 1046.5, 0.002, 2.5, 1 },
                           Case { 96000.0, 261.6, 0.0004, 8.0, 4 } })
    {
        SCOPED_TRACE (c.f);
        auto s = preparedString (c.rate);
        s.design (makeDesign (c.f, c.b, c.t60, c.stages));
        // Each window spans at least 0.25 s or 12 periods. t2 lies half a T60 after t1, so a 30 dB
        // drop is expected between the two.
        const double window = std::max (0.25, 12.0 / c.f);
        const double t1 = 0.5, t2 = t1 + 0.5 * c.t60;
        const auto total = static_cast<std::size_t> ((t2 + window + 0.1) * c.rate);
        std::vector<float> out (total);
        for (std::size_t i = 0; i < total; ++i)
        {
            float pickup;
            out[i] = s.step (i == 0 ? 1.0f : 0.0f, pickup);
        }
        const auto len = static_cast<std::size_t> (window * c.rate);
        const auto a1 = demodulate (out, static_cast<std::size_t> (t1 * c.rate), len, c.f, c.rate);
        const auto a2 = demodulate (out, static_cast<std::size_t> (t1 * c.rate) + len / 2, len, c.f, c.rate);
        const double dt = (static_cast<double> (len / 2)) / c.rate;
        // The phase advance of the demodulated fundamental over dt gives the frequency offset. At
        // 110 Hz, len is 12000 and dt is 0.125 s, so arg's ±π range covers offsets up to ±4 Hz.
        const double offsetHz = std::arg (a2 / a1) / (twoPi * dt);
        EXPECT_LT (std::abs (1200.0 * std::log2 ((c.f + offsetHz) / c.f)), 0.5);

        const auto a3 = demodulate (out, static_cast<std::size_t> (t2 * c.rate), len, c.f, c.rate);
        const double dropDb = 20.0 * std::log10 (std::abs (a1) / std::abs (a3));
        // T60 follows from the measured drop: for example, 30 dB over 5 s gives 10 s, and the
        // result must be within 10%.
        const double measuredT60 = 60.0 * (t2 - t1) / dropDb;
        EXPECT_NEAR (measuredT60, c.t60, 0.1 * c.t60);
    }
}

TEST (StringDesign, FrozenStringDoesNotDecayAudibly)
{
    using vellanor::test::demodulate;
    auto s = preparedString (48000.0);
    s.design (makeDesign (110.0, 0.0001, 10.0, 4, true));
    const auto total = static_cast<std::size_t> (10.5 * 48000.0);
    std::vector<float> out (total);
    for (std::size_t i = 0; i < total; ++i)
    {
        float pickup;
        out[i] = s.step (i == 0 ? 1.0f : 0.0f, pickup);
    }
    const auto a1 = demodulate (out, 24000, 12000, 110.0, 48000.0);
    // These 0.25 s windows start at 0.5 s and end one sample before the end. They are about ten
    // seconds apart and must differ by less than 0.5 dB.
    const auto a2 = demodulate (out, total - 12001, 12000, 110.0, 48000.0);
    EXPECT_LT (20.0 * std::log10 (std::abs (a1) / std::abs (a2)), 0.5);
    EXPECT_GT (std::abs (a2), 0.003); // an impulse puts about 2 / period on the fundamental
}
