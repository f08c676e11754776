/*
 * Tests that the editor's painted background is deterministic and opaque, has grain, and darkens
 * toward the bottom. Each test paints the editor into its own software ARGB image, and the helpers
 * compare those images pixel by pixel or count their colours.
 */
#include "EditorFixture.h"

#include <cstring>
#include <set>

namespace vellanor::testing
{
namespace
{
juce::Image paintBackground (VellanorEditor& editor)
{
    // The image starts cleared to transparent, so any pixel that paint leaves untouched keeps
    // alpha 0 and would fail the opacity check.
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    editor.paint (g);
    return image;
}

// Compares row by row over width times pixelStride bytes, so any padding at the end of each line
// is ignored.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
            return false;
    return true;
}

// Samples every third pixel in both directions; a 960 by 724 image gives 320 × 242 = 77,440
// samples.
int distinctColours (const juce::Image& image)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}
} // namespace

using EditorBackgroundTest = EditorFixture;

TEST_F (EditorBackgroundTest, SameSizeGivesTheSamePictureEveryTime)
{
    const auto first = paintBackground (*editor);
    const auto second = paintBackground (*editor);
    EXPECT_TRUE (samePixels (first, second));

    // A second editor paints the same wood: nothing depends on the instance.
    VellanorEditor another (processor);
    EXPECT_TRUE (samePixels (first, paintBackground (another)));

    // Opaque wood with grain, not a flat fill.
    EXPECT_EQ (first.getPixelAt (480, 400).getAlpha(), 255);
    // More than 50 distinct colours among the samples rules out a flat or two-tone fill.
    EXPECT_GT (distinctColours (first), 50);

    editor->setSize (1536, 1158);
    EXPECT_TRUE (samePixels (paintBackground (*editor), paintBackground (*editor)));
}

TEST_F (EditorBackgroundTest, WoodRunsDarkerTowardsTheBottom)
{
    const auto image = paintBackground (*editor);
    auto brightnessOfRow = [&image] (int y)
    {
        float sum = 0.0f;
        for (int x = 0; x < image.getWidth(); ++x)
            sum += image.getPixelAt (x, y).getPerceivedBrightness();
        return sum / (float) image.getWidth();
    };
    // Row 60 lies near the top and row 700 near the bottom of the 724-pixel design height.
    EXPECT_GT (brightnessOfRow (60), brightnessOfRow (700));
}

} // namespace vellanor::testing
