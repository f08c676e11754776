#pragma once

// The loop of several keys at once, lane 4k + s being string s of key k, for a lane pack P of
// the processor at hand: with every read held still, or with the loop reads gliding. Each
// source that includes this builds it for its own instruction set; the arithmetic is the
// plain loop's, operation for operation, so that every build gives the same bits.

#include "engine/KeyVoice.h"
#include "engine/LaneMath.h"

#include <algorithm>
#include <utility>

namespace vellanor
{
namespace
{
// Sixteen samples of one string's reads, as the processor's own width N makes them.
template <int N>
using Sixteen = Pack<N, 16>;

// The four Lagrange weights of one string's reads (newest slot's first), spread over L
// (sixteen unless told) lanes once.
template <int N, int L = 16>
struct LagrangeSixteen
{
    using V = Pack<N, L>;
    V w[4];

    VELLANOR_LANE_INLINE explicit LagrangeSixteen (const LagrangeWeights& weights)
    {
        w[0] = V::all (weights.newer);
        w[1] = V::all (weights.zero);
        w[2] = V::all (weights.older);
        w[3] = V::all (weights.older2);
    }

    // L reads whose oldest slots are p .. p + L - 1, none wrapping.
    VELLANOR_LANE_INLINE V apply (const float* p) const
    {
        V sum = V::load (p + 3) * w[0] + V::load (p + 2) * w[1];
        sum = sum + V::load (p + 1) * w[2];
        return sum + V::load (p) * w[3];
    }

