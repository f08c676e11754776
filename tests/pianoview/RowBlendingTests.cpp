#include "PixelTestSupport.h"

#include "editor/RowBlending.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vellanor::testing
{
#if defined (__SSE2__)
// The strings' lean span blend gives the renderer's blend of the same span, byte for byte: spans
// of every length and sub-pixel placement, in colours from faint to opaque, up to the row's end,
// where it leaves the span to the general blend.
TEST (FullSpan, BlendsAsTheRenderersSpan)
{
    constexpr int width = 97;
    const auto ground = texturedGround (juce::Image::RGB, width, 1);
    juce::Random random (5);
    int blended = 0, declined = 0;

    for (int trial = 0; trial < 20000; ++trial)
    {
        const auto colour = juce::Colour ((juce::uint32) random.nextInt()).withAlpha ((juce::uint8) random.nextInt (256)).getPixelARGB();
        const auto x0 = random.nextInt (256 * (width - 1));
        const auto length = trial % 4 == 0 ? random.nextInt (256 * 70) : random.nextInt (256 * 8);
        const auto x1 = juce::jmin (x0 + 1 + length, 256 * width - 1);

        auto lean = ground.createCopy(), renderers = ground.createCopy();
        const juce::Image::BitmapData leanPixels (lean, juce::Image::BitmapData::readWrite);
        const juce::Image::BitmapData renderersPixels (renderers, juce::Image::BitmapData::readWrite);

        detail::RowBlender blender (renderersPixels, colour);
        blender.setRow (0);
        ASSERT_TRUE (blender.span (x0, x1, 255));

        if (! detail::FullSpan::of (colour).blend (leanPixels.getLinePointer (0), width * 3, x0, x1))
        {
            ++declined;
            const juce::Image::BitmapData groundPixels (ground, juce::Image::BitmapData::readOnly);
            ASSERT_EQ (std::memcmp (leanPixels.getLinePointer (0), groundPixels.getLinePointer (0), (size_t) width * 3), 0)
                << "declined, yet changed the row";
            continue;
        }

        ++blended;
        ASSERT_EQ (std::memcmp (leanPixels.getLinePointer (0), renderersPixels.getLinePointer (0), (size_t) width * 3), 0)
            << "span " << x0 << " to " << x1 << ", colour " << juce::String::toHexString ((int) colour.getNativeARGB());
    }

    // Both ways are met often.
    EXPECT_GT (blended, 10000);
    EXPECT_GT (declined, 500);
}
#endif
} // namespace vellanor::testing
