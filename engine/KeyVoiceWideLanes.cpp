#include "engine/KeyVoiceWideLanes.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    #define VELLANOR_HAS_WIDE_LANES 1
#else
    #define VELLANOR_HAS_WIDE_LANES 0
#endif

#if VELLANOR_HAS_WIDE_LANES
    // GCC 12 takes the intrinsics' own undefined start values for uninitialised variables.
    #if defined(__GNUC__) && ! defined(__clang__)
        #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    #endif
    #include "engine/LaneMath.h"

    #include <immintrin.h>

    #include <algorithm>
#endif

namespace vellanor
{
#if VELLANOR_HAS_WIDE_LANES
namespace
{
// Only these functions use the wide instructions; the rest of the engine runs anywhere.
#define VELLANOR_WIDE __attribute__ ((target ("avx512f")))
#define VELLANOR_WIDE_INLINE inline __attribute__ ((target ("avx512f"), always_inline))

// 16 floats from per-key, per-string values: lane 4k + s, zero where there is no such string.
struct LaneValues
{
    alignas (64) float v[16] = {};
};

// Quarter k of x, as four floats.
VELLANOR_WIDE_INLINE void quarters (__m512 x, __m128* q)
{
    q[0] = _mm512_castps512_ps128 (x);
    q[1] = _mm512_extractf32x4_ps (x, 1);
    q[2] = _mm512_extractf32x4_ps (x, 2);
    q[3] = _mm512_extractf32x4_ps (x, 3);
}

VELLANOR_WIDE_INLINE __m512 fromQuarters (__m128 a, __m128 b, __m128 c, __m128 d)
{
    __m512 x = _mm512_castps128_ps512 (a);
    x = _mm512_insertf32x4 (x, b, 1);
    x = _mm512_insertf32x4 (x, c, 2);
    return _mm512_insertf32x4 (x, d, 3);
}

// _MM_TRANSPOSE4_PS in each quarter.
VELLANOR_WIDE_INLINE void transposeQuarters (__m512& r0, __m512& r1, __m512& r2, __m512& r3)
{
    const __m512 t0 = _mm512_unpacklo_ps (r0, r1), t1 = _mm512_unpacklo_ps (r2, r3);
    const __m512 t2 = _mm512_unpackhi_ps (r0, r1), t3 = _mm512_unpackhi_ps (r2, r3);
    r0 = _mm512_shuffle_ps (t0, t1, _MM_SHUFFLE (1, 0, 1, 0));
    r1 = _mm512_shuffle_ps (t0, t1, _MM_SHUFFLE (3, 2, 3, 2));
    r2 = _mm512_shuffle_ps (t2, t3, _MM_SHUFFLE (1, 0, 1, 0));
    r3 = _mm512_shuffle_ps (t2, t3, _MM_SHUFFLE (3, 2, 3, 2));
}

// The four Lagrange weights of one string's reads (newest slot's first), spread over sixteen
// lanes once.
struct LagrangeSixteen
{
    __m512 w[4];

    VELLANOR_WIDE_INLINE explicit LagrangeSixteen (const float* weights)
    {
        for (int j = 0; j < 4; ++j)
            w[j] = _mm512_set1_ps (weights[j]);
    }

