// The rows of steep strokes with their full spans blended ten pixels at a time in AVX2's 256-bit
// vectors: at large sizes the strings' spans are wider than the five pixels that 128-bit vectors
// hold. The same arithmetic as the baseline's, so the same pixels.
#include "editor/SteepStrokeRows.h"

#if VELLANOR_STROKE_ROWS_AVX2
 #include "editor/RowBlending.h"

 #include <immintrin.h>
 #include <limits>

 #if defined (__clang__)
  #pragma clang attribute push (__attribute__ ((target ("avx2"))), apply_to = function)
 #else
  #pragma GCC push_options
  #pragma GCC target ("avx2")
  #pragma GCC diagnostic ignored "-Wpsabi"
 #endif

namespace vellanor
{
namespace
{
// The thirty-two bytes of ten pixels and two bytes, in 16-bit lanes: sixteen in each of two vectors.
struct Avx2Lanes
{
    using Vector = __m256i;
    static constexpr int pixelsPerChunk = 10;
    static constexpr int windowBytes = 32;

    static Vector splat (int value) { return _mm256_set1_epi16 ((short) value); }
    static Vector lanes (const juce::int16* values) { return _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (values)); }
    static Vector add (Vector a, Vector b) { return _mm256_add_epi16 (a, b); }
    static Vector sub (Vector a, Vector b) { return _mm256_sub_epi16 (a, b); }
    static Vector subOneOrNothing (Vector a) { return _mm256_subs_epu16 (a, _mm256_set1_epi16 (1)); }
    static Vector mul (Vector a, Vector b) { return _mm256_mullo_epi16 (a, b); }
    static Vector shiftDown8 (Vector a) { return _mm256_srli_epi16 (a, 8); }
    static Vector min (Vector a, Vector b) { return _mm256_min_epi16 (a, b); }
    static Vector max (Vector a, Vector b) { return _mm256_max_epi16 (a, b); }
    static Vector equal (Vector a, Vector b) { return _mm256_cmpeq_epi16 (a, b); }
    static Vector both (Vector a, Vector b) { return _mm256_and_si256 (a, b); }

    struct Window
    {
        __m256i bytes;
    };

    static Window load (const juce::uint8* from) { return { _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (from)) }; }
    static Vector low (Window w) { return _mm256_cvtepu8_epi16 (_mm256_castsi256_si128 (w.bytes)); }
    static Vector high (Window w) { return _mm256_cvtepu8_epi16 (_mm256_extracti128_si256 (w.bytes, 1)); }

    // The lanes put back in bytes, each saturated at 255; the pack works within each half of the
    // vectors, and the permute puts the halves in order.
    static void store (juce::uint8* to, Vector lowLanes, Vector highLanes)
    {
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (to),
                             _mm256_permute4x64_epi64 (_mm256_packus_epi16 (lowLanes, highLanes), 0xd8));
    }
};
} // namespace
} // namespace vellanor

 #define VELLANOR_ROW_LANES Avx2Lanes
 #define VELLANOR_STROKE_ROWS paintStrokeRowsAvx2
 #define VELLANOR_FULL_SPAN blendFullSpanAvx2
 #include "editor/SteepStrokeRowsBuild.h"

 #if defined (__clang__)
  #pragma clang attribute pop
 #else
  #pragma GCC pop_options
 #endif
#endif
