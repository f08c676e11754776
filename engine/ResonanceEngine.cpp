/*
 * Prepares, resets and drives the resonance engine from the host side, cutting each host block
 * onto the 64-sample control grid. Snapshots are cleared of non-finite values and take effect at
 * once at a grid point, or wait in pending fields for beginGridBlock. A change to any
 * string-design field restarts the one-key-per-block retune sweep. After each call, process
 * publishes key levels and damper states for display.
 */
#include "engine/ResonanceEngine.h"
#include "engine/DelayBuffer.h"

#include <algorithm>
#include <cmath>

namespace vellanor
{
namespace
{
// A value that is not finite counts as that field's default, so no road into the
// engine can leave a loop designed from NaN.
EngineParams withFiniteValues (EngineParams p)
{
    const EngineParams d;
    for (auto field : { &EngineParams::masterTune, &EngineParams::stretch, &EngineParams::unisonDetune,
                        &EngineParams::decayScale, &EngineParams::brightness, &EngineParams::redamp,
                        &EngineParams::halfPedal, &EngineParams::freezeInput, &EngineParams::pickupPos,
                        &EngineParams::pickupDrive, &EngineParams::blend, &EngineParams::unaCorda,
                        &EngineParams::felt, &EngineParams::coupling, &EngineParams::stereoWidth,
                        &EngineParams::inputGain, &EngineParams::mix, &EngineParams::outputGain,
                        &EngineParams::predelay, &EngineParams::duck, &EngineParams::wetLoCut,
                        &EngineParams::wetHiCut })
        if (! std::isfinite (p.*field))
            p.*field = d.*field;
    return p;
}

// Fields left out, such as mix, gains, cuts, width, pre-delay and duck, reach the audio through
// smoothers, pans or per-block reads and need no retune.
bool designFieldsDiffer (const EngineParams& a, const EngineParams& b)
{
    return a.model != b.model || a.masterTune != b.masterTune || a.stretch != b.stretch
           || a.temperament != b.temperament || a.unisonDetune != b.unisonDetune || a.decayScale != b.decayScale
           || a.brightness != b.brightness || a.redamp != b.redamp || a.freeze != b.freeze
           || a.pickupPos != b.pickupPos || a.unaCorda != b.unaCorda || a.felt != b.felt || a.eco != b.eco;
}

// Jumps to the target, so audio right after a settle carries no glide.
void snap (Smoother& smoother)
{
    smoother.current = smoother.target;
}
} // namespace

void ResonanceEngine::prepare (double newSampleRate, int /*maximumBlockSize*/)
{
    sampleRate = newSampleRate;
    soundboard.prepare (sampleRate);
    for (int k = 0; k < numKeys; ++k)
        voices[k].prepare (k, sampleRate);

    // Time constant of 20 ms: at 48 kHz the pole is exp(-50/48000) ≈ 0.99896 per sample.
    const auto smoothing = static_cast<float> (std::exp (-50.0 / sampleRate));
    for (auto* smoother :
         { &mixSmoother, &outputSmoother, &blendSmoother, &driveSmoother, &inputSmoother, &duckSmoother })
        smoother->coeff = smoothing;

    // 0.26 s of pre-delay plus 16 samples of margin: 12496 samples at 48 kHz.
    sizeDelayBuffer (preDelay.buffer, preDelay.mask, preDelay.writeIndex,
                     static_cast<std::size_t> (0.26 * sampleRate) + 16);
    preDelay.coeff = static_cast<float> (std::exp (-10.0 / sampleRate));

    // The duck envelope rises with a 5 ms time constant and falls with a 250 ms one.
    duckAttack = static_cast<float> (1.0 - std::exp (-200.0 / sampleRate));
    duckRelease = static_cast<float> (1.0 - std::exp (-4.0 / sampleRate));

    // These smoothers step once per 64-sample grid block, so 1280 = 20·64 gives them the 50 ms
    // time constant a per-sample pole of exp(-20/sr) would.
    const auto cutSmoothing = static_cast<float> (std::exp (-1280.0 / sampleRate));
    loCutSmoother.coeff = hiCutSmoother.coeff = cutSmoothing;

    // Pole of the bridge coupling's 20 Hz DC blocker.
    couplingDcPole = static_cast<float> (std::exp (-6.283185307179586 * 20.0 / sampleRate));
    gridGlide = StringWaveguide::glideFactor (subBlockSize, sampleRate);
    settle();
}

// Zeroes all audio-rate memory but leaves smoothers and pending snapshots alone, serving both
// settle and runSpan's non-finite recovery.
void ResonanceEngine::clearSignalState()
{
    for (auto& voice : voices)
        voice.clear();
    soundboard.clear();
    std::fill (std::begin (couplingHistory), std::end (couplingHistory), 0.0f);
    runawayGuard = 0.0f;
    couplingDcX = couplingDcY = 0.0f;
    std::fill (preDelay.buffer.begin(), preDelay.buffer.end(), 0.0f);
    duckEnvelope = 0.0f;
    for (int i = 0; i < 4; ++i)
        loCut[i].state = hiCut[i].state = 0.0f;
}

void ResonanceEngine::reset()
{
    settle();
}

void ResonanceEngine::settle()
{
    gridPosition = 0;
    // A waiting snapshot is taken now, because the grid restarts at zero and no grid point would
    // otherwise apply it.
    applyParameters (paramsPending ? pendingParams : params);
    paramsPending = false;
    if (openPending)
        for (int k = 0; k < numKeys; ++k)
            voices[k].openTarget = pendingOpen[k];
    openPending = false;

    clearSignalState();
    gridPeak = 0.0f;
    for (auto* smoother : { &mixSmoother, &outputSmoother, &blendSmoother, &driveSmoother, &inputSmoother,
                            &duckSmoother, &loCutSmoother, &hiCutSmoother })
        snap (*smoother);
    // The pre-delay jumps to its target as the smoothers do.
    preDelay.delay = preDelay.delayTarget;

    // Designing every key here is what keeps a re-prepared or reset instance from running
    // keys on loops of an earlier rate or design while a sweep catches up.
    for (auto& voice : voices)
        voice.restart (params);
    // numKeys means no retune sweep is due, since restart just designed every key.
    retuneCursor = numKeys;
    redesignCursor = 0;
    for (int k = 0; k < numKeys; ++k)
    {
        keyLevels[k] = 0.0f;
        keyDamperOpen[k] = voices[k].open;
    }
}

void ResonanceEngine::setParameters (const EngineParams& snapshot)
{
    const auto p = withFiniteValues (snapshot);
    // Between grid points a later snapshot replaces an earlier one still waiting.
    if (gridPosition == 0)
    {
        paramsPending = false;
        applyParameters (p);
        return;
    }
    pendingParams = p;
    paramsPending = true;
}

void ResonanceEngine::applyParameters (const EngineParams& p)
{
    const bool retuneDue = designFieldsDiffer (p, params);
    params = p;

    mixSmoother.target = p.mix;
    outputSmoother.target = p.outputGain;
    blendSmoother.target = p.blend;
    driveSmoother.target = p.pickupDrive;
    inputSmoother.target = p.inputGain;
    duckSmoother.target = p.duck;
    loCutSmoother.target = p.wetLoCut;
    hiCutSmoother.target = p.wetHiCut;

    // Seconds to samples: 0.02 s at 48 kHz targets 960 samples.
    preDelay.delayTarget = static_cast<float> (sampleRate) * p.predelay;

    // A host hands over a snapshot with every call; the pans follow only the width.
    if (! (p.stereoWidth == panWidth))
    {
        panWidth = p.stereoWidth;
        constexpr double pi = 3.141592653589793;
        for (int k = 0; k < numKeys; ++k)
        {
            // With width 1 the angle runs from 0 at key 0 to π/2 at key 87; with width 0 every key
            // sits at π/4, gains about 0.707 each; cos and sin keep the power constant.
            const double a = (k * (pi / 2.0) / 87.0 - pi / 4.0) * p.stereoWidth + pi / 4.0;
            panLeft[k] = static_cast<float> (std::cos (a));
            panRight[k] = static_cast<float> (std::sin (a));
        }
    }

    if (retuneDue)
        retuneCursor = 0;
}

void ResonanceEngine::setKeyOpen (const float keyOpen[numKeys])
{
    if (gridPosition == 0)
    {
        openPending = false;
        for (int k = 0; k < numKeys; ++k)
            voices[k].openTarget = keyOpen[k];
        return;
    }
    std::copy (keyOpen, keyOpen + numKeys, pendingOpen);
    openPending = true;
}

void ResonanceEngine::process (const float* inL, const float* inR, float* outL, float* outR, int n)
{
    for (int position = 0; position < n;)
    {
        if (gridPosition == 0)
            beginGridBlock();
        // Capped by both the grid block's remainder and the host's: with gridPosition 40 and 100
        // samples left, m is 24.
        const int m = std::min (subBlockSize - gridPosition, n - position);
        runSpan (inL + position, inR + position, outL + position, outR + position, m);
        position += m;
        gridPosition += m;
        if (gridPosition == subBlockSize)
        {
            endGridBlock();
            gridPosition = 0;
        }
    }

    // Between grid points only the running keys' dampers move.
    if (publishAll)
    {
        // After a grid point or reset every key's level and damper is published once.
        for (int k = 0; k < numKeys; ++k)
        {
            keyLevels[k] = voices[k].level;
            keyDamperOpen[k] = voices[k].open;
        }
        publishAll = false;
        return;
    }
    for (int i = 0; i < runningCount; ++i)
        keyDamperOpen[runningKeys[i]->key] = runningKeys[i]->open;
}
} // namespace vellanor
