#include "PixelTestSupport.h"

#include "editor/SteepStroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace vellanor::testing
{
namespace
{
constexpr int width = 320;
constexpr int height = 200;

// A transform onto the pixels, as the piano view's pictures are placed at the editor's widths and
// the display scales: the picture's pixels per view unit, and where the view's origin lands.
struct StrokeCase
{
    const char* name;
    juce::AffineTransform toPixels;
};

std::ostream& operator<< (std::ostream& out, const StrokeCase& c)
{
    return out << c.name;
}

// A vibrating string's centre line: 13 points running from below the picture to above it, bent
// by up to `amplitude` either side, leaning as the bass strings do.
std::vector<juce::Point<float>> stringLine (float x, float lean, float amplitude, float phase)
{
    std::vector<juce::Point<float>> points;

    for (int i = 0; i <= 12; ++i)
    {
        const auto t = (float) i / 12.0f;
        const auto bend = std::sin (2.9f * t + phase) * (0.8f + 0.2f * std::sin (3.14159f * t + 0.13f * phase)) * amplitude;
        points.emplace_back (x + lean * t + bend, 300.0f - 306.0f * t);
    }

    return points;
}

struct Line
{
    std::vector<juce::Point<float>> points;
    float thickness;
    juce::Colour colour;
};

// Strings of every thickness the view draws (0.33 to 3.1 units), overlapping in courses of three,
// in translucent colours.
std::vector<Line> lines()
{
    std::vector<Line> result;
    juce::Random random (23);

    for (int i = 0; i < 30; ++i)
    {
        const auto thickness = 0.33f + 0.1f * (float) i;
        const auto colour = juce::Colour ((juce::uint32) random.nextInt()).withAlpha (0.3f + 0.6f * random.nextFloat());

        for (int j = 0; j < 3; ++j)
            result.push_back ({ stringLine (6.0f + 7.0f * (float) i + 1.35f * (float) j, 60.0f * random.nextFloat(),
                                            3.2f * random.nextFloat(), (float) (i + j)),
                                thickness, colour });
    }

    return result;
}

juce::Image ground()
{
    return texturedGround (juce::Image::RGB, width, height);
}

juce::Image paintWithJuce (const StrokeCase& c)
{
    auto image = ground();
    juce::Graphics g (image);
    g.addTransform (c.toPixels);

    for (const auto& line : lines())
    {
        juce::Path path;
        path.startNewSubPath (line.points[0]);

        for (size_t i = 1; i < line.points.size(); ++i)
            path.lineTo (line.points[i]);

        g.setColour (line.colour);
        g.strokePath (path, juce::PathStrokeType (line.thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    return image;
}

// Painted by rows through each of the clips in turn, as bands are painted.
juce::Image paintByRows (const StrokeCase& c, const std::vector<juce::Rectangle<int>>& clips)
{
    auto image = ground();
    const auto all = lines();
    std::vector<SteepStroke> strokes (all.size());
    std::vector<const SteepStroke*> order;

    for (size_t i = 0; i < all.size(); ++i)
    {
        EXPECT_TRUE (strokes[i].prepare (all[i].points.data(), (int) all[i].points.size(), all[i].thickness, c.toPixels));
        strokes[i].setColour (all[i].colour);
        order.push_back (&strokes[i]);
    }

    for (const auto& clip : clips)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (clip);
        g.addTransform (c.toPixels);
        EXPECT_TRUE (SteepStroke::canPaintOn (g));
        SteepStroke::paint (g, order.data(), (int) order.size());
    }

    return image;
}

class SteepStrokes : public ::testing::TestWithParam<StrokeCase>
{
};
} // namespace

// Painted by rows, the strings look as JUCE's own stroke draws them: no pixel is more than a
// rounding at an edge or a joint away from it, and the strings keep their width and colour, so
// the ink over the whole picture is the same.
TEST_P (SteepStrokes, LookAsTheRenderersStroke)
{
    const auto expected = paintWithJuce (GetParam());
    const auto painted = paintByRows (GetParam(), { { 0, 0, width, height } });
    int largest = 0, differing = 0;
    double inkDifference = 0.0;

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto p = painted.getPixelAt (x, y), q = expected.getPixelAt (x, y);
            const int d[] = { p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue() };

            for (const auto channel : d)
            {
                largest = juce::jmax (largest, std::abs (channel));
                inkDifference += channel;
            }

            differing += (std::abs (d[0]) > 2 || std::abs (d[1]) > 2 || std::abs (d[2]) > 2) ? 1 : 0;
        }
    }

    std::printf ("%s: largest difference %d, %d pixels differ by more than 2, ink %+.4f per pixel and channel\n",
                 GetParam().name, largest, differing, inkDifference / (3.0 * width * height));
    EXPECT_LE (largest, 8);
    EXPECT_LT (differing, width * height / 1000);
    EXPECT_LT (std::abs (inkDifference) / (3.0 * width * height), 0.01);
}

// Painted in bands of rows, each through its own clip, the picture is the picture painted in one
// piece: in a few bands, and in bands of one to three rows, too few for rows to be worked out
// several at once.
TEST_P (SteepStrokes, BandsGiveTheOnePiecePicture)
{
    std::vector<juce::Rectangle<int>> thinBands;

    for (int top = 0, rows = 1; top < height; top += rows, rows = rows % 3 + 1)
        thinBands.push_back ({ 0, top, width, juce::jmin (rows, height - top) });

    const std::vector<juce::Rectangle<int>> bandings[] = {
        { { 0, 0, width, 37 }, { 0, 37, width, 1 }, { 0, 38, width, 90 }, { 0, 128, width, height - 128 } },
        thinBands,
    };

    const auto whole = paintByRows (GetParam(), { { 0, 0, width, height } });
    const juce::Image::BitmapData a (whole, juce::Image::BitmapData::readOnly);

    for (const auto& clips : bandings)
    {
        const auto bands = paintByRows (GetParam(), clips);
        const juce::Image::BitmapData b (bands, juce::Image::BitmapData::readOnly);
        auto same = true;

        for (int y = 0; y < height; ++y)
            same = same && std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) (width * a.pixelStride)) == 0;

        EXPECT_TRUE (same) << clips.size() << " bands";
    }
}

