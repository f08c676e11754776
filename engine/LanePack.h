#pragma once

// Float lanes for the string loops, written once for every instruction set: the compiler's own
// vector types, whose width the processor's registers decide. Lanes come in quarters of four
// (one key's strings, or four samples of one string); no operation here mixes lanes across
// quarters except the ones that say so. Kept to this file's own copy in each source that
// includes it, as those may be built for different instruction sets.

#include <cstdint>
#include <utility>

#ifndef VELLANOR_LANE_INLINE
    #define VELLANOR_LANE_INLINE inline __attribute__ ((always_inline))
#endif

namespace vellanor
{
namespace
{
template <int N>
struct VectorOf
{
    typedef float Floats __attribute__ ((vector_size (4 * N)));
    typedef std::int32_t Ints __attribute__ ((vector_size (4 * N)));
    typedef std::uint32_t Uints __attribute__ ((vector_size (4 * N)));
};

using F4 = VectorOf<4>::Floats;
using I4 = VectorOf<4>::Ints;
using U4 = VectorOf<4>::Uints;

// V at any float's address, as the vector instructions' unaligned loads and stores take it.
template <typename V>
struct Unaligned
{
    typedef V Type __attribute__ ((aligned (4), may_alias));
};

template <typename V>
VELLANOR_LANE_INLINE V loadUnaligned (const void* p)
{
    return *static_cast<const typename Unaligned<V>::Type*> (p);
}

template <typename V>
VELLANOR_LANE_INLINE void storeUnaligned (void* p, V v)
{
    *static_cast<typename Unaligned<V>::Type*> (p) = v;
}

template <typename V>
VELLANOR_LANE_INLINE V splat (float x)
{
    return V {} + x;
}

template <typename To, typename From>
VELLANOR_LANE_INLINE To bitsAs (From x)
{
    static_assert (sizeof (To) == sizeof (From));
    return (To) x;
}

// std::min and std::max lane by lane, with their choice where the two compare equal or unordered.
template <typename V>
VELLANOR_LANE_INLINE V minOf (V a, V b)
{
    return b < a ? b : a;
}

template <typename V>
VELLANOR_LANE_INLINE V maxOf (V a, V b)
{
    return a < b ? b : a;
}

// Lane l of the result takes, in l's quarter, lane I0..I3 of a (0-3) or of b (4-7).
template <int I0, int I1, int I2, int I3>
constexpr int quarterPick (int l, int width)
{
    const int sel[4] = { I0, I1, I2, I3 };
    const int q = l / 4 * 4;
    return sel[l % 4] < 4 ? q + sel[l % 4] : width + q + sel[l % 4] - 4;
}

template <int I0, int I1, int I2, int I3, typename V, std::size_t... L>
VELLANOR_LANE_INLINE V shuffleQuartersOf (V a, V b, std::index_sequence<L...>)
{
    return __builtin_shufflevector (a, b, quarterPick<I0, I1, I2, I3> (static_cast<int> (L), sizeof (V) / 4)...);
}

template <int I0, int I1, int I2, int I3, typename V>
VELLANOR_LANE_INLINE V shuffleQuarters (V a, V b)
{
    return shuffleQuartersOf<I0, I1, I2, I3> (a, b, std::make_index_sequence<sizeof (V) / 4>());
}

// _MM_TRANSPOSE4_PS in each quarter.
template <typename V>
VELLANOR_LANE_INLINE void transposeQuarters (V& r0, V& r1, V& r2, V& r3)
{
    const V t0 = shuffleQuarters<0, 4, 1, 5> (r0, r1), t1 = shuffleQuarters<0, 4, 1, 5> (r2, r3);
    const V t2 = shuffleQuarters<2, 6, 3, 7> (r0, r1), t3 = shuffleQuarters<2, 6, 3, 7> (r2, r3);
    r0 = shuffleQuarters<0, 1, 4, 5> (t0, t1);
    r1 = shuffleQuarters<2, 3, 6, 7> (t0, t1);
    r2 = shuffleQuarters<0, 1, 4, 5> (t2, t3);
    r3 = shuffleQuarters<2, 3, 6, 7> (t2, t3);
}

// Quarter Q[l / 4] of a and b end to end in quarter l / 4 of the result.
template <typename V, int... Q, std::size_t... L>
VELLANOR_LANE_INLINE V quarterShuffleOf (V a, V b, std::integer_sequence<int, Q...>, std::index_sequence<L...>)
{
    constexpr int quarters[] = { Q... };
    return __builtin_shufflevector (a, b, quarters[L / 4] * 4 + static_cast<int> (L % 4)...);
}

template <int... Q, typename V>
VELLANOR_LANE_INLINE V quarterShuffle (V a, V b)
{
    static_assert (sizeof... (Q) * 16 == sizeof (V));
    return quarterShuffleOf (a, b, std::integer_sequence<int, Q...>(), std::make_index_sequence<sizeof (V) / 4>());
}

// Two vectors end to end, and lanes First .. First + 3 of one.
template <typename V, typename W, std::size_t... L>
VELLANOR_LANE_INLINE W joinedOf (V a, V b, std::index_sequence<L...>)
{
    return __builtin_shufflevector (a, b, static_cast<int> (L)...);
}

template <int First, typename V, std::size_t... L>
VELLANOR_LANE_INLINE F4 quarterOf (V x, std::index_sequence<L...>)
{
    return __builtin_shufflevector (x, x, First + static_cast<int> (L)...);
}

// Sixteen or more lanes as parts of the processor's own width N (four, eight or sixteen lanes).
template <int N, int Lanes>
struct Pack
{
    using Part = typename VectorOf<N>::Floats;
    static constexpr int parts = Lanes / N;
    static constexpr int lanes = Lanes;
    static_assert (Lanes % N == 0 && N % 4 == 0);
    Part p[parts];

