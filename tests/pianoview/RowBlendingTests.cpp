/*
 * Checks that each lean span blend leaves a one-row RGB image exactly as the renderer's row
 * blender does, or leaves it untouched when it declines. This applies only in builds with the
 * full-span baseline. Each blend kind is one test parameter, and a kind the processor cannot run
 * is skipped.
 */
#include "PixelTestSupport.h"

#include "editor/RowBlending.h"
#include "editor/SteepStrokeRows.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vellanor::testing
{
#if VELLANOR_FULL_SPAN_BASELINE
namespace
{
using SpanBlend = bool (*) (juce::uint8* line, int lineBytes, int x0, int x1, juce::PixelARGB colour);

struct LeanSpan
{
    const char* name;
    SpanBlend blend;
    // False when the processor lacks the kind's instruction set; the test then skips rather than
    // calling it.
    bool available;
};

std::ostream& operator<< (std::ostream& out, const LeanSpan& span)
{
    return out << span.name;
}

const LeanSpan leanSpans[] = {
    { "5 pixels at a time", blendFullSpanBaseline, true },
   #if VELLANOR_STROKE_ROWS_AVX2
    { "10 pixels at a time (AVX2)", blendFullSpanAvx2, juce::SystemStats::hasAVX2() },
   #endif
};

class LeanSpans : public ::testing::TestWithParam<LeanSpan>
{
};
} // namespace

// The strings' lean span blends give the renderer's blend of the same span, byte for byte: spans
// of every length and sub-pixel placement, in colours from faint to opaque, up to the row's end,
// where they leave the span, untouched, to the general blend.
TEST_P (LeanSpans, BlendAsTheRenderersSpan)
{
    if (! GetParam().available)
        GTEST_SKIP() << "not on this processor";

    constexpr int width = 97;
    const auto ground = texturedGround (juce::Image::RGB, width, 1);
    const juce::Image::BitmapData groundPixels (ground, juce::Image::BitmapData::readOnly);
    juce::Random random (5);
    int blended = 0, declined = 0;

    for (int trial = 0; trial < 20000; ++trial)
    {
        const auto colour = juce::Colour ((juce::uint32) random.nextInt()).withAlpha ((juce::uint8) random.nextInt (256)).getPixelARGB();
        // Positions are in 256ths of a pixel. With width 97, x0 stays below 24576, and x1 is
        // clamped to at most 24831, the row's last sub-pixel.
        const auto x0 = random.nextInt (256 * (width - 1));
        // Every fourth trial takes a span of up to 70 pixels, and the rest up to 12, so both short
        // and long spans are met.
        const auto length = trial % 4 == 0 ? random.nextInt (256 * 70) : random.nextInt (256 * 12);
        const auto x1 = juce::jmin (x0 + 1 + length, 256 * width - 1);

        // Each trial starts both copies from the same textured row, so no earlier blend carries
        // over.
        auto lean = ground.createCopy(), renderers = ground.createCopy();
        const juce::Image::BitmapData leanPixels (lean, juce::Image::BitmapData::readWrite);
        const juce::Image::BitmapData renderersPixels (renderers, juce::Image::BitmapData::readWrite);

        detail::RowBlender blender (renderersPixels, colour);
        blender.setRow (0);
        // The renderer's blend must accept each span, since its result is the reference.
        ASSERT_TRUE (blender.span (x0, x1, 255));

        // RGB is three bytes a pixel, hence width * 3.
        const auto done = GetParam().blend (leanPixels.getLinePointer (0), width * 3, x0, x1, colour);
        (done ? blended : declined)++;
        // A declined span must leave the lean copy exactly as the ground.
        const auto& expected = done ? renderersPixels : groundPixels;

        ASSERT_EQ (std::memcmp (leanPixels.getLinePointer (0), expected.getLinePointer (0), (size_t) width * 3), 0)
            << (done ? "blended" : "declined") << " span " << x0 << " to " << x1 << ", colour "
            << juce::String::toHexString ((int) colour.getNativeARGB());
    }

    // Both ways are met often.
    EXPECT_GT (blended, 10000);
    // Both counts must be large, so neither the blending path nor the declining one goes untested.
    EXPECT_GT (declined, 500);
}

INSTANTIATE_TEST_SUITE_P (Kinds, LeanSpans, ::testing::ValuesIn (leanSpans),
                          [] (const ::testing::TestParamInfo<LeanSpan>& row) { return testNameOf (row.param.name); });
#endif
} // namespace vellanor::testing
