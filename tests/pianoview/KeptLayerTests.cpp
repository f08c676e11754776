#include "PixelTestSupport.h"

#include "editor/KeptLayer.h"

#include <gtest/gtest.h>

namespace vellanor::testing
{
namespace
{
constexpr int width = 300;
constexpr int height = 160;
const juce::Rectangle<int> layerArea (13, 7, 250, 140);

// Overlapping shapes from faint to opaque, some reaching past the layer's area, painted at a
// scaled editor's transform.
void paintShapes (juce::Graphics& g)
{
    g.addTransform (juce::AffineTransform::scale (1.6f, 1.6f).translated (-3.3f, 2.1f));
    juce::Random random (23);

    for (int i = 0; i < 30; ++i)
    {
        juce::Path block;
        block.addRoundedRectangle (8.0f + 5.3f * (float) i, 4.0f + 2.1f * (float) i, 12.5f, 17.0f + (float) (i % 5), 1.5f);
        g.setColour (juce::Colour ((juce::uint32) random.nextInt()).withAlpha (i % 4 == 0 ? 1.0f : 0.1f + 0.8f * random.nextFloat()));
        g.fillPath (block, juce::AffineTransform::rotation (0.03f * (float) (i - 15), 20.0f, 20.0f));
    }

    g.setColour (juce::Colours::darkgoldenrod);
    g.fillEllipse (60.0f, 30.0f, 70.0f, 40.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::orange, 0.0f, 0.0f, juce::Colours::black.withAlpha (0.3f), 190.0f, 90.0f, false));
    g.fillRect (100.0f, 50.0f, 120.0f, 40.0f);
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.drawEllipse (20.0f, 50.0f, 40.0f, 40.0f, 0.7f);
}

KeptLayer paintedLayer()
{
    KeptLayer layer;
    layer.paint (layerArea, paintShapes);
    return layer;
}

int largestDifference (const juce::Image& a, const juce::Image& b)
{
    int largest = 0;

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            largest = juce::jmax (largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                  std::abs (p.getBlue() - q.getBlue()));
        }
    }

    return largest;
}
} // namespace

// Blended onto a frame, the layer looks as painting its shapes straight there would, within the
// layer's area: no channel is further off than a rounding where the shapes overlap.
TEST (KeptLayer, LooksAsPaintingItsShapesStraightOntoTheFrame)
{
    const auto layer = paintedLayer();
    auto blended = texturedGround (juce::Image::RGB, width, height);

    {
        const juce::Image::BitmapData pixels (blended, juce::Image::BitmapData::readWrite);
        layer.blendOnto (pixels, { width, height });
    }

    auto straight = texturedGround (juce::Image::RGB, width, height);

    {
        juce::Graphics g (straight);
        g.reduceClipRegion (layerArea);
        paintShapes (g);
    }

    EXPECT_LE (largestDifference (blended, straight), 3);
}

// Blended a band of rows at a time, and through a clip, the layer gives the one-piece picture
// within the clip and leaves every other pixel as it was.
TEST (KeptLayer, BlendsWithinTheClipAloneAndTheSameInBands)
{
    const auto layer = paintedLayer();
    const auto ground = texturedGround (juce::Image::RGB, width, height);

    const auto blendInBands = [&] (juce::Rectangle<int> clip, int bands)
    {
        auto image = ground.createCopy();
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

        for (int band = 0; band < bands; ++band)
        {
            const auto top = height * band / bands, bottom = height * (band + 1) / bands;
            layer.blendOnto (pixels, clip.getIntersection ({ 0, top, width, bottom - top }));
        }

        return image;
    };

    const juce::Rectangle<int> whole (width, height), clip (41, 22, 150, 97);
    const auto onePiece = blendInBands (whole, 1);
    const auto clipped = blendInBands (clip, 1);

    EXPECT_EQ (largestDifference (onePiece, blendInBands (whole, 7)), 0);
    EXPECT_EQ (largestDifference (clipped, blendInBands (clip, 5)), 0);

    int changedOutside = 0, differentInside = 0;

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            if (clip.contains (x, y))
                differentInside += clipped.getPixelAt (x, y) != onePiece.getPixelAt (x, y) ? 1 : 0;
            else
                changedOutside += clipped.getPixelAt (x, y) != ground.getPixelAt (x, y) ? 1 : 0;

            if (! layerArea.contains (x, y))
                changedOutside += onePiece.getPixelAt (x, y) != ground.getPixelAt (x, y) ? 1 : 0;
        }
    }

    EXPECT_EQ (changedOutside, 0);
    EXPECT_EQ (differentInside, 0);
}

// Where the layer is opaque the frame shows the layer alone, whatever lay there.
TEST (KeptLayer, OpaquePartsHideTheFrame)
{
    const auto layer = paintedLayer();
    juce::Image onBlack (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    auto onTexture = texturedGround (juce::Image::RGB, width, height);

    for (auto* image : { &onBlack, &onTexture })
    {
        const juce::Image::BitmapData pixels (*image, juce::Image::BitmapData::readWrite);
        layer.blendOnto (pixels, { width, height });
    }

    // The ellipse's middle is opaque.
    const auto inside = juce::Point<float> (95.0f, 50.0f).transformedBy (juce::AffineTransform::scale (1.6f, 1.6f).translated (-3.3f, 2.1f)).toInt();
    EXPECT_EQ (onBlack.getPixelAt (inside.x, inside.y), juce::Colours::darkgoldenrod);
    EXPECT_EQ (onTexture.getPixelAt (inside.x, inside.y), juce::Colours::darkgoldenrod);

    // Elsewhere what lay under it shows through.
    EXPECT_GT (largestDifference (onBlack, onTexture), 100);
}
} // namespace vellanor::testing
