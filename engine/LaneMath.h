#pragma once

// Vector arithmetic the string loops share: Lagrange weights and four reads of a line at a time.
// Kept to this file's own copy in each source that includes it, as those may be built for
// different instruction sets.

#include <emmintrin.h>

#include <cstdint>

namespace vellanor
{
namespace
{
#define VELLANOR_LANE_INLINE inline __attribute__ ((always_inline))

VELLANOR_LANE_INLINE __m128 negate (__m128 x) { return _mm_xor_ps (x, _mm_set1_ps (-0.0f)); }

// The four Lagrange weights of lagrange4 for the fractions in each lane.
struct Weights
{
    __m128 newer, zero, older, older2;
};

VELLANOR_LANE_INLINE Weights weightsFor (__m128 f)
{
    const __m128 sixth = _mm_set1_ps (1.0f / 6.0f);
    const __m128 half = _mm_set1_ps (0.5f);
    const __m128 fm1 = _mm_sub_ps (f, _mm_set1_ps (1.0f));
    const __m128 fp1 = _mm_add_ps (f, _mm_set1_ps (1.0f));
    const __m128 fm2 = _mm_sub_ps (f, _mm_set1_ps (2.0f));
    const __m128 fp1f = _mm_mul_ps (fp1, f);
    return { _mm_mul_ps (negate (_mm_mul_ps (_mm_mul_ps (fm1, f), fm2)), sixth),
             _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (fm1, fp1), fm2), half),
             _mm_mul_ps (negate (_mm_mul_ps (fp1f, fm2)), half),
             _mm_mul_ps (_mm_mul_ps (fp1f, fm1), sixth) };
}

// The longest sub-block the stationary loop keeps pickup totals for.
constexpr int maxStationaryBlock = 64;

VELLANOR_LANE_INLINE float lane (__m128 x, int s)
{
    alignas (16) float v[4];
    _mm_store_ps (v, x);
    return v[s];
}

// Lagrange weights of one string, the same in every lane.
VELLANOR_LANE_INLINE Weights laneWeights (const Weights& w, int s)
{
    return { _mm_set1_ps (lane (w.newer, s)), _mm_set1_ps (lane (w.zero, s)), _mm_set1_ps (lane (w.older, s)),
             _mm_set1_ps (lane (w.older2, s)) };
}

// The `count` slots of a line from slot `start` on as one run: in the line itself, or copied
// into scratch where the run wraps past the line's end.
VELLANOR_LANE_INLINE const float* slotRun (const float* line, std::uint32_t start, std::uint32_t mask,
                                           std::uint32_t count, float* scratch)
{
    if (start + count <= mask + 1u)
        return line + start;
    for (std::uint32_t k = 0; k < count; ++k)
        scratch[k] = line[(start + k) & mask];
    return scratch;
}

// A key's pickup totals of n samples into the engine's buffers with its pans; returns the
// key's meter sum (every fourth sample), as addKeySample adds them one sample at a time.
VELLANOR_LANE_INLINE float addPickupTotals (const float* totals, int n, float panL, float panR, float* pickupL,
                                            float* pickupR)
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 total = _mm_loadu_ps (totals + i);
        _mm_storeu_ps (pickupL + i, _mm_add_ps (_mm_loadu_ps (pickupL + i), _mm_mul_ps (total, _mm_set1_ps (panL))));
        _mm_storeu_ps (pickupR + i, _mm_add_ps (_mm_loadu_ps (pickupR + i), _mm_mul_ps (total, _mm_set1_ps (panR))));
    }
    for (; i < n; ++i)
    {
        pickupL[i] += totals[i] * panL;
        pickupR[i] += totals[i] * panR;
    }
    float meterSum = 0.0f;
    for (i = 0; i < n; i += 4)
        meterSum += totals[i] * totals[i];
    return meterSum;
}

// Four reads of one string with fixed weights, for read slots base .. base + 3 in turn:
// the arithmetic of interpolate, one sample per lane instead of one string per lane.
VELLANOR_LANE_INLINE __m128 interpolateAlong (const float* line, std::uint32_t base, std::uint32_t mask,
                                              const Weights& w)
{
    alignas (16) float wrapped[8];
    const float* p = slotRun (line, (base - 2u) & mask, mask, 7u, wrapped);
    __m128 sum = _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (p + 3), w.newer), _mm_mul_ps (_mm_loadu_ps (p + 2), w.zero));
    sum = _mm_add_ps (sum, _mm_mul_ps (_mm_loadu_ps (p + 1), w.older));
    return _mm_add_ps (sum, _mm_mul_ps (_mm_loadu_ps (p), w.older2));
}

// A read that stays put, for each lane's delay d: the Lagrange weights and the slot offset
// back from the write index, as StringWaveguide::fixedRead works them out.
VELLANOR_LANE_INLINE void fixedReads (__m128 d, Weights& weights, std::uint32_t* offset)
{
    const __m128i i = _mm_cvttps_epi32 (d);
    weights = weightsFor (_mm_sub_ps (d, _mm_cvtepi32_ps (i)));
    _mm_store_si128 (reinterpret_cast<__m128i*> (offset), _mm_add_epi32 (i, _mm_set1_epi32 (1)));
}
} // namespace
} // namespace vellanor
