#include "engine/BridgeCoupling.h"
#include "engine/ResonanceEngine.h"
#include "engine/Tanh.h"

#include <algorithm>
#include <cmath>

namespace vellanor
{
namespace
{
// Runs shorter than this go through the plain loop, which costs less than setting up the lanes.
constexpr int shortRun = 4;
} // namespace

void ResonanceEngine::beginGridBlock()
{
    if (paramsPending)
        applyParameters (pendingParams);
    paramsPending = false;
    if (openPending)
        for (int k = 0; k < numKeys; ++k)
            voices[k].openTarget = pendingOpen[k];
    openPending = false;

    // One key per grid block: a full sweep takes 88 blocks of audio whatever the host's calls.
    if (retuneCursor < numKeys)
        voices[retuneCursor++].retune (params);
    couplingScale = bridgeCouplingScale (params, voices, numKeys);

    // A moving damper redesigns its key's strings at most once per 11 grid blocks (15 ms at
    // 48 kHz), each design made for where the damper will be half-way to the next chance; the
    // strings' gains glide between designs.
    const int window = redesignCursor;
    redesignCursor = (window + redesignWindow) % numKeys;
    const float lead = 0.5f * static_cast<float> (subBlockSize * numKeys) / static_cast<float> (redesignWindow);
    runningCount = 0;
    sleepingCount = 0;
    for (int k = 0; k < numKeys; ++k)
    {
        const bool mayRedesign = (k - window + numKeys) % numKeys < redesignWindow;
        if (voices[k].beginControlBlock (mayRedesign, lead, gridGlide, nullptr, nullptr, 0))
        {
            voices[k].holdReads();
            runningKeys[runningCount++] = &voices[k];
        }
        else if (voices[k].tuned)
        {
            ++sleepingCount;
        }
    }
    publishAll = true;

    // Wet cut filters follow their smoothed corners once per grid block.
    loCutSmoother.step();
    hiCutSmoother.step();
    const auto aLo = static_cast<float> (std::exp (-6.283185307 * loCutSmoother.current / sampleRate));
    const auto aHi = static_cast<float> (std::exp (-6.283185307 * hiCutSmoother.current / sampleRate));
    for (int s = 0; s < 4; ++s)
    {
        loCut[s].coeff = aLo;
        hiCut[s].coeff = aHi;
    }
    gridPeak = 0.0f;
}

void ResonanceEngine::endGridBlock()
{
    // A key that woke during the block notes the whole block: a line zeroed further back than
    // it was written loses nothing.
    for (int i = 0; i < runningCount; ++i)
        for (int s = 0; s < runningKeys[i]->activeStrings(); ++s)
            runningKeys[i]->strings[s].noteWritten (subBlockSize);
    publishAll = true;
    for (auto& voice : voices)
        voice.endControlBlock (subBlockSize);

    const float peak = gridPeak;
    if (peak > 4.0f)
        runawayGuard = 1.0f;
    if (runawayGuard <= 0.0f)
        return;
    for (auto& voice : voices)
        voice.scaleLoopGain (0.995f);
    if (peak > 2.0f)
    {
        runawayGuard = 1.0f;
        return;
    }
    const float before = runawayGuard;
    runawayGuard -= 0.1f;
    if (before <= 0.1f)
        retuneCursor = 0;
}

// Samples [begin, end) of the grid block for every key that runs in them. Keys asleep at the
// grid point join at the first sample loud enough to wake them, and the run is cut there, so
// that every sample's keys add up in key order however the calls cut the block.
void ResonanceEngine::runStringsOver (int begin, int end)
{
    int wakeAt[numKeys];
    bool anyWakes = false;
    for (int k = 0; k < numKeys && sleepingCount > 0; ++k)
    {
        wakeAt[k] = end;
        const auto& voice = voices[k];
        if (voice.tuned && voice.asleep)
            for (int i = begin; i < end; ++i)
                if (voice.wakesAt (boardIn, couplingIn, i))
                {
                    wakeAt[k] = i;
                    anyWakes = true;
                    break;
                }
    }

    for (int from = begin; from < end;)
    {
        int to = end;
        if (anyWakes)
        {
            runningCount = 0;
            for (int k = 0; k < numKeys; ++k)
            {
                auto& voice = voices[k];
                if (! voice.tuned)
                    continue;
                if (voice.asleep)
                {
                    if (wakeAt[k] != from)
                    {
                        to = std::min (to, wakeAt[k]);
                        continue;
                    }
                    voice.wake();
                    voice.holdReads();
                    --sleepingCount;
                }
                runningKeys[runningCount++] = &voice;
            }
        }
        KeyVoice* const* running = runningKeys;
        const int count = runningCount;
        const int n = to - from;

        // The meter takes every fourth sample of the grid block: a run that starts between them
        // goes sample by sample up to the next one, and so does a run too short for the lanes
        // to pay for setting themselves up.
        const int base = from & ~3;
        const int plainEnd = n < shortRun ? to : from == base ? from : std::min (base + 4, to);
        if (plainEnd > from)
            for (int i = 0; i < count; ++i)
            {
                auto& voice = *running[i];
                voice.runHeldStringsOver (boardIn + base, couplingIn + base, pickupL + base, pickupR + base,
                                          panLeft[voice.key], panRight[voice.key], stringSum + base, from - base,
                                          plainEnd - base);
            }
        if (plainEnd < to)
            runAwakeKeys (running, count,
                          { boardIn + plainEnd, couplingIn + plainEnd, pickupL + plainEnd, pickupR + plainEnd,
                            stringSum + plainEnd, panLeft, panRight, to - plainEnd, true });
        from = to;
    }
}

void ResonanceEngine::runSpan (const float* inL, const float* inR, float* outL, float* outR, int n)
{
    const int o = gridPosition;

    // Input through the pre-delay and the soundboard injection.
    const float freezeGain = params.freeze ? params.freezeInput : 1.0f;
    // Zero unless an input sample is infinite or NaN: such a sample would reach the
    // dry output and stick in the filters of sleeping keys, so it counts as non-finite.
    float inputCheck = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        inputCheck += inL[i] * 0.0f + inR[i] * 0.0f;
        inputSmoother.step();
        const float x = (inL[i] + inR[i]) * 0.5f * (inputSmoother.current * freezeGain);
        boardIn[o + i] = preDelay.process (x);
    }
    soundboard.inject (boardIn + o, n);