    // Sixteen reads whose oldest slots are p .. p + 15, none wrapping.
    VELLANOR_WIDE_INLINE __m512 apply (const float* p) const
    {
        __m512 sum = _mm512_add_ps (_mm512_mul_ps (_mm512_loadu_ps (p + 3), w[0]), _mm512_mul_ps (_mm512_loadu_ps (p + 2), w[1]));
        sum = _mm512_add_ps (sum, _mm512_mul_ps (_mm512_loadu_ps (p + 1), w[2]));
        return _mm512_add_ps (sum, _mm512_mul_ps (_mm512_loadu_ps (p), w[3]));
    }
};

// Sixteen reads of one string with fixed weights, for read slots base .. base + 15: the
// arithmetic of interpolateAlong, sixteen samples at a time.
VELLANOR_WIDE_INLINE __m512 interpolateSixteen (const float* line, std::uint32_t base, std::uint32_t mask,
                                                const float* weights)
{
    alignas (64) float wrapped[20];
    return LagrangeSixteen (weights).apply (slotRun (line, (base - 2u) & mask, mask, 19u, wrapped));
}

// Quarter J of each of four vectors, side by side.
template <int J>
VELLANOR_WIDE_INLINE __m512 quarterOfEach (__m512 a, __m512 b, __m512 c, __m512 d)
{
    const __m512 ab = _mm512_shuffle_f32x4 (a, b, _MM_SHUFFLE (J, J, J, J));
    const __m512 cd = _mm512_shuffle_f32x4 (c, d, _MM_SHUFFLE (J, J, J, J));
    return _mm512_shuffle_f32x4 (ab, cd, _MM_SHUFFLE (2, 0, 2, 0));
}

// Four consecutive slots of a line from slot `at` on, wrapping at its end; `at` moves past them.
VELLANOR_WIDE_INLINE void storeFourSlots (float* line, std::uint32_t& at, std::uint32_t mask, __m128 values)
{
    if (at + 4u <= mask + 1u)
    {
        _mm_storeu_ps (line + at, values);
    }
    else
    {
        alignas (16) float slots[4];
        _mm_store_ps (slots, values);
        for (std::uint32_t j = 0; j < 4u; ++j)
            line[(at + j) & mask] = slots[j];
    }
    at = (at + 4u) & mask;
}

// String s's four Lagrange weights, newest slot's first, as interpolateSixteen takes them.
VELLANOR_WIDE_INLINE void weightsOfString (const Weights& w, int s, float* out)
{
    out[0] = lane (w.newer, s);
    out[1] = lane (w.zero, s);
    out[2] = lane (w.older, s);
    out[3] = lane (w.older2, s);
}

VELLANOR_WIDE_INLINE LaneValues lanesOf (__m512 x)
{
    LaneValues values;
    _mm512_store_ps (values.v, x);
    return values;
}

// The keys of one call side by side. Everything per string that the sample loop does not
// touch stays in plain arrays; the loop's own state lives in the vector members.
template <int M, int Stages>
struct WideKeys
{
    KeyVoice* const* keys;
    int count;
    int n;
    int stages;
    const float* line[maxWideKeys][M];
    std::uint32_t mask[maxWideKeys][M], start[maxWideKeys][M], write[maxWideKeys][M];
    std::uint32_t loopOffset[maxWideKeys][M], tapAOffset[maxWideKeys][M], tapBOffset[maxWideKeys][M];
    Weights loopAlong[maxWideKeys][M];
    float loopWeights[maxWideKeys][M][4];
    Weights tapAWeights[maxWideKeys], tapBWeights[maxWideKeys];
    // Every loop delay long enough to read sixteen samples ahead.
    bool farAhead;
    int flushed = 0;

    __m512 lossCoeffA, lossCoeffB, lossRestA, lossRestB, lossStateA, lossStateB, dcPole, dcX, dcY, loopGain;
    __m512 apCoeff[StringWaveguide::maxStages], apState[StringWaveguide::maxStages];
    __m512 lastOut, unisonCoupling, excitationShare, previousSum, open, openTarget, openCoeff, wakeRamp, exciteGain;
    __m512 ahead[4];
    __m512 aheadSixteen[maxWideKeys][M];

    // Per sample: what it writes into the lines and the key totals, lane 4k + s.
    __m512 written[maxStationaryBlock];
    __m128 totals[maxStationaryBlock + 3]; // lane k: key k's string total

    // Built in registers: vector loads of values just stored one by one would wait for the stores.
    template <typename Field>
    VELLANOR_WIDE_INLINE __m512 perString (Field field) const
    {
        __m128 q[maxWideKeys];
        for (int k = 0; k < maxWideKeys; ++k)
        {
            if (k < count)
            {
                const KeyVoice& v = *keys[k];
                q[k] = _mm_set_ps (0.0f, M > 2 ? field (v.strings[2], 2, v) : 0.0f, M > 1 ? field (v.strings[1], 1, v) : 0.0f,
                                   field (v.strings[0], 0, v));
            }
            else
            {
                q[k] = _mm_setzero_ps();
            }
        }
        return fromQuarters (q[0], q[1], q[2], q[3]);
    }

