#pragma once

#include "engine/EngineParams.h"
#include "engine/KeyVoice.h"
#include "engine/PreDelay.h"
#include "engine/Smoothing.h"
#include "engine/Soundboard.h"

#include <cstdint>
#include <limits>

namespace vellanor
{
// The whole string-resonance model: 88 key voices, soundboard, pre-delay,
// bridge coupling and the wet output chain. Single-threaded, allocation-free after prepare.
//
// Every control step (parameter and damper intake, retunes, redesigns, glides, sleep tests,
// the meter, the cut corners, the runaway guard) runs on a fixed grid of 64 samples counted
// in audio time, so the output does not depend on how the host cuts its blocks. A snapshot
// or damper target handed over between grid points takes effect at the next one.
struct ResonanceEngine
{
    static constexpr int numKeys = 88;
    static constexpr int subBlockSize = 64;

    ResonanceEngine() = default;

    // prepare and reset design every key and settle every glide at the latest snapshot and
    // damper targets: from then on the output depends only on the parameters and the input.
    void prepare (double newSampleRate, int maximumBlockSize);
    void reset();
    void setParameters (const EngineParams& snapshot);
    void setKeyOpen (const float keyOpen[numKeys]);
    void process (const float* inL, const float* inR, float* outL, float* outR, int n);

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
    float panWidth = std::numeric_limits<float>::quiet_NaN(); // the stereo width the pans were worked out for
    float couplingHistory[subBlockSize] = {};
    float couplingScale = 0.0f; // the bridge coupling's gain over this grid block
    float couplingDcPole = 0.995f;
    float couplingDcX = 0.0f;
    float couplingDcY = 0.0f;
    std::int32_t retuneCursor = numKeys;
    std::int32_t redesignCursor = 0;
    std::int32_t redesignWindow = 8; // keys that may redesign for their damper per grid block
    std::int32_t gridPosition = 0; // samples run since the last grid point
    float gridPeak = 0.0f;         // wet peak since the last grid point
    float gridGlide = 1.0f;        // the strings' glide over one grid block
    KeyVoice* runningKeys[numKeys] = {}; // in key order: the keys that run at this point of the grid block
    std::int32_t runningCount = 0;
    std::int32_t sleepingCount = 0; // tuned keys that do not run at this point of the grid block
    bool publishAll = true;         // whether a grid point or a reset has moved keys that do not run
    EngineParams pendingParams;
    bool paramsPending = false;
    float pendingOpen[numKeys] = {};
    bool openPending = false;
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
    void settle();
    void applyParameters (const EngineParams& p);
    void beginGridBlock();
    void endGridBlock();
    void runSpan (const float* inL, const float* inR, float* outL, float* outR, int n);
    void runStringsOver (int begin, int end);
    void runWetChain (const float* inL, const float* inR, float* outL, float* outR, int n, float& sum);
};
} // namespace vellanor
