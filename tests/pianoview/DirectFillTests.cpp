/*
 * Checks that fillPathDirectly and fillPathShadedDownDirectly paint what juce::Graphics::fillPath
 * paints, under each transform listed at the bottom. Each test paints one picture twice onto the
 * same ground, once through the renderer and once through the direct fill, and compares the stored
 * pixel bytes. Both runs take their shapes and colours from forEachShape or from a seeded Random.
 * They match only while both runs consume random numbers in the same order. The plain fill must
 * match exactly over the whole image; the gradient fill may be up to 6 off in any channel.
 */
#include "PixelTestSupport.h"

#include "editor/DirectFill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace vellanor::testing
{
namespace
{
// differingPixels compares over this whole area, so pixels outside the clip must match too.
constexpr int width = 300;
constexpr int height = 160;

// One row of the parameterised suite: the transform both fills are painted under and the format of
// the image they land on. Only the last case sets transparentGround.
struct FillCase
{
    const char* name;
    juce::AffineTransform transform;
    juce::Image::PixelFormat format;
    bool transparentGround = false; // else opaque and textured
};

// Each run gets its own fresh ground, either a cleared image or texturedGround's opaque picture,
// so the two runs start from the same pixels.
juce::Image groundFor (const FillCase& c)
{
    return c.transparentGround ? juce::Image (c.format, width, height, true, juce::SoftwareImageType())
                               : texturedGround (c.format, width, height);
}

// Lets Google Test print a failing case by its name instead of its raw bytes.
std::ostream& operator<< (std::ostream& out, const FillCase& c)
{
    return out << c.name;
}

// Builds a stroked string of 13 points that rises from y 150 to y -6, so its top end runs past the
// image's top edge. With t from 0 to 1 it drifts 20 units right plus a sine of the given
// amplitude; for i = 0 the point is (x + amplitude·sin(phase), 150). scaleForAccuracy goes to
// createStrokedPath so the outline is flattened finely enough for the scale it is drawn at.
juce::Path wavyString (float x, float thickness, float amplitude, float phase, float scaleForAccuracy)
{
    juce::Path line;

    for (int i = 0; i <= 12; ++i)
    {
        const auto t = (float) i / 12.0f;
        const juce::Point<float> p (x + 20.0f * t + amplitude * std::sin (2.9f * t + phase), 150.0f - 156.0f * t);

        if (i == 0)
            line.startNewSubPath (p);
        else
            line.lineTo (p);
    }

    juce::Path outline;
    juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createStrokedPath (outline, line, {}, scaleForAccuracy);
    return outline;
}

// Shapes of every kind the renderer meets: thin and wide strings, curves, nearly flat edges that
// put many points on one row, overlaps under both winding rules, shapes past the image's edges.
void forEachShape (float scaleForAccuracy, const std::function<void (const juce::Path&, const juce::AffineTransform&, juce::Colour)>& fill)
{
    // The fixed seed is what lets both runs of paint draw the same shapes in the same colours:
    // each call of fill consumes random numbers in the same order.
    juce::Random random (17);
    // Alpha runs from 0.15 to 1.0, so most shapes blend with what lies under them.
    const auto colour = [&random] { return juce::Colour (random.nextInt()).withAlpha (0.15f + 0.85f * random.nextFloat()); };

    // Forty strings run from x 4 to 288.7 and from 0.3 to 3.42 units thick, from hairlines to
    // several pixels.
    for (int i = 0; i < 40; ++i)
        fill (wavyString (4.0f + 7.3f * (float) i, 0.3f + 0.08f * (float) i, 3.0f * random.nextFloat(), (float) i,
                          scaleForAccuracy),
              {}, colour());

    juce::Path block;
    block.addRoundedRectangle (40.0f, 30.0f, 12.5f, 17.0f, 1.5f);

    // Eight blocks are tilted from -0.08 to 0.06 radians about (46, 38), each moved 29 right and 7
    // down from the last.
    for (int i = 0; i < 8; ++i)
        fill (block, juce::AffineTransform::rotation (0.02f * (float) (i - 4), 46.0f, 38.0f).translated (29.0f * (float) i, 7.0f * (float) i),
              colour());

    juce::Path flat;
    // The edges fall 1.3 units over 280, so one pixel row crosses long stretches of nearly
    // horizontal edge.
    flat.addTriangle (10.0f, 100.0f, 290.0f, 100.7f, 150.0f, 101.3f);
    fill (flat, {}, colour());

    juce::Path opaque;
    opaque.addEllipse (200.0f, 20.0f, 60.0f, 40.0f);
    // The only shape drawn fully opaque.
    fill (opaque, {}, juce::Colours::darkgreen);

    // The same star and ellipse are filled under non-zero and even-odd winding; the even-odd copy
    // is moved 60 right.
    for (const auto useNonZero : { true, false })
    {
        juce::Path star;
        star.addStar ({ 120.0f, 60.0f }, 7, 10.0f, 45.0f, 0.3f);
        star.addEllipse (100.0f, 40.0f, 50.0f, 50.0f);
        star.setUsingNonZeroWinding (useNonZero);
        fill (star, juce::AffineTransform::translation (useNonZero ? 0.0f : 60.0f, 0.0f), colour());
    }

    juce::Path past;
    // Both rectangles start at fractional coordinates. One runs past the left and top edges, the
    // other past the right and bottom ones, to x 330.3 and y 190.6 on a 300 × 160 image.
    past.addRectangle (-20.5f, -10.25f, 60.0f, 30.0f);
    past.addRectangle (270.3f, 130.6f, 60.0f, 60.0f);
    fill (past, {}, colour());

    for (int i = 0; i < 10; ++i)
    {
        juce::Path line;
        // Ten nearly vertical lines, each slanting 4 units, from 0.2 to 6.5 units thick.
        line.addLineSegment ({ 5.0f + 29.0f * (float) i, 5.0f, 9.0f + 29.0f * (float) i, 155.0f }, 0.2f + 0.7f * (float) i);
        fill (line, {}, colour());
    }
}

juce::Image paint (const FillCase& c, juce::Rectangle<int> clip, bool direct)
{
    auto image = groundFor (c);

    juce::Graphics g (image);
    // The clip is set before the transform, so it is in image pixels.
    g.reduceClipRegion (clip);
    g.addTransform (c.transform);
    // sqrt(|determinant|) is the transform's area scale: 1.25 for scale 1.25, about 0.954 for
    // scale (0.7, 1.3) and 1 for a rotation.
    const auto accuracy = std::sqrt (std::abs (c.transform.getDeterminant()));

    forEachShape (accuracy, [&] (const juce::Path& path, const juce::AffineTransform& t, juce::Colour colour)
    {
        g.setColour (colour);

        if (direct)
            fillPathDirectly (g, path, t);
        else
            g.fillPath (path, t);
    });

    return image;
}

// A pixel as it is stored (premultiplied where the image has alpha): the colour that getPixelAt
// gives back from a faint pixel can hide a difference, or blow one up.
juce::PixelARGB storedPixel (const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto* p = pixels.getPixelPointer (x, y);

    // ARGB pixels are read as stored, premultiplied. An RGB pixel is widened into a PixelARGB so
    // both formats compare the same way.
    if (pixels.pixelFormat == juce::Image::ARGB)
        return *reinterpret_cast<const juce::PixelARGB*> (p);

    juce::PixelARGB argb;
    argb.set (*reinterpret_cast<const juce::PixelRGB*> (p));
    return argb;
}

// Counts the pixels whose stored bytes differ over the whole image, whatever clip was painted
// through.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            count += storedPixel (a, x, y).getNativeARGB() != storedPixel (b, x, y).getNativeARGB() ? 1 : 0;

    return count;
}

// An empty fixture: each test reads its FillCase through GetParam().
class DirectFill : public ::testing::TestWithParam<FillCase>
{
};
} // namespace

