#include "engine/KeyVoice.h"

#include <algorithm>
#include <cmath>

#include "engine/KeyVoiceWideLanes.h"

#if defined(__SSE2__) || defined(__ARM_NEON)
    #define VELLANOR_HAS_KEY_LANES 1
    #include "engine/LaneMath.h"
#else
    #define VELLANOR_HAS_KEY_LANES 0
#endif

namespace vellanor
{
#if VELLANOR_HAS_KEY_LANES
namespace
{
// The buffers and gains of one call, as KeyVoice::process receives them.
struct KeyIo
{
    const float* boardIn;
    const float* couplingIn;
    float* pickupL;
    float* pickupR;
    float panL, panR;
    float* stringSum;
    int n;
    float unaCordaFactor;
};

// The strings of one key side by side: lane s is string s, unused lanes stay zero.
struct Lanes
{
    const float* line[4] = {};
    float* writeLine[4] = {};
    std::uint32_t mask[4] = {};
    U4 maskVector;
};

template <int M>
F4 gather (const StringWaveguide* strings, float StringWaveguide::*field)
{
    F4 v {};
    for (int s = 0; s < M; ++s)
        v[s] = strings[s].*field;
    return v;
}

template <int M>
void scatter (StringWaveguide* strings, float StringWaveguide::*field, F4 x)
{
    for (int s = 0; s < M; ++s)
        strings[s].*field = x[s];
}

// Slots base - 2 .. base + 1 of one line, oldest first.
VELLANOR_LANE_INLINE F4 loadTaps (const float* line, std::uint32_t base, std::uint32_t mask)
{
    if (base - 2u <= mask - 3u)
        return loadUnaligned<F4> (line + base - 2u);
    return F4 { line[(base - 2u) & mask], line[(base - 1u) & mask], line[base], line[(base + 1u) & mask] };
}


// Interpolates the taps around base[s] of each lane's line with the lane's weights.
template <int M>
VELLANOR_LANE_INLINE F4 interpolate (const Lanes& lanes, const std::uint32_t* base, const Weights& w)
{
    F4 r0 = loadTaps (lanes.line[0], base[0], lanes.mask[0]);
    F4 r1 = loadTaps (lanes.line[1], base[1], lanes.mask[1]);
    F4 r2 = M > 2 ? loadTaps (lanes.line[2], base[2], lanes.mask[2]) : r1;
    F4 r3 = r2;
    transposeQuarters (r0, r1, r2, r3);
    // r0 = s(i - 2) .. r3 = s(i + 1) in the lanes that hold strings; the rest is ignored.
    F4 sum = r3 * w.newer + r2 * w.zero;
    sum = sum + r1 * w.older;
    return sum + r0 * w.older2;
}

// StringWaveguide::readDelay for every lane.
template <int M>
VELLANOR_LANE_INLINE F4 readLanes (const Lanes& lanes, U4 writeIndex, F4 d)
{
    const I4 i = __builtin_convertvector (d, I4);
    const F4 f = d - __builtin_convertvector (i, F4);
    alignas (16) std::uint32_t b[4];
    storeUnaligned (b, ((writeIndex - bitsAs<U4> (i)) - 1u) & lanes.maskVector);
    return interpolate<M> (lanes, b, weightsFor (f));
}

// Sum of the first M lanes in lane order, starting from zero, as the reference adds them.
template <int M>
VELLANOR_LANE_INLINE float laneSum (F4 x)
{
    float total = 0.0f;
    for (int s = 0; s < M; ++s)
        total += x[s];
    return total;
}

// What both loops keep of one key while they run: its strings' loop filters side by side and
// the key's own running values.
template <int M>
struct KeyLoop
{
    F4 lossCoeffA, lossCoeffB, lossStateA, lossStateB, dcPole, dcX, dcY, loopGain;
    F4 apCoeff[StringWaveguide::maxStages], apState[StringWaveguide::maxStages];
    F4 lastOut, unisonCoupling, excitationShare;
    int stages;
    float acc, previousSum, open, wakeRamp, openTarget, openCoeff, exciteGain;

