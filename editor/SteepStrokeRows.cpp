// The rows of steep strokes in the baseline's instructions: with SSE2, full spans five pixels at a
// time in 128-bit vectors.
#include "editor/SteepStrokeRows.h"

#include "editor/RowBlending.h"

#include <limits>

namespace vellanor
{
namespace
{
#if defined (__SSE2__)
// The sixteen bytes of five pixels and a byte, in 16-bit lanes: eight in each of two vectors.
struct Sse2Lanes
{
    using Vector = __m128i;
    static constexpr int pixelsPerChunk = 5;
    static constexpr int windowBytes = 16;

    static Vector splat (int value) { return _mm_set1_epi16 ((short) value); }
    static Vector lanes (const juce::int16* values) { return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (values)); }
    static Vector add (Vector a, Vector b) { return _mm_add_epi16 (a, b); }
    static Vector sub (Vector a, Vector b) { return _mm_sub_epi16 (a, b); }
    static Vector subOneOrNothing (Vector a) { return _mm_subs_epu16 (a, _mm_set1_epi16 (1)); }
    static Vector mul (Vector a, Vector b) { return _mm_mullo_epi16 (a, b); }
    static Vector shiftDown8 (Vector a) { return _mm_srli_epi16 (a, 8); }
    static Vector min (Vector a, Vector b) { return _mm_min_epi16 (a, b); }
    static Vector max (Vector a, Vector b) { return _mm_max_epi16 (a, b); }
    static Vector equal (Vector a, Vector b) { return _mm_cmpeq_epi16 (a, b); }
    static Vector both (Vector a, Vector b) { return _mm_and_si128 (a, b); }

    struct Window
    {
        __m128i bytes;
    };

    static Window load (const juce::uint8* from) { return { _mm_loadu_si128 (reinterpret_cast<const __m128i*> (from)) }; }
    static Vector low (Window w) { return _mm_unpacklo_epi8 (w.bytes, _mm_setzero_si128()); }
    static Vector high (Window w) { return _mm_unpackhi_epi8 (w.bytes, _mm_setzero_si128()); }

    // The lanes put back in bytes, each saturated at 255.
    static void store (juce::uint8* to, Vector lowLanes, Vector highLanes)
    {
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (to), _mm_packus_epi16 (lowLanes, highLanes));
    }
};

 #define VELLANOR_ROW_LANES Sse2Lanes
#endif
} // namespace
} // namespace vellanor

#define VELLANOR_STROKE_ROWS paintStrokeRowsBaseline
#define VELLANOR_FULL_SPAN blendFullSpanBaseline
#include "editor/SteepStrokeRowsBuild.h"