    VELLANOR_WIDE_INLINE __m512 perKey (float KeyVoice::*field) const
    {
        __m128 q[maxWideKeys];
        for (int k = 0; k < maxWideKeys; ++k)
            q[k] = k < count ? _mm_set1_ps (keys[k]->*field) : _mm_setzero_ps();
        return fromQuarters (q[0], q[1], q[2], q[3]);
    }

    VELLANOR_WIDE_INLINE void load()
    {
        farAhead = true;
        for (int k = 0; k < count; ++k)
        {
            const StringWaveguide* strings = keys[k]->strings;
            alignas (16) float delayLen[4] = {}, tapA[4] = {}, tapB[4] = {};
            for (int s = 0; s < M; ++s)
            {
                line[k][s] = strings[s].delay.data();
                mask[k][s] = static_cast<std::uint32_t> (strings[s].mask);
                start[k][s] = write[k][s] = static_cast<std::uint32_t> (strings[s].writeIndex);
                delayLen[s] = strings[s].delayLen;
                tapA[s] = strings[s].tapA;
                tapB[s] = strings[s].tapB;
            }
            const __m128 a = _mm_load_ps (tapA);
            alignas (16) std::uint32_t offsets[3][4] = {};
            Weights weights;
            fixedReads (_mm_load_ps (delayLen), weights, offsets[0]);
            fixedReads (a, tapAWeights[k], offsets[1]);
            fixedReads (_mm_max_ps (_mm_sub_ps (_mm_load_ps (tapB), a), _mm_set1_ps (1.0f)), tapBWeights[k], offsets[2]);
            for (int s = 0; s < M; ++s)
            {
                loopOffset[k][s] = offsets[0][s];
                tapAOffset[k][s] = offsets[1][s];
                tapBOffset[k][s] = offsets[2][s];
                loopAlong[k][s] = laneWeights (weights, s);
                weightsOfString (weights, s, loopWeights[k][s]);
                farAhead = farAhead && loopOffset[k][s] >= 17;
            }
        }

        lossCoeffA = perString ([] (const StringWaveguide& w, int, const KeyVoice&) { return w.lossCoeffA; });
        lossCoeffB = perString ([] (const StringWaveguide& w, int, const KeyVoice&) { return w.lossCoeffB; });
        // 1 - c, worked out once: the same value the loop would work out every sample.
        lossRestA = _mm512_sub_ps (_mm512_set1_ps (1.0f), lossCoeffA);
        lossRestB = _mm512_sub_ps (_mm512_set1_ps (1.0f), lossCoeffB);
        lossStateA = perString ([] (const StringWaveguide& w, int, const KeyVoice&) { return w.lossStateA; });
        lossStateB = perString ([] (const StringWaveguide& w, int, const KeyVoice&) { return w.lossStateB; });
        dcPole = perString ([] (const StringWaveguide& w, int, const KeyVoice&) { return w.dcPole; });
        dcX = perString ([] (const StringWaveguide& w, int, const KeyVoice&) { return w.dcX; });
        dcY = perString ([] (const StringWaveguide& w, int, const KeyVoice&) { return w.dcY; });
        loopGain = perString ([] (const StringWaveguide& w, int, const KeyVoice&) { return w.loopGain; });
        lastOut = perString ([] (const StringWaveguide&, int s, const KeyVoice& v) { return v.lastOut[s]; });
        stages = Stages > 0 ? Stages : keys[0]->strings[0].activeStages;
        for (int j = 0; j < stages; ++j)
        {
            apCoeff[j] = perString ([j] (const StringWaveguide& w, int, const KeyVoice&) { return w.allpass[j].coeff; });
            apState[j] = perString ([j] (const StringWaveguide& w, int, const KeyVoice&) { return w.allpass[j].state; });
        }

        // Lane 2 of a three-string key takes the una corda share; times 1 is exact elsewhere.
        __m128 share[maxWideKeys];
        for (int k = 0; k < maxWideKeys; ++k)
            share[k] = _mm_set_ps (1.0f, (M > 2 && k < count) ? keys[k]->unaCordaFactor() : 1.0f, 1.0f, 1.0f);
        excitationShare = fromQuarters (share[0], share[1], share[2], share[3]);

        unisonCoupling = perKey (&KeyVoice::unisonCoupling);
        previousSum = perKey (&KeyVoice::lastSum);
        open = perKey (&KeyVoice::open);
        openTarget = perKey (&KeyVoice::openTarget);
        openCoeff = perKey (&KeyVoice::openCoeff);
        wakeRamp = perKey (&KeyVoice::wakeRamp);
        exciteGain = perKey (&KeyVoice::exciteGain);
    }

