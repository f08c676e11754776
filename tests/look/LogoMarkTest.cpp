/*
 * Checks drawLogoMark against a model built here. The mark's centre line comes from
 * createLogoMarkPath, flattened into short segments. Each of six stroked copies (two outer glow,
 * two inner glow, main, fine) is described by an offset, half-width, colour and alpha byte. For
 * each sampled pixel the test decides which copies clearly cover it, composites them in drawing
 * order and compares the result with the rendered image. Parameter cases tie the glow and opacity
 * arguments to the expected alpha bytes. Further tests check repeatability, clipping to the given
 * area, centring in a wide area and collapse of a zero-width area.
 */
#include "Pixels.h"
#include "editor/LogoMark.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace vellanor;
using namespace vellanor::testing;

namespace
{
// One stroked copy of the mark as it should appear: offset in design units,
// half its width, its colour and the alpha byte it should be drawn with.
struct Layer
{
    juce::Point<float> offset;
    float halfWidth;
    juce::uint32 rgb;
    // A zero alpha means the copy is not drawn; the sampling loop then treats it as uncovered.
    juce::uint8 alpha;
};

struct LogoCase
{
    const char* name;
    // Passed unchanged to drawLogoMark as its glow and opacity arguments.
    float glow, opacity;
    std::array<juce::uint8, 6> alphas; // outer glow x2, inner glow x2, main, fine
};

// Lets gtest print a case by its name in failure messages.
void PrintTo (const LogoCase& c, std::ostream* os) { *os << c.name; }

std::vector<Layer> layersFor (const LogoCase& c)
{
    // All four glow copies share the main stroke's width and differ only in horizontal offset. The
    // fine stroke is narrower and shifted up and left by (-4, -5).
    const auto main = logoMainStrokeWidth * 0.5f;
    return { { { -14.0f, 0.0f }, main, 0xd3ab52, c.alphas[0] }, { { 14.0f, 0.0f }, main, 0xd3ab52, c.alphas[1] },
             { { -7.0f, 0.0f }, main, 0xd3ab52, c.alphas[2] },  { { 7.0f, 0.0f }, main, 0xd3ab52, c.alphas[3] },
             { { 0.0f, 0.0f }, main, 0xc9a24a, c.alphas[4] },   { { -4.0f, -5.0f }, logoFineStrokeWidth * 0.5f, 0xf7ecc4, c.alphas[5] } };
}

// The mark's centre line as short segments, for distances from pixel centres.
std::vector<juce::Line<float>> centreLine()
{
    std::vector<juce::Line<float>> lines;
    const auto path = createLogoMarkPath(); // the iterator keeps a reference
    // A flatness tolerance of 0.05 keeps the segments close enough to the curve for distances well
    // within the one-pixel band that coverage leaves undecided.
    juce::PathFlatteningIterator it (path, {}, 0.05f);
    while (it.next())
        lines.push_back ({ it.x1, it.y1, it.x2, it.y2 });
    return lines;
}

float distanceTo (const std::vector<juce::Line<float>>& lines, juce::Point<float> p)
{
    // Minimum over all segments. With no segments it stays at the float maximum, which counts as
    // not covered.
    auto best = std::numeric_limits<float>::max();
    for (const auto& l : lines)
    {
        juce::Point<float> nearest;
        best = juce::jmin (best, l.getDistanceFromPoint (p, nearest));
    }
    return best;
}

enum class Cover { none, full, unsure };

Cover coverage (float distance, float halfWidth)
{
    // A one-pixel band either side of the stroke edge is left undecided, since antialiasing makes
    // those pixels partial. With halfWidth 5, distance 3.9 is full, 6.1 is none, and 4.0 to 6.0 is
    // unsure.
    if (distance < halfWidth - 1.0f)
        return Cover::full;
    if (distance > halfWidth + 1.0f)
        return Cover::none;
    return Cover::unsure;
}

// Composites the covering layers in drawing order onto transparent black.
juce::Colour expectedPixel (const std::vector<Layer>& layers, const std::vector<bool>& covered)
{
    float a = 0.0f, r = 0.0f, g = 0.0f, b = 0.0f; // premultiplied
    for (size_t i = 0; i < layers.size(); ++i)
    {
        if (! covered[i])
            continue;
        const auto la = layers[i].alpha / 255.0f;
        const auto c = juce::Colour (0xff000000 | layers[i].rgb);
        // Source-over in premultiplied form: the new colour times its alpha, plus what lies below
        // scaled by one minus that alpha. Two layers at alpha one half give a = 0.5 + 0.5 * 0.5 =
        // 0.75.
        r = c.getFloatRed() * la + r * (1.0f - la);
        g = c.getFloatGreen() * la + g * (1.0f - la);
        b = c.getFloatBlue() * la + b * (1.0f - la);
        a = la + a * (1.0f - la);
    }
    // Nothing covers the pixel, so the result is transparent black, avoiding a division by zero
    // when unpremultiplying.
    if (a <= 0.0f)
        return juce::Colour (0x00000000);
    return juce::Colour::fromFloatRGBA (r / a, g / a, b / a, a);
}

class LogoMarkLayers : public ::testing::TestWithParam<LogoCase> {};
} // namespace

