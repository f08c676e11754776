#pragma once

#include "editor/SteepStroke.h"

namespace vellanor
{
namespace detail
{
class RowBlender;
}

// The painters of a steep stroke's rows from row from to row to, one for each instruction set they
// are built for; each paints the same pixels.
void paintStrokeRowsBaseline (const SteepStroke& stroke, int from, int to, int& segment, const juce::Image::BitmapData& pixels,
                              detail::RowBlender& blender, int leftLimit, int rightLimit);

// Each build's blend of a full span from sub-pixel x0 to x1 onto a row of lineBytes bytes, as
// detail::RowBlender::span blends it at the full level; false, having done nothing, where it
// leaves the span to that. For the tests that compare them.
#if defined (__SSE2__)
 #define VELLANOR_FULL_SPAN_BASELINE 1
bool blendFullSpanBaseline (juce::uint8* line, int lineBytes, int x0, int x1, juce::PixelARGB colour);
#endif

#if defined (__x86_64__) && (defined (__GNUC__) || defined (__clang__))
 #define VELLANOR_STROKE_ROWS_AVX2 1

// Ten pixels of a span at a time in AVX2's 256-bit vectors; only where the processor has them.
void paintStrokeRowsAvx2 (const SteepStroke& stroke, int from, int to, int& segment, const juce::Image::BitmapData& pixels,
                          detail::RowBlender& blender, int leftLimit, int rightLimit);
bool blendFullSpanAvx2 (juce::uint8* line, int lineBytes, int x0, int x1, juce::PixelARGB colour);
#endif
} // namespace vellanor
