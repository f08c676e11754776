#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace vellanor
{
namespace detail
{
class RowBlender;
}

// A thin open line, stroked with mitered joints and butt ends, that runs steadily up or down the
// pixels it is painted on, as the piano's vibrating strings do: prepared once, then painted a row
// at a time without an outline. Each row's coverage comes from where the line's centre crosses
// the middle of the row and the stroke's width along the row, blended as JUCE's software renderer
// blends a row of its own: that differs from the renderer's fill of the stroked outline only by a
// rounding at the edges and at the joints, and at a butt end, which is cut at each row's middle
// rather than smoothed (the strings' ends lie off the picture). A row depends on the line alone,
// never on the clip, so a picture painted in bands of rows is the picture painted in one piece.
class SteepStroke
{
public:
    static constexpr int maxPoints = 16;

    // Prepares the stroke, of the given thickness, of the line through the points, placed on the
    // pixels by toPixels. False where it cannot be painted by rows: more points than maxPoints, a
    // transform that rotates or mirrors, or a line that turns back or leans further than one pixel
    // across for one down; such a line is to be filled as its outline.
    bool prepare (const juce::Point<float>* points, int numPoints, float thickness, const juce::AffineTransform& toPixels);

    void setColour (juce::Colour newColour) noexcept { colour = newColour.getPixelARGB(); }

    // Whether g paints where strokes can be painted by rows: with JUCE's software renderer, into
    // an RGB image, through a one-rectangle clip.
    static bool canPaintOn (juce::Graphics& g);

    // Paints the strokes in the order given, on every row of g's clip, each row getting every stroke
    // in turn (a row's pixels stay in the cache while the strokes cross it). The strokes must have
    // been prepared with g's own transform, and canPaintOn (g) must hold. With a ground (an RGB
    // image), every row of the clip first gets the ground's pixels, as drawing it at the pixels'
    // origin without a transform would put them, just before the strokes cross that row.
    static void paint (juce::Graphics& g, const SteepStroke* const* strokes, int numStrokes,
                       const juce::Image* ground = nullptr);

    // Whether rows are painted with AVX2 where the processor has it (the default) or with the
    // baseline's instructions, which give the same pixels; for the tests and benchmarks that
    // compare the two. Returns whether that is what is used now.
    static bool useWideRows (bool shouldUse);

private:
    // A butt end, as the part of each row it leaves: the stroke lies where a * x + b * y + c >= 0,
    // and the end cuts across it between the rows' middles fromY and toY.
    struct ButtEnd
    {
        float a = 0.0f, b = 0.0f, c = 0.0f, fromY = 0.0f, toY = 0.0f;
        void limit (float y, float& left, float& right) const noexcept;
    };

    // The row painters, one for each instruction set: each paints rows from to to (a strip's,
    // within the stroke's own), the segment reached carried from strip to strip.
    friend void paintStrokeRowsBaseline (const SteepStroke&, int, int, int&, const juce::Image::BitmapData&,
                                         detail::RowBlender&, int, int);
    friend void paintStrokeRowsAvx2 (const SteepStroke&, int, int, int&, const juce::Image::BitmapData&,
                                     detail::RowBlender&, int, int);

    static ButtEnd buttEnd (juce::Point<float> at, juce::Point<float> next, float halfThickness,
                            const juce::AffineTransform& toPixels);

    // The centre line on the pixels, in the order of the rows.
    std::array<juce::Point<float>, maxPoints> onPixels {};
    std::array<float, maxPoints> slope {}, halfWidth {};
    int numSegments = 0, firstRow = 0, lastRow = -1;
    ButtEnd first, last;
    juce::PixelARGB colour;
};
} // namespace vellanor
