#pragma once

#include "engine/EngineParams.h"
#include "engine/KeyVoice.h"
#include "engine/PreDelay.h"
#include "engine/Smoothing.h"
#include "engine/Soundboard.h"

#include <cstdint>

namespace vellanor
{
// The whole string-resonance model: 88 key voices, soundboard, pre-delay,
// bridge coupling and the wet output chain. Single-threaded, allocation-free after prepare.
struct ResonanceEngine
{
    static constexpr int numKeys = 88;
    static constexpr int subBlockSize = 64;

    ResonanceEngine() = default;

    void prepare (double newSampleRate, int maximumBlockSize);
    void reset();
    void setParameters (const EngineParams& snapshot);
    void setKeyOpen (const float keyOpen[numKeys]);
    void process (const float* inL, const float* inR, float* outL, float* outR, int n);
    void processSubBlock (const float* inL, const float* inR, float* outL, float* outR, int n);

    KeyVoice voices[numKeys];
    Soundboard soundboard;
    EngineParams params;
    double sampleRate = 48000.0;
    float boardIn[subBlockSize] = {};
    float couplingIn[subBlockSize] = {};
    float stringSum[subBlockSize] = {};
    float pickupL[subBlockSize] = {};
    float pickupR[subBlockSize] = {};
    float body[subBlockSize] = {};
    float panLeft[numKeys] = {};
    float panRight[numKeys] = {};
    float couplingHistory[subBlockSize] = {};
    float couplingDcPole = 0.995f;
    float couplingDcX = 0.0f;
    float couplingDcY = 0.0f;
    std::int32_t retuneCursor = numKeys;
    std::int32_t redesignCursor = 0;
    bool forceRetune = false;
    Smoother mixSmoother, outputSmoother, blendSmoother, driveSmoother, inputSmoother;
    PreDelay preDelay;
    float duckEnvelope = 0.0f;
    float duckAttack = 0.0f;
    float duckRelease = 0.0f;
    Smoother duckSmoother, loCutSmoother, hiCutSmoother;
    OnePole hiCut[4];
    OnePole loCut[4];
    float runawayGuard = 0.0f;
    float keyLevels[numKeys] = {};
    float keyDamperOpen[numKeys] = {};

private:
    void clearSignalState();
};
} // namespace vellanor
