#include "engine/KeyVoice.h"

#include <algorithm>

#include "engine/KeyVoiceWideLanes.h"

#if defined(__SSE2__)
    #include "engine/LaneMath.h"
#endif

namespace vellanor
{
#if defined(__SSE2__)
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
    __m128i maskVector;
    __m128i writeIndex;
};

template <int M>
__m128 gather (const StringWaveguide* strings, float StringWaveguide::*field)
{
    alignas (16) float v[4] = {};
    for (int s = 0; s < M; ++s)
        v[s] = strings[s].*field;
    return _mm_load_ps (v);
}

template <int M>
void scatter (StringWaveguide* strings, float StringWaveguide::*field, __m128 x)
{
    alignas (16) float v[4];
    _mm_store_ps (v, x);
    for (int s = 0; s < M; ++s)
        strings[s].*field = v[s];
}

// Slots base - 2 .. base + 1 of one line, oldest first.
VELLANOR_LANE_INLINE __m128 loadTaps (const float* line, std::uint32_t base, std::uint32_t mask)
{
    if (base - 2u <= mask - 3u)
        return _mm_loadu_ps (line + base - 2u);
    return _mm_set_ps (line[(base + 1u) & mask], line[base], line[(base - 1u) & mask], line[(base - 2u) & mask]);
}


// Interpolates the taps around base[s] of each lane's line with the lane's weights.
template <int M>
VELLANOR_LANE_INLINE __m128 interpolate (const Lanes& lanes, const std::uint32_t* base, const Weights& w)
{
    __m128 r0 = loadTaps (lanes.line[0], base[0], lanes.mask[0]);
    __m128 r1 = loadTaps (lanes.line[1], base[1], lanes.mask[1]);
    __m128 r2, r3;
    if constexpr (M > 2)
    {
        r2 = loadTaps (lanes.line[2], base[2], lanes.mask[2]);
        const __m128 t0 = _mm_unpacklo_ps (r0, r1), t1 = _mm_unpacklo_ps (r2, r2);
        const __m128 t2 = _mm_unpackhi_ps (r0, r1), t3 = _mm_unpackhi_ps (r2, r2);
        r0 = _mm_movelh_ps (t0, t1);
        r1 = _mm_movehl_ps (t1, t0);
        r2 = _mm_movelh_ps (t2, t3);
        r3 = _mm_movehl_ps (t3, t2);
    }
    else
    {
        const __m128 t0 = _mm_unpacklo_ps (r0, r1), t2 = _mm_unpackhi_ps (r0, r1);
        r0 = t0;
        r1 = _mm_movehl_ps (t0, t0);
        r2 = t2;
        r3 = _mm_movehl_ps (t2, t2);
    }
    // r0 = s(i + 3) .. r3 = s(i) in the lanes that hold strings; the rest is ignored.
    __m128 sum = _mm_add_ps (_mm_mul_ps (r3, w.newer), _mm_mul_ps (r2, w.zero));
    sum = _mm_add_ps (sum, _mm_mul_ps (r1, w.older));
    return _mm_add_ps (sum, _mm_mul_ps (r0, w.older2));
}

// StringWaveguide::readDelay for every lane.
template <int M>
VELLANOR_LANE_INLINE __m128 readLanes (const Lanes& lanes, __m128i writeIndex, __m128 d)
{
    const __m128i i = _mm_cvttps_epi32 (d);
    const __m128 f = _mm_sub_ps (d, _mm_cvtepi32_ps (i));
    const __m128i base = _mm_and_si128 (_mm_sub_epi32 (_mm_sub_epi32 (writeIndex, i), _mm_set1_epi32 (1)),
                                        lanes.maskVector);
    alignas (16) std::uint32_t b[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (b), base);
    return interpolate<M> (lanes, b, weightsFor (f));
}

// Sum of the first M lanes in lane order, starting from zero, as the reference adds them.
template <int M>
VELLANOR_LANE_INLINE float laneSum (__m128 x)
{
    alignas (16) float v[4];
    _mm_store_ps (v, x);
    float total = 0.0f;
    for (int s = 0; s < M; ++s)
        total += v[s];
    return total;
}