// The direct fill is the renderer's fill, pixel for pixel, at the transforms a scaled editor paints
// with, through the whole picture or through one band of its rows.
TEST_P (DirectFill, GivesTheRenderersPixels)
{
    // The whole image, a band of rows 37 to 77, the last 10 rows, and a rectangle inset from the
    // left and top.
    const juce::Rectangle<int> clips[] = { { 0, 0, width, height }, { 0, 37, width, 41 }, { 0, 150, width, 10 },
                                           { 13, 20, 200, 100 } };

    for (const auto& clip : clips)
    {
        // Names the clip in any failure message, since all four clips run in one test.
        SCOPED_TRACE (clip.toString().toStdString());
        // Equality is exact: a single differing byte fails.
        EXPECT_EQ (differingPixels (paint (GetParam(), clip, false), paint (GetParam(), clip, true)), 0);
    }
}

// Filled with a gradient that runs down the picture, as the dampers' felt is, the direct fill looks
// as the renderer's: each row's colour within a rounding of the renderer's table of colours, the
// edges the same. Where the gradient does not run straight down the pixels (rotated), it is the
// renderer's.
TEST_P (DirectFill, ShadedDownLooksAsTheRenderers)
{
    // Paints 24 gradient-filled blocks, through the renderer or through the shaded-down fill. Seed
    // 29 keeps both calls identical.
    const auto fillBlocks = [&] (bool direct)
    {
        auto image = groundFor (GetParam());
        juce::Graphics g (image);
        g.addTransform (GetParam().transform);
        juce::Random random (29);

        for (int i = 0; i < 24; ++i)
        {
            // Centres run from x 12 to 276.5, while y cycles from 30 to 54 in steps of 4.
            const juce::Point<float> c (12.0f + 11.5f * (float) i, 30.0f + 4.0f * (float) (i % 7));
            const auto bl = 16.0f + 3.0f * random.nextFloat();
            const auto shade = 0.9f + 0.2f * random.nextFloat();
            juce::Path block;
            block.addRoundedRectangle (c.x - 5.0f, c.y - bl / 2.0f, 10.0f, bl, 1.5f);
            // Every third block's top colour is at 0.6 alpha, so its gradient fades in alpha as
            // well as in colour.
            const auto alpha = i % 3 == 0 ? 0.6f : 1.0f;
            // The gradient runs from the block's top to its bottom at the centre's x, in the
            // coordinates set by addTransform.
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff936b3d).withMultipliedBrightness (shade).withAlpha (alpha),
                                                     c.x, c.y - bl / 2.0f,
                                                     juce::Colour (0xff54381f).withMultipliedBrightness (shade), c.x, c.y + bl / 2.0f,
                                                     false));
            // A tilt of at most ±0.021 radians about the centre, applied to the path alone.
            const auto tilt = juce::AffineTransform::rotation (0.042f * (random.nextFloat() - 0.5f), c.x, c.y);

            if (direct)
                fillPathShadedDownDirectly (g, block, tilt);
            else
                g.fillPath (block, tilt);
        }

        return image;
    };

    const auto expected = fillBlocks (false);
    const auto painted = fillBlocks (true);
    int largest = 0;

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto p = storedPixel (painted, x, y), q = storedPixel (expected, x, y);
            // All four stored channels, alpha included, count toward the largest difference.
            for (const auto difference : { std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                           std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) })
                largest = juce::jmax (largest, difference);
        }
    }

    EXPECT_LE (largest, 6);
}