// Painted with AVX2's wide spans, the picture is the one the baseline's instructions paint.
TEST_P (SteepStrokes, WideRowsGiveTheBaselinesPicture)
{
    if (! SteepStroke::useWideRows (true))
        GTEST_SKIP() << "no AVX2 on this processor";

    const auto wide = paintByRows (GetParam(), { { 0, 0, width, height } });
    SteepStroke::useWideRows (false);
    const auto baseline = paintByRows (GetParam(), { { 0, 0, width, height } });
    SteepStroke::useWideRows (true);

    const juce::Image::BitmapData a (wide, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (baseline, juce::Image::BitmapData::readOnly);
    auto same = true;

    for (int y = 0; y < height; ++y)
        same = same && std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) (width * a.pixelStride)) == 0;

    EXPECT_TRUE (same);
}

INSTANTIATE_TEST_SUITE_P (
    Placements, SteepStrokes,
    ::testing::Values (StrokeCase { "672 wide", juce::AffineTransform::scale (0.7f) },
                       StrokeCase { "961 wide", juce::AffineTransform::scale (961.0f / 960.0f).translated (-0.01f, -0.04f) },
                       StrokeCase { "scale 1.25", juce::AffineTransform::scale (1.25f).translated (-0.5f, -0.5f) },
                       StrokeCase { "1200 wide at scale 1.5", juce::AffineTransform::scale (1.875f).translated (-0.25f, 0.0f) },
                       StrokeCase { "scale 2", juce::AffineTransform::scale (2.0f) },
                       StrokeCase { "1536 wide at scale 2", juce::AffineTransform::scale (3.2f).translated (-150.0f, -60.0f) },
                       StrokeCase { "stretched", juce::AffineTransform::scale (1.4f, 1.1f) }),
    [] (const ::testing::TestParamInfo<StrokeCase>& row) { return testNameOf (row.param.name); });

// A line that leans further than one pixel across for one down, or turns back, is left to be filled
// as its outline.
TEST (SteepStroke, RefusesLinesThatAreNotSteep)
{
    const juce::Point<float> flat[] = { { 0.0f, 0.0f }, { 100.0f, 30.0f } };
    const juce::Point<float> turning[] = { { 0.0f, 0.0f }, { 1.0f, 50.0f }, { 2.0f, 40.0f } };
    const juce::Point<float> string[] = { { 0.0f, 0.0f }, { 3.0f, 50.0f }, { 2.0f, 100.0f } };
    SteepStroke stroke;
    EXPECT_FALSE (stroke.prepare (flat, 2, 1.0f, {}));
    EXPECT_FALSE (stroke.prepare (turning, 3, 1.0f, {}));
    EXPECT_FALSE (stroke.prepare (string, 3, 1.0f, juce::AffineTransform::rotation (0.1f)));
    EXPECT_TRUE (stroke.prepare (string, 3, 1.0f, juce::AffineTransform::scale (2.0f)));
}
} // namespace vellanor::testing
