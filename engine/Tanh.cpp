/*
 * Computes the hyperbolic tangent of floats in double precision. Below |x| = 0.0625 it uses an odd
 * power series; above that it forms t = exp(-2|x|) as 2^k times a polynomial in a reduced f, then
 * takes (1 - t) / (1 + t). It works on |x| and restores the sign at the end, and NaN passes
 * through unchanged. tanhOf runs an AVX-512 version over blocks of eight when the processor
 * supports it, then finishes the remainder with tanhOne.
 */
#include "engine/Tanh.h"

#include "engine/KeyVoiceWideLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // GCC 12 takes the intrinsics' own undefined start values for uninitialised variables.
    #if defined(__GNUC__) && ! defined(__clang__)
        #pragma GCC diagnostic ignored "-Wuninitialized"
        #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    #endif
    #include <immintrin.h>
    #define VELLANOR_HAS_WIDE_TANH 1
#else
    #define VELLANOR_HAS_WIDE_TANH 0
#endif

namespace vellanor
{
namespace tanhDetail
{
constexpr double smallLimit = 0.0625; // below it, the odd series
constexpr double seriesC3 = -1.0 / 3.0, seriesC5 = 2.0 / 15.0, seriesC7 = -17.0 / 315.0, seriesC9 = 62.0 / 2835.0,
                 seriesC11 = -1382.0 / 155925.0;
constexpr double lowestExponent = -100.0; // exp (-100) still leaves tanh at 1 in float
constexpr double invLn2 = 1.4426950408889634;
constexpr double ln2Hi = 6.93147180369123816490e-01; // trailing zeros: k * ln2Hi is exact
constexpr double ln2Lo = 1.90821492927058770002e-10;
// exp (f) for |f| <= ln 2 / 2 by its series up to f^10 / 10!, within 3e-13.
constexpr int expTerms = 11;
// Adding and taking away 1.5 * 2^52 rounds to the nearest whole number, ties to even.
constexpr double roundingShift = 6755399441055744.0;

constexpr double inverseFactorial (int j) { return j <= 1 ? 1.0 : inverseFactorial (j - 1) / j; }

struct ExpSeries
{
    double c[expTerms] {};
    constexpr ExpSeries()
    {
        for (int j = 0; j < expTerms; ++j)
            c[j] = inverseFactorial (j);
    }
};
constexpr ExpSeries expSeries;

inline double twoToThe (double k) noexcept
{
    // Builds 2^k by writing k + 1023 into the exponent field. With y clamped at -100, k only runs
    // from about -144 to 0, so the biased exponent (879 at the lowest) always gives a normal
    // double.
    const auto bits = static_cast<std::uint64_t> (static_cast<std::int64_t> (k) + 1023) << 52;
    double value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}
} // namespace tanhDetail

float tanhOne (float x) noexcept
{
    using namespace tanhDetail;
    if (std::isnan (x))
        return x;
    const double d = std::fabs (static_cast<double> (x));
    double r;
    if (d < smallLimit)
    {
        const double s = d * d;
        r = d + d * (s * (seriesC3 + s * (seriesC5 + s * (seriesC7 + s * (seriesC9 + s * seriesC11)))));
    }
    else
    {
        // tanh d = (1 - t) / (1 + t) with t = exp (-2 d) = 2^k exp (f).
        const double y = std::max (-2.0 * d, lowestExponent);
        // For example, d = 1 gives y = -2 and y / ln 2 = -2.885, which rounds to k = -3; then f =
        // -2 + 3 ln 2 = 0.0794, within ln 2 / 2.
        const double k = (y * invLn2 + roundingShift) - roundingShift;
        const double f = (y - k * ln2Hi) - k * ln2Lo;
        // Horner's scheme, starting from the f^10 / 10! coefficient.
        double p = expSeries.c[expTerms - 1];
        for (int j = expTerms - 2; j >= 0; --j)
            p = p * f + expSeries.c[j];
        const double t = p * twoToThe (k);
        // For large d, t is tiny and r comes out just below 1; at the clamp, the result rounds to
        // 1 in float.
        r = (1.0 - t) / (1.0 + t);
    }
    // Only |x| was used above, so the sign is copied back; a zero input of either sign gives a
    // zero of the same sign.
    return static_cast<float> (std::copysign (r, static_cast<double> (x)));
}

namespace
{
#if VELLANOR_HAS_WIDE_TANH
// tanhOne, eight values at a time; the two ranges are both worked out and one is chosen.
__attribute__ ((target ("avx512f"))) void tanhEight (const float* x, float* y)
{
    using namespace tanhDetail;
    const __m512d v = _mm512_cvtps_pd (_mm256_loadu_ps (x));
    const __m512i signBit = _mm512_set1_epi64 (static_cast<long long> (0x8000000000000000ull));
    // Clearing the sign bit of each double gives |x| in every lane.
    const __m512d d = _mm512_castsi512_pd (_mm512_andnot_si512 (signBit, _mm512_castpd_si512 (v)));

    const __m512d s = _mm512_mul_pd (d, d);
    __m512d series = _mm512_add_pd (_mm512_set1_pd (seriesC9), _mm512_mul_pd (s, _mm512_set1_pd (seriesC11)));
    series = _mm512_add_pd (_mm512_set1_pd (seriesC7), _mm512_mul_pd (s, series));
    series = _mm512_add_pd (_mm512_set1_pd (seriesC5), _mm512_mul_pd (s, series));
    series = _mm512_add_pd (_mm512_set1_pd (seriesC3), _mm512_mul_pd (s, series));
    const __m512d small = _mm512_add_pd (d, _mm512_mul_pd (d, _mm512_mul_pd (s, series)));

    // Both the series and the exponential are computed for every lane; the selection at 439 picks
    // one per lane.
    const __m512d e = _mm512_max_pd (_mm512_mul_pd (_mm512_set1_pd (-2.0), d), _mm512_set1_pd (lowestExponent));
    const __m512d shift = _mm512_set1_pd (roundingShift);
    const __m512d k = _mm512_sub_pd (_mm512_add_pd (_mm512_mul_pd (e, _mm512_set1_pd (invLn2)), shift), shift);
    const __m512d f = _mm512_sub_pd (_mm512_sub_pd (e, _mm512_mul_pd (k, _mm512_set1_pd (ln2Hi))),
                                     _mm512_mul_pd (k, _mm512_set1_pd (ln2Lo)));
    __m512d p = _mm512_set1_pd (expSeries.c[expTerms - 1]);
    for (int j = expTerms - 2; j >= 0; --j)
        p = _mm512_add_pd (_mm512_mul_pd (p, f), _mm512_set1_pd (expSeries.c[j]));
    // k is converted to 32-bit integers and widened to 64 bits before being biased and shifted
    // into the exponent field, as twoToThe does.
    const __m512i exponent = _mm512_add_epi64 (_mm512_cvtepi32_epi64 (_mm512_cvtpd_epi32 (k)), _mm512_set1_epi64 (1023));
    const __m512d t = _mm512_mul_pd (p, _mm512_castsi512_pd (_mm512_slli_epi64 (exponent, 52)));
    const __m512d one = _mm512_set1_pd (1.0);
    const __m512d large = _mm512_div_pd (_mm512_sub_pd (one, t), _mm512_add_pd (one, t));

    __m512d r = _mm512_mask_blend_pd (_mm512_cmp_pd_mask (d, _mm512_set1_pd (smallLimit), _CMP_LT_OQ), large, small);
    // r is never negative here, so setting the input's sign bit works like copysign.
    r = _mm512_castsi512_pd (_mm512_or_si512 (_mm512_castpd_si512 (r),
                                              _mm512_and_si512 (_mm512_castpd_si512 (v), signBit)));
    // An unordered self-comparison is true only for NaN lanes, which take their input back.
    r = _mm512_mask_blend_pd (_mm512_cmp_pd_mask (v, v, _CMP_UNORD_Q), r, v);
    _mm256_storeu_ps (y, _mm512_cvtpd_ps (r));
}

// Evaluated once, during static initialisation.
const bool wideTanh = wideLanesAvailable();
#endif
} // namespace

void tanhOf (const float* x, float* y, int n) noexcept
{
    int i = 0;
#if VELLANOR_HAS_WIDE_TANH
    if (wideTanh)
        for (; i + 8 <= n; i += 8)
            tanhEight (x + i, y + i);
#endif
    // Handles the last n % 8 values, or all of them when the wide path is off; for n <= 0, nothing
    // is written.
    for (; i < n; ++i)
        y[i] = tanhOne (x[i]);
}
} // namespace vellanor