// Each case runs both tests. The translations after scale 2 and scale 3.2 bring the middle of the
// shapes into view. Under scale 3.2 and then (-150, -100), user x from about 46.9 to 140.6 lands
// on the image's 300 columns.
INSTANTIATE_TEST_SUITE_P (
    Transforms, DirectFill,
    ::testing::Values (FillCase { "identity", {}, juce::Image::RGB },
                       FillCase { "whole pixels", juce::AffineTransform::translation (3.0f, -2.0f), juce::Image::RGB },
                       FillCase { "a fraction of a pixel", juce::AffineTransform::translation (0.37f, 0.61f), juce::Image::RGB },
                       FillCase { "scale 1.25", juce::AffineTransform::scale (1.25f).translated (-0.3f, 0.2f), juce::Image::RGB },
                       FillCase { "scale 1.6", juce::AffineTransform::scale (1.6f), juce::Image::RGB },
                       FillCase { "scale 2", juce::AffineTransform::scale (2.0f).translated (-40.0f, -30.0f), juce::Image::RGB },
                       FillCase { "scale 3.2", juce::AffineTransform::scale (3.2f).translated (-150.0f, -100.0f), juce::Image::RGB },
                       FillCase { "scaled unevenly", juce::AffineTransform::scale (0.7f, 1.3f), juce::Image::RGB },
                       FillCase { "rotated", juce::AffineTransform::rotation (0.3f, 150.0f, 80.0f), juce::Image::RGB },
                       FillCase { "onto an image with alpha", juce::AffineTransform::scale (1.5f), juce::Image::ARGB },
                       FillCase { "onto a clear image with alpha", juce::AffineTransform::scale (3.2f).translated (-150.0f, -100.0f),
                                  juce::Image::ARGB, true }),
    [] (const ::testing::TestParamInfo<FillCase>& row) { return testNameOf (row.param.name); });
} // namespace vellanor::testing
