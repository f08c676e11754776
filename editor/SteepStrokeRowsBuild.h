// Builds, for one instruction set, VELLANOR_STROKE_ROWS (the painter of a steep stroke's rows) and
// VELLANOR_FULL_SPAN (its blend of a full span, where VELLANOR_ROW_LANES is defined: the vectors
// of 16-bit lanes that it blends a window of pixels in). Included once, by that build's own source,
// after everything it needs and after any target that build is compiled for: nothing outside it
// runs its instructions.

namespace vellanor
{
namespace
{
#if defined (VELLANOR_ROW_LANES)
// RowBlender::span at the full level, pixel for pixel, made lean for the many short spans of the
// piano's strings: each pixel's multiplier comes straight from its coverage, a window of
// Lanes::windowBytes at a time (Lanes::pixelsPerChunk pixels, and the bytes left over put back as
// they were). A copy of this held in a local keeps everything in registers from row to row.
template <typename Lanes>
struct FullSpanIn
{
    using Vector = typename Lanes::Vector;

    // The colour's bytes, its alpha, each byte's pixel in sub-pixels from the window's first, and
    // the first pixel's bytes.
    Vector sourceLow, sourceHigh, sourceAlpha, pixelLow, pixelHigh, firstPixel;

    static FullSpanIn of (juce::PixelARGB colour)
    {
        constexpr auto numBytes = Lanes::windowBytes, half = numBytes / 2;
        juce::int16 source[numBytes], pixel[numBytes], first[numBytes];
        detail::rgbLanes (colour, source);

        for (int i = 0; i < numBytes; ++i)
        {
            // The bytes left over lie beyond any span.
            pixel[i] = (juce::int16) (i / 3 < Lanes::pixelsPerChunk ? 256 * (i / 3) : 0x4000);
            first[i] = (juce::int16) (i < 3 ? -1 : 0);
        }

        return { Lanes::lanes (source), Lanes::lanes (source + half), Lanes::splat (colour.getAlpha()),
                 Lanes::lanes (pixel), Lanes::lanes (pixel + half), Lanes::lanes (first) };
    }

    bool blend (juce::uint8* line, int lineBytes, int x0, int x1) const
    {
        constexpr auto chunkPixels = Lanes::pixelsPerChunk, chunkBytes = 3 * chunkPixels;
        const auto first = x0 >> 8;
        const auto numPixels = (x1 >> 8) - first + 1;
        const auto numChunks = (numPixels + chunkPixels - 1) / chunkPixels;

        if (numPixels > 60 || (first + chunkPixels * (numChunks - 1)) * 3 + Lanes::windowBytes > lineBytes)
            return false;

        const auto beforeStart = Lanes::both (Lanes::splat (x0 & 0xff), firstPixel);
        auto end = Lanes::splat (x1 - (first << 8));

        // Windows overlap by the bytes that each puts back as they were; each is read before the
        // one before it is stored, so no read waits on a store that overlaps it.
        auto* dest = line + first * 3;
        auto in = Lanes::load (dest);

        for (int chunk = 0; chunk < numChunks; ++chunk, dest += chunkBytes)
        {
            const auto next = chunk + 1 < numChunks ? Lanes::load (dest + chunkBytes) : in;
            auto low = coverageBefore (end, pixelLow);

            if (chunk == 0)
                low = Lanes::sub (low, beforeStart);

            Lanes::store (dest, blendLanes (multipliers (low), sourceLow, Lanes::low (in)),
                          blendLanes (multipliers (coverageBefore (end, pixelHigh)), sourceHigh, Lanes::high (in)));
            end = Lanes::sub (end, Lanes::splat (chunkPixels * 256));
            in = next;
        }

        return true;
    }

    // A pixel's coverage is how much of it lies before the span's end, less how much lies before
    // its start.
    static Vector coverageBefore (Vector end, Vector pixelOfLane)
    {
        return Lanes::min (Lanes::max (Lanes::sub (end, pixelOfLane), Lanes::splat (0)), Lanes::splat (256));
    }

    // The renderer's multiplier of a coverage c at the full level: 256 where whole, else
    // (c * 255) >> 8, which is c - 1 (0 for 0).
    static Vector multipliers (Vector coverage)
    {
        return Lanes::sub (Lanes::subOneOrNothing (coverage), Lanes::equal (coverage, Lanes::splat (256)));
    }