    VELLANOR_LANE_INLINE void load (const KeyVoice& voice, int stageCount, float unaCordaFactor)
    {
        const StringWaveguide* strings = voice.strings;
        lossCoeffA = gather<M> (strings, &StringWaveguide::lossCoeffA);
        lossCoeffB = gather<M> (strings, &StringWaveguide::lossCoeffB);
        lossStateA = gather<M> (strings, &StringWaveguide::lossStateA);
        lossStateB = gather<M> (strings, &StringWaveguide::lossStateB);
        dcPole = gather<M> (strings, &StringWaveguide::dcPole);
        dcX = gather<M> (strings, &StringWaveguide::dcX);
        dcY = gather<M> (strings, &StringWaveguide::dcY);
        loopGain = gather<M> (strings, &StringWaveguide::loopGain);

        stages = stageCount;
        for (int j = 0; j < stages; ++j)
        {
            apCoeff[j] = apState[j] = F4 {};
            for (int s = 0; s < M; ++s)
            {
                apCoeff[j][s] = strings[s].allpass[j].coeff;
                apState[j][s] = strings[s].allpass[j].state;
            }
        }

        lastOut = F4 {};
        for (int s = 0; s < M; ++s)
            lastOut[s] = voice.lastOut[s];
        unisonCoupling = splat<F4> (voice.unisonCoupling);
        excitationShare = F4 { 1.0f, 1.0f, M > 2 ? unaCordaFactor : 1.0f, 1.0f };
        acc = 0.0f;
        previousSum = voice.lastSum;
        open = voice.open;
        wakeRamp = voice.wakeRamp;
        openTarget = voice.openTarget;
        openCoeff = voice.openCoeff;
        exciteGain = voice.exciteGain;
    }

    // The damper and wake ramp's step for sample i and each string's input e.
    VELLANOR_LANE_INLINE F4 excitation (int i, const float* boardIn, const float* couplingIn)
    {
        open = open + (openTarget - open) * openCoeff;
        if (wakeRamp < 1.0f)
            wakeRamp = std::min (wakeRamp + KeyVoice::wakeRampStep, 1.0f);
        const float w = wakeRamp;
        const float h = (boardIn[i] * exciteGain + couplingIn[i]) * w;
        // Lane 2 gets h * unaCordaFactor, the others h itself (times 1 is exact).
        const F4 share = M > 2 ? splat<F4> (h) * excitationShare : splat<F4> (h);
        return ((splat<F4> (previousSum) - lastOut) * unisonCoupling) * w + share;
    }

    // The all-pass chain of `count` stages in every lane.
    VELLANOR_LANE_INLINE F4 allpasses (F4 x, int count)
    {
        for (int j = 0; j < count; ++j)
        {
            const F4 y = apCoeff[j] * x + apState[j];
            apState[j] = x - apCoeff[j] * y;
            x = y;
        }
        return x;
    }

    // Loss low-passes, DC blocker and loop gain after the all-passes.
    VELLANOR_LANE_INLINE F4 lossAndGain (F4 x)
    {
        lossStateA = lossCoeffA * lossStateA + (1.0f - lossCoeffA) * x;
        lossStateB = lossCoeffB * lossStateB + (1.0f - lossCoeffB) * lossStateA;
        const F4 y = (lossStateB - dcX) + dcPole * dcY;
        dcX = lossStateB;
        dcY = y;
        return y * loopGain;
    }