    // The loop four samples ahead from sample i, one vector per sample.
    VELLANOR_WIDE_INLINE void readAhead()
    {
        __m128 rows[4][maxWideKeys];
        for (int s = 0; s < 4; ++s)
            for (int k = 0; k < maxWideKeys; ++k)
                rows[s][k] = (s < M && k < count)
                                 ? interpolateAlong (line[k][s], (write[k][s] - loopOffset[k][s]) & mask[k][s],
                                                     mask[k][s], loopAlong[k][s])
                                 : _mm_setzero_ps();
        for (int s = 0; s < 4; ++s)
            ahead[s] = fromQuarters (rows[s][0], rows[s][1], rows[s][2], rows[s][3]);
        transposeQuarters (ahead[0], ahead[1], ahead[2], ahead[3]);
    }

    // The loop sixteen samples ahead from sample i, string by string.
    VELLANOR_WIDE_INLINE void readSixteen()
    {
        for (int k = 0; k < maxWideKeys; ++k)
            for (int s = 0; s < M; ++s)
                aheadSixteen[k][s] = k < count ? interpolateSixteen (line[k][s], (write[k][s] - loopOffset[k][s]) & mask[k][s],
                                                                     mask[k][s], loopWeights[k][s])
                                               : _mm512_setzero_ps();
    }

    // Samples 4J .. 4J + 3 of the sixteen read ahead, one vector per sample.
    template <int J>
    VELLANOR_WIDE_INLINE void aheadFromSixteen()
    {
        for (int s = 0; s < 4; ++s)
            ahead[s] = s < M ? quarterOfEach<J> (aheadSixteen[0][s], aheadSixteen[1][s], aheadSixteen[2][s],
                                                 aheadSixteen[3][s])
                             : _mm512_setzero_ps();
        transposeQuarters (ahead[0], ahead[1], ahead[2], ahead[3]);
    }

    // Writes samples first .. first + 3 into the lines, four slots of a string at a time.
    VELLANOR_WIDE_INLINE void flushFour (int first)
    {
        __m512 r0 = written[first], r1 = written[first + 1], r2 = written[first + 2], r3 = written[first + 3];
        transposeQuarters (r0, r1, r2, r3);
        const __m512 byString[3] = { r0, r1, r2 };
        for (int s = 0; s < M; ++s)
        {
            __m128 q[4];
            quarters (byString[s], q);
            for (int k = 0; k < count; ++k)
                storeFourSlots (const_cast<float*> (line[k][s]), write[k][s], mask[k][s], q[k]);
        }
    }

    VELLANOR_WIDE_INLINE void flushOne (int i)
    {
        LaneValues values;
        _mm512_store_ps (values.v, written[i]);
        for (int k = 0; k < count; ++k)
            for (int s = 0; s < M; ++s)
            {
                const_cast<float*> (line[k][s])[write[k][s]] = values.v[4 * k + s];
                write[k][s] = (write[k][s] + 1u) & mask[k][s];
            }
    }

