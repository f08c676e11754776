/*
 * Tests KeyVoice::process on one voice at a time, using VoiceRig. VoiceRig prepares a voice for a
 * key at 48 kHz and usually retunes it from pulledDefaults. It then feeds the board buffer through
 * process, which writes the two pickup buffers and the sum buffer. The tests set the voice's
 * public state directly (open, openTarget, level and the string delay lines) to reach the sleep,
 * wake, damper, una corda, eco, panning, metering and redesign cases. They then read the same
 * fields back. The sleep cases depend on exactly eight full quiet blocks after damp().
 */
#include "EngineTestSupport.h"

#include "engine/KeyVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using vellanor::EngineParams;
using vellanor::KeyVoice;
using vellanor::test::pulledDefaults;

namespace
{
// One voice with its input and output buffers.
struct VoiceRig
{
    // The rig owns the voice. Each buffer holds one 64-sample block, which is the largest n that
    // run passes by default.
    std::unique_ptr<KeyVoice> voice = std::make_unique<KeyVoice>();
    float board[64] = {};
    // Nothing in these tests writes coupling, so the voice always sees zero coupling input here.
    float coupling[64] = {};
    float pickupL[64] = {};
    float pickupR[64] = {};
    float sum[64] = {};

    // Passing retune as false leaves a voice that is prepared but never designed, which the first
    // test needs.
    VoiceRig (int key, const EngineParams& p, bool retune = true)
    {
        voice->prepare (key, 48000.0);
        if (retune)
            voice->retune (p);
    }

    // Uses fixed pan gains of 0.6 left and 0.8 right. Only the redesign test passes mayRedesign as
    // true.
    void run (int n = 64, bool mayRedesign = false)
    {
        voice->process (board, coupling, pickupL, pickupR, 0.6f, 0.8f, sum, n, mayRedesign);
    }

    // Zeroing both the current opening and its target closes the damper at once instead of letting
    // open ease toward the target.
    void damp()
    {
        voice->openTarget = 0.0f;
        voice->open = 0.0f;
    }
};

// Returns the slot of the most recently written sample. writeIndex points one past it, and the
// unsigned subtraction plus the mask wraps index 0 to the last slot, so writeIndex 0 with mask
// 1023 gives 1023.
std::uint64_t previousSlot (const vellanor::StringWaveguide& s) { return (s.writeIndex - 1) & s.mask; }
} // namespace

// A voice that was never retuned ignores a board impulse, leaves its level meter at 0.25 and adds
// nothing to any output.
TEST (KeyVoiceProcess, UntunedVoiceDoesNothing)
{
    VoiceRig rig (40, pulledDefaults(), false);
    rig.board[0] = 1.0f;
    rig.voice->level = 0.25f;
    rig.run();
    EXPECT_EQ (rig.voice->level, 0.25f);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (rig.pickupL[i] + rig.pickupR[i] + rig.sum[i], 0.0f);
}

// Each case runs seven blocks and expects the voice still awake, then checks the eighth. Only a
// damped, unfrozen voice whose target is 0 falls asleep. When it does, it resets quietBlocks and
// zeroes every delay line of all three strings, including the tiny sample planted below.
TEST (KeyVoiceProcess, DampedSilentVoiceSleepsAfterEightQuietSubBlocks)
{
    struct Case { const char* name; bool freeze; float target; bool sleeps; };
    for (const auto& c : { Case { "damped", false, 0.0f, true }, Case { "frozen", true, 0.0f, false },
                           Case { "target 0.06", false, 0.06f, false } })
    {
        SCOPED_TRACE (c.name);
        auto p = pulledDefaults();
        p.freeze = c.freeze;
        VoiceRig rig (40, p);
        rig.damp();
        rig.voice->openTarget = c.target;
        rig.voice->strings[0].delay[5] = 1e-7f; // too quiet to count, but clearing removes it
        for (int block = 1; block <= 7; ++block)
            rig.run();
        EXPECT_FALSE (rig.voice->asleep);
        rig.run();
        EXPECT_EQ (rig.voice->asleep, c.sleeps);
        if (c.sleeps)
        {
            EXPECT_EQ (rig.voice->quietBlocks, 0);
            for (int s = 0; s < 3; ++s)
                for (float v : rig.voice->strings[s].delay)
                    ASSERT_EQ (v, 0.0f);
        }
    }
}