    VELLANOR_LANE_INLINE void store (KeyVoice& voice, int n) const
    {
        StringWaveguide* strings = voice.strings;
        scatter<M> (strings, &StringWaveguide::lossStateA, lossStateA);
        scatter<M> (strings, &StringWaveguide::lossStateB, lossStateB);
        scatter<M> (strings, &StringWaveguide::dcX, dcX);
        scatter<M> (strings, &StringWaveguide::dcY, dcY);
        for (int s = 0; s < M; ++s)
        {
            for (int j = 0; j < stages; ++j)
                strings[s].allpass[j].state = lane (apState[j], s);
            voice.lastOut[s] = lane (lastOut, s);
        }
        voice.lastSum = previousSum;
        voice.open = open;
        voice.wakeRamp = wakeRamp;
        voice.updateLevel (acc, n);
    }
};

// The general loop, for strings whose reads still move: each lane reads its own line
// through the smoothed delays. Without UniformStages each lane skips the stages it lacks.
template <int M, bool UniformStages>
void runLanes (KeyVoice& voice, const KeyIo& io)
{
    StringWaveguide* strings = voice.strings;
    Lanes lanes;
    U4 writeIndex {};
    lanes.maskVector = U4 {};
    for (int s = 0; s < M; ++s)
    {
        lanes.line[s] = strings[s].delay.data();
        lanes.writeLine[s] = strings[s].delay.data();
        lanes.mask[s] = lanes.maskVector[s] = static_cast<std::uint32_t> (strings[s].mask);
        writeIndex[s] = static_cast<std::uint32_t> (strings[s].writeIndex);
    }

    F4 delayLen = gather<M> (strings, &StringWaveguide::delayLen);
    const F4 delayLenTarget = gather<M> (strings, &StringWaveguide::delayLenTarget);
    const F4 delayLenCoeff = gather<M> (strings, &StringWaveguide::delayLenCoeff);
    F4 tapA = gather<M> (strings, &StringWaveguide::tapA);
    const F4 tapATarget = gather<M> (strings, &StringWaveguide::tapATarget);
    const F4 tapACoeff = gather<M> (strings, &StringWaveguide::tapACoeff);
    F4 tapB = gather<M> (strings, &StringWaveguide::tapB);
    const F4 tapBTarget = gather<M> (strings, &StringWaveguide::tapBTarget);
    const F4 tapBCoeff = gather<M> (strings, &StringWaveguide::tapBCoeff);

    int maxStages = 0;
    I4 stageVector {};
    for (int s = 0; s < M; ++s)
    {
        stageVector[s] = strings[s].activeStages;
        maxStages = std::max (maxStages, strings[s].activeStages);
    }
    KeyLoop<M> key;
    key.load (voice, maxStages, io.unaCordaFactor);
    I4 apActive[StringWaveguide::maxStages];
    for (int j = 0; j < maxStages; ++j)
        apActive[j] = stageVector > j;

    const F4 one = splat<F4> (1.0f);
    for (int i = 0; i < io.n; ++i)
    {
        const F4 e = key.excitation (i, io.boardIn, io.couplingIn);
        delayLen = delayLenTarget + (delayLen - delayLenTarget) * delayLenCoeff;
        F4 x = readLanes<M> (lanes, writeIndex, delayLen);
        if (UniformStages)
        {
            x = key.allpasses (x, maxStages);
        }
        else
        {
            for (int j = 0; j < maxStages; ++j)
            {
                const F4 y = key.apCoeff[j] * x + key.apState[j];
                const F4 z = x - key.apCoeff[j] * y;
                key.apState[j] = apActive[j] ? z : key.apState[j];
                x = apActive[j] ? y : x;
            }
        }
        const F4 out = key.lossAndGain (x);

        const F4 written = out + e;
        for (int s = 0; s < M; ++s)
            lanes.writeLine[s][writeIndex[s]] = written[s];
        writeIndex = (writeIndex + 1u) & lanes.maskVector;

        tapA = tapATarget + (tapA - tapATarget) * tapACoeff;
        tapB = tapBTarget + (tapB - tapBTarget) * tapBCoeff;
        const F4 pickup = readLanes<M> (lanes, writeIndex, tapA)
                          - readLanes<M> (lanes, writeIndex, maxOf (tapB - tapA, one));
        key.lastOut = out;

        const float stringTotal = laneSum<M> (out);
        const float pickupTotal = laneSum<M> (pickup);
        key.previousSum = stringTotal;
        addKeySample (io.pickupL, io.pickupR, io.stringSum, i, pickupTotal, stringTotal, io.panL, io.panR, key.acc);
    }

    scatter<M> (strings, &StringWaveguide::delayLen, delayLen);
    scatter<M> (strings, &StringWaveguide::tapA, tapA);
    scatter<M> (strings, &StringWaveguide::tapB, tapB);
    for (int s = 0; s < M; ++s)
        strings[s].writeIndex = writeIndex[s];
    key.store (voice, io.n);
}

// One key in the stationary loop: with every delay at a fixed point of its smoothing, the read
// positions only advance with the write index, so weights and offsets are worked out once for
// the sub-block; the loop is read four samples ahead and the pickup after the sub-block.
// Stages > 0 compiles the all-pass chain for that many stages.
template <int M, int Stages>
struct StationaryKey
{
    KeyLoop<M> key;
    const float* line[M];
    std::uint32_t mask[M], start[M], write[M];
    std::uint32_t loopOffset[M], tapAOffset[M], tapBOffset[M];
    Weights loopAlong[M];
    Weights tapAWeights, tapBWeights;
    F4 loopAhead[4];