    // Settled: every ramp complete and every damper at rest, where stepping them changes
    // nothing and multiplying by the ramp is by 1.
    template <bool Settled>
    VELLANOR_WIDE_INLINE void step (int i, const float* boardIn, const float* couplingIn)
    {
        const __m512 one = _mm512_set1_ps (1.0f);
        __m512 h = _mm512_add_ps (_mm512_mul_ps (_mm512_set1_ps (boardIn[i]), exciteGain), _mm512_set1_ps (couplingIn[i]));
        __m512 coupled = _mm512_mul_ps (_mm512_sub_ps (previousSum, lastOut), unisonCoupling);
        if (! Settled)
        {
            open = _mm512_add_ps (open, _mm512_mul_ps (_mm512_sub_ps (openTarget, open), openCoeff));
            // The ramp never exceeds 1, so stepping it where it is already 1 changes nothing.
            wakeRamp = _mm512_min_ps (_mm512_add_ps (wakeRamp, _mm512_set1_ps (KeyVoice::wakeRampStep)), one);
            h = _mm512_mul_ps (h, wakeRamp);
            coupled = _mm512_mul_ps (coupled, wakeRamp);
        }
        // Times 1 is exact: only a three-string key's lane 2 has a share other than 1.
        const __m512 e = _mm512_add_ps (coupled, M > 2 ? _mm512_mul_ps (h, excitationShare) : h);

        if ((i & 3) == 0)
        {
            if (! farAhead)
            {
                flushUpTo (i);
                readAhead();
            }
            else
            {
                if ((i & 15) == 0)
                {
                    flushUpTo (i);
                    readSixteen();
                }
                switch ((i >> 2) & 3)
                {
                    case 0: aheadFromSixteen<0>(); break;
                    case 1: aheadFromSixteen<1>(); break;
                    case 2: aheadFromSixteen<2>(); break;
                    default: aheadFromSixteen<3>(); break;
                }
            }
        }
        __m512 x = ahead[i & 3];
        for (int j = 0; j < (Stages > 0 ? Stages : stages); ++j)
        {
            const __m512 y = _mm512_add_ps (_mm512_mul_ps (apCoeff[j], x), apState[j]);
            apState[j] = _mm512_sub_ps (x, _mm512_mul_ps (apCoeff[j], y));
            x = y;
        }
        lossStateA = _mm512_add_ps (_mm512_mul_ps (lossCoeffA, lossStateA), _mm512_mul_ps (lossRestA, x));
        lossStateB = _mm512_add_ps (_mm512_mul_ps (lossCoeffB, lossStateB), _mm512_mul_ps (lossRestB, lossStateA));
        const __m512 y = _mm512_add_ps (_mm512_sub_ps (lossStateB, dcX), _mm512_mul_ps (dcPole, dcY));
        dcX = lossStateB;
        dcY = y;
        const __m512 out = _mm512_mul_ps (y, loopGain);

        written[i] = _mm512_add_ps (out, e);
        lastOut = out;
        // Each key's strings summed in string order from zero, in every lane of its quarter.
        __m512 total = _mm512_add_ps (_mm512_setzero_ps(), _mm512_permute_ps (out, 0x00));
        if (M > 1)
            total = _mm512_add_ps (total, _mm512_permute_ps (out, 0x55));
        if (M > 2)
            total = _mm512_add_ps (total, _mm512_permute_ps (out, 0xaa));
        previousSum = total;
        totals[i] = _mm512_castps512_ps128 (_mm512_permutexvar_ps (_mm512_set_epi32 (0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                                     12, 8, 4, 0),
                                                                   total));
    }

    // Writes the samples from the last one written up to sample end (not included).
    VELLANOR_WIDE_INLINE void flushUpTo (int end)
    {
        for (; flushed + 4 <= end; flushed += 4)
            flushFour (flushed);
        for (; flushed < end; ++flushed)
            flushOne (flushed);
    }

    // The loop's state as the sub-block leaves it, lane by lane.
    struct EndState
    {
        LaneValues lossStateA, lossStateB, dcX, dcY, lastOut, previousSum, open, wakeRamp;
        LaneValues apState[StringWaveguide::maxStages];
    };

    // The oldest slot that string s of key k's pickup read `offset` back takes at sample 0.
    VELLANOR_WIDE_INLINE std::uint32_t firstPickupSlot (int k, int s, std::uint32_t offset) const
    {
        return (start[k][s] + 1u - offset - 2u) & mask[k][s];
    }