// What both loops keep of one key while they run: its strings' loop filters side by side and
// the key's own running values.
template <int M>
struct KeyLoop
{
    __m128 lossCoeffA, lossCoeffB, lossStateA, lossStateB, dcPole, dcX, dcY, loopGain;
    __m128 apCoeff[StringWaveguide::maxStages], apState[StringWaveguide::maxStages];
    __m128 lastOut, unisonCoupling, excitationShare;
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
            alignas (16) float c[4] = {}, z[4] = {};
            for (int s = 0; s < M; ++s)
            {
                c[s] = strings[s].allpass[j].coeff;
                z[s] = strings[s].allpass[j].state;
            }
            apCoeff[j] = _mm_load_ps (c);
            apState[j] = _mm_load_ps (z);
        }

        alignas (16) float last[4] = {};
        for (int s = 0; s < M; ++s)
            last[s] = voice.lastOut[s];
        lastOut = _mm_load_ps (last);
        unisonCoupling = _mm_set1_ps (voice.unisonCoupling);
        excitationShare = _mm_set_ps (1.0f, M > 2 ? unaCordaFactor : 1.0f, 1.0f, 1.0f);
        acc = 0.0f;
        previousSum = voice.lastSum;
        open = voice.open;
        wakeRamp = voice.wakeRamp;
        openTarget = voice.openTarget;
        openCoeff = voice.openCoeff;
        exciteGain = voice.exciteGain;
    }

    // The damper and wake ramp's step for sample i and each string's input e.
    VELLANOR_LANE_INLINE __m128 excitation (int i, const float* boardIn, const float* couplingIn)
    {
        open = open + (openTarget - open) * openCoeff;
        if (wakeRamp < 1.0f)
            wakeRamp = std::min (wakeRamp + KeyVoice::wakeRampStep, 1.0f);
        const float w = wakeRamp;
        const float h = (boardIn[i] * exciteGain + couplingIn[i]) * w;
        // Lane 2 gets h * unaCordaFactor, the others h itself (times 1 is exact).
        const __m128 share = M > 2 ? _mm_mul_ps (_mm_set1_ps (h), excitationShare) : _mm_set1_ps (h);
        return _mm_add_ps (_mm_mul_ps (_mm_mul_ps (_mm_sub_ps (_mm_set1_ps (previousSum), lastOut), unisonCoupling),
                                       _mm_set1_ps (w)),
                           share);
    }

    // The all-pass chain of `count` stages in every lane.
    VELLANOR_LANE_INLINE __m128 allpasses (__m128 x, int count)
    {
        for (int j = 0; j < count; ++j)
        {
            const __m128 y = _mm_add_ps (_mm_mul_ps (apCoeff[j], x), apState[j]);
            apState[j] = _mm_sub_ps (x, _mm_mul_ps (apCoeff[j], y));
            x = y;
        }
        return x;
    }

    // Loss low-passes, DC blocker and loop gain after the all-passes.
    VELLANOR_LANE_INLINE __m128 lossAndGain (__m128 x)
    {
        const __m128 one = _mm_set1_ps (1.0f);
        lossStateA = _mm_add_ps (_mm_mul_ps (lossCoeffA, lossStateA), _mm_mul_ps (_mm_sub_ps (one, lossCoeffA), x));
        lossStateB = _mm_add_ps (_mm_mul_ps (lossCoeffB, lossStateB),
                                 _mm_mul_ps (_mm_sub_ps (one, lossCoeffB), lossStateA));
        const __m128 y = _mm_add_ps (_mm_sub_ps (lossStateB, dcX), _mm_mul_ps (dcPole, dcY));
        dcX = lossStateB;
        dcY = y;
        return _mm_mul_ps (y, loopGain);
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
    alignas (16) std::uint32_t masks[4] = {}, writes[4] = {};
    for (int s = 0; s < M; ++s)
    {
        lanes.line[s] = strings[s].delay.data();
        lanes.writeLine[s] = strings[s].delay.data();
        lanes.mask[s] = masks[s] = static_cast<std::uint32_t> (strings[s].mask);
        writes[s] = static_cast<std::uint32_t> (strings[s].writeIndex);
    }
    lanes.maskVector = _mm_load_si128 (reinterpret_cast<const __m128i*> (masks));
    __m128i writeIndex = _mm_load_si128 (reinterpret_cast<const __m128i*> (writes));

    __m128 delayLen = gather<M> (strings, &StringWaveguide::delayLen);
    const __m128 delayLenTarget = gather<M> (strings, &StringWaveguide::delayLenTarget);
    const __m128 delayLenCoeff = gather<M> (strings, &StringWaveguide::delayLenCoeff);
    __m128 tapA = gather<M> (strings, &StringWaveguide::tapA);
    const __m128 tapATarget = gather<M> (strings, &StringWaveguide::tapATarget);
    const __m128 tapACoeff = gather<M> (strings, &StringWaveguide::tapACoeff);
    __m128 tapB = gather<M> (strings, &StringWaveguide::tapB);
    const __m128 tapBTarget = gather<M> (strings, &StringWaveguide::tapBTarget);
    const __m128 tapBCoeff = gather<M> (strings, &StringWaveguide::tapBCoeff);

    int maxStages = 0;
    alignas (16) std::int32_t stageCounts[4] = {};
    for (int s = 0; s < M; ++s)
    {
        stageCounts[s] = strings[s].activeStages;
        maxStages = std::max (maxStages, strings[s].activeStages);
    }
    KeyLoop<M> key;
    key.load (voice, maxStages, io.unaCordaFactor);
    const __m128i stageVector = _mm_load_si128 (reinterpret_cast<const __m128i*> (stageCounts));
    __m128 apActive[StringWaveguide::maxStages];
    for (int j = 0; j < maxStages; ++j)
        apActive[j] = _mm_castsi128_ps (_mm_cmpgt_epi32 (stageVector, _mm_set1_epi32 (j)));

    const __m128 one = _mm_set1_ps (1.0f);
    for (int i = 0; i < io.n; ++i)
    {
        const __m128 e = key.excitation (i, io.boardIn, io.couplingIn);
        delayLen = _mm_add_ps (delayLenTarget, _mm_mul_ps (_mm_sub_ps (delayLen, delayLenTarget), delayLenCoeff));
        __m128 x = readLanes<M> (lanes, writeIndex, delayLen);
        if (UniformStages)
        {
            x = key.allpasses (x, maxStages);
        }
        else
        {
            for (int j = 0; j < maxStages; ++j)
            {
                const __m128 y = _mm_add_ps (_mm_mul_ps (key.apCoeff[j], x), key.apState[j]);
                const __m128 z = _mm_sub_ps (x, _mm_mul_ps (key.apCoeff[j], y));
                const __m128 active = apActive[j];
                key.apState[j] = _mm_or_ps (_mm_and_ps (active, z), _mm_andnot_ps (active, key.apState[j]));
                x = _mm_or_ps (_mm_and_ps (active, y), _mm_andnot_ps (active, x));
            }
        }
        const __m128 out = key.lossAndGain (x);

        alignas (16) float written[4];
        _mm_store_ps (written, _mm_add_ps (out, e));
        alignas (16) std::uint32_t slots[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (slots), writeIndex);
        for (int s = 0; s < M; ++s)
            lanes.writeLine[s][slots[s]] = written[s];
        writeIndex = _mm_and_si128 (_mm_add_epi32 (writeIndex, _mm_set1_epi32 (1)), lanes.maskVector);

        tapA = _mm_add_ps (tapATarget, _mm_mul_ps (_mm_sub_ps (tapA, tapATarget), tapACoeff));
        tapB = _mm_add_ps (tapBTarget, _mm_mul_ps (_mm_sub_ps (tapB, tapBTarget), tapBCoeff));
        const __m128 pickup = _mm_sub_ps (readLanes<M> (lanes, writeIndex, tapA),
                                          readLanes<M> (lanes, writeIndex, _mm_max_ps (_mm_sub_ps (tapB, tapA), one)));
        key.lastOut = out;

        const float stringTotal = laneSum<M> (out);
        const float pickupTotal = laneSum<M> (pickup);
        key.previousSum = stringTotal;
        addKeySample (io.pickupL, io.pickupR, io.stringSum, i, pickupTotal, stringTotal, io.panL, io.panR, key.acc);
    }

    scatter<M> (strings, &StringWaveguide::delayLen, delayLen);
    scatter<M> (strings, &StringWaveguide::tapA, tapA);
    scatter<M> (strings, &StringWaveguide::tapB, tapB);
    alignas (16) std::uint32_t finalWrites[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (finalWrites), writeIndex);
    for (int s = 0; s < M; ++s)
        strings[s].writeIndex = finalWrites[s];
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
    __m128 loopAhead[4];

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
        const __m128 tapA = gather<M> (strings, &StringWaveguide::tapA);
        const __m128 tapB = gather<M> (strings, &StringWaveguide::tapB);
        Weights loopWeights;
        fixedReads (gather<M> (strings, &StringWaveguide::delayLen), loopWeights, offsets[0]);
        fixedReads (tapA, tapAWeights, offsets[1]);
        fixedReads (_mm_max_ps (_mm_sub_ps (tapB, tapA), _mm_set1_ps (1.0f)), tapBWeights, offsets[2]);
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
        const __m128 e = key.excitation (i, boardIn, couplingIn);
        if ((i & 3) == 0)
        {
            for (int s = 0; s < 4; ++s)
                loopAhead[s] = s < M ? interpolateAlong (line[s], (write[s] - loopOffset[s]) & mask[s], mask[s],
                                                         loopAlong[s])
                                     : _mm_setzero_ps();
            _MM_TRANSPOSE4_PS (loopAhead[0], loopAhead[1], loopAhead[2], loopAhead[3]);
        }
        const __m128 out = key.lossAndGain (key.allpasses (loopAhead[i & 3], Stages > 0 ? Stages : key.stages));

        alignas (16) float written[4];
        _mm_store_ps (written, _mm_add_ps (out, e));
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
            __m128 total = _mm_setzero_ps();
            for (int s = 0; s < M; ++s)
            {
                const std::uint32_t after = start[s] + static_cast<std::uint32_t> (i) + 1u;
                const __m128 a = interpolateAlong (line[s], (after - tapAOffset[s]) & mask[s], mask[s], tapAAlong[s]);
                const __m128 b = interpolateAlong (line[s], (after - tapBOffset[s]) & mask[s], mask[s], tapBAlong[s]);
                total = _mm_add_ps (total, _mm_sub_ps (a, b));
            }
            _mm_store_ps (pickupTotals + i, total);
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

// Decided once, before any audio runs.
const bool wideLanes = wideLanesAvailable();
} // namespace