// A sleeping voice keeps updating its meter and damper, then wakes on board input with a 32-step
// ramp.
TEST (KeyVoiceProcess, SleepingVoiceDecaysMeterStepsDamperAndWakesOnExcitation)
{
    VoiceRig rig (40, pulledDefaults());
    rig.damp();
    for (int block = 0; block < 8; ++block)
        rig.run();
    ASSERT_TRUE (rig.voice->asleep);

    rig.voice->level = 1.0f;
    rig.voice->open = 0.02f;
    rig.voice->openTarget = 0.05f; // not above the wake threshold
    // In one 32-sample run while asleep, the level drops from 1.0 to 0.9. The damper moves
    // linearly: 0.02 + 32·openCoeff·(0.05 − 0.02).
    const float coeff = rig.voice->openCoeff;
    rig.run (32);
    EXPECT_TRUE (rig.voice->asleep);
    EXPECT_FLOAT_EQ (rig.voice->level, 0.9f);
    EXPECT_FLOAT_EQ (rig.voice->open, 0.02f + (32.0f * coeff) * 0.03f);

    // A peak just below the threshold keeps it asleep; above it wakes with a ramp.
    rig.voice->openTarget = 0.0f;
    rig.voice->open = 0.0f;
    // Dividing by exciteGain makes the excitation, once the voice scales it, come out at 0.9e-7.
    rig.board[3] = 0.9e-7f / rig.voice->exciteGain;
    rig.run();
    EXPECT_TRUE (rig.voice->asleep);

    rig.board[3] = 0.0f;
    // A unit impulse in a one-sample run wakes the voice. The first written sample is exciteGain
    // times the first ramp step, 0.03125 (1/32). The 31 further one-sample runs bring wakeRamp
    // exactly to 1.0.
    rig.board[0] = 1.0f;
    rig.run (1);
    EXPECT_FALSE (rig.voice->asleep);
    const auto& s0 = rig.voice->strings[0];
    EXPECT_EQ (s0.delay[previousSlot (s0)], rig.voice->exciteGain * 0.03125f);
    EXPECT_EQ (rig.voice->wakeRamp, 0.03125f);
    for (int i = 0; i < 31; ++i)
        rig.run (1);
    EXPECT_EQ (rig.voice->wakeRamp, 1.0f);
}

// A damper target of 0.06 wakes the voice with no board input, whereas 0.05 in the previous test
// did not.
TEST (KeyVoiceProcess, DamperTargetWakesASleepingVoice)
{
    VoiceRig rig (40, pulledDefaults());
    rig.damp();
    for (int block = 0; block < 8; ++block)
        rig.run();
    ASSERT_TRUE (rig.voice->asleep);
    rig.voice->openTarget = 0.06f;
    rig.run();
    EXPECT_FALSE (rig.voice->asleep);
}

// The first two strings take exciteGain times the unit impulse in both cases. The third string
// gets 5% of that at unaCorda 0.6 and the full amount at 0.5.
TEST (KeyVoiceProcess, UnaCordaFeedsTheThirdStringFivePercent)
{
    struct Case { float unaCorda; float share; };
    for (const auto& c : { Case { 0.6f, 0.05f }, Case { 0.5f, 1.0f } })
    {
        auto p = pulledDefaults();
        p.unaCorda = c.unaCorda;
        VoiceRig rig (60, p);
        rig.board[0] = 1.0f;
        rig.run (1);
        const auto& strings = rig.voice->strings;
        const float first = strings[0].delay[previousSlot (strings[0])];
        EXPECT_EQ (first, rig.voice->exciteGain);
        EXPECT_EQ (strings[1].delay[previousSlot (strings[1])], first);
        EXPECT_EQ (strings[2].delay[previousSlot (strings[2])], first * c.share) << c.unaCorda;
    }
}

