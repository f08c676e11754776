#include "editor/DirectFill.h"

#include "editor/RowBlending.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#if defined (_MSC_VER)
 #define OUT_OF_LINE __declspec (noinline)
#else
 #define OUT_OF_LINE __attribute__ ((noinline))
#endif

namespace vellanor
{
using namespace detail;

namespace
{
// The edge points of one fill, row by row over the clip's rows, in memory that each thread keeps
// from fill to fill: the renderer's own table is allocated anew for every fill, over the clip's
// full height, with room for dozens of points per row. Every row's count is back at 0 once its
// points are used, so a new fill starts on a clear table.
class EdgeRows
{
public:
    // Where the points go, copied out so that writing a point cannot be taken to change it.
    struct Writer
    {
        int* counts;
        EdgePoint* points;
        int perRowShift;
    };

    Writer reset (int numRowsToHold)
    {
        numRows = numRowsToHold;
        perRowShift = 3;

        if (counts.size() < (size_t) numRows)
            counts.resize ((size_t) numRows, 0);

        if (points.size() < ((size_t) numRows << perRowShift))
            points.resize ((size_t) numRows << perRowShift);

        firstRow = numRows;
        lastRow = -1;
        return writer();
    }

    Writer writer() { return { counts.data(), points.data(), perRowShift }; }

    void coverRows (int first, int last)
    {
        firstRow = juce::jmin (firstRow, first);
        lastRow = juce::jmax (lastRow, last);
    }

    // Twice the room for every row; the rows move from the last down, so none overwrites another.
    Writer makeRoom()
    {
        const auto perRow = 1 << perRowShift;
        const auto wider = 2 * perRow;

        if (points.size() < (size_t) (numRows * wider))
            points.resize ((size_t) (numRows * wider));

        for (int r = numRows; --r > 0;)
            std::copy_backward (points.begin() + r * perRow, points.begin() + r * perRow + counts[(size_t) r],
                                points.begin() + r * wider + counts[(size_t) r]);

        ++perRowShift;
        return writer();
    }

    int firstRow = 0, lastRow = -1;