    VELLANOR_LANE_INLINE void load (const KeyVoice& voice, float unaCordaFactor)
    {
        const StringWaveguide* strings = voice.strings;
        alignas (16) std::uint32_t offsets[3][4] = {};
        for (int s = 0; s < M; ++s)
        {
            line[s] = strings[s].delay.data();
            mask[s] = static_cast<std::uint32_t> (strings[s].mask);
            start[s] = write[s] = static_cast<std::uint32_t> (strings[s].writeIndex);
        }
        const F4 tapA = gather<M> (strings, &StringWaveguide::tapA);
        const F4 tapB = gather<M> (strings, &StringWaveguide::tapB);
        Weights loopWeights;
        fixedReads (gather<M> (strings, &StringWaveguide::delayLen), loopWeights, offsets[0]);
        fixedReads (tapA, tapAWeights, offsets[1]);
        fixedReads (maxOf (tapB - tapA, splat<F4> (1.0f)), tapBWeights, offsets[2]);
        for (int s = 0; s < M; ++s)
        {
            loopOffset[s] = offsets[0][s];
            tapAOffset[s] = offsets[1][s];
            tapBOffset[s] = offsets[2][s];
            loopAlong[s] = laneWeights (loopWeights, s);
        }
        key.load (voice, Stages > 0 ? Stages : strings[0].activeStages, unaCordaFactor);
    }

    VELLANOR_LANE_INLINE void step (int i, const float* boardIn, const float* couplingIn, float* stringSum)
    {
        const F4 e = key.excitation (i, boardIn, couplingIn);
        if ((i & 3) == 0)
        {
            for (int s = 0; s < 4; ++s)
                loopAhead[s] = s < M ? interpolateAlong (line[s], (write[s] - loopOffset[s]) & mask[s], mask[s],
                                                         loopAlong[s])
                                     : F4 {};
            transposeQuarters (loopAhead[0], loopAhead[1], loopAhead[2], loopAhead[3]);
        }
        const F4 out = key.lossAndGain (key.allpasses (loopAhead[i & 3], Stages > 0 ? Stages : key.stages));

        const F4 written = out + e;
        for (int s = 0; s < M; ++s)
        {
            const_cast<float*> (line[s])[write[s]] = written[s];
            write[s] = (write[s] + 1u) & mask[s];
        }
        key.lastOut = out;
        key.previousSum = laneSum<M> (out);
        stringSum[i] += key.previousSum;
    }