// At one pixel per design unit every pixel clearly inside or outside each copy
// shows exactly the layers that cover it, composited with the alpha bytes the
// two uses of the mark call for.
TEST_P (LogoMarkLayers, PixelsShowTheCoveringStrokesAtTheirAlphas)
{
    const auto& c = GetParam();
    const auto layers = layersFor (c);
    const auto lines = centreLine();
    const auto image = render (512, 512, [&] (juce::Graphics& g) { drawLogoMark (g, { 0.0f, 0.0f, 512.0f, 512.0f }, c.glow, c.opacity); });

    int checked = 0, outerGlowOnly = 0, mainOnly = 0, fineOverMain = 0;
    // Every second pixel in each direction cuts the distance work to a quarter of the image.
    for (int y = 0; y < 512; y += 2)
    {
        for (int x = 0; x < 512; x += 2)
        {
            const juce::Point<float> centre (x + 0.5f, y + 0.5f);
            std::vector<bool> covered;
            bool unsure = false;
            for (const auto& layer : layers)
            {
                const auto cover = coverage (distanceTo (lines, centre - layer.offset), layer.halfWidth);
                // One undecided copy makes the whole composite uncertain, so the pixel is skipped
                // entirely.
                unsure = unsure || cover == Cover::unsure;
                // Zero-alpha copies are marked uncovered so the model composites only what is
                // drawn.
                covered.push_back (cover == Cover::full && layer.alpha > 0);
            }
            if (unsure)
                continue;

            const auto actual = image.getPixelAt (x, y);
            const auto expected = expectedPixel (layers, covered);
            ++checked;
            ASSERT_NEAR (actual.getAlpha(), expected.getAlpha(), 3) << c.name << " at " << x << "," << y << " d " << [&] { juce::String d; for (auto& l : layers) d << distanceTo (lines, centre - l.offset) << " "; return d; }();
            if (expected.getAlpha() > 0)
            {
                // Alpha 0x1a (26) gives a tolerance of 3 + 400 / 26 = 18, while alpha 0xff gives
                // 4.
                const auto tolerance = 3 + 400 / expected.getAlpha(); // unpremultiplying low alphas loses precision
                ASSERT_LE (rgbDistance (actual, expected), tolerance) << c.name << " at " << x << "," << y;
            }

            const auto count = std::count (covered.begin(), covered.end(), true);
            // A pixel covered by exactly one copy must carry that copy's alpha byte with no
            // tolerance.
            if (count == 1 && covered[0])
            {
                ++outerGlowOnly;
                ASSERT_EQ (actual.getAlpha(), c.alphas[0]) << x << "," << y;
            }
            if (count == 1 && covered[4])
            {
                ++mainOnly;
                ASSERT_EQ (actual.getAlpha(), c.alphas[4]) << x << "," << y;
            }
            if (covered[5])
                ++fineOverMain;
        }
    }

    EXPECT_GT (lines.size(), 20u);
    EXPECT_GT (checked, 20000);
    // Minimum counts are required only for copies drawn in the current case. In the zero-opacity
    // case only the per-pixel checks apply, so every sure pixel must be transparent.
    if (c.alphas[0] > 0)
    {
        EXPECT_GT (outerGlowOnly, 100);
    }
    // Main-only pixels are required only when no glow copies are drawn.
    if (c.alphas[4] > 0 && c.alphas[0] == 0)
    {
        EXPECT_GT (mainOnly, 1000);
    }
    if (c.alphas[5] > 0)
    {
        EXPECT_GT (fineOverMain, 100);
    }
}