void runAwakeKeys (KeyVoice* const* keys, int count, const KeyBuffers& b)
{
    // The key that ended the last group is often the next one to start a group.
    int checked = -1;
    bool checkedStationary = false;
    auto stationary = [&] (int i) {
        if (i != checked)
        {
            checked = i;
            checkedStationary = runsStationary (*keys[i], keys[i]->activeStrings(), b.n);
        }
        return checkedStationary;
    };
    int k = 0;
    while (k < count)
    {
        KeyVoice& first = *keys[k];
        const int m = first.activeStrings();
        if (wideLanes && stationary (k))
        {
            const int stages = first.strings[0].activeStages;
            int size = 1;
            while (size < maxWideKeys && k + size < count && keys[k + size]->activeStrings() == m
                   && keys[k + size]->strings[0].activeStages == stages && stationary (k + size))
                ++size;
            runStationaryWide (keys + k, size, m, stages, b);
            k += size;
            continue;
        }
        first.runStringsInLanes (b.boardIn, b.couplingIn, b.pickupL, b.pickupR, b.panL[first.key], b.panR[first.key],
                                 b.stringSum, b.n, m, first.unaCordaFactor());
        ++k;
    }
}

void KeyVoice::runStringsInLanes (const float* boardIn, const float* couplingIn, float* pickupL, float* pickupR,
                                  float panL, float panR, float* stringSum, int n, int m, float unaCordaFactor)
{
    const KeyIo io { boardIn, couplingIn, pickupL, pickupR, panL, panR, stringSum, n, unaCordaFactor };
    if (runsStationary (*this, m, n))
    {
        if (m == 3)
            runStationaryWithStages<3> (*this, io);
        else if (m == 2)
            runStationaryWithStages<2> (*this, io);
        else
            runStationaryWithStages<1> (*this, io);
    }
    else if (m == 3)
        runMovingLanes<3> (*this, io);
    else if (m == 2)
        runMovingLanes<2> (*this, io);
    else
        runSingleString (boardIn, couplingIn, pickupL, pickupR, panL, panR, stringSum, n);
}
#else
void KeyVoice::runStringsInLanes (const float* boardIn, const float* couplingIn, float* pickupL, float* pickupR,
                                  float panL, float panR, float* stringSum, int n, int m, float unaCordaFactor)
{
    if (m == 1)
        runSingleString (boardIn, couplingIn, pickupL, pickupR, panL, panR, stringSum, n);
    else
        runStrings (boardIn, couplingIn, pickupL, pickupR, panL, panR, stringSum, n, m, unaCordaFactor);
}

void runAwakeKeys (KeyVoice* const* keys, int count, const KeyBuffers& b)
{
    for (int k = 0; k < count; ++k)
    {
        KeyVoice& voice = *keys[k];
        voice.runStringsInLanes (b.boardIn, b.couplingIn, b.pickupL, b.pickupR, b.panL[voice.key], b.panR[voice.key],
                                 b.stringSum, b.n, voice.activeStrings(), voice.unaCordaFactor());
    }
}
#endif
} // namespace vellanor