    // apply for the first `parts` parts of the processor's width, the rest zero: the same
    // arithmetic, part by part, for a sub-block that ends before the last of the L reads.
    VELLANOR_LANE_INLINE V applyParts (const float* p, int parts) const
    {
        using Part = typename V::Part;
        V sum = V::zero();
        for (int j = 0; j < parts; ++j)
        {
            const float* q = p + j * N;
            Part x = loadUnaligned<Part> (q + 3) * w[0].p[j] + loadUnaligned<Part> (q + 2) * w[1].p[j];
            x = x + loadUnaligned<Part> (q + 1) * w[2].p[j];
            sum.p[j] = x + loadUnaligned<Part> (q) * w[3].p[j];
        }
        return sum;
    }
};

// Sixteen reads of one string with fixed weights, for read slots base .. base + 15: the
// arithmetic of interpolateAlong, sixteen samples at a time.
template <int N>
VELLANOR_LANE_INLINE Sixteen<N> interpolateSixteen (const float* line, std::uint32_t base, std::uint32_t mask,
                                                    const LagrangeWeights& weights)
{
    alignas (64) float wrapped[20];
    return LagrangeSixteen<N> (weights).apply (slotRun (line, (base - 2u) & mask, mask, 19u, wrapped));
}

// interpolateSixteen for the first `samples` of the sixteen (the parts that hold them), the rest zero.
template <int N>
VELLANOR_LANE_INLINE Sixteen<N> interpolateFirst (const float* line, std::uint32_t base, std::uint32_t mask,
                                                  const LagrangeWeights& weights, int samples)
{
    alignas (64) float wrapped[20];
    return LagrangeSixteen<N> (weights).applyParts (slotRun (line, (base - 2u) & mask, mask, 19u, wrapped),
                                                    (samples + N - 1) / N);
}

// Four consecutive slots of a line from slot `at` on, wrapping at its end; `at` moves past them.
VELLANOR_LANE_INLINE void storeFourSlots (float* line, std::uint32_t& at, std::uint32_t mask, F4 values)
{
    if (at + 4u <= mask + 1u)
    {
        storeUnaligned (line + at, values);
    }
    else
    {
        for (std::uint32_t j = 0; j < 4u; ++j)
            line[(at + j) & mask] = values[j];
    }
    at = (at + 4u) & mask;
}

// One read's weights, the same in every lane.
VELLANOR_LANE_INLINE Weights inEveryLane (const LagrangeWeights& w)
{
    return { splat<F4> (w.newer), splat<F4> (w.zero), splat<F4> (w.older), splat<F4> (w.older2) };
}

// The loop reads of one string for sixteen samples whose delays are d (one per lane), from the
// slots before the sample at write: the arithmetic of StringWaveguide::readDelay, a sample per
// lane. While the delays keep one whole part the reads are sixteen runs of the line side by side.
// The delays move one way only (the keys are chosen so that their smoothing steps do), so the
// first and the last sample tell whether they do.
// Out of line: one copy serves every string of every group.
template <int N>
__attribute__ ((noinline)) void glidingReads (const float* line, std::uint32_t write, std::uint32_t mask,
                                              const Sixteen<N>& d, Sixteen<N>& reads)
{
    using V = Sixteen<N>;
    const V whole = d.truncated();
    const V f = d - whole;
    alignas (64) float wholes[16];
    whole.store (wholes);
    if (wholes[0] == wholes[15])
    {
        // lagrangeWeights, sixteen at a time; a product by a negated constant is the negated product.
        constexpr float sixth = 1.0f / 6.0f;
        const V fm1 = f - V::all (1.0f), fp1 = f + V::all (1.0f), fm2 = f - V::all (2.0f);
        const V fp1f = fp1 * f;
        const V newer = ((fm1 * f) * fm2) * V::all (-sixth);
        const V zero = ((fm1 * fp1) * fm2) * V::all (0.5f);
        const V older = (fp1f * fm2) * V::all (-0.5f);
        const V older2 = (fp1f * fm1) * V::all (sixth);
        const auto offset = static_cast<std::uint32_t> (wholes[0]) + 1u;
        alignas (64) float wrapped[20];
        const float* p = slotRun (line, (write - offset - 2u) & mask, mask, 19u, wrapped);
        V sum = V::load (p + 3) * newer + V::load (p + 2) * zero;
        sum = sum + V::load (p + 1) * older;
        reads = sum + V::load (p) * older2;
        return;
    }
    // The whole part changes within these samples: one read at a time.
    alignas (64) float fractions[16], each[16];
    f.store (fractions);
    for (std::uint32_t j = 0; j < 16u; ++j)
    {
        const std::uint32_t base = (write + j - (static_cast<std::uint32_t> (wholes[j]) + 1u)) & mask;
        each[j] = lagrange4 (line[(base + 1u) & mask], line[base], line[(base - 1u) & mask], line[(base - 2u) & mask],
                             lagrangeWeights (fractions[j]));
    }
    reads = V::load (each);
}

template <typename P>
struct LaneValues
{
    alignas (64) float v[P::lanes];

    VELLANOR_LANE_INLINE explicit LaneValues (const P& x) { x.store (v); }
};

// The keys of one call side by side. Everything per string that the sample loop does not
// touch stays in plain arrays; the loop's own state lives in the vector members. With
// LoopsGlide the loop reads follow their smoothed delays sample by sample (the pickup reads
// still held), as after a damper's redesign.
template <typename P, int M, int Stages, bool LoopsGlide>
struct WideKeys
{
    static constexpr int keys = P::lanes / 4;
    static constexpr int width = sizeof (typename P::Part) / 4;
    KeyVoice* const* voices;
    int count;
    int n;
    int stages;
    const float* line[keys][M];
    std::uint32_t mask[keys][M], start[keys][M], write[keys][M];
    std::uint32_t loopOffset[keys][M], tapAOffset[keys][M], tapBOffset[keys][M];
    // Each key's fixed reads: those its holdReads made for the grid block, or worked out here
    // (left uninitialised until then, as most runs do not need them).
    const KeyVoice::HeldReads* reads[keys];
    union Worked
    {
        Worked() {}
        KeyVoice::HeldReads r[keys][M];
    } worked;
    // Every loop delay long enough to read sixteen samples ahead.
    bool farAhead;
    int flushed = 0;

