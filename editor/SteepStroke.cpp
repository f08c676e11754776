/*
 * Paints near-vertical polylines a pixel row at a time, straight into a software-rendered image.
 * prepare maps the points to pixels in order of increasing y and stores each segment's x change
 * per row and half width along a row, along with the butt ends and the first and last rows. A
 * failed prepare leaves numSegments at zero, so paint skips that stroke. paint walks the clip in
 * strips, copying ground rows first. It then hands each stroke's rows to the row painter chosen by
 * a shared atomic flag, carrying each stroke's reached segment from strip to strip.
 */
#include "editor/SteepStroke.h"

#include "editor/RowBlending.h"
#include "editor/SteepStrokeRows.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace vellanor
{
using namespace detail;

void SteepStroke::ButtEnd::limit (float y, float& left, float& right) const noexcept
{
    if (y < fromY || y > toY)
        return;

    // Solves a * x + rest >= 0 for x. A positive a raises left, and a negative a lowers right.
    // With a zero a, the whole row is in or out by the sign of rest, and out gives an empty span.
    // For a = 1 and rest = -10, left becomes at least 10.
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
    // The transform only scales and shifts, so the end's half-plane u · (p - at) >= 0 carries over
    // to pixels by dividing each part of u by its axis's scale, measured from the transformed
    // centre.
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
    // mat11 is positive, so reversing the points when the last lies above the first orders them by
    // increasing pixel y.
    const auto pointAt = [&] (int i) { return points[downwards ? i : numPoints - 1 - i]; };

    for (int i = 0; i < numPoints; ++i)
        onPixels[(size_t) i] = pointAt (i).transformedBy (toPixels);

    for (int i = 0; i + 1 < numPoints; ++i)
    {
        const auto across = onPixels[(size_t) i + 1].x - onPixels[(size_t) i].x;
        const auto down = onPixels[(size_t) i + 1].y - onPixels[(size_t) i].y;
        const auto along = pointAt (i + 1) - pointAt (i);

        // Each segment must move strictly down and at most one pixel across per pixel down; the
        // negated tests also reject NaN. A segment 3 across for 2 down fails.
        if (! (down > 0.0f) || ! (std::abs (across) <= down))
            return false;

        // For a local segment (3, 4) with thickness 2 and mat00 1, the half width below is 0.5 * 2
        // * 5 / 4 = 1.25.
        slope[(size_t) i] = across / down;
        // Along a row the stroke is wider than its thickness by the line's lean.
        halfWidth[(size_t) i] = toPixels.mat00 * 0.5f * thickness * along.getDistanceFromOrigin() / along.y;
    }

    first = buttEnd (pointAt (0), pointAt (1), 0.5f * thickness, toPixels);
    // The last end takes the point before it as its neighbour, so its half-plane faces back into
    // the line.
    last = buttEnd (pointAt (numPoints - 1), pointAt (numPoints - 2), 0.5f * thickness, toPixels);
    // Rows are sampled at their middles, row + 0.5: fromY 10.2 gives first row 10 (middle 10.5),
    // and toY 20.4 gives last row 19 (middle 19.5).
    firstRow = (int) std::ceil (first.fromY - 0.5f);
    lastRow = (int) std::floor (last.toY - 0.5f);
    numSegments = numPoints - 1;
    return true;
}

namespace
{
#if VELLANOR_STROKE_ROWS_AVX2
constexpr auto paintWideRows = paintStrokeRowsAvx2;

bool processorHasWideRows()
{
    return juce::SystemStats::hasAVX2();
}
#else
constexpr auto paintWideRows = paintStrokeRowsBaseline;

bool processorHasWideRows()
{
    return false;
}
#endif

std::atomic<bool> wideRows { processorHasWideRows() };
} // namespace

bool SteepStroke::useWideRows (bool shouldUse)
{
    wideRows.store (shouldUse && processorHasWideRows());
    return wideRows.load();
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

    const auto paintRows = wideRows.load (std::memory_order_relaxed) ? paintWideRows : paintStrokeRowsBaseline;

    // Per stroke, for this thread: its blender and the segment it has reached.
    thread_local std::vector<RowBlender> blenders;
    // These vectors are kept per thread and reused between calls. segments restarts at 0 on every
    // call, so each stroke begins at its first segment.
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

    // Strips hold about 256 KiB of rows and at least 8: a line stride of 4096 bytes gives 64 rows.
    for (int stripTop = top; stripTop <= bottom; stripTop += stripRows)
    {
        const auto stripBottom = juce::jmin (bottom, stripTop + stripRows - 1);

        // A strip's ground rows are copied before any stroke paints them, so the strokes land on
        // top.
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

            // segments[s] is passed by reference, so where the painter stops is where the next
            // strip starts.
            paintRows (stroke, from, to, segments[(size_t) s], pixels, blenders[(size_t) s], leftLimit, rightLimit);
        }
    }
}
} // namespace vellanor