    Vector blendLanes (Vector m, Vector source, Vector pixels) const
    {
        const auto scaled = Lanes::shiftDown8 (Lanes::mul (m, source));
        const auto kept = Lanes::sub (Lanes::splat (256), Lanes::shiftDown8 (Lanes::mul (m, sourceAlpha)));
        return Lanes::add (scaled, Lanes::shiftDown8 (Lanes::mul (pixels, kept)));
    }
};
#endif

#if defined (__SSE2__)
// Four rows' span ends in sub-pixels, rounded to the nearest (even) one as roundToInt rounds, and
// kept within the limits.
__m128i limitedSubPixels (__m128 x, int lowestLimit, int highestLimit)
{
    const auto lowest = _mm_set1_epi32 (lowestLimit), highest = _mm_set1_epi32 (highestLimit);
    const auto v = _mm_cvtps_epi32 (_mm_mul_ps (x, _mm_set1_ps ((float) detail::subPixels)));
    const auto low = _mm_cmplt_epi32 (v, lowest), high = _mm_cmpgt_epi32 (v, highest);
    const auto clamped = _mm_or_si128 (_mm_and_si128 (low, lowest), _mm_andnot_si128 (low, v));
    return _mm_or_si128 (_mm_and_si128 (high, highest), _mm_andnot_si128 (high, clamped));
}
#endif
} // namespace

#if defined (VELLANOR_ROW_LANES)
bool VELLANOR_FULL_SPAN (juce::uint8* line, int lineBytes, int x0, int x1, juce::PixelARGB colour)
{
    return FullSpanIn<VELLANOR_ROW_LANES>::of (colour).blend (line, lineBytes, x0, x1);
}
#endif

void VELLANOR_STROKE_ROWS (const SteepStroke& stroke, int from, int to, int& segment, const juce::Image::BitmapData& pixels,
                           detail::RowBlender& blender, int leftLimit, int rightLimit)
{
    using namespace detail;

    // Everything the rows read is copied into locals, so that it stays in registers: every write
    // to the pixels could otherwise change, for all the compiler knows, any of it.
    auto seg = segment;
    const auto lastSegment = stroke.numSegments - 1;
    const auto noMoreSegments = std::numeric_limits<float>::infinity();
    auto startX = stroke.onPixels[(size_t) seg].x, startY = stroke.onPixels[(size_t) seg].y;
    auto segmentSlope = stroke.slope[(size_t) seg], segmentHalfWidth = stroke.halfWidth[(size_t) seg];
    auto nextY = seg < lastSegment ? stroke.onPixels[(size_t) seg + 1].y : noMoreSegments;
    const auto firstEnd = stroke.first, lastEnd = stroke.last;
    auto* const data = pixels.data;
    const auto lineStride = (size_t) pixels.lineStride;
   #if defined (VELLANOR_ROW_LANES)
    const auto lineBytes = pixels.width * pixels.pixelStride;
    const auto spansFit = pixels.pixelStride == 3;
    const auto span = FullSpanIn<VELLANOR_ROW_LANES>::of (stroke.colour);
   #endif

    for (int row = from; row <= to;)
    {
        // Sampled at the row's middle, as the renderer samples the edges of a steep outline.
        const auto y = (float) row + 0.5f;

        while (y >= nextY)
        {
            ++seg;
            startX = stroke.onPixels[(size_t) seg].x;
            startY = stroke.onPixels[(size_t) seg].y;
            segmentSlope = stroke.slope[(size_t) seg];
            segmentHalfWidth = stroke.halfWidth[(size_t) seg];
            nextY = seg < lastSegment ? stroke.onPixels[(size_t) seg + 1].y : noMoreSegments;
        }

        alignas (16) int x0[4], x1[4];
        int numRows = 1;

       #if defined (__SSE2__)
        // Four rows at once where they share a segment and no end cuts them: the same arithmetic.
        const auto lastY = (float) (row + 3) + 0.5f;

        if (row + 3 <= to && lastY < nextY && (lastY < firstEnd.fromY || y > firstEnd.toY)
            && (lastY < lastEnd.fromY || y > lastEnd.toY))
        {
            const auto ys = _mm_add_ps (_mm_cvtepi32_ps (_mm_add_epi32 (_mm_set1_epi32 (row), _mm_setr_epi32 (0, 1, 2, 3))),
                                        _mm_set1_ps (0.5f));
            const auto centres = _mm_add_ps (_mm_set1_ps (startX),
                                             _mm_mul_ps (_mm_sub_ps (ys, _mm_set1_ps (startY)), _mm_set1_ps (segmentSlope)));
            const auto halfWidths = _mm_set1_ps (segmentHalfWidth);
            _mm_store_si128 (reinterpret_cast<__m128i*> (x0), limitedSubPixels (_mm_sub_ps (centres, halfWidths), leftLimit, rightLimit));
            _mm_store_si128 (reinterpret_cast<__m128i*> (x1), limitedSubPixels (_mm_add_ps (centres, halfWidths), leftLimit, rightLimit));
            numRows = 4;
        }
        else
       #endif
        {
            const auto centre = startX + (y - startY) * segmentSlope;
            auto left = centre - segmentHalfWidth;
            auto right = centre + segmentHalfWidth;
            firstEnd.limit (y, left, right);
            lastEnd.limit (y, left, right);
            x0[0] = juce::jlimit (leftLimit, rightLimit, juce::roundToInt (left * (float) subPixels));
            x1[0] = juce::jlimit (leftLimit, rightLimit, juce::roundToInt (right * (float) subPixels));
        }

        for (int i = 0; i < numRows; ++i, ++row)
        {
            if (x1[i] <= x0[i])
                continue;

           #if defined (VELLANOR_ROW_LANES)
            if (spansFit && span.blend (data + (size_t) row * lineStride, lineBytes, x0[i], x1[i]))
                continue;
           #endif

            blender.setRow (row);

            if (! blender.span (x0[i], x1[i], 255))
            {
                const EdgePoint items[] = { { x0[i], 255 }, { x1[i], 0 } };
                fillRow (blender, items, 2);
            }
        }
    }

    segment = seg;
}
} // namespace vellanor