    P lossCoeffA, lossCoeffB, lossRestA, lossRestB, dcPole, loopGain;
    P apCoeff[StringWaveguide::maxStages];
    P unisonCoupling, excitationShare, openTarget, openCoeff, exciteGain;
    // Gliding loop reads: each string's smoothed read delay, one vector per sample, worked out
    // sixteen samples before the reads need it (up to the end of the last sixteen read).
    P loopDelay, loopDelayTarget, loopDelayCoeff;
    P loopDelays[maxStationaryBlock];
    int glideEnd = 0;

    // What the sample loop changes from sample to sample, copied out for the loop: kept apart
    // from the lines it writes, it can stay in registers.
    struct Running
    {
        P lossStateA, lossStateB, dcX, dcY, lastOut, previousSum, open, wakeRamp;
        P apState[StringWaveguide::maxStages];

        Running() = default;
        VELLANOR_LANE_INLINE Running (const Running& other) { *this = other; }
        VELLANOR_LANE_INLINE Running& operator= (const Running& other)
        {
            lossStateA = other.lossStateA;
            lossStateB = other.lossStateB;
            dcX = other.dcX;
            dcY = other.dcY;
            lastOut = other.lastOut;
            previousSum = other.previousSum;
            open = other.open;
            wakeRamp = other.wakeRamp;
            for (int j = 0; j < StringWaveguide::maxStages; ++j)
                apState[j] = other.apState[j];
            return *this;
        }
    };
    Running running;
    P ahead[4];
    Sixteen<width> aheadSixteen[M][keys];

    // Per sample: what it writes into the lines, and each key's string total in its quarter.
    P written[maxStationaryBlock];
    P totals[maxStationaryBlock];

    // Built in registers: vector loads of values just stored one by one would wait for the stores.
    template <typename Field>
    VELLANOR_LANE_INLINE P perString (Field field) const
    {
        F4 q[keys];
        for (int k = 0; k < keys; ++k)
        {
            if (k < count)
            {
                const KeyVoice& v = *voices[k];
                q[k] = F4 { field (v.strings[0], 0, v), M > 1 ? field (v.strings[1], 1, v) : 0.0f,
                            M > 2 ? field (v.strings[2], 2, v) : 0.0f, 0.0f };
            }
            else
            {
                q[k] = F4 {};
            }
        }
        return P::fromQuarters (q);
    }

    VELLANOR_LANE_INLINE P perKey (float KeyVoice::*field) const
    {
        F4 q[keys];
        for (int k = 0; k < keys; ++k)
            q[k] = k < count ? splat<F4> (voices[k]->*field) : F4 {};
        return P::fromQuarters (q);
    }