    // Part by part: a copy of the whole as one block would go through memory in pieces.
    Pack() = default;
    VELLANOR_LANE_INLINE Pack (const Pack& other)
    {
        for (int j = 0; j < parts; ++j)
            p[j] = other.p[j];
    }
    VELLANOR_LANE_INLINE Pack& operator= (const Pack& other)
    {
        for (int j = 0; j < parts; ++j)
            p[j] = other.p[j];
        return *this;
    }

    static VELLANOR_LANE_INLINE Pack zero()
    {
        Pack r;
        for (int j = 0; j < parts; ++j)
            r.p[j] = Part {};
        return r;
    }

    static VELLANOR_LANE_INLINE Pack all (float x)
    {
        Pack r;
        for (int j = 0; j < parts; ++j)
            r.p[j] = splat<Part> (x);
        return r;
    }

    static VELLANOR_LANE_INLINE Pack load (const float* at)
    {
        Pack r;
        for (int j = 0; j < parts; ++j)
            r.p[j] = loadUnaligned<Part> (at + j * N);
        return r;
    }

    VELLANOR_LANE_INLINE void store (float* at) const
    {
        for (int j = 0; j < parts; ++j)
            storeUnaligned (at + j * N, p[j]);
    }

    // Plain loops, not a helper taking lambdas: clang gives a lambda's call operator
    // none of the target attributes pushed over this code, so it could not inline
    // the vector operations into it.
    friend VELLANOR_LANE_INLINE Pack operator+ (const Pack& a, const Pack& b)
    {
        Pack r;
        for (int j = 0; j < parts; ++j)
            r.p[j] = a.p[j] + b.p[j];
        return r;
    }

    friend VELLANOR_LANE_INLINE Pack operator- (const Pack& a, const Pack& b)
    {
        Pack r;
        for (int j = 0; j < parts; ++j)
            r.p[j] = a.p[j] - b.p[j];
        return r;
    }

    friend VELLANOR_LANE_INLINE Pack operator* (const Pack& a, const Pack& b)
    {
        Pack r;
        for (int j = 0; j < parts; ++j)
            r.p[j] = a.p[j] * b.p[j];
        return r;
    }

    friend VELLANOR_LANE_INLINE Pack minOf (const Pack& a, const Pack& b)
    {
        Pack r;
        for (int j = 0; j < parts; ++j)
            r.p[j] = minOf (a.p[j], b.p[j]);
        return r;
    }

    // Each lane cut toward zero to a whole number, as a conversion to a 32-bit integer and back.
    VELLANOR_LANE_INLINE Pack truncated() const
    {
        Pack r;
        for (int j = 0; j < parts; ++j)
            r.p[j] = __builtin_convertvector (__builtin_convertvector (p[j], typename VectorOf<N>::Ints), Part);
        return r;
    }

    // Lane S of every quarter, in all four lanes of the quarter.
    template <int S>
    VELLANOR_LANE_INLINE Pack spreadInQuarters() const
    {
        Pack r;
        for (int j = 0; j < parts; ++j)
            r.p[j] = shuffleQuarters<S, S, S, S> (p[j], p[j]);
        return r;
    }

    // Quarter Q, as four floats.
    template <int Q>
    VELLANOR_LANE_INLINE F4 quarter() const
    {
        return quarterOf<(4 * Q) % N> (p[4 * Q / N], std::make_index_sequence<4>());
    }

    // Quarter Q of each of the packs from[0] .. from[lanes / 4 - 1], side by side.
    template <int Q, typename From>
    static VELLANOR_LANE_INLINE Pack quarterOfEach (const From* from)
    {
        constexpr int perPart = N / 4;
        constexpr int part = 4 * Q / N, at = Q % perPart;
        Pack r;
        for (int j = 0; j < parts; ++j)
        {
            const From* f = from + j * perPart;
            if constexpr (perPart == 1)
            {
                r.p[j] = f[0].p[part];
            }
            else if constexpr (perPart == 2)
            {
                r.p[j] = quarterShuffle<at, 2 + at> (f[0].p[part], f[1].p[part]);
            }
            else
            {
                const Part ab = quarterShuffle<at, at, 4 + at, 4 + at> (f[0].p[part], f[1].p[part]);
                const Part cd = quarterShuffle<at, at, 4 + at, 4 + at> (f[2].p[part], f[3].p[part]);
                r.p[j] = quarterShuffle<0, 2, 4, 6> (ab, cd);
            }
        }
        return r;
    }

    // Quarters q[0] .. q[lanes / 4 - 1] side by side.
    static VELLANOR_LANE_INLINE Pack fromQuarters (const F4* q)
    {
        Pack r;
        for (int j = 0; j < parts; ++j)
            r.p[j] = joinQuarters<N> (q + j * (N / 4));
        return r;
    }

    template <int W>
    static VELLANOR_LANE_INLINE typename VectorOf<W>::Floats joinQuarters (const F4* q)
    {
        if constexpr (W == 4)
            return q[0];
        else
            return joinedOf<typename VectorOf<W / 2>::Floats, typename VectorOf<W>::Floats> (
                joinQuarters<W / 2> (q), joinQuarters<W / 2> (q + W / 8), std::make_index_sequence<W>());
    }
};

template <int N, int Lanes>
VELLANOR_LANE_INLINE void transposeQuarters (Pack<N, Lanes>& r0, Pack<N, Lanes>& r1, Pack<N, Lanes>& r2,
                                             Pack<N, Lanes>& r3)
{
    for (int j = 0; j < Pack<N, Lanes>::parts; ++j)
        transposeQuarters (r0.p[j], r1.p[j], r2.p[j], r3.p[j]);
}
} // namespace
} // namespace vellanor