    // Whether every pickup read of key k's whole blocks of sixteen samples lies in one run of
    // each line, not wrapping past its end.
    VELLANOR_WIDE_INLINE bool pickupRunsWhole (int k) const
    {
        const auto reach = static_cast<std::uint32_t> (n & ~15) + 2u;
        for (int s = 0; s < M; ++s)
        {
            const std::uint32_t length = mask[k][s] + 1u;
            if (firstPickupSlot (k, s, tapAOffset[k][s]) + reach >= length
                || firstPickupSlot (k, s, tapBOffset[k][s]) + reach >= length)
                return false;
        }
        return true;
    }

    // The string sums, then each key's pickup reads and their totals, key after key.
    VELLANOR_WIDE_INLINE void finish (const KeyBuffers& b)
    {
        EndState end { lanesOf (lossStateA), lanesOf (lossStateB), lanesOf (dcX), lanesOf (dcY), lanesOf (lastOut),
                       lanesOf (previousSum), lanesOf (open), lanesOf (wakeRamp), {} };
        for (int j = 0; j < stages; ++j)
            end.apState[j] = lanesOf (apState[j]);

        // Four samples at a time, the keys' totals added in key order.
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            __m128 t0 = totals[i], t1 = totals[i + 1], t2 = totals[i + 2], t3 = totals[i + 3];
            _MM_TRANSPOSE4_PS (t0, t1, t2, t3);
            const __m128 byKey[4] = { t0, t1, t2, t3 };
            __m128 sum = _mm_loadu_ps (b.stringSum + i);
            for (int k = 0; k < count; ++k)
                sum = _mm_add_ps (sum, byKey[k]);
            _mm_storeu_ps (b.stringSum + i, sum);
        }
        for (; i < n; ++i)
        {
            const LaneValues t = lanesOf (_mm512_castps128_ps512 (totals[i]));
            for (int k = 0; k < count; ++k)
                b.stringSum[i] += t.v[k];
        }