    VELLANOR_LANE_INLINE void load (bool readsHeld)
    {
        farAhead = true;
        for (int k = 0; k < count; ++k)
        {
            KeyVoice& voice = *voices[k];
            const StringWaveguide* strings = voice.strings;
            if (readsHeld && voice.heldReadsMade)
            {
                reads[k] = voice.heldReads;
            }
            else
            {
                for (int s = 0; s < M; ++s)
                    worked.r[k][s] = KeyVoice::heldReadsOf (strings[s]);
                reads[k] = worked.r[k];
            }
            for (int s = 0; s < M; ++s)
            {
                line[k][s] = strings[s].delay.data();
                mask[k][s] = static_cast<std::uint32_t> (strings[s].mask);
                start[k][s] = write[k][s] = static_cast<std::uint32_t> (strings[s].writeIndex);
                loopOffset[k][s] = static_cast<std::uint32_t> (reads[k][s].loop.offset);
                tapAOffset[k][s] = static_cast<std::uint32_t> (reads[k][s].first.offset);
                tapBOffset[k][s] = static_cast<std::uint32_t> (reads[k][s].second.offset);
                farAhead = farAhead && loopOffset[k][s] >= 17;
            }
        }

        lossCoeffA = perString ([] (const StringWaveguide& w, int, const KeyVoice&) { return w.lossCoeffA; });
        lossCoeffB = perString ([] (const StringWaveguide& w, int, const KeyVoice&) { return w.lossCoeffB; });
        // 1 - c, worked out once: the same value the loop would work out every sample.
        lossRestA = P::all (1.0f) - lossCoeffA;
        lossRestB = P::all (1.0f) - lossCoeffB;
        running.lossStateA = perString ([] (const StringWaveguide& w, int, const KeyVoice&) { return w.lossStateA; });
        running.lossStateB = perString ([] (const StringWaveguide& w, int, const KeyVoice&) { return w.lossStateB; });
        dcPole = perString ([] (const StringWaveguide& w, int, const KeyVoice&) { return w.dcPole; });
        running.dcX = perString ([] (const StringWaveguide& w, int, const KeyVoice&) { return w.dcX; });
        running.dcY = perString ([] (const StringWaveguide& w, int, const KeyVoice&) { return w.dcY; });
        loopGain = perString ([] (const StringWaveguide& w, int, const KeyVoice&) { return w.loopGain; });
        running.lastOut = perString ([] (const StringWaveguide&, int s, const KeyVoice& v) { return v.lastOut[s]; });
        stages = Stages > 0 ? Stages : voices[0]->strings[0].activeStages;
        for (int j = 0; j < stages; ++j)
        {
            apCoeff[j] = perString ([j] (const StringWaveguide& w, int, const KeyVoice&) { return w.allpass[j].coeff; });
            running.apState[j] = perString ([j] (const StringWaveguide& w, int, const KeyVoice&) { return w.allpass[j].state; });
        }

        // Lane 2 of a three-string key takes the una corda share; times 1 is exact elsewhere.
        F4 share[keys];
        for (int k = 0; k < keys; ++k)
            share[k] = F4 { 1.0f, 1.0f, (M > 2 && k < count) ? voices[k]->unaCordaFactor() : 1.0f, 1.0f };
        excitationShare = P::fromQuarters (share);

        unisonCoupling = perKey (&KeyVoice::unisonCoupling);
        running.previousSum = perKey (&KeyVoice::lastSum);
        running.open = perKey (&KeyVoice::open);
        openTarget = perKey (&KeyVoice::openTarget);
        openCoeff = perKey (&KeyVoice::openCoeff);
        running.wakeRamp = perKey (&KeyVoice::wakeRamp);
        exciteGain = perKey (&KeyVoice::exciteGain);

        if (LoopsGlide)
        {
            // The keys were chosen for loop reads at least seventeen samples back throughout.
            farAhead = true;
            loopDelay = perString ([] (const StringWaveguide& w, int, const KeyVoice&) { return w.delayLen; });
            loopDelayTarget = perString ([] (const StringWaveguide& w, int, const KeyVoice&) { return w.delayLenTarget; });
            loopDelayCoeff = perString ([] (const StringWaveguide& w, int, const KeyVoice&) { return w.delayLenCoeff; });
            glideEnd = (n + 15) & ~15;
            smoothLoopDelays (0);
        }
    }

    // The smoothing step of StringWaveguide::step for samples first .. first + 15.
    VELLANOR_LANE_INLINE void smoothLoopDelays (int first)
    {
        P d = loopDelay;
        for (int i = first; i < first + 16; ++i)
        {
            d = loopDelayTarget + (d - loopDelayTarget) * loopDelayCoeff;
            loopDelays[i] = d;
        }
        loopDelay = d;
    }

    // Key K's gliding loop reads for sixteen samples, from the delays byString[q][s] holds for
    // string s in quarter K, samples 4q .. 4q + 3.
    template <int K>
    VELLANOR_LANE_INLINE void glidingReadsOfKey (const P (&byString)[4][4])
    {
        if constexpr (K < keys)
        {
            for (int s = 0; s < M; ++s)
            {
                if (K < count)
                {
                    const F4 quarters[4] = { byString[0][s].template quarter<K>(), byString[1][s].template quarter<K>(),
                                             byString[2][s].template quarter<K>(), byString[3][s].template quarter<K>() };
                    glidingReads<width> (line[K][s], write[K][s], mask[K][s], Sixteen<width>::fromQuarters (quarters),
                                         aheadSixteen[s][K]);
                }
                else
                {
                    aheadSixteen[s][K] = Sixteen<width>::zero();
                }
            }
        }
    }

