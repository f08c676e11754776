/*
 * Checks Soundboard and PreDelay sample by sample. Soundboard::prepare sets two inject and three
 * radiate all-pass stages plus two one-pole coefficients from the rate. inject and radiate then
 * process blocks in place, and clear must leave no state behind. PreDelay is filled in by hand and
 * driven through process while its delay glides toward delayTarget.
 */
#include "EngineTestSupport.h"

#include "engine/PreDelay.h"
#include "engine/Soundboard.h"

#include <gtest/gtest.h>

#include <cmath>

using vellanor::AllpassDelay;
using vellanor::PreDelay;
using vellanor::Soundboard;

TEST (Soundboard, PrepareSetsDelaysAndBufferLengths)
{
    struct Case { double rate; float delays[5]; std::size_t lengths[5]; };
    // Delays scale with the rate (75 at 44.1 kHz, 82 at 48 kHz). The third stage gets 256 slots at
    // 44.1 kHz but 512 at 48 kHz, though both of its delays are under 256.
    for (const auto& c : { Case { 44100.0, { 75, 137, 234, 392, 534 }, { 128, 256, 256, 512, 1024 } },
                           Case { 48000.0, { 82, 149, 254, 427, 581 }, { 128, 256, 512, 512, 1024 } } })
    {
        Soundboard board;
        board.prepare (c.rate);
        const AllpassDelay* allpasses[5] = { &board.injectAllpass[0], &board.injectAllpass[1], &board.radiateAllpass[0],
                                             &board.radiateAllpass[1], &board.radiateAllpass[2] };
        const float gains[5] = { 0.45f, 0.45f, 0.55f, 0.5f, 0.45f };
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ (allpasses[i]->delaySamples, c.delays[i]) << c.rate << " " << i;
            EXPECT_EQ (allpasses[i]->buffer.size(), c.lengths[i]) << c.rate << " " << i;
            EXPECT_FLOAT_EQ (allpasses[i]->gain, gains[i]);
        }
        // At 48 kHz these come to about 0.9967 for the 25 Hz pole and about 0.456 for the 6 kHz
        // coefficient.
        EXPECT_FLOAT_EQ (board.hpPole, static_cast<float> (std::exp (-2.0 * M_PI * 25.0 / c.rate)));
        EXPECT_FLOAT_EQ (board.bodyLpCoeff, static_cast<float> (std::exp (-2.0 * M_PI * 6000.0 / c.rate)));
    }
}

TEST (Soundboard, AllpassAnswersAnImpulseAfterDelayPlusOne)
{
    Soundboard board;
    board.prepare (48000.0);
    auto& ap = board.injectAllpass[0];
    ASSERT_EQ (ap.delaySamples, 82.0f);
    std::vector<float> out;
    for (int i = 0; i < 100; ++i)
        out.push_back (ap.process (i == 0 ? 1.0f : 0.0f));
    EXPECT_EQ (out[0], -0.45f);
    for (int i = 1; i < 83; ++i)
        ASSERT_EQ (out[i], 0.0f) << i;
    // The delayed term arrives one sample after delaySamples, at index 83, scaled by 1 - 0.45² =
    // 0.7975.
    EXPECT_FLOAT_EQ (out[83], 1.0f - 0.45f * 0.45f);
}

TEST (Soundboard, InjectedImpulseStartsWithBothDirectTerms)
{
    Soundboard board;
    board.prepare (48000.0);
    float block[64] = { 1.0f };
    board.inject (block, 64);
    // Each injection stage scales the first sample by -0.45, so the pair gives +0.2025. That is
    // then split into a 0.25 share taken straight and a 0.75 share whose first output is 1 -
    // lpCoeff.
    EXPECT_FLOAT_EQ (block[0], 0.45f * 0.45f * (0.25f + 0.75f * (1.0f - board.lpCoeff)));
}

TEST (Soundboard, ClearLeavesSilenceAfterLoudInput)
{
    Soundboard board;
    board.prepare (44100.0);
    vellanor::test::Noise noise;
    float block[64];
    // Forty blocks of noise at ten times full scale fill every delay and filter before clear is
    // called.
    for (int b = 0; b < 40; ++b)
    {
        for (auto& x : block)
            x = 10.0f * noise.next();
        board.inject (block, 64);
        board.radiate (block, 64);
    }
    board.clear();
    for (int b = 0; b < 40; ++b)
    {
        float a[64] = {}, r[64] = {};
        board.inject (a, 64);
        board.radiate (r, 64);
        // The sum must be exactly zero for forty blocks, not merely small, so clear must reset
        // every line and filter rather than leave a decaying tail.
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (a[i] + r[i], 0.0f);
    }
}

namespace
{
// Mask 16383 wraps indices in the 16384-slot buffer. coeff = exp(-10/48000) gives the glide a time
// constant of 4800 samples, since coeff^4800 = e^-1.
PreDelay preparedPreDelay (float delaySamples, float target)
{
    PreDelay d;
    d.buffer.assign (16384, 0.0f);
    d.mask = 16383;
    d.coeff = static_cast<float> (std::exp (-10.0 / 48000.0));
    d.delay = delaySamples;
    d.delayTarget = target;
    return d;
}
} // namespace

TEST (PreDelay, ZeroAndSubSampleDelaysPassThrough)
{
    // Delays of 0 and 0.9 samples both return the input unchanged.
    for (float target : { 0.0f, 0.9f })
    {
        auto d = preparedPreDelay (target, target);
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ (d.process (0.01f * i + 0.3f), 0.01f * i + 0.3f);
    }
}

TEST (PreDelay, WholeDelayReturnsThePastInputExactly)
{
    auto d = preparedPreDelay (37.0f, 37.0f);
    std::vector<float> in, out;
    vellanor::test::Noise noise;
    for (int i = 0; i < 200; ++i)
    {
        in.push_back (noise.next());
        out.push_back (d.process (in.back()));
    }
    for (int i = 37; i < 200; ++i)
        ASSERT_EQ (out[i], in[i - 37]) << i;
}

TEST (PreDelay, GlideStaysUndelayedUntilOneSampleThenSlides)
{
    auto d = preparedPreDelay (0.0f, 0.0f);
    int i = 0;
    for (; i < 6000; ++i)
        ASSERT_EQ (d.process (static_cast<float> (i)), static_cast<float> (i));
    d.delayTarget = 4800.0f;
    bool delayed = false;
    for (; i < 6000 + 4800; ++i)
    {
        const auto x = static_cast<float> (i);
        const float y = d.process (x);
        if (d.delay < 1.0f)
        {
            ASSERT_FALSE (delayed);
            ASSERT_EQ (y, x);
        }
        else
        {
            delayed = true;
            ASSERT_NEAR (y, x - d.delay, 0.05f) << i; // exact on a ramp up to rounding
        }
    }
    EXPECT_TRUE (delayed);
    EXPECT_NEAR (d.delay, 4800.0f * (1.0f - std::exp (-1.0f)), 5.0f); // 100 ms time constant
}