        for (int k = 0; k < count; ++k)
        {
            KeyVoice& voice = *keys[k];
            alignas (64) float pickupTotals[maxStationaryBlock + 4];
            float tapAAlong[M][4], tapBAlong[M][4];
            for (int s = 0; s < M; ++s)
            {
                weightsOfString (tapAWeights[k], s, tapAAlong[s]);
                weightsOfString (tapBWeights[k], s, tapBAlong[s]);
            }
            int i = 0;
            if (pickupRunsWhole (k))
            {
                // No read wraps: string after string over the whole sub-block, the totals
                // still adding the strings in string order from zero.
                const int whole = n & ~15;
                for (int s = 0; s < M; ++s)
                {
                    const float* a = line[k][s] + firstPickupSlot (k, s, tapAOffset[k][s]);
                    const float* c = line[k][s] + firstPickupSlot (k, s, tapBOffset[k][s]);
                    const LagrangeSixteen wa (tapAAlong[s]), wc (tapBAlong[s]);
                    for (int j = 0; j < whole; j += 16)
                    {
                        const __m512 sum = s == 0 ? _mm512_setzero_ps() : _mm512_load_ps (pickupTotals + j);
                        _mm512_store_ps (pickupTotals + j, _mm512_add_ps (sum, _mm512_sub_ps (wa.apply (a + j), wc.apply (c + j))));
                    }
                }
                i = whole;
            }
            for (; i + 16 <= n; i += 16)
            {
                __m512 total = _mm512_setzero_ps();
                for (int s = 0; s < M; ++s)
                {
                    const std::uint32_t after = start[k][s] + static_cast<std::uint32_t> (i) + 1u;
                    const std::uint32_t mk = mask[k][s];
                    const __m512 a = interpolateSixteen (line[k][s], (after - tapAOffset[k][s]) & mk, mk, tapAAlong[s]);
                    const __m512 c = interpolateSixteen (line[k][s], (after - tapBOffset[k][s]) & mk, mk, tapBAlong[s]);
                    total = _mm512_add_ps (total, _mm512_sub_ps (a, c));
                }
                _mm512_store_ps (pickupTotals + i, total);
            }
            for (; i < n; i += 4)
            {
                __m128 total = _mm_setzero_ps();
                for (int s = 0; s < M; ++s)
                {
                    const std::uint32_t after = start[k][s] + static_cast<std::uint32_t> (i) + 1u;
                    const std::uint32_t mk = mask[k][s];
                    const __m128 a = interpolateAlong (line[k][s], (after - tapAOffset[k][s]) & mk, mk,
                                                       laneWeights (tapAWeights[k], s));
                    const __m128 c = interpolateAlong (line[k][s], (after - tapBOffset[k][s]) & mk, mk,
                                                       laneWeights (tapBWeights[k], s));
                    total = _mm_add_ps (total, _mm_sub_ps (a, c));
                }
                _mm_store_ps (pickupTotals + i, total);
            }

            const float meterSum = addPickupTotals (pickupTotals, n, b.panL[voice.key], b.panR[voice.key], b.pickupL,
                                                    b.pickupR);

            for (int s = 0; s < M; ++s)
            {
                auto& string = voice.strings[s];
                const int at = 4 * k + s;
                string.writeIndex = write[k][s];
                string.lossStateA = end.lossStateA.v[at];
                string.lossStateB = end.lossStateB.v[at];
                string.dcX = end.dcX.v[at];
                string.dcY = end.dcY.v[at];
                for (int j = 0; j < stages; ++j)
                    string.allpass[j].state = end.apState[j].v[at];
                voice.lastOut[s] = end.lastOut.v[at];
            }
            voice.lastSum = end.previousSum.v[4 * k];
            voice.open = end.open.v[4 * k];
            voice.wakeRamp = end.wakeRamp.v[4 * k];
            voice.updateLevel (meterSum, n);
        }
    }
};

template <int M, int Stages>
VELLANOR_WIDE void runWide (KeyVoice* const* keys, int count, const KeyBuffers& b)
{
    WideKeys<M, Stages> wide;
    wide.keys = keys;
    wide.count = count;
    wide.n = b.n;
    wide.load();
    // The group settles once every damper is at rest and every wake ramp has reached 1;
    // a key that has just woken holds the rest back only until its ramp is done.
    int settleAt = 0;
    for (int k = 0; k < count; ++k)
    {
        const KeyVoice& voice = *keys[k];
        if (! voice.damperAtRest())
        {
            settleAt = b.n;
            break;
        }
        settleAt = std::max (settleAt, voice.samplesToFullRamp (b.n));
    }
    int i = 0;
    for (; i < settleAt; ++i)
        wide.template step<false> (i, b.boardIn, b.couplingIn);
    for (; i < b.n; ++i)
        wide.template step<true> (i, b.boardIn, b.couplingIn);
    wide.flushUpTo (b.n);
    wide.finish (b);
}

template <int M>
void runWideWithStages (KeyVoice* const* keys, int count, int stages, const KeyBuffers& b)
{
    switch (stages)
    {
        case 1: return runWide<M, 1> (keys, count, b);
        case 2: return runWide<M, 2> (keys, count, b);
        case 3: return runWide<M, 3> (keys, count, b);
        case 4: return runWide<M, 4> (keys, count, b);
        case 6: return runWide<M, 6> (keys, count, b);
        case 8: return runWide<M, 8> (keys, count, b);
        default: return runWide<M, 0> (keys, count, b);
    }
}
} // namespace

bool wideLanesAvailable() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f");
}

void runStationaryWide (KeyVoice* const* keys, int count, int m, int stages, const KeyBuffers& buffers)
{
    if (m == 3)
        runWideWithStages<3> (keys, count, stages, buffers);
    else if (m == 2)
        runWideWithStages<2> (keys, count, stages, buffers);
    else
        runWideWithStages<1> (keys, count, stages, buffers);
}
#else
bool wideLanesAvailable() noexcept { return false; }

void runStationaryWide (KeyVoice* const*, int, int, int, const KeyBuffers&) {}
#endif
} // namespace vellanor