    // The loop sixteen samples ahead from sample i, string by string, reads gliding; then the
    // delays of the next sixteen, which the samples in between do not wait for.
    VELLANOR_LANE_INLINE void readGlidingSixteen (int i)
    {
        P byString[4][4];
        for (int q = 0; q < 4; ++q)
        {
            P r0 = loopDelays[i + 4 * q], r1 = loopDelays[i + 4 * q + 1], r2 = loopDelays[i + 4 * q + 2],
              r3 = loopDelays[i + 4 * q + 3];
            transposeQuarters (r0, r1, r2, r3);
            byString[q][0] = r0;
            byString[q][1] = r1;
            byString[q][2] = r2;
            byString[q][3] = r3;
        }
        glidingReadsOfKey<0> (byString);
        glidingReadsOfKey<1> (byString);
        glidingReadsOfKey<2> (byString);
        glidingReadsOfKey<3> (byString);
        if (i + 16 < glideEnd)
            smoothLoopDelays (i + 16);
    }

    // The loop four samples ahead from sample i, one vector per sample.
    VELLANOR_LANE_INLINE void readAhead()
    {
        F4 rows[4][keys];
        for (int s = 0; s < 4; ++s)
            for (int k = 0; k < keys; ++k)
                rows[s][k] = (s < M && k < count)
                                 ? interpolateAlong (line[k][s], (write[k][s] - loopOffset[k][s]) & mask[k][s],
                                                     mask[k][s], inEveryLane (reads[k][s].loop.weights))
                                 : F4 {};
        for (int s = 0; s < 4; ++s)
            ahead[s] = P::fromQuarters (rows[s]);
        transposeQuarters (ahead[0], ahead[1], ahead[2], ahead[3]);
    }

    // The loop sixteen samples ahead from sample i, string by string.
    // A sub-block that ends within the sixteen reads only the parts it runs through.
    VELLANOR_LANE_INLINE void readSixteen (int samples)
    {
        if (samples < 16)
        {
            for (int k = 0; k < keys; ++k)
                for (int s = 0; s < M; ++s)
                    aheadSixteen[s][k] = k < count ? interpolateFirst<width> (line[k][s],
                                                                              (write[k][s] - loopOffset[k][s]) & mask[k][s],
                                                                              mask[k][s], reads[k][s].loop.weights, samples)
                                                   : Sixteen<width>::zero();
            return;
        }
        for (int k = 0; k < keys; ++k)
            for (int s = 0; s < M; ++s)
                aheadSixteen[s][k] = k < count ? interpolateSixteen<width> (line[k][s],
                                                                            (write[k][s] - loopOffset[k][s]) & mask[k][s],
                                                                            mask[k][s], reads[k][s].loop.weights)
                                               : Sixteen<width>::zero();
    }

    // Samples 4J .. 4J + 3 of the sixteen read ahead, one vector per sample.
    template <int J>
    VELLANOR_LANE_INLINE void aheadFromSixteen()
    {
        for (int s = 0; s < 4; ++s)
        {
            ahead[s] = s < M ? P::template quarterOfEach<J> (aheadSixteen[s]) : P::zero();
        }
        transposeQuarters (ahead[0], ahead[1], ahead[2], ahead[3]);
    }

    // Writes samples first .. first + 3 into the lines, four slots of a string at a time.
    VELLANOR_LANE_INLINE void flushFour (int first)
    {
        P r0 = written[first], r1 = written[first + 1], r2 = written[first + 2], r3 = written[first + 3];
        transposeQuarters (r0, r1, r2, r3);
        const P byString[3] = { r0, r1, r2 };
        for (int s = 0; s < M; ++s)
        {
            const LaneValues<P> values (byString[s]);
            for (int k = 0; k < count; ++k)
                storeFourSlots (const_cast<float*> (line[k][s]), write[k][s], mask[k][s],
                                loadUnaligned<F4> (values.v + 4 * k));
        }
    }

