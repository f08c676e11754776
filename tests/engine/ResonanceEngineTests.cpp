/*
 * Tests the whole ResonanceEngine using the helpers makeEngine, runEngine, noiseBurst and
 * StereoBuffer. It covers preparation, design sweeps, sub-block cutting, the pan table, the wet
 * chain, ducking, freeze, non-finite input, the runaway guard and restart determinism. Design
 * changes reach the 88 voices one key per 64-sample grid block. retuneCursor tracks the sweep,
 * with 0 meaning just restarted and 88 meaning done. The tests set fields of pulledDefaults, then
 * read engine members back: smoothers, pan tables, filter states, voice strings and the published
 * per-key arrays.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using vellanor::EngineParams;
using vellanor::ResonanceEngine;
using namespace vellanor::test;

namespace
{
// An engine whose first retune sweep has completed.
std::unique_ptr<ResonanceEngine> tunedEngine (const EngineParams& p, float open = 1.0f, double rate = 48000.0)
{
    // makeEngine prepares at the given rate with p and the damper opening. The eleven calls that
    // follow pass null buffers with a sample count of zero, so they move no audio.
    auto engine = makeEngine (rate, p, open);
    for (int call = 0; call < 11; ++call)
        engine->process (nullptr, nullptr, nullptr, nullptr, 0);
    return engine;
}

// Snaps the engine's smoothers to p, as a preparation does.
void prepareWith (ResonanceEngine& engine, const EngineParams& p, double rate = 48000.0)
{
    // Parameters are set before prepare because preparation starts its smoothers at the stored
    // snapshot, as PreparationStartsAtTheGivenSnapshot checks. reset then clears state before the
    // empty calls.
    engine.setParameters (p);
    engine.prepare (rate, 512);
    engine.reset();
    for (int call = 0; call < 11; ++call)
        engine.process (nullptr, nullptr, nullptr, nullptr, 0);
}

void runSilence (ResonanceEngine& engine, int samples)
{
    // Feeds a fresh StereoBuffer of the given length, which ResetLeavesExactSilence treats as
    // silence.
    StereoBuffer in (static_cast<std::size_t> (samples));
    runEngine (engine, in);
}
} // namespace

TEST (ResonanceEngine, PreparationTunesEveryKeyAtItsDesign)
{
    auto p = pulledDefaults();
    p.masterTune = 437.0f;
    p.decayScale = 0.7f;
    auto engine = makeEngine (48000.0, p, 0.25f);
    // Preparation finishes the sweep itself: the cursor is already at 88 before any audio runs.
    EXPECT_EQ (engine->retuneCursor, 88);
    for (const auto& voice : engine->voices)
    {
        SCOPED_TRACE (voice.key);
        ASSERT_TRUE (voice.tuned);
        EXPECT_EQ (voice.params.masterTune, 437.0f);
        EXPECT_EQ (voice.open, 0.25f);
        for (int s = 0; s < voice.numStrings; ++s)
        {
            const auto& string = voice.strings[s];
            // No string is left gliding after preparation. Delay length, loop gain and stage count
            // all equal their targets.
            EXPECT_EQ (string.delayLen, string.delayLenTarget);
            // The float loopGain must equal the double target cast to float exactly.
            EXPECT_EQ (string.loopGain, static_cast<float> (string.loopGainTarget));
            EXPECT_EQ (string.activeStages, string.targetStages);
        }
    }
}

// A design change retunes one key per 64 samples of audio, however the host cuts its blocks,
// and a change during a sweep starts it again at key 0.
TEST (ResonanceEngine, DesignChangesSweepOneKeyPerGridBlockFromKeyZero)
{
    // Block sizes 1, 7, 64 and 640 all deliver 640 samples, which is ten grid blocks. Keys 0 to 9
    // take decayScale 1.5 and key 10 still has 1.0.
    for (int block : { 1, 7, 64, 640 })
    {
        SCOPED_TRACE (block);
        auto p = pulledDefaults();
        auto engine = makeEngine (48000.0, p);
        p.decayScale = 1.5f;
        engine->setParameters (p);
        EXPECT_EQ (engine->retuneCursor, 0);
        runEngine (*engine, StereoBuffer (640), block);
        EXPECT_EQ (engine->retuneCursor, 10);
        EXPECT_EQ (engine->voices[9].params.decayScale, 1.5f);
        EXPECT_EQ (engine->voices[10].params.decayScale, 1.0f);

        // Changing a design field mid-sweep sets the cursor back to 0. Then 88 grid blocks of
        // audio finish the sweep through key 87.
        p.decayScale = 1.6f;
        engine->setParameters (p);
        runEngine (*engine, StereoBuffer (64 * 88), block);
        EXPECT_EQ (engine->retuneCursor, 88);
        EXPECT_EQ (engine->voices[87].params.decayScale, 1.6f);
    }

    // Automated on every 64-sample block: only key 0 follows until the changes stop.
    auto p = pulledDefaults();
    auto engine = makeEngine (48000.0, p);
    StereoBuffer in (64), out (64);
    for (int call = 0; call < 20; ++call)
    {
        // The value changes on every call (1.50, 1.51, … 1.69), so each call restarts the sweep,
        // and key 0 ends on the last value.
        p.decayScale = 1.5f + 0.01f * static_cast<float> (call);
        engine->setParameters (p);
        engine->process (in.left.data(), in.right.data(), out.left.data(), out.right.data(), 64);
    }
    EXPECT_EQ (engine->voices[0].params.decayScale, p.decayScale);
    EXPECT_EQ (engine->voices[1].params.decayScale, 1.0f);
}

TEST (ResonanceEngine, OnlyTheThirteenDesignFieldsStartASweep)
{
    using Change = std::function<void (EngineParams&)>;
    // Fourteen fields covering mix, gains, filters, ducking and per-key pedal range. Changing any
    // of them leaves a finished sweep at 88.
    const std::pair<const char*, Change> neutral[] = {
        { "mix", [] (EngineParams& p) { p.mix = 0.9f; } },
        { "outputGain", [] (EngineParams& p) { p.outputGain = 0.06f; } },
        { "blend", [] (EngineParams& p) { p.blend = 0.1f; } },
        { "pickupDrive", [] (EngineParams& p) { p.pickupDrive = 4.0f; } },
        { "inputGain", [] (EngineParams& p) { p.inputGain = 2.0f; } },
        { "duck", [] (EngineParams& p) { p.duck = 0.5f; } },
        { "wetLoCut", [] (EngineParams& p) { p.wetLoCut = 200.0f; } },
        { "wetHiCut", [] (EngineParams& p) { p.wetHiCut = 3000.0f; } },
        { "predelay", [] (EngineParams& p) { p.predelay = 0.1f; } },
        { "stereoWidth", [] (EngineParams& p) { p.stereoWidth = 0.0f; } },
        { "coupling", [] (EngineParams& p) { p.coupling = 1.0f; } },
        { "freezeInput", [] (EngineParams& p) { p.freezeInput = 1.0f; } },
        { "halfPedal", [] (EngineParams& p) { p.halfPedal = 0.1f; } },
        { "dampersTop", [] (EngineParams& p) { p.dampersTop = 80; } },
    };
    // Thirteen fields that affect string design. Each one sets retuneCursor to 0 on its own.
    const std::pair<const char*, Change> design[] = {
        { "model", [] (EngineParams& p) { p.model = true; } },
        { "masterTune", [] (EngineParams& p) { p.masterTune = 441.0f; } },
        { "stretch", [] (EngineParams& p) { p.stretch = 0.5f; } },
        { "temperament", [] (EngineParams& p) { p.temperament = 2; } },
        { "unisonDetune", [] (EngineParams& p) { p.unisonDetune = 3.0f; } },
        { "decayScale", [] (EngineParams& p) { p.decayScale = 0.5f; } },
        { "brightness", [] (EngineParams& p) { p.brightness = 0.2f; } },
        { "redamp", [] (EngineParams& p) { p.redamp = 0.3f; } },
        { "freeze", [] (EngineParams& p) { p.freeze = true; } },
        { "pickupPos", [] (EngineParams& p) { p.pickupPos = 0.3f; } },
        { "unaCorda", [] (EngineParams& p) { p.unaCorda = 1.0f; } },
        { "felt", [] (EngineParams& p) { p.felt = 0.5f; } },
        { "eco", [] (EngineParams& p) { p.eco = true; } },
    };
    auto engine = tunedEngine (pulledDefaults());
    for (const auto& [name, change] : neutral)
    {
        auto p = pulledDefaults();
        change (p);
        engine->setParameters (p);
        EXPECT_EQ (engine->retuneCursor, 88) << name;
        engine->setParameters (pulledDefaults());
    }
    for (const auto& [name, change] : design)
    {
        auto p = pulledDefaults();
        change (p);
        engine->setParameters (p);
        EXPECT_EQ (engine->retuneCursor, 0) << name;
        // Going back to defaults is itself a design change. Forcing the cursor to 88 on both sides
        // of it makes each case start from a finished sweep.
        engine->retuneCursor = 88;
        engine->setParameters (pulledDefaults());
        engine->retuneCursor = 88;
    }
}

TEST (ResonanceEngine, PreparationStartsAtTheGivenSnapshot)
{
    auto p = pulledDefaults();
    p.mix = 1.0f;
    p.wetLoCut = 300.0f;
    p.predelay = 0.05f;
    auto engine = makeEngine (48000.0, p);
    // Smoothers start at the snapshot rather than ramping from their defaults. Mix 1 and lo-cut
    // 300 are current at once.
    EXPECT_EQ (engine->mixSmoother.current, 1.0f);
    EXPECT_EQ (engine->loCutSmoother.current, 300.0f);
    // The predelay is 0.05·48000 = 2400 samples, with a smoothing coefficient of exp(−10/48000).
    EXPECT_EQ (engine->preDelay.delay, 48000.0f * 0.05f);
    EXPECT_FLOAT_EQ (engine->preDelay.coeff, static_cast<float> (std::exp (-10.0 / 48000.0)));
    EXPECT_EQ (engine->preDelay.buffer.size(), 16384u);
}

TEST (ResonanceEngine, PreDelayBufferHoldsQuarterSecondAtEveryRate)
{
    struct Case { double rate; std::size_t length; };
    // The buffer is the smallest power of two that holds a quarter second. For example, 44100·0.25
    // = 11025 becomes 16384, 96000·0.25 = 24000 becomes 32768, and 48000 becomes 65536.
    for (const auto& c : { Case { 44100.0, 16384 }, Case { 48000.0, 16384 }, Case { 88200.0, 32768 },
                           Case { 96000.0, 32768 }, Case { 192000.0, 65536 } })
    {
        auto p = pulledDefaults();
        p.predelay = 0.1f;
        auto engine = makeEngine (c.rate, p);
        EXPECT_EQ (engine->preDelay.buffer.size(), c.length);
        // Preparing again without setParameters restarts the delay at the stored 0.1 s for that
        // rate.
        engine->prepare (c.rate, 512); // a second preparation starts at the stored delay
        EXPECT_EQ (engine->preDelay.delay, static_cast<float> (c.rate) * 0.1f);
    }
}

TEST (ResonanceEngine, ProcessCutsSubBlocksAndPublishes)
{
    auto engine = makeEngine (48000.0, pulledDefaults());
    EXPECT_EQ (engine->redesignCursor, 0);
    engine->voices[3].open = 0.25f;
    // A zero-length call publishes keyDamperOpen but does not move redesignCursor.
    engine->process (nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ (engine->keyDamperOpen[3], 0.25f);
    EXPECT_EQ (engine->redesignCursor, 0);

    StereoBuffer in (150), out (150);
    // 150 samples cross grid points at 0, 64 and 128. redesignCursor therefore moves three
    // windows, and gridPosition ends at 150 − 128 = 22.
    engine->process (in.left.data(), in.right.data(), out.left.data(), out.right.data(), 150);
    EXPECT_EQ (engine->redesignCursor, 3 * engine->redesignWindow); // three grid points: 0, 64 and 128
    EXPECT_EQ (engine->gridPosition, 22);
    // After processing, the published level and damper arrays hold each voice's current values
    // exactly.
    for (int k = 0; k < 88; ++k)
    {
        EXPECT_EQ (engine->keyLevels[k], engine->voices[k].level);
        EXPECT_EQ (engine->keyDamperOpen[k], engine->voices[k].open);
    }
}

TEST (ResonanceEngine, PanTableSpreadsKeysByWidth)
{
    auto p = pulledDefaults();
    p.stereoWidth = 0.0f;
    auto engine = makeEngine (48000.0, p);
    for (int k = 0; k < 88; ++k)
    {
        // Width 0 centres every key at the equal-power gain 1/√2 on both sides.
        ASSERT_EQ (engine->panLeft[k], 0.70710677f);
        ASSERT_EQ (engine->panRight[k], 0.70710677f);
    }
    p.stereoWidth = 1.0f;
    // setParameters rebuilds the table at once. Width 1 puts key 0 fully left and key 87 fully
    // right.
    engine->setParameters (p);
    EXPECT_NEAR (engine->panLeft[0], 1.0f, 1e-7f);
    EXPECT_NEAR (engine->panRight[0], 0.0f, 1e-7f);
    EXPECT_NEAR (engine->panLeft[87], 0.0f, 1e-7f);
    EXPECT_NEAR (engine->panRight[87], 1.0f, 1e-7f);
}

TEST (ResonanceEngine, ResetLeavesExactSilence)
{
    // After a loud burst, reset must bring the output to exact zeros, not just a decaying tail.
    auto engine = tunedEngine (pulledDefaults());
    runEngine (*engine, noiseBurst (48000, 24000, 0.8f));
    engine->reset();
    const auto out = runEngine (*engine, StereoBuffer (24000));
    for (std::size_t i = 0; i < out.left.size(); ++i)
        ASSERT_TRUE (out.left[i] == 0.0f && out.right[i] == 0.0f) << i;
}

TEST (ResonanceEngine, DryOnlyWhenMixIsZeroWhileStringsStillRing)
{
    auto p = pulledDefaults();
    p.mix = 0.0f;
    p.outputGain = 0.5f;
    auto engine = std::make_unique<ResonanceEngine>();
    prepareWith (*engine, p);
    const auto in = noiseBurst (9600, 9600, 0.5f);
    const auto out = runEngine (*engine, in);
    // With mix 0, the output is the input times outputGain, bit for bit. Voice 48 still has a
    // level above zero, so the strings keep running behind the dry path.
    for (std::size_t i = 0; i < in.left.size(); ++i)
    {
        ASSERT_EQ (out.left[i], in.left[i] * 0.5f);
        ASSERT_EQ (out.right[i], in.right[i] * 0.5f);
    }
    EXPECT_GT (engine->voices[48].level, 0.0f);
}

TEST (ResonanceEngine, WetChainBlendDriveAndSoftClip)
{
    struct Case { float blend, drive; };
    for (const auto& c : { Case { 1.0f, 1.0f }, Case { 0.0f, 1.0f }, Case { 1.0f, 4.0f } })
    {
        auto p = pulledDefaults();
        p.mix = 1.0f;
        p.blend = c.blend;
        p.pickupDrive = c.drive;
        auto engine = std::make_unique<ResonanceEngine>();
        prepareWith (*engine, p);
        runEngine (*engine, noiseBurst (4800, 4800, 0.5f));
        StereoBuffer in (64), out (64);
        engine->process (in.left.data(), in.right.data(), out.left.data(), out.right.data(), 64);
        for (int i = 0; i < 64; ++i)
        {
            // Rebuilds the expected left sample: 4·tanh(wet/4), where wet =
            // blend·tanh(0.125·drive·pickupL)/drive + (1−blend)·0.125·body. Blend 0 passes only
            // 0.125·body into the soft clip. Drive 4 pushes the pickup harder into tanh and
            // divides the result back down.
            const float body = (1.0f - c.blend) * engine->body[i] * 0.125f;
            const float wetL = c.blend * std::tanh (0.125f * c.drive * engine->pickupL[i]) / c.drive + body;
            ASSERT_FLOAT_EQ (out.left[i], 4.0f * std::tanh (wetL / 4.0f)) << i;
        }
        EXPECT_NE (engine->loCut[0].state, 0.0f); // the cut stages follow while off
        EXPECT_NE (engine->hiCut[3].state, 0.0f);
    }
}

TEST (ResonanceEngine, LowCutSwitchesOnPastTwentyTwoHertz)
{
    auto p = pulledDefaults();
    p.mix = 1.0f;
    auto engine = std::make_unique<ResonanceEngine>();
    prepareWith (*engine, p);
    p.wetLoCut = 120.0f;
    engine->setParameters (p);
    StereoBuffer in (64), out (64);
    engine->process (in.left.data(), in.right.data(), out.left.data(), out.right.data(), 64);
    EXPECT_GT (engine->loCutSmoother.current, 22.0f);
    // The lo-cut smoother moves from 20 Hz toward 120 over 64 samples with exponent 1280/48000: 20
    // + 100·(1 − e^(−0.0267)) ≈ 22.63 Hz. That is past 22 Hz, so the filter switches on.
    EXPECT_NEAR (engine->loCutSmoother.current, 20.0f + 100.0f * (1.0f - std::exp (-1280.0f / 48000.0f)), 1e-3f);
}

TEST (ResonanceEngine, DuckingSilencesTheWetSignalUnderLoudInput)
{
    auto p = pulledDefaults();
    p.mix = 1.0f;
    p.duck = 1.0f;
    auto engine = std::make_unique<ResonanceEngine>();
    prepareWith (*engine, p);
    StereoBuffer in (4800);
    std::fill (in.left.begin(), in.left.end(), 0.5f);
    std::fill (in.right.begin(), in.right.end(), -0.5f);
    const auto out = runEngine (*engine, in);
    // Under a constant ±0.5 input with duck 1 and mix 1, the left output is exactly zero after
    // 2400 samples, and the envelope ends above 0.125.
    for (std::size_t i = 2400; i < 4800; ++i)
        ASSERT_EQ (out.left[i], 0.0f) << i;
    EXPECT_GT (engine->duckEnvelope, 0.125f);
}

TEST (ResonanceEngine, FreezeGatesTheInput)
{
    auto p = pulledDefaults();
    p.freeze = true;
    p.freezeInput = 0.0f;
    auto engine = std::make_unique<ResonanceEngine>();
    prepareWith (*engine, p);
    StereoBuffer in (64), out (64);
    std::fill (in.left.begin(), in.left.end(), 0.3f);
    engine->process (in.left.data(), in.right.data(), out.left.data(), out.right.data(), 64);
    // Freeze with freezeInput 0 keeps the input off the board entirely. After unfreezing and
    // preparing again, the same input reaches boardIn.
    for (float x : engine->boardIn)
        ASSERT_EQ (x, 0.0f);

    p.freeze = false;
    p.freezeInput = 0.0f;
    prepareWith (*engine, p);
    engine->process (in.left.data(), in.right.data(), out.left.data(), out.right.data(), 64);
    EXPECT_NE (engine->boardIn[0], 0.0f);
}

TEST (ResonanceEngine, NonFiniteInputDropsTheSubBlockAndRecovers)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    // Open 1 and open 0 are tried with NaN and both infinities. Open 0 adds two seconds of silence
    // first, so the fault arrives at damped, quiet voices.
    for (float open : { 1.0f, 0.0f })
        for (float value : bad)
        {
            SCOPED_TRACE (open);
            auto engine = tunedEngine (pulledDefaults(), open);
            runEngine (*engine, noiseBurst (9600, 4800, 0.5f));
            if (open == 0.0f)
                runSilence (*engine, 2 * 48000);
            auto in = noiseBurst (4800, 4800, 0.3f);
            // The bad value goes 10 samples into the second 64-sample sub-block. Samples 64 to 127
            // must be zero, while samples 63 and 128 still carry signal.
            in.left[64 + 10] = value;
            const auto out = runEngine (*engine, in);
            for (int i = 64; i < 128; ++i)
                ASSERT_TRUE (out.left[i] == 0.0f && out.right[i] == 0.0f) << i;
            EXPECT_NE (out.left[63], 0.0f);
            // Multiplying by zero gives zero only for finite values, since NaN or infinity times
            // zero is NaN. The check therefore shows the string and soundboard state stayed
            // finite.
            EXPECT_EQ (engine->voices[0].strings[0].delay[0] * 0.0f, 0.0f);
            for (std::size_t i = 128; i < out.left.size(); ++i)
                ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << i;
            EXPECT_NE (out.left[128], 0.0f);
            EXPECT_EQ (engine->soundboard.hpY * 0.0f, 0.0f);
        }
}

TEST (ResonanceEngine, RunawayGuardScalesLoopGainsElevenTimesThenRetunes)
{
    auto p = pulledDefaults();
    p.blend = 0.0f;
    auto engine = std::make_unique<ResonanceEngine>();
    prepareWith (*engine, p);
    const double designed = engine->voices[48].strings[0].loopGainTarget;
    // Filling one delay line with 1000 trips the guard to 1 in the first sub-block.
    std::fill (engine->voices[48].strings[0].delay.begin(), engine->voices[48].strings[0].delay.end(), 1000.0f);
    StereoBuffer in (64), out (64);
    engine->process (in.left.data(), in.right.data(), out.left.data(), out.right.data(), 64);
    EXPECT_EQ (engine->runawayGuard, 1.0f);

    // Quiet from here on: the guard counts down over ten sub-blocks.
    for (auto& voice : engine->voices)
        voice.clear();
    engine->soundboard.clear();
    std::fill (std::begin (engine->couplingHistory), std::end (engine->couplingHistory), 0.0f);
    engine->couplingDcX = engine->couplingDcY = 0.0f;
    for (int call = 1; call <= 10; ++call)
    {
        EXPECT_EQ (engine->retuneCursor, 88) << call;
        engine->process (in.left.data(), in.right.data(), out.left.data(), out.right.data(), 64);
    }
    // After the trip plus ten quiet sub-blocks, the guard has scaled loop gains by 0.995 eleven
    // times in all, and the sweep restarts at 0.
    EXPECT_EQ (engine->retuneCursor, 0);
    double expected = designed;
    for (int i = 0; i < 11; ++i)
        expected *= 0.995f;
    EXPECT_DOUBLE_EQ (engine->voices[48].strings[0].loopGainTarget, expected);
    // The next sub-block retunes only key 0. Key 48 keeps its scaled target and the cursor reads
    // 1.
    engine->process (in.left.data(), in.right.data(), out.left.data(), out.right.data(), 64);
    EXPECT_DOUBLE_EQ (engine->voices[48].strings[0].loopGainTarget, expected);
    EXPECT_EQ (engine->retuneCursor, 1);
}

namespace
{
struct Restart
{
    const char* name;
    // Names each case in the trace and the generated test name.
    double rate; // of the second preparation; 0 for a reset instead
};

class EngineRestart : public ::testing::TestWithParam<Restart>
{
};
} // namespace

// After a preparation (at the same or another rate) or a reset, the output depends only on the
// parameters and the input from then on: an engine that played, had its design changed and was
// left mid-way through a grid block renders exactly what a fresh engine with those parameters renders.
TEST_P (EngineRestart, RendersWhatAFreshEngineRenders)
{
    const auto c = GetParam();
    SCOPED_TRACE (c.name);
    auto before = pulledDefaults();
    auto used = makeEngine (48000.0, before);
    runEngine (*used, noiseBurst (48000, 9000, 0.5f), 100);

    auto after = before;
    after.decayScale = 0.6f;
    after.temperament = 2;
    after.masterTune = 443.0f;
    after.mix = 0.9f;
    after.wetHiCut = 6000.0f;
    after.predelay = 0.02f;
    // Eco is on only in the 44.1 kHz case, so that restart also changes how many strings run.
    after.eco = c.rate == 44100.0;
    used->setParameters (after);
    float open[88];
    // Keys below 40 are damped and the rest are open at 0.7.
    for (int k = 0; k < 88; ++k)
        open[k] = k < 40 ? 0.0f : 0.7f;
    used->setKeyOpen (open);
    runEngine (*used, noiseBurst (4500, 4500, 0.3f), 100); // some keys mid-sweep, mid-way through a grid block
    // Both checks make sure the restart really happens mid-block and mid-sweep.
    ASSERT_NE (used->gridPosition, 0);
    ASSERT_LT (used->retuneCursor, 88);

    const double rate = c.rate > 0.0 ? c.rate : 48000.0;
    if (c.rate > 0.0)
        used->prepare (rate, 512);
    // Every case ends in reset. The fresh engine gets its parameters and openings before prepare,
    // in the same order.
    used->reset();

    auto fresh = std::make_unique<ResonanceEngine>();
    fresh->setParameters (after);
    fresh->setKeyOpen (open);
    fresh->prepare (rate, 512);
    fresh->reset();

    const auto in = noiseBurst (static_cast<std::size_t> (4.0 * rate), 6000, 0.5f);
    const auto a = runEngine (*used, in);
    const auto b = runEngine (*fresh, in);
    for (std::size_t i = 0; i < in.left.size(); ++i)
    {
        // memcmp compares bit patterns, so −0.0 against 0.0 counts as a mismatch.
        ASSERT_EQ (std::memcmp (&a.left[i], &b.left[i], sizeof (float)), 0) << i;
        ASSERT_EQ (std::memcmp (&a.right[i], &b.right[i], sizeof (float)), 0) << i;
    }
    // One second in, the output must still be nonzero, so the comparison is not between two silent
    // signals.
    EXPECT_GT (std::abs (a.left[static_cast<std::size_t> (rate)]), 0.0f);
}

// A reset plus preparations at 48, 44.1 and 96 kHz. The last two restart at a different rate from
// the first run.
INSTANTIATE_TEST_SUITE_P (Engine, EngineRestart,
                          ::testing::Values (Restart { "reset", 0.0 }, Restart { "prepared again", 48000.0 },
                                             Restart { "prepared at 44.1 kHz", 44100.0 },
                                             Restart { "prepared at 96 kHz", 96000.0 }));