    // Bridge coupling: the string sum one grid block (64 samples) back, DC-blocked.
    for (int i = o; i < o + n; ++i)
    {
        const float u = couplingScale * couplingHistory[i];
        const float y = couplingDcPole * couplingDcY + (u - couplingDcX);
        couplingDcX = u;
        couplingDcY = y;
        couplingIn[i] = y;
    }

    std::fill (pickupL + o, pickupL + o + n, 0.0f);
    std::fill (pickupR + o, pickupR + o + n, 0.0f);
    std::fill (stringSum + o, stringSum + o + n, 0.0f);
    runStringsOver (o, o + n);

    std::copy (stringSum + o, stringSum + o + n, couplingHistory + o);
    std::copy (stringSum + o, stringSum + o + n, body + o);
    soundboard.radiate (body + o, n);

    float sum = 0.0f;
    runWetChain (inL, inR, outL, outR, n, sum);

    if (! std::isfinite (sum + inputCheck))
    {
        clearSignalState();
        gridPeak = 0.0f;
        runningCount = 0;
        sleepingCount = 0;
        publishAll = true;
        for (auto& voice : voices)
            if (voice.tuned)
            {
                voice.holdReads();
                runningKeys[runningCount++] = &voice;
            }
        std::fill (outL, outL + n, 0.0f);
        std::fill (outR, outR + n, 0.0f);
        retuneCursor = 0;
    }
}

void ResonanceEngine::runWetChain (const float* inL, const float* inR, float* outL, float* outR, int n, float& sum)
{
    const int o = gridPosition;
    const bool loCutOn = loCutSmoother.current > 22.0f;
    const bool hiCutOn = hiCutSmoother.current < 19500.0f;

    // The four tangents of each sample are worked out a run at a time, between the
    // sample loops that feed them and use them.
    float drive[subBlockSize], blend[subBlockSize], mix[subBlockSize], gain[subBlockSize];
    float curved[2][subBlockSize] = {};
    for (int i = 0; i < n; ++i)
    {
        driveSmoother.step();
        blendSmoother.step();
        drive[i] = std::max (driveSmoother.current, 1.0f);
        blend[i] = blendSmoother.current;
        curved[0][i] = 0.125f * drive[i] * pickupL[o + i];
        curved[1][i] = 0.125f * drive[i] * pickupR[o + i];
    }
    tanhOf (curved[0], curved[0], n);
    tanhOf (curved[1], curved[1], n);

    float peak = gridPeak;
    for (int i = 0; i < n; ++i)
    {
        mixSmoother.step();
        outputSmoother.step();
        mix[i] = mixSmoother.current;
        gain[i] = outputSmoother.current;

        const float d = std::max (std::abs (inL[i]), std::abs (inR[i]));
        duckEnvelope += (d - duckEnvelope) * (d > duckEnvelope ? duckAttack : duckRelease);
        duckSmoother.step();
        const float duckGain = 1.0f - std::min (8.0f * duckEnvelope, 1.0f) * duckSmoother.current;

        const float bodyPart = (1.0f - blend[i]) * body[o + i] * 0.125f;
        const float x[2] = { blend[i] * curved[0][i] / drive[i] + bodyPart, blend[i] * curved[1][i] / drive[i] + bodyPart };
        float wet[2];
        for (int c = 0; c < 2; ++c)
        {
            const float s1 = loCut[2 * c].step (x[c]);
            const float h = x[c] - s1;
            const float s2 = loCut[2 * c + 1].step (h);
            const float lowCut = loCutOn ? h - s2 : x[c];
            const float t1 = hiCut[2 * c].step (lowCut);
            const float t2 = hiCut[2 * c + 1].step (t1);
            wet[c] = (hiCutOn ? t2 : lowCut) * duckGain;
        }
        peak = std::max (peak, std::max (std::abs (wet[0]), std::abs (wet[1])));
        sum += wet[0] + wet[1];
        curved[0][i] = wet[0] / 4.0f;
        curved[1][i] = wet[1] / 4.0f;
    }
    gridPeak = peak;
    tanhOf (curved[0], curved[0], n);
    tanhOf (curved[1], curved[1], n);

    for (int i = 0; i < n; ++i)
    {
        outL[i] = (4.0f * curved[0][i] * mix[i] + (1.0f - mix[i]) * inL[i]) * gain[i];
        outR[i] = (4.0f * curved[1][i] * mix[i] + (1.0f - mix[i]) * inR[i]) * gain[i];
    }
}
} // namespace vellanor