// With eco on, only string 0 advances its write index, by one per sample, reaching 64 after one
// block. Strings 1 and 2 stay at 0.
TEST (KeyVoiceProcess, EcoRunsOnlyTheFirstString)
{
    auto p = pulledDefaults();
    p.eco = true;
    VoiceRig rig (60, p);
    rig.board[0] = 1.0f;
    rig.run();
    EXPECT_EQ (rig.voice->strings[0].writeIndex, 64u);
    EXPECT_EQ (rig.voice->strings[1].writeIndex, 0u);
    EXPECT_EQ (rig.voice->strings[2].writeIndex, 0u);
}

TEST (KeyVoiceProcess, OutputsPanPickupAndSumStrings)
{
    VoiceRig rig (60, pulledDefaults());
    for (int i = 0; i < 64; ++i)
        rig.board[i] = std::sin (0.3f * i);
    for (int block = 0; block < 20; ++block)
    {
        // The outputs are zeroed before each run, so the values checked afterwards come only from
        // the last block.
        std::fill (std::begin (rig.pickupL), std::end (rig.pickupL), 0.0f);
        std::fill (std::begin (rig.pickupR), std::end (rig.pickupR), 0.0f);
        std::fill (std::begin (rig.sum), std::end (rig.sum), 0.0f);
        rig.run();
    }
    double acc = 0.0;
    for (int i = 0; i < 64; ++i)
    {
        // Both pickups are the same signal times 0.6 and 0.8. Multiplying each by the other side's
        // gain therefore gives equal products.
        EXPECT_FLOAT_EQ (rig.pickupL[i] * 0.8f, rig.pickupR[i] * 0.6f);
        // Dividing by 0.6 recovers the unpanned pickup value. Its squares on every fourth sample,
        // divided by 17, set the floor that the level meter must reach (less 0.1%).
        if (i % 4 == 0)
            acc += (rig.pickupL[i] / 0.6f) * (rig.pickupL[i] / 0.6f);
    }
    EXPECT_GT (std::abs (rig.sum[63]), 0.0f);
    EXPECT_EQ (rig.voice->lastSum, rig.sum[63]);
    EXPECT_GE (rig.voice->level, static_cast<float> (acc / 17.0) * 0.999f);

    // With the strings silenced the meter only decays.
    const float level = rig.voice->level;
    // With the strings, lastSum, lastOut and the board all silenced, one block applies only the
    // meter's decay factor of 0.94.
    for (auto& s : rig.voice->strings)
        s.clear();
    rig.voice->lastSum = rig.voice->lastOut[0] = rig.voice->lastOut[1] = rig.voice->lastOut[2] = 0.0f;
    std::fill (std::begin (rig.board), std::end (rig.board), 0.0f);
    rig.run();
    EXPECT_EQ (rig.voice->level, level * 0.94f);
}

// After a run at 0.99 with redesign allowed, designedOpen still reads 1.0. A move to 0.5 is
// ignored while mayRedesign is false. It is taken up on the next allowed run, and the design then
// lowers the loop gain target.
TEST (KeyVoiceProcess, DamperMovementRedesignsOnlyBeyondThresholdAndWhenAllowed)
{
    VoiceRig rig (40, pulledDefaults());
    const double gain = rig.voice->strings[0].loopGainTarget;
    rig.voice->open = rig.voice->openTarget = 0.99f;
    rig.run (64, true);
    EXPECT_EQ (rig.voice->designedOpen, 1.0f);

    rig.voice->open = rig.voice->openTarget = 0.5f;
    rig.run (64, false);
    EXPECT_EQ (rig.voice->designedOpen, 1.0f);
    rig.run (64, true);
    EXPECT_NEAR (rig.voice->designedOpen, 0.5f, 1e-6f);
    EXPECT_LT (rig.voice->strings[0].loopGainTarget, gain);

    // Also while asleep.
    rig.damp();
    // Designing at 0 first makes the sleeping voice's design start closed.
    rig.voice->designStrings (rig.voice->params, 0.0f);
    for (int block = 0; block < 8; ++block)
        rig.run();
    ASSERT_TRUE (rig.voice->asleep);
    // Setting designedOpen to 0.03 puts it off the current opening of 0. A redesign-allowed run
    // resets it to 0 and leaves the voice asleep.
    rig.voice->designedOpen = 0.03f;
    rig.run (64, true);
    EXPECT_TRUE (rig.voice->asleep);
    EXPECT_EQ (rig.voice->designedOpen, 0.0f);
}