    VELLANOR_LANE_INLINE void flushOne (int i)
    {
        const LaneValues<P> values (written[i]);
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
    VELLANOR_LANE_INLINE void step (Running& r, int i, const float* boardIn, const float* couplingIn)
    {
        const P one = P::all (1.0f);
        P h = P::all (boardIn[i]) * exciteGain + P::all (couplingIn[i]);
        P coupled = (r.previousSum - r.lastOut) * unisonCoupling;
        if (! Settled)
        {
            r.open = r.open + (openTarget - r.open) * openCoeff;
            // The ramp never exceeds 1, so stepping it where it is already 1 changes nothing.
            r.wakeRamp = minOf (r.wakeRamp + P::all (KeyVoice::wakeRampStep), one);
            h = h * r.wakeRamp;
            coupled = coupled * r.wakeRamp;
        }
        // Times 1 is exact: only a three-string key's lane 2 has a share other than 1.
        const P e = coupled + (M > 2 ? h * excitationShare : h);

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
                    if (LoopsGlide)
                        readGlidingSixteen (i);
                    else
                        readSixteen (n - i);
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
        P x = ahead[i & 3];
        for (int j = 0; j < (Stages > 0 ? Stages : stages); ++j)
        {
            const P y = apCoeff[j] * x + r.apState[j];
            r.apState[j] = x - apCoeff[j] * y;
            x = y;
        }
        r.lossStateA = lossCoeffA * r.lossStateA + lossRestA * x;
        r.lossStateB = lossCoeffB * r.lossStateB + lossRestB * r.lossStateA;
        const P y = (r.lossStateB - r.dcX) + dcPole * r.dcY;
        r.dcX = r.lossStateB;
        r.dcY = y;
        const P out = y * loopGain;

        written[i] = out + e;
        r.lastOut = out;
        // Each key's strings summed in string order from zero, in every lane of its quarter.
        P total = P::zero() + out.template spreadInQuarters<0>();
        if (M > 1)
            total = total + out.template spreadInQuarters<1>();
        if (M > 2)
            total = total + out.template spreadInQuarters<2>();
        r.previousSum = total;
        totals[i] = total;
    }

    // Writes the samples from the last one written up to sample end (not included).
    VELLANOR_LANE_INLINE void flushUpTo (int end)
    {
        for (; flushed + 4 <= end; flushed += 4)
            flushFour (flushed);
        for (; flushed < end; ++flushed)
            flushOne (flushed);
    }

    // The oldest slot that string s of key k's pickup read `offset` back takes at sample 0.
    VELLANOR_LANE_INLINE std::uint32_t firstPickupSlot (int k, int s, std::uint32_t offset) const
    {
        return (start[k][s] + 1u - offset - 2u) & mask[k][s];
    }

    // The samples of a sub-block whose pickup reads go a whole vector at a time: the processor's
    // own width where that is shorter than sixteen, so that short sub-blocks use it too.
    static constexpr int pickupPart = width < 16 ? width : 16;

    // Whether every pickup read of key k's whole vectors of samples lies in one run of each
    // line, not wrapping past its end.
    VELLANOR_LANE_INLINE bool pickupRunsWhole (int k) const
    {
        const auto reach = static_cast<std::uint32_t> (n & ~(pickupPart - 1)) + 2u;
        for (int s = 0; s < M; ++s)
        {
            const std::uint32_t length = mask[k][s] + 1u;
            if (firstPickupSlot (k, s, tapAOffset[k][s]) + reach >= length
                || firstPickupSlot (k, s, tapBOffset[k][s]) + reach >= length)
                return false;
        }
        return true;
    }

    // Key k's pickup reads of the sub-block into totals, the strings added in string order from zero.
    VELLANOR_LANE_INLINE void pickupTotals (int k, float* pickup) const
    {
        using V = Sixteen<width>;
        const KeyVoice::HeldReads* held = reads[k];
        int i = 0;
        if (pickupRunsWhole (k))
        {
            // No read wraps: string after string over the whole sub-block, sixteen samples at a
            // time, then the processor's vectors over what is left of whole vectors.
            using Part = Pack<width, pickupPart>;
            const int sixteens = n & ~15;
            const int whole = n & ~(pickupPart - 1);
            for (int s = 0; s < M; ++s)
            {
                const float* a = line[k][s] + firstPickupSlot (k, s, tapAOffset[k][s]);
                const float* c = line[k][s] + firstPickupSlot (k, s, tapBOffset[k][s]);
                int j = 0;
                if (j < sixteens)
                {
                    const LagrangeSixteen<width> wa (held[s].first.weights), wc (held[s].second.weights);
                    for (; j < sixteens; j += 16)
                    {
                        const V sum = s == 0 ? V::zero() : V::load (pickup + j);
                        (sum + (wa.apply (a + j) - wc.apply (c + j))).store (pickup + j);
                    }
                }
                if (j < whole)
                {
                    const LagrangeSixteen<width, pickupPart> pa (held[s].first.weights), pc (held[s].second.weights);
                    for (; j < whole; j += pickupPart)
                    {
                        const Part sum = s == 0 ? Part::zero() : Part::load (pickup + j);
                        (sum + (pa.apply (a + j) - pc.apply (c + j))).store (pickup + j);
                    }
                }
            }
            i = whole;
        }
        for (; i + 16 <= n; i += 16)
        {
            V total = V::zero();
            for (int s = 0; s < M; ++s)
            {
                const std::uint32_t after = start[k][s] + static_cast<std::uint32_t> (i) + 1u;
                const std::uint32_t mk = mask[k][s];
                const V a = interpolateSixteen<width> (line[k][s], (after - tapAOffset[k][s]) & mk, mk, held[s].first.weights);
                const V c = interpolateSixteen<width> (line[k][s], (after - tapBOffset[k][s]) & mk, mk, held[s].second.weights);
                total = total + (a - c);
            }
            total.store (pickup + i);
        }
        for (; i < n; i += 4)
        {
            F4 total {};
            for (int s = 0; s < M; ++s)
            {
                const std::uint32_t after = start[k][s] + static_cast<std::uint32_t> (i) + 1u;
                const std::uint32_t mk = mask[k][s];
                const F4 a = interpolateAlong (line[k][s], (after - tapAOffset[k][s]) & mk, mk,
                                               inEveryLane (held[s].first.weights));
                const F4 c = interpolateAlong (line[k][s], (after - tapBOffset[k][s]) & mk, mk,
                                               inEveryLane (held[s].second.weights));
                total = total + (a - c);
            }
            storeUnaligned (pickup + i, total);
        }
    }

    // The string sums, then each key's pickup reads and their totals, key after key.
    VELLANOR_LANE_INLINE void finish (const KeyBuffers& b)
    {
        const LaneValues<P> endLossA (running.lossStateA), endLossB (running.lossStateB), endDcX (running.dcX),
            endDcY (running.dcY), endLastOut (running.lastOut), endSum (running.previousSum), endOpen (running.open),
            endRamp (running.wakeRamp), endDelay (LoopsGlide ? loopDelays[n - 1] : P::zero());

        for (int i = 0; i < n; ++i)
        {
            const LaneValues<P> t (totals[i]);
            float sum = b.stringSum[i];
            for (int k = 0; k < count; ++k)
                sum += t.v[4 * k];
            b.stringSum[i] = sum;
        }

        for (int k = 0; k < count; ++k)
        {
            KeyVoice& voice = *voices[k];
            alignas (64) float pickup[maxStationaryBlock + 4];
            pickupTotals (k, pickup);
            const float meterSum = addPickupTotals (pickup, n, b.panL[voice.key], b.panR[voice.key], b.pickupL,
                                                    b.pickupR);

            for (int s = 0; s < M; ++s)
            {
                auto& string = voice.strings[s];
                const int at = 4 * k + s;
                string.writeIndex = write[k][s];
                string.lossStateA = endLossA.v[at];
                string.lossStateB = endLossB.v[at];
                string.dcX = endDcX.v[at];
                string.dcY = endDcY.v[at];
                if (LoopsGlide)
                    string.delayLen = endDelay.v[at];
                voice.lastOut[s] = endLastOut.v[at];
            }
            voice.lastSum = endSum.v[4 * k];
            voice.open = endOpen.v[4 * k];
            voice.wakeRamp = endRamp.v[4 * k];
            voice.updateLevel (meterSum, n);
        }
        for (int j = 0; j < stages; ++j)
        {
            const LaneValues<P> state (running.apState[j]);
            for (int k = 0; k < count; ++k)
                for (int s = 0; s < M; ++s)
                    voices[k]->strings[s].allpass[j].state = state.v[4 * k + s];
        }
    }
};

template <typename P, int M, int Stages, bool LoopsGlide>
void runWide (KeyVoice* const* keys, int count, const KeyBuffers& b)
{
    WideKeys<P, M, Stages, LoopsGlide> wide;
    wide.voices = keys;
    wide.count = count;
    wide.n = b.n;
    wide.load (b.readsHeld);
    // The group settles once every damper is at rest and every wake ramp has reached 1;
    // a key that has just woken holds the rest back only until its ramp is done. Loops
    // glide mostly while dampers move: they keep the general step, which gives the same
    // bits settled or not, so that one loop fewer is built.
    int settleAt = LoopsGlide ? b.n : 0;
    for (int k = 0; k < count && settleAt < b.n; ++k)
    {
        const KeyVoice& voice = *keys[k];
        if (! voice.damperAtRest())
            settleAt = b.n;
        else
            settleAt = std::max (settleAt, voice.samplesToFullRamp (b.n));
    }
    auto running = wide.running;
    int i = 0;
    for (; i < settleAt; ++i)
        wide.template step<false> (running, i, b.boardIn, b.couplingIn);
    if constexpr (! LoopsGlide)
        for (; i < b.n; ++i)
            wide.template step<true> (running, i, b.boardIn, b.couplingIn);
    wide.running = running;
    wide.flushUpTo (b.n);
    wide.finish (b);
}

template <typename P, int M, bool LoopsGlide>
void runWideWithStages (KeyVoice* const* keys, int count, int stages, const KeyBuffers& b)
{
    switch (stages)
    {
        case 1: return runWide<P, M, 1, LoopsGlide> (keys, count, b);
        case 2: return runWide<P, M, 2, LoopsGlide> (keys, count, b);
        case 3: return runWide<P, M, 3, LoopsGlide> (keys, count, b);
        case 4: return runWide<P, M, 4, LoopsGlide> (keys, count, b);
        case 6: return runWide<P, M, 6, LoopsGlide> (keys, count, b);
        case 8: return runWide<P, M, 8, LoopsGlide> (keys, count, b);
        default: return runWide<P, M, 0, LoopsGlide> (keys, count, b);
    }
}

template <typename P, bool LoopsGlide>
void runWideGroup (KeyVoice* const* keys, int count, int m, int stages, const KeyBuffers& b)
{
    if (m == 3)
        runWideWithStages<P, 3, LoopsGlide> (keys, count, stages, b);
    else if (m == 2)
        runWideWithStages<P, 2, LoopsGlide> (keys, count, stages, b);
    else
        runWideWithStages<P, 1, LoopsGlide> (keys, count, stages, b);
}

// Groups of up to P::lanes / 4 keys, one after another.
template <typename P>
void runWideKeys (KeyVoice* const* keys, int count, int m, int stages, bool loopsGlide, const KeyBuffers& b)
{
    constexpr int group = P::lanes / 4;
    for (int first = 0; first < count; first += group)
    {
        const int size = std::min (group, count - first);
        if (loopsGlide)
            runWideGroup<P, true> (keys + first, size, m, stages, b);
        else
            runWideGroup<P, false> (keys + first, size, m, stages, b);
    }
}
} // namespace
} // namespace vellanor