    // The pickup reads, four samples at a time: the line slots they read were written by
    // their own sample and are not written again within the sub-block.
    VELLANOR_LANE_INLINE void finish (KeyVoice& voice, const KeyIo& io)
    {
        const int n = io.n;
        alignas (16) float pickupTotals[maxStationaryBlock + 4];
        Weights tapAAlong[M], tapBAlong[M];
        for (int s = 0; s < M; ++s)
        {
            tapAAlong[s] = laneWeights (tapAWeights, s);
            tapBAlong[s] = laneWeights (tapBWeights, s);
        }
        for (int i = 0; i < n; i += 4)
        {
            F4 total {};
            for (int s = 0; s < M; ++s)
            {
                const std::uint32_t after = start[s] + static_cast<std::uint32_t> (i) + 1u;
                const F4 a = interpolateAlong (line[s], (after - tapAOffset[s]) & mask[s], mask[s], tapAAlong[s]);
                const F4 b = interpolateAlong (line[s], (after - tapBOffset[s]) & mask[s], mask[s], tapBAlong[s]);
                total = total + (a - b);
            }
            storeUnaligned (pickupTotals + i, total);
        }
        key.acc += addPickupTotals (pickupTotals, n, io.panL, io.panR, io.pickupL, io.pickupR);

        for (int s = 0; s < M; ++s)
            voice.strings[s].writeIndex = write[s];
        key.store (voice, n);
    }
};

template <int M, int Stages>
void runStationary (KeyVoice& voice, const KeyIo& io)
{
    StationaryKey<M, Stages> key;
    key.load (voice, io.unaCordaFactor);
    for (int i = 0; i < io.n; ++i)
        key.step (i, io.boardIn, io.couplingIn, io.stringSum);
    key.finish (voice, io);
}

// Whether the stationary loop may read the loop four samples ahead and the pickup after
// the sub-block: no loop read reaches the four samples ahead, no pickup read a slot the
// sub-block writes after it, and the line is long enough that no read wraps onto a write.
bool readsAheadAndBehind (const StringWaveguide& string, int n)
{
    const auto length = string.mask + 1;
    const auto loop = StringWaveguide::fixedRead (string.delayLen).offset;
    const auto first = StringWaveguide::fixedRead (string.tapA).offset;
    const auto second = StringWaveguide::fixedRead (std::max (string.tapB - string.tapA, 1.0f)).offset;
    const auto reach = static_cast<std::uint64_t> (n) + 8;
    return n <= maxStationaryBlock && loop >= 5 && first >= 2 && second >= 2 && loop + reach <= length
           && first + reach <= length && second + reach <= length;
}

// Whether the first m strings can run in the stationary loop now: their reads held still and
// one stage count for all of them.
bool runsStationary (const KeyVoice& voice, int m, int n)
{
    for (int s = 0; s < m; ++s)
    {
        const auto& string = voice.strings[s];
        if (string.activeStages != voice.strings[0].activeStages || ! string.readsStationary()
            || ! readsAheadAndBehind (string, n))
            return false;
    }
    return true;
}

// Whether the wide loop can run the string with its loop read gliding: its pickup reads held
// still as readsAheadAndBehind asks, and every loop read of the run at least seventeen
// samples back (the loop is read sixteen samples ahead) and short of the line's far end.
// Within a factor of two of its target, the smoothed delay's difference from the target is
// exact, so each step lands between the target and where the delay stood: it moves one way,
// never past the two.
bool glidesAheadAndBehind (const StringWaveguide& string, int n)
{
    if (! string.pickupReadsStationary())
        return false;
    const float d = string.delayLen, target = string.delayLenTarget;
    const float nearDelay = std::min (d, target);
    const float farDelay = std::max (d, target);
    const auto length = string.mask + 1;
    if (! (std::isfinite (d) && std::isfinite (target) && nearDelay >= 16.0f && farDelay <= 2.0f * nearDelay
           && farDelay < static_cast<float> (length)))
        return false;
    const auto nearest = StringWaveguide::fixedRead (nearDelay).offset;
    const auto farthest = StringWaveguide::fixedRead (farDelay).offset;
    const auto first = StringWaveguide::fixedRead (string.tapA).offset;
    const auto second = StringWaveguide::fixedRead (std::max (string.tapB - string.tapA, 1.0f)).offset;
    const auto reach = static_cast<std::uint64_t> (n) + 8;
    return n <= maxStationaryBlock && nearest >= 17 && first >= 2 && second >= 2 && farthest + reach <= length
           && first + reach <= length && second + reach <= length;
}

// Whether the wide loop can take the first m strings of the key: all with one stage count, and
// all with their reads held still, or (loopsGlide) all with their loop reads gliding. Where the
// keys' reads are held for the grid block, the answer worked out then stands for the first case.
bool fitsWide (const KeyVoice& voice, int m, int n, bool loopsGlide, bool readsHeld)
{
    if (! loopsGlide)
        return readsHeld ? voice.heldInLanes : runsStationary (voice, m, n);
    for (int s = 0; s < m; ++s)
        if (voice.strings[s].activeStages != voice.strings[0].activeStages
            || ! glidesAheadAndBehind (voice.strings[s], n))
            return false;
    return true;
}

// The stage counts the keys use get a chain of their own length.
template <int M>
void runStationaryWithStages (KeyVoice& voice, const KeyIo& io)
{
    switch (voice.strings[0].activeStages)
    {
        case 1: return runStationary<M, 1> (voice, io);
        case 2: return runStationary<M, 2> (voice, io);
        case 3: return runStationary<M, 3> (voice, io);
        case 4: return runStationary<M, 4> (voice, io);
        case 6: return runStationary<M, 6> (voice, io);
        case 8: return runStationary<M, 8> (voice, io);
        default: return runStationary<M, 0> (voice, io);
    }
}

template <int M>
void runMovingLanes (KeyVoice& voice, const KeyIo& io)
{
    bool uniform = true;
    for (int s = 0; s < M; ++s)
        uniform = uniform && voice.strings[s].activeStages == voice.strings[0].activeStages;
    if (uniform)
        runLanes<M, true> (voice, io);
    else
        runLanes<M, false> (voice, io);
}

// One key's first m strings in four lanes.
void runInFourLanes (KeyVoice& voice, const KeyIo& io, int m)
{
    if (runsStationary (voice, m, io.n))
    {
        if (m == 3)
            runStationaryWithStages<3> (voice, io);
        else if (m == 2)
            runStationaryWithStages<2> (voice, io);
        else
            runStationaryWithStages<1> (voice, io);
    }
    else if (m == 3)
        runMovingLanes<3> (voice, io);
    else if (m == 2)
        runMovingLanes<2> (voice, io);
    else
        voice.runSingleString (io.boardIn, io.couplingIn, io.pickupL, io.pickupR, io.panL, io.panR, io.stringSum, io.n);
}
} // namespace
#endif

void runAwakeKeys (KeyVoice* const* keys, int count, const KeyBuffers& b)
{
#if VELLANOR_HAS_KEY_LANES
    const bool wide = severalKeysAtOnce();
    // The key that ended the last group, and how it did not fit, often starts the next one.
    int misfit = -1;
    bool misfitGliding = false;
    int k = 0;
    while (k < count)
    {
        KeyVoice& first = *keys[k];
        const int m = first.activeStrings();
        // A key whose reads stand still starts a group of such keys; one whose loop reads glide
        // a group of keys whose loop reads may glide.
        bool fits = false, glides = false;
        if (wide && ! (misfit == k && ! misfitGliding))
            fits = fitsWide (first, m, b.n, false, b.readsHeld);
        if (wide && ! fits && ! (misfit == k && misfitGliding))
            fits = glides = fitsWide (first, m, b.n, true, b.readsHeld);
        if (fits)
        {
            const int stages = first.strings[0].activeStages;
            int size = 1;
            while (size < maxWideKeys && k + size < count && keys[k + size]->activeStrings() == m
                   && keys[k + size]->strings[0].activeStages == stages)
            {
                if (! fitsWide (*keys[k + size], m, b.n, glides, b.readsHeld))
                {
                    misfit = k + size;
                    misfitGliding = glides;
                    break;
                }
                ++size;
            }
            runKeysWide (keys + k, size, m, stages, glides, b);
            k += size;
            continue;
        }
        first.runStringsInLanes (b.boardIn, b.couplingIn, b.pickupL, b.pickupR, b.panL[first.key], b.panR[first.key],
                                 b.stringSum, b.n, m, first.unaCordaFactor());
        ++k;
    }
#else
    for (int k = 0; k < count; ++k)
    {
        KeyVoice& voice = *keys[k];
        voice.runStringsInLanes (b.boardIn, b.couplingIn, b.pickupL, b.pickupR, b.panL[voice.key], b.panR[voice.key],
                                 b.stringSum, b.n, voice.activeStrings(), voice.unaCordaFactor());
    }
#endif
}

void KeyVoice::holdReads() noexcept
{
    const int m = activeStrings();
#if VELLANOR_HAS_KEY_LANES
    // Answered for the longest run, so that it holds for every shorter one.
    heldInLanes = runsStationary (*this, m, maxStationaryBlock);
#else
    heldInLanes = false;
#endif
    readsHeld = true;
    for (int s = 0; s < m && readsHeld && ! heldInLanes; ++s)
        readsHeld = strings[s].readsStationary();
    // Made now for the lanes, which would otherwise work them out again on every run.
    heldReadsMade = heldInLanes;
    if (heldInLanes)
        for (int s = 0; s < m; ++s)
            heldReads[s] = heldReadsOf (strings[s]);
}

void KeyVoice::runStringsInLanes (const float* boardIn, const float* couplingIn, float* pickupL, float* pickupR,
                                  float panL, float panR, float* stringSum, int n, int m, float unaCordaFactor)
{
    if (keyLanesInUse() == KeyLanes::plain)
        return runStrings (boardIn, couplingIn, pickupL, pickupR, panL, panR, stringSum, n, m, unaCordaFactor);
#if VELLANOR_HAS_KEY_LANES
    runInFourLanes (*this, { boardIn, couplingIn, pickupL, pickupR, panL, panR, stringSum, n, unaCordaFactor }, m);
#else
    if (m == 1)
        runSingleString (boardIn, couplingIn, pickupL, pickupR, panL, panR, stringSum, n);
    else
        runStrings (boardIn, couplingIn, pickupL, pickupR, panL, panR, stringSum, n, m, unaCordaFactor);
#endif
}
} // namespace vellanor