// editorBackground uses glow 0.3 at full opacity. pianoView has no glow, and opacity 0.1 scales
// the main and fine alphas down. A negative glow draws no glow copies, and zero opacity draws
// nothing.
INSTANTIATE_TEST_SUITE_P (Uses, LogoMarkLayers,
                          ::testing::Values (LogoCase { "editorBackground", 0.3f, 1.0f, { 0x26, 0x26, 0x4c, 0x4c, 0xff, 0xe6 } },
                                             LogoCase { "pianoView", 0.0f, 0.1f, { 0, 0, 0, 0, 0x1a, 0x17 } },
                                             LogoCase { "negativeGlow", -0.5f, 1.0f, { 0, 0, 0, 0, 0xff, 0xe6 } },
                                             LogoCase { "zeroOpacity", 0.3f, 0.0f, { 0, 0, 0, 0, 0, 0 } }),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST (LogoMark, SameInputGivesIdenticalPixels)
{
    const auto draw = [] (juce::Graphics& g) { drawLogoMark (g, { 10.0f, 6.0f, 30.0f, 30.0f }, 0.3f, 1.0f); };
    const auto first = render (48, 42, draw);
    const auto second = render (48, 42, draw);
    EXPECT_TRUE (identical (first, second));
}

TEST (LogoMark, StaysInsideItsAreaEvenWithFullGlow)
{
    // Glow 1.0 with a 100-pixel empty border all round; any ink in that border fails.
    const auto image = render (712, 712, [] (juce::Graphics& g) { drawLogoMark (g, { 100.0f, 100.0f, 512.0f, 512.0f }, 1.0f, 1.0f); });
    int inside = 0;
    for (int y = 0; y < 712; ++y)
        for (int x = 0; x < 712; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                ASSERT_TRUE (x >= 100 && x < 612 && y >= 100 && y < 612) << x << "," << y;
                ++inside;
            }
    EXPECT_GT (inside, 10000);
}

TEST (LogoMark, WideAreaCentresTheMarkAlongItsLongerSide)
{
    const auto square = render (512, 512, [] (juce::Graphics& g) { drawLogoMark (g, { 0.0f, 0.0f, 512.0f, 512.0f }, 0.3f, 1.0f); });
    const auto wide = render (1024, 512, [] (juce::Graphics& g) { drawLogoMark (g, { 0.0f, 0.0f, 1024.0f, 512.0f }, 0.3f, 1.0f); });

    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 1024; ++x)
        {
            // The square mark shifted right by (1024 - 512) / 2 = 256, with up to one alpha step
            // of difference allowed.
            const auto expected = (x >= 256 && x < 768) ? square.getPixelAt (x - 256, y) : juce::Colour (0x00000000);
            ASSERT_LE (std::abs ((int) wide.getPixelAt (x, y).getAlpha() - (int) expected.getAlpha()), 1) << x << "," << y;
        }
}

TEST (LogoMark, AreaWithZeroSideCollapsesToItsCentre)
{
    // Zero width at x = 30 and height 100, centred on y = 60. Only pixels within 2 of (30, 60) may
    // carry ink.
    const auto image = render (60, 120, [] (juce::Graphics& g) { drawLogoMark (g, { 30.0f, 10.0f, 0.0f, 100.0f }, 0.3f, 1.0f); });
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 60; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                ASSERT_TRUE (std::abs (x - 30) <= 2 && std::abs (y - 60) <= 2) << x << "," << y;
            }
}