    // The points of row r, which then counts as empty again.
    int take (int r, EdgePoint*& rowPoints)
    {
        rowPoints = points.data() + ((size_t) r << perRowShift);
        return std::exchange (counts[(size_t) r], 0);
    }

private:
    std::vector<int> counts;
    std::vector<EdgePoint> points;
    int numRows = 0, perRowShift = 3;
};

struct Segment
{
    double startX, multiplier;
    int startY, y1, y2, stepSize, direction, minX, maxX;
};

// One edge's points, a step at a time. Kept out of line: inlined into the fill, its loop loses its
// registers to everything around it.
OUT_OF_LINE EdgeRows::Writer addSegment (EdgeRows& rows, EdgeRows::Writer to, Segment e)
{
    auto y1 = e.y1;

    do
    {
        const auto step = juce::jmin (e.stepSize, e.y2 - y1, 256 - (y1 & 255));
        const auto x = juce::jlimit (e.minX, e.maxX, juce::roundToInt (e.startX + e.multiplier * ((y1 + (step >> 1)) - e.startY)));
        const auto row = y1 >> 8;
        auto& count = to.counts[row];

        if (count == (1 << to.perRowShift))
            to = rows.makeRoom();

        to.points[((size_t) row << to.perRowShift) + (size_t) count++] = { x, e.direction * step };
        y1 += step;
    }
    while (y1 < e.y2);

    return to;
}

// The renderer's edge table construction, point for point (the same rounding and steps), for a
// table whose bounds are the clip's.
void addEdges (EdgeRows& rows, EdgeRows::Writer to, const juce::Path& path, const juce::AffineTransform& transform,
               juce::Rectangle<int> bounds)
{
    const auto leftLimit = subPixels * bounds.getX();
    const auto topLimit = subPixels * bounds.getY();
    const auto rightLimit = subPixels * bounds.getRight();
    const auto heightLimit = subPixels * bounds.getHeight();

    juce::PathFlatteningIterator iter (path, transform);

    while (iter.next())
    {
        auto y1 = juce::roundToInt (iter.y1 * 256.0f);
        auto y2 = juce::roundToInt (iter.y2 * 256.0f);

        if (y1 == y2)
            continue;

        y1 -= topLimit;
        y2 -= topLimit;

        const auto startY = y1;
        int direction = -1;

        if (y1 > y2)
        {
            std::swap (y1, y2);
            direction = 1;
        }

        y1 = juce::jmax (y1, 0);
        y2 = juce::jmin (y2, heightLimit);

        if (y1 >= y2)
            continue;

        rows.coverRows (y1 >> 8, (y2 - 1) >> 8);
        const double startX = 256.0f * iter.x1;
        const double multiplier = (iter.x2 - iter.x1) / (iter.y2 - iter.y1);
        const auto stepSize = juce::jlimit (1, 256, 256 / (1 + (int) std::abs (multiplier)));
        to = addSegment (rows, to, { startX, multiplier, startY, y1, y2, stepSize, direction, leftLimit, rightLimit - 1 });
    }
}

// The level of a winding, as the renderer's edge tables turn it into one.
int levelOfWinding (int winding, bool useNonZeroWinding)
{
    auto level = std::abs (winding);

    if (level < subPixels)
        return level;

    if (useNonZeroWinding)
        return 255;

    level &= 511;
    return level < subPixels ? level : 511 - level;
}

// Sorts one row's points and turns their windings into levels, as the renderer does; returns how
// many points are left.
int levelsOfRow (EdgePoint* items, int num, bool useNonZeroWinding)
{
    // A thin shape crosses most rows twice.
    if (num == 2)
    {
        if (items[0].x > items[1].x)
            std::swap (items[0], items[1]);

        if (items[0].x == items[1].x)
            return 1;

        items[0].level = levelOfWinding (items[0].level, useNonZeroWinding);
        items[1].level = 0;
        return 2;
    }

    if (num < 16)
    {
        for (int i = 1; i < num; ++i)
            for (int j = i; j > 0 && items[j].x < items[j - 1].x; --j)
                std::swap (items[j], items[j - 1]);
    }
    else
    {
        std::sort (items, items + num, [] (const EdgePoint& a, const EdgePoint& b) { return a.x < b.x; });
    }

    const auto* src = items;
    const auto* const end = items + num;
    auto* out = items;
    int winding = 0;

    while (src < end)
    {
        winding += src->level;
        const auto x = src->x;
        ++src;

        while (src < end && src->x == x)
            winding += (src++)->level;

        *out++ = { x, levelOfWinding (winding, useNonZeroWinding) };
    }

    (out - 1)->level = 0;
    return (int) (out - items);
}


// The renderer's rows of the filled path, each blended in the colour that colourOfRow gives for
// its row of pixels.
template <typename ColourOfRow>
void fillEdgeRows (SavedState& state, const juce::Path& path, const juce::AffineTransform& pathTransform,
                   const ColourOfRow& colourOfRow)
{
    if (path.isEmpty())
        return;

    const auto transform = state.transform.getTransformWith (pathTransform);
    const auto bounds = state.clip->getClipBounds();

    if (! path.getBoundsTransformed (transform).getSmallestIntegerContainer().intersects (bounds))
        return;

    thread_local EdgeRows threadRows;
    auto& rows = threadRows;
    addEdges (rows, rows.reset (bounds.getHeight()), path, transform, bounds);

    const juce::Image::BitmapData pixels (state.image, juce::Image::BitmapData::readWrite);
    std::optional<RowBlender> blender;
    juce::uint32 blenderColour = 0;
    const auto nonZero = path.isUsingNonZeroWinding();

    for (int r = rows.firstRow; r <= rows.lastRow; ++r)
    {
        EdgePoint* items = nullptr;
        const auto count = rows.take (r, items);

        if (count == 0)
            continue;

        const auto y = bounds.getY() + r;
        const juce::PixelARGB colour = colourOfRow (y);

        if (! blender || colour.getNativeARGB() != blenderColour)
        {
            blender.emplace (pixels, colour);
            blenderColour = colour.getNativeARGB();
        }

        const auto num = levelsOfRow (items, count, nonZero);
        blender->setRow (y);

        if (! (num == 2 && blender->span (items[0].x, items[1].x, items[0].level)))
            fillRow (*blender, items, num);
    }
}
} // namespace

void fillPathDirectly (juce::Graphics& g, const juce::Path& path, const juce::AffineTransform& pathTransform)
{
    auto* state = softwareRendererState (g);

    if (! canFillDirectly (state))
    {
        g.fillPath (path, pathTransform);
        return;
    }

    const auto colour = state->fillType.colour.getPixelARGB();
    fillEdgeRows (*state, path, pathTransform, [colour] (int) { return colour; });
}

void fillPathShadedDownDirectly (juce::Graphics& g, const juce::Path& path, const juce::AffineTransform& pathTransform)
{
    auto* state = softwareRendererState (g);

    if (! canFillRowsDirectly (state) || ! state->fillType.isGradient() || state->fillType.gradient->isRadial)
    {
        g.fillPath (path, pathTransform);
        return;
    }

    const auto& gradient = *state->fillType.gradient;
    const auto toPixels = state->transform.getTransformWith (state->fillType.transform);
    const auto from = gradient.point1.transformedBy (toPixels);
    const auto to = gradient.point2.transformedBy (toPixels);

    if (! (std::abs (from.x - to.x) < 0.001f && std::abs (to.y - from.y) >= 0.001f))
    {
        g.fillPath (path, pathTransform);
        return;
    }

    // The gradient's colour at the middle of each row, where the renderer takes it too.
    const auto opacity = state->fillType.getOpacity();
    fillEdgeRows (*state, path, pathTransform, [&] (int y)
    {
        const auto position = juce::jlimit (0.0, 1.0, ((double) y + 0.5 - from.y) / (double) (to.y - from.y));
        return gradient.getColourAtPosition (position).withMultipliedAlpha (opacity).getPixelARGB();
    });
}

void drawLineDirectly (juce::Graphics& g, juce::Line<float> line, float thickness)
{
    juce::Path path;
    path.addLineSegment (line, thickness);
    fillPathDirectly (g, path);
}
} // namespace vellanor
