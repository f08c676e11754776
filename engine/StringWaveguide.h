#pragma once

#include "engine/Interpolation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vellanor
{
// Design input of one string.
struct StringDesign
{
    double frequency = 110.0;
    double inharmonicity = 0.0001;
    double t60 = 10.0;
    double brightness = 0.7;
    std::int32_t stages = 4;
    bool frozen = false;
    // The coupling through which the key's other strings, in phase, feed this one.
    double unisonGain = 0.0;
};

// One modelled string: a power-of-two delay loop with Lagrange reads, all-pass
// dispersion, two loss low-passes, a DC blocker and a loop gain.
struct StringWaveguide
{
    struct AllpassStage
    {
        float coeff = 0.0f;
        float state = 0.0f;
    };

    struct Partial
    {
        double w = 0.0; // radians per sample
        double D = 0.0; // loop delay in samples resonating at w
    };

    // Per partial, what the fit's phase delays need that does not depend on the trial coefficient.
    struct PartialFilters
    {
        double sinW = 0.0, cosW = 0.0, loss = 0.0, dc = 0.0;
    };

    // Working data of one dispersion fit.
    struct DispersionFit
    {
        int count = 0;
        Partial partials[12];
        PartialFilters filters[12];
        const StringWaveguide* string = nullptr;
        double lossCoeff = 0.1;
        int stages = 0;
    };

    static constexpr int maxStages = 8;

    std::vector<float> delay;
    std::uint64_t mask = 0;
    std::uint64_t writeIndex = 0;
    // Slots written since the line was last zeroed, as its owner reports them through
    // noteWritten: a key that falls asleep zeroes only those, not the whole line.
    std::uint64_t slotsWritten = 0;
    float lossCoeffA = 0.0f;
    float lossStateA = 0.0f;
    float lossCoeffB = 0.0f;
    float lossStateB = 0.0f;
    float dcPole = 0.995f;
    // The blocker pole of the latest design; dcPole glides to it with the loop gain.
    float dcPoleTarget = 0.995f;
    float dcX = 0.0f;
    float dcY = 0.0f;
    AllpassStage allpass[maxStages];
    float delayLen = 0.0f;
    float delayLenTarget = 0.0f;
    float delayLenCoeff = 0.0f;
    float tapA = 0.0f;
    float tapATarget = 0.0f;
    float tapACoeff = 0.0f;
    float tapB = 0.0f;
    float tapBTarget = 0.0f;
    float tapBCoeff = 0.0f;
    double sampleRate = 48000.0;
    double pickupPos = 0.12;
    float loopGain = 0.0f;
    double lossCoeffTarget = 0.0;
    double loopGainTarget = 0.0;
    double allpassCoeffTarget = 0.0;
    std::int32_t activeStages = 0;
    std::int32_t targetStages = 0;
    bool dispersionCached = false;
    double cachedAllpassCoeff = 0.0;
    double cachedFrequency = 0.0;
    double cachedInharmonicity = 0.0;
    std::int32_t cachedStages = -1;

    void prepare (double newSampleRate, double lowestFrequency);
    void clear();
    void clearWritten();
    void noteWritten (int n) noexcept
    {
        slotsWritten = std::min<std::uint64_t> (slotsWritten + static_cast<std::uint64_t> (n), delay.size());
    }
    void glide (int n);

    // glide in two steps, for strings that share a rate: the factor for a sub-block of n
    // samples, worked out once, then the glide by it.
    static float glideFactor (int n, double rate) noexcept
    {
        return std::exp (static_cast<float> (n * (-66.66666666666667 / rate)));
    }
    void glideBy (float b);

    // The value d + 1 samples back from the sample about to be written.
    float readDelay (float d) const noexcept
    {
        const auto i = static_cast<std::int64_t> (d);
        return readAt (static_cast<std::uint64_t> (i) + 1, lagrangeWeights (d - static_cast<float> (i)));
    }

    // Interpolates around the slot `offset` writes back with the given weights.
    float readAt (std::uint64_t offset, const LagrangeWeights& w) const noexcept
    {
        const auto base = (writeIndex - offset) & mask;
        const float* line = delay.data();
        return lagrange4 (line[(base + 1) & mask], line[base], line[(base - 1) & mask], line[(base - 2) & mask], w);
    }

    // A read whose position stays put: its slot offset and weights, worked out once.
    struct FixedRead
    {
        std::uint64_t offset = 1;
        LagrangeWeights weights {};
    };

    static FixedRead fixedRead (float d) noexcept
    {
        const auto i = static_cast<std::int64_t> (d);
        return { static_cast<std::uint64_t> (i) + 1, lagrangeWeights (d - static_cast<float> (i)) };
    }

    // True where a smoothing step leaves a delay where it is: at a fixed point of the step
    // (which need not be the target itself).
    static bool atRest (float current, float target, float coeff) noexcept
    {
        return target + (current - target) * coeff == current;
    }

    // True while neither pickup tap's smoothed delay moves any more.
    bool pickupReadsStationary() const noexcept
    {
        return atRest (tapA, tapATarget, tapACoeff) && atRest (tapB, tapBTarget, tapBCoeff);
    }

    // True while none of the three smoothed delays moves any more.
    bool readsStationary() const noexcept
    {
        return atRest (delayLen, delayLenTarget, delayLenCoeff) && pickupReadsStationary();
    }

    // All-passes, loss low-passes, DC blocker and loop gain on the value read from the line.
    float loopFilters (float x) noexcept
    {
        for (int j = 0; j < activeStages; ++j)
        {
            const float a = allpass[j].coeff;
            const float y = a * x + allpass[j].state;
            allpass[j].state = x - a * y;
            x = y;
        }
        lossStateA = lossCoeffA * lossStateA + (1.0f - lossCoeffA) * x;
        lossStateB = lossCoeffB * lossStateB + (1.0f - lossCoeffB) * lossStateA;
        const float y = (lossStateB - dcX) + dcPole * dcY;
        dcX = lossStateB;
        dcY = y;
        return y * loopGain;
    }

    void write (float value) noexcept
    {
        delay[writeIndex] = value;
        writeIndex = (writeIndex + 1) & mask;
    }

    // One sample of the loop with input e; returns the loop output and writes the pickup sample.
    float step (float e, float& pickup) noexcept
    {
        delayLen = delayLenTarget + (delayLen - delayLenTarget) * delayLenCoeff;
        const float out = loopFilters (readDelay (delayLen));
        write (out + e);
        tapA = tapATarget + (tapA - tapATarget) * tapACoeff;
        tapB = tapBTarget + (tapB - tapBTarget) * tapBCoeff;
        pickup = readDelay (tapA) - readDelay (std::max (tapB - tapA, 1.0f));
        return out;
    }

    // The same step while readsStationary() holds, with the reads worked out beforehand.
    float stepFixed (float e, float& pickup, const FixedRead& loop, const FixedRead& first, const FixedRead& second) noexcept
    {
        const float out = loopFilters (readAt (loop.offset, loop.weights));
        write (out + e);
        pickup = readAt (first.offset, first.weights) - readAt (second.offset, second.weights);
        return out;
    }

    // The fundamental's angle, its cosine and sine, and what the four-point read of the loop
    // does there: a design asks for each many times, so they are worked out once (the read
    // once per read delay, by readFrom).
    struct Fundamental
    {
        double w = 0.0, cosW = 1.0, sinW = 0.0;
        double readMagnitude = 1.0, readGroupDelay = 0.0;
        void readFrom (float delay);
    };

    // Design (double precision).
    void design (const StringDesign& d);
    // The loss low-passes' coefficient (0 for a frozen loop); cosW0 is the fundamental's cosine.
    double lossCoefficient (const StringDesign& d, double cosW0) const;
    double designDispersion (const StringDesign& d, int stages) const;
    double dispersionCost (const DispersionFit& fit, double a) const;
    double loopPhaseDelay (double lossCoeff, double allpassCoeff, int stages, double w) const;

    // The DC blocker's pole with its corner at 0.7 Hz; a design may raise the corner (below).
    static float restingBlockerPole (double rate);
    // The read delay that closes the loop at one period, with the blocker pole in dcPoleTarget;
    // delayButBlocker is the loop's phase delay at the fundamental but for the blocker's part.
    double closingDelay (double period, double delayButBlocker, const Fundamental& at) const;
    // The loop gain that gives the fundamental its designed loss per loop, read included,
    // for the read in at and dcPoleTarget as they stand.
    double fundamentalLoopGain (const StringDesign& d, double lossCoeff, double allpassCoeff,
                                const Fundamental& at) const;
    double loopMagnitudeWithoutGain (double lossCoeff, const Fundamental& at) const;
    // Group delay of the whole loop at the fundamental, for the read in at and dcPoleTarget as they stand.
    double loopGroupDelay (double lossCoeff, double allpassCoeff, const Fundamental& at) const;
    // The blocker pole that makes the loop's lowest mode die away no slower than the fundamental.
    float blockerPoleFor (double gain, double fundamentalLoss, double fundamentalDelay, double loopDelay,
                          double unisonGain, double w0) const;
};
} // namespace vellanor
