#pragma once

// Vector arithmetic the string loops share: Lagrange weights and four reads of a line at a time.
// Kept to this file's own copy in each source that includes it, as those may be built for
// different instruction sets.

#include "engine/LanePack.h"

#include <cstdint>

namespace vellanor
{
namespace
{
VELLANOR_LANE_INLINE F4 negate (F4 x) { return bitsAs<F4> (bitsAs<U4> (x) ^ 0x80000000u); }

// The four Lagrange weights of lagrange4 for the fractions in each lane.
struct Weights
{
    F4 newer, zero, older, older2;
};

VELLANOR_LANE_INLINE Weights weightsFor (F4 f)
{
    const F4 sixth = splat<F4> (1.0f / 6.0f);
    const F4 half = splat<F4> (0.5f);
    const F4 fm1 = f - 1.0f;
    const F4 fp1 = f + 1.0f;
    const F4 fm2 = f - 2.0f;
    const F4 fp1f = fp1 * f;
    return { negate ((fm1 * f) * fm2) * sixth, ((fm1 * fp1) * fm2) * half, negate (fp1f * fm2) * half,
             (fp1f * fm1) * sixth };
}

// The longest sub-block the stationary loop keeps pickup totals for.
constexpr int maxStationaryBlock = 64;

VELLANOR_LANE_INLINE float lane (F4 x, int s) { return x[s]; }

// Lagrange weights of one string, the same in every lane.
VELLANOR_LANE_INLINE Weights laneWeights (const Weights& w, int s)
{
    return { splat<F4> (w.newer[s]), splat<F4> (w.zero[s]), splat<F4> (w.older[s]), splat<F4> (w.older2[s]) };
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
        const F4 total = loadUnaligned<F4> (totals + i);
        storeUnaligned (pickupL + i, loadUnaligned<F4> (pickupL + i) + total * panL);
        storeUnaligned (pickupR + i, loadUnaligned<F4> (pickupR + i) + total * panR);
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

// Four reads with fixed weights from p (oldest slot first) on, one sample per lane.
template <typename V, typename W>
VELLANOR_LANE_INLINE V lagrangeAlong (const float* p, const W& w)
{
    V sum = loadUnaligned<V> (p + 3) * w.newer + loadUnaligned<V> (p + 2) * w.zero;
    sum = sum + loadUnaligned<V> (p + 1) * w.older;
    return sum + loadUnaligned<V> (p) * w.older2;
}

// Four reads of one string with fixed weights, for read slots base .. base + 3 in turn:
// the arithmetic of interpolate, one sample per lane instead of one string per lane.
VELLANOR_LANE_INLINE F4 interpolateAlong (const float* line, std::uint32_t base, std::uint32_t mask, const Weights& w)
{
    alignas (16) float wrapped[8];
    return lagrangeAlong<F4> (slotRun (line, (base - 2u) & mask, mask, 7u, wrapped), w);
}

// A read that stays put, for each lane's delay d: the Lagrange weights and the slot offset
// back from the write index, as StringWaveguide::fixedRead works them out.
VELLANOR_LANE_INLINE void fixedReads (F4 d, Weights& weights, std::uint32_t* offset)
{
    const I4 i = __builtin_convertvector (d, I4);
    weights = weightsFor (d - __builtin_convertvector (i, F4));
    storeUnaligned (offset, i + 1);
}
} // namespace
} // namespace vellanor
