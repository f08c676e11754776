#pragma once

#include "engine/EngineParams.h"
#include "engine/StringWaveguide.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vellanor
{
// Inharmonicity coefficient at key position x for a piano model (false grand, true upright).
double inharmonicityCurve (bool upright, double x);

// Undamped decay time of the grand at key position k, clamped to 0..87.
double decayCurve (double k);

// One key of the piano with its one to three strings.
struct KeyVoice
{
    StringWaveguide strings[3];
    std::int32_t numStrings = 1;
    std::int32_t key = 0;
    double sampleRate = 48000.0;
    float openTarget = 1.0f;
    float open = 1.0f;
    float openCoeff = 0.01f;
    float designedOpen = -1.0f;
    EngineParams params;
    bool tuned = false;
    float exciteGain = 1.0f;
    float lastSum = 0.0f;
    float lastOut[3] = { 0.0f, 0.0f, 0.0f };
    float unisonCoupling = 0.0f;
    float level = 0.0f;
    bool asleep = false;
    std::int32_t quietBlocks = 0;
    float wakeRamp = 1.0f;
    // Pickup energy (every fourth sample) gathered since the meter last moved.
    float meterSum = 0.0f;

    void prepare (int keyIndex, double newSampleRate);
    void clear();
    // Puts a damper position that is not a number back at its target.
    void settleLostDamper();
    void retune (const EngineParams& p);
    // Silent, tuned to p and settled: damper at its target, every string at its design,
    // as if it had been at rest with these parameters for a long time.
    void restart (const EngineParams& p);
    void designStrings (const EngineParams& p, float lift);

    // The part of a key's design that does not depend on its damper, and the parameters it is for.
    struct KeyBasis
    {
        double f0 = 0.0, t = 0.0, logT = 0.0, logDamped = 0.0, brightness = 0.0, inharmonicity = 0.0;
        double frequencies[3] = { 0.0, 0.0, 0.0 };
        std::int32_t stages = 0, strings = 1;
        float exciteGain = 1.0f;
        EngineParams from;
        bool valid = false;
        bool servesFor (const EngineParams& p) const noexcept;
    };
    KeyBasis basis;
    void workOutBasis (const EngineParams& p);
    void scaleLoopGain (float factor);

    void process (const float* boardIn, const float* couplingIn, float* pickupL, float* pickupR,
                  float panL, float panR, float* stringSum, int n, bool mayRedesign);

    // process in steps, so that the engine can run several keys' strings side by side and
    // keep its control steps on a fixed grid whatever the calls: beginControlBlock redesigns,
    // wakes the key (for a lifting damper or loud input among the first inputSamples) or keeps
    // it asleep (then false), and glides by glide, StringWaveguide::glideFactor for the block
    // (the same for every key at one rate); a redesign is made for the damper lead samples
    // ahead. endControlBlock moves the meter and puts a key that has gone quiet to sleep.
    bool beginControlBlock (bool mayRedesign, float lead, float glide, const float* boardIn, const float* couplingIn,
                            int inputSamples);
    void endControlBlock (int n);

    // True where the input at sample i would wake the sleeping key.
    bool wakesAt (const float* boardIn, const float* couplingIn, int i) const noexcept
    {
        return std::abs (boardIn[i]) * exciteGain + std::abs (couplingIn[i]) > wakeThreshold;
    }
    void wake() noexcept
    {
        asleep = false;
        wakeRamp = 0.0f;
    }
    static constexpr float wakeThreshold = 1e-7f;

    // A woken key fades its input in over 32 samples.
    static constexpr float wakeRampStep = 0.03125f;

    // True where the damper's smoothing step leaves it where it is.
    bool damperAtRest() const noexcept { return open + (openTarget - open) * openCoeff == open; }

    // Samples until the wake ramp stands at 1, counted up to limit.
    int samplesToFullRamp (int limit) const noexcept
    {
        int steps = 0;
        for (float ramp = wakeRamp; ramp < 1.0f && steps < limit; ++steps)
            ramp = std::min (ramp + wakeRampStep, 1.0f);
        return steps;
    }

    // A run's pickup energy (every fourth sample) towards the meter; the meter itself moves
    // once per control block (endControlBlock), however the block was cut into runs.
    void updateLevel (float runMeterSum, int) noexcept { meterSum += runMeterSum; }

    int activeStrings() const noexcept { return params.eco ? 1 : numStrings; }
    float unaCordaFactor() const noexcept { return (key >= 26 && params.unaCorda > 0.5f) ? 0.05f : 1.0f; }

    // The sample loop over the first m strings: the plain reference, the same arithmetic
    // for a lone string with reads worked out once while they stand still, and with the
    // strings of the key in vector lanes (a lone string whose reads move goes to runSingleString).
    void runStrings (const float* boardIn, const float* couplingIn, float* pickupL, float* pickupR,
                     float panL, float panR, float* stringSum, int n, int m, float unaCordaFactor);
    void runSingleString (const float* boardIn, const float* couplingIn, float* pickupL, float* pickupR,
                          float panL, float panR, float* stringSum, int n);
    // runStrings over samples [begin, end) of the buffers, the meter counting the samples
    // whose index is a multiple of 4.
    void runStringsOver (const float* boardIn, const float* couplingIn, float* pickupL, float* pickupR, float panL,
                         float panR, float* stringSum, int begin, int end, int m, float unaCordaFactor);
    void runStringsInLanes (const float* boardIn, const float* couplingIn, float* pickupL, float* pickupR,
                            float panL, float panR, float* stringSum, int n, int m, float unaCordaFactor);

    // Whether the running strings' reads stand still, found once a control block by holdReads:
    // a read that stands still at the block's start stands still to its end, so runs of a few
    // samples need not work out their weights sample by sample (holdReads works them out into
    // heldReads for the lanes, else the first such run of the block does). readsHeld is false
    // where any read still moves; heldInLanes says the lanes' stationary loop may take the key.
    struct HeldReads
    {
        StringWaveguide::FixedRead loop, first, second;
    };
    static HeldReads heldReadsOf (const StringWaveguide& string) noexcept
    {
        return { StringWaveguide::fixedRead (string.delayLen), StringWaveguide::fixedRead (string.tapA),
                 StringWaveguide::fixedRead (std::max (string.tapB - string.tapA, 1.0f)) };
    }
    HeldReads heldReads[3];
    bool readsHeld = false;
    bool heldReadsMade = false;
    bool heldInLanes = false;
    void holdReads() noexcept;
    // runStringsOver with the held reads where there are any.
    void runHeldStringsOver (const float* boardIn, const float* couplingIn, float* pickupL, float* pickupR,
                             float panL, float panR, float* stringSum, int begin, int end);
};

// The engine's buffers of one sub-block, shared by every key; the pans are per key index.
struct KeyBuffers
{
    const float* boardIn;
    const float* couplingIn;
    float* pickupL;
    float* pickupR;
    float* stringSum;
    const float* panL;
    const float* panR;
    int n;
    // Whether every key's holdReads is current, so that its heldInLanes may stand in for the check.
    bool readsHeld = false;
};

// Runs the strings of awake keys (in key order, each after its beginSubBlock), several side
// by side where the processor and their strings allow: the same result, bit for bit, as
// running one key after another.
void runAwakeKeys (KeyVoice* const* keys, int count, const KeyBuffers& buffers);

// One sample's totals of a key's strings into the engine's buffers and the
// key's meter sum (every fourth sample), shared by the plain and vector loops.
inline void addKeySample (float* pickupL, float* pickupR, float* stringSum, int i, float pickupTotal,
                          float stringTotal, float panL, float panR, float& meterSum)
{
    pickupL[i] += pickupTotal * panL;
    pickupR[i] += pickupTotal * panR;
    stringSum[i] += stringTotal;
    if ((i & 3) == 0)
        meterSum += pickupTotal * pickupTotal;
}
} // namespace vellanor
