#include "engine/BridgeCoupling.h"
#include "engine/ResonanceEngine.h"
#include "engine/Tanh.h"

#include <algorithm>
#include <cmath>

namespace vellanor
{
void ResonanceEngine::processSubBlock (const float* inL, const float* inR, float* outL, float* outR, int n)
{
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
        boardIn[i] = preDelay.process (x);
    }
    soundboard.inject (boardIn, n);

    // Bridge coupling: the previous sub-block's string sum, DC-blocked.
    const float couplingScale = bridgeCouplingScale (params, voices, numKeys);
    for (int i = 0; i < n; ++i)
    {
        const float u = couplingScale * couplingHistory[i];
        const float y = couplingDcPole * couplingDcY + (u - couplingDcX);
        couplingDcX = u;
        couplingDcY = y;
        couplingIn[i] = y;
    }

    std::fill (pickupL, pickupL + n, 0.0f);
    std::fill (pickupR, pickupR + n, 0.0f);
    std::fill (stringSum, stringSum + n, 0.0f);
    const int window = redesignCursor;
    redesignCursor = (window + 16) % numKeys;
    KeyVoice* awake[numKeys];
    int awakeCount = 0;
    const float glide = StringWaveguide::glideFactor (n, sampleRate);
    for (int k = 0; k < numKeys; ++k)
    {
        const bool mayRedesign = (k - window + numKeys) % numKeys < 16;
        if (voices[k].beginSubBlock (boardIn, couplingIn, n, mayRedesign, glide))
            awake[awakeCount++] = &voices[k];
    }
    runAwakeKeys (awake, awakeCount, { boardIn, couplingIn, pickupL, pickupR, stringSum, panLeft, panRight, n });
    for (int i = 0; i < awakeCount; ++i)
        awake[i]->endSubBlock();

    std::copy (stringSum, stringSum + n, couplingHistory);
    std::copy (stringSum, stringSum + n, body);
    soundboard.radiate (body, n);

    // Wet cut filters follow their smoothed corners once per sub-block.
    loCutSmoother.step();
    hiCutSmoother.step();
    const auto aLo = static_cast<float> (std::exp (-6.283185307 * loCutSmoother.current / sampleRate));
    const auto aHi = static_cast<float> (std::exp (-6.283185307 * hiCutSmoother.current / sampleRate));
    for (int s = 0; s < 4; ++s)
    {
        loCut[s].coeff = aLo;
        hiCut[s].coeff = aHi;
    }
    const bool loCutOn = loCutSmoother.current > 22.0f;
    const bool hiCutOn = hiCutSmoother.current < 19500.0f;

    // The four tangents of each sample are worked out a sub-block at a time, between the
    // sample loops that feed them and use them.
    float drive[subBlockSize], blend[subBlockSize], mix[subBlockSize], gain[subBlockSize];
    float curved[2][subBlockSize];
    for (int i = 0; i < n; ++i)
    {
        driveSmoother.step();
        blendSmoother.step();
        drive[i] = std::max (driveSmoother.current, 1.0f);
        blend[i] = blendSmoother.current;
        curved[0][i] = 0.125f * drive[i] * pickupL[i];
        curved[1][i] = 0.125f * drive[i] * pickupR[i];
    }
    tanhOf (curved[0], curved[0], n);
    tanhOf (curved[1], curved[1], n);

    float peak = 0.0f;
    float sum = 0.0f;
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

        const float bodyPart = (1.0f - blend[i]) * body[i] * 0.125f;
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
    tanhOf (curved[0], curved[0], n);
    tanhOf (curved[1], curved[1], n);

    for (int i = 0; i < n; ++i)
    {
        outL[i] = (4.0f * curved[0][i] * mix[i] + (1.0f - mix[i]) * inL[i]) * gain[i];
        outR[i] = (4.0f * curved[1][i] * mix[i] + (1.0f - mix[i]) * inR[i]) * gain[i];
    }

    if (! std::isfinite (sum + inputCheck))
    {
        clearSignalState();
        std::fill (outL, outL + n, 0.0f);
        std::fill (outR, outR + n, 0.0f);
        retuneCursor = 0;
        return;
    }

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
} // namespace vellanor
