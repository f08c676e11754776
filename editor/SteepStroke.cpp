#include "editor/SteepStroke.h"

#include "editor/RowBlending.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace vellanor
{
using namespace detail;

void SteepStroke::ButtEnd::limit (float y, float& left, float& right) const noexcept
{
    if (y < fromY || y > toY)
        return;

    const auto rest = b * y + c;

    if (a > 0.0f)
        left = juce::jmax (left, -rest / a);
    else if (a < 0.0f)
        right = juce::jmin (right, -rest / a);
    else if (rest < 0.0f)
        right = left;
}

// The end at point `at` of the line, whose neighbouring point is `next`.
SteepStroke::ButtEnd SteepStroke::buttEnd (juce::Point<float> at, juce::Point<float> next, float halfThickness,
                                           const juce::AffineTransform& toPixels)
{
    const auto along = next - at;
    const auto u = along / along.getDistanceFromOrigin();
    const juce::Point<float> across (-u.y * halfThickness, u.x * halfThickness);
    const auto corner1 = (at + across).transformedBy (toPixels);
    const auto corner2 = (at - across).transformedBy (toPixels);
    const auto centre = at.transformedBy (toPixels);

    ButtEnd end;
    end.a = u.x / toPixels.mat00;
    end.b = u.y / toPixels.mat11;
    end.c = -(centre.x * end.a + centre.y * end.b);
    end.fromY = juce::jmin (corner1.y, corner2.y);
    end.toY = juce::jmax (corner1.y, corner2.y);
    return end;
}

bool SteepStroke::prepare (const juce::Point<float>* points, int numPoints, float thickness,
                           const juce::AffineTransform& toPixels)
{
    numSegments = 0;

    if (numPoints < 2 || numPoints > maxPoints || toPixels.mat01 != 0.0f || toPixels.mat10 != 0.0f
        || ! (toPixels.mat00 > 0.0f) || ! (toPixels.mat11 > 0.0f))
        return false;

    // In the order of the rows; the stroke is the same either way.
    const auto downwards = points[numPoints - 1].y >= points[0].y;
    const auto pointAt = [&] (int i) { return points[downwards ? i : numPoints - 1 - i]; };

    for (int i = 0; i < numPoints; ++i)
        onPixels[(size_t) i] = pointAt (i).transformedBy (toPixels);

    for (int i = 0; i + 1 < numPoints; ++i)
    {
        const auto across = onPixels[(size_t) i + 1].x - onPixels[(size_t) i].x;
        const auto down = onPixels[(size_t) i + 1].y - onPixels[(size_t) i].y;
        const auto along = pointAt (i + 1) - pointAt (i);

        if (! (down > 0.0f) || ! (std::abs (across) <= down))
            return false;

        slope[(size_t) i] = across / down;
        // Along a row the stroke is wider than its thickness by the line's lean.
        halfWidth[(size_t) i] = toPixels.mat00 * 0.5f * thickness * along.getDistanceFromOrigin() / along.y;
    }

    first = buttEnd (pointAt (0), pointAt (1), 0.5f * thickness, toPixels);
    last = buttEnd (pointAt (numPoints - 1), pointAt (numPoints - 2), 0.5f * thickness, toPixels);
    firstRow = (int) std::ceil (first.fromY - 0.5f);
    lastRow = (int) std::floor (last.toY - 0.5f);
    numSegments = numPoints - 1;
    return true;
}

bool SteepStroke::canPaintOn (juce::Graphics& g)
{
    return canBlendRowsDirectly (softwareRendererState (g));
}

void SteepStroke::paint (juce::Graphics& g, const SteepStroke* const* strokes, int numStrokes, const juce::Image* ground)
{
    auto* state = softwareRendererState (g);
    const auto clip = state->clip->getClipBounds().getIntersection (state->image.getBounds());

    if (clip.isEmpty() || (numStrokes <= 0 && ground == nullptr))
        return;

    const auto leftLimit = subPixels * clip.getX();
    const auto rightLimit = subPixels * clip.getRight() - 1;
    const juce::Image::BitmapData pixels (state->image, juce::Image::BitmapData::readWrite);

    // Per stroke, for this thread: its blender and the segment it has reached.
    thread_local std::vector<RowBlender> blenders;
    thread_local std::vector<int> segments;
    blenders.clear();
    segments.assign ((size_t) numStrokes, 0);
    int top = clip.getBottom(), bottom = clip.getY() - 1;

    for (int s = 0; s < numStrokes; ++s)
    {
        blenders.emplace_back (pixels, strokes[s]->colour);
        top = juce::jmin (top, strokes[s]->firstRow);
        bottom = juce::jmax (bottom, strokes[s]->lastRow);
    }

    top = ground != nullptr ? clip.getY() : juce::jmax (top, clip.getY());
    bottom = ground != nullptr ? clip.getBottom() - 1 : juce::jmin (bottom, clip.getBottom() - 1);

    // The ground's rows, copied a strip at a time just before the strokes cross them.
    std::optional<juce::Image::BitmapData> groundPixels;
    const auto groundColumns = ground != nullptr ? clip.getIntersection (ground->getBounds()) : juce::Rectangle<int>();

    if (! groundColumns.isEmpty())
        groundPixels.emplace (*ground, juce::Image::BitmapData::readOnly);

    // A strip of rows at a time, every stroke in turn over the whole strip: each row still gets
    // the strokes in their order, while the strip's pixels stay in the cache and each stroke's
    // data is read once per strip rather than once per row.
    const auto stripRows = juce::jmax (8, (256 * 1024) / juce::jmax (1, pixels.lineStride));

    for (int stripTop = top; stripTop <= bottom; stripTop += stripRows)
    {
        const auto stripBottom = juce::jmin (bottom, stripTop + stripRows - 1);

        if (groundPixels)
            for (int row = juce::jmax (stripTop, groundColumns.getY()); row <= juce::jmin (stripBottom, groundColumns.getBottom() - 1); ++row)
                std::memcpy (pixels.getPixelPointer (groundColumns.getX(), row),
                             groundPixels->getPixelPointer (groundColumns.getX(), row),
                             (size_t) (groundColumns.getWidth() * pixels.pixelStride));

        for (int s = 0; s < numStrokes; ++s)
        {
            const auto& stroke = *strokes[s];
            const auto from = juce::jmax (stripTop, stroke.firstRow);
            const auto to = juce::jmin (stripBottom, stroke.lastRow);

            if (from > to || stroke.numSegments == 0)
                continue;

            stroke.paintRows (from, to, segments[(size_t) s], pixels, blenders[(size_t) s], leftLimit, rightLimit);
        }
    }
}

void SteepStroke::paintRows (int from, int to, int& segment, const juce::Image::BitmapData& pixels, RowBlender& blender,
                             int leftLimit, int rightLimit) const
{
    // Everything the rows read is copied into locals, so that it stays in registers: every write
    // to the pixels could otherwise change, for all the compiler knows, any of it.
    auto seg = segment;
    const auto lastSegment = numSegments - 1;
    const auto noMoreSegments = std::numeric_limits<float>::infinity();
    auto startX = onPixels[(size_t) seg].x, startY = onPixels[(size_t) seg].y;
    auto segmentSlope = slope[(size_t) seg], segmentHalfWidth = halfWidth[(size_t) seg];
    auto nextY = seg < lastSegment ? onPixels[(size_t) seg + 1].y : noMoreSegments;
    const auto firstEnd = first, lastEnd = last;
    auto* const data = pixels.data;
    const auto lineStride = (size_t) pixels.lineStride;
   #if defined (__SSE2__)
    const auto lineBytes = pixels.width * pixels.pixelStride;
    const auto span = pixels.pixelStride == 3 ? std::optional<FullSpan> (FullSpan::of (colour)) : std::nullopt;
   #endif

    const auto advanceTo = [&] (float y)
    {
        while (y >= nextY)
        {
            ++seg;
            startX = onPixels[(size_t) seg].x;
            startY = onPixels[(size_t) seg].y;
            segmentSlope = slope[(size_t) seg];
            segmentHalfWidth = halfWidth[(size_t) seg];
            nextY = seg < lastSegment ? onPixels[(size_t) seg + 1].y : noMoreSegments;
        }
    };

    // Whether rows from y to lastY lie clear of both ends' cuts.
    const auto clearOfEnds = [&] (float y, float lastY)
    {
        return (lastY < firstEnd.fromY || y > firstEnd.toY) && (lastY < lastEnd.fromY || y > lastEnd.toY);
    };

    const auto blendSpan = [&] (int row, int x0, int x1) VELLANOR_ALWAYS_INLINE
    {
        if (x1 <= x0)
            return;

       #if defined (__SSE2__)
        if (span && span->blend (data + (size_t) row * lineStride, lineBytes, x0, x1))
            return;
       #endif

        blender.setRow (row);

        if (! blender.span (x0, x1, 255))
        {
            const EdgePoint items[] = { { x0, 255 }, { x1, 0 } };
            fillRow (blender, items, 2);
        }
    };

    for (int row = from; row <= to;)
    {
        // Sampled at the row's middle, as the renderer samples the edges of a steep outline.
        const auto y = (float) row + 0.5f;
        advanceTo (y);

       #if defined (__SSE2__)
        // Four rows at once where they share a segment and no end cuts them: the same arithmetic,
        // rounded to the nearest (even) sub-pixel as roundToInt rounds.
        if (const auto lastY = (float) (row + 3) + 0.5f; row + 3 <= to && lastY < nextY && clearOfEnds (y, lastY))
        {
            const auto ys = _mm_add_ps (_mm_cvtepi32_ps (_mm_add_epi32 (_mm_set1_epi32 (row), _mm_setr_epi32 (0, 1, 2, 3))),
                                        _mm_set1_ps (0.5f));
            const auto centres = _mm_add_ps (_mm_set1_ps (startX),
                                             _mm_mul_ps (_mm_sub_ps (ys, _mm_set1_ps (startY)), _mm_set1_ps (segmentSlope)));
            const auto halfWidths = _mm_set1_ps (segmentHalfWidth);
            const auto toSubPixels = _mm_set1_ps ((float) subPixels);
            const auto lowest = _mm_set1_epi32 (leftLimit), highest = _mm_set1_epi32 (rightLimit);

            const auto limited = [&] (__m128 x)
            {
                const auto v = _mm_cvtps_epi32 (_mm_mul_ps (x, toSubPixels));
                const auto low = _mm_cmplt_epi32 (v, lowest), high = _mm_cmpgt_epi32 (v, highest);
                const auto clamped = _mm_or_si128 (_mm_and_si128 (low, lowest), _mm_andnot_si128 (low, v));
                return _mm_or_si128 (_mm_and_si128 (high, highest), _mm_andnot_si128 (high, clamped));
            };

            alignas (16) int x0[4], x1[4];
            _mm_store_si128 (reinterpret_cast<__m128i*> (x0), limited (_mm_sub_ps (centres, halfWidths)));
            _mm_store_si128 (reinterpret_cast<__m128i*> (x1), limited (_mm_add_ps (centres, halfWidths)));

            for (int i = 0; i < 4; ++i)
                blendSpan (row + i, x0[i], x1[i]);

            row += 4;
            continue;
        }
       #endif

        const auto centre = startX + (y - startY) * segmentSlope;
        auto left = centre - segmentHalfWidth;
        auto right = centre + segmentHalfWidth;
        firstEnd.limit (y, left, right);
        lastEnd.limit (y, left, right);

        blendSpan (row, juce::jlimit (leftLimit, rightLimit, juce::roundToInt (left * (float) subPixels)),
                   juce::jlimit (leftLimit, rightLimit, juce::roundToInt (right * (float) subPixels)));
        ++row;
    }

    segment = seg;
}
} // namespace vellanor
