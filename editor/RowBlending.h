#pragma once

#include "editor/SoftwareRendererState.h"

#include <algorithm>
#include <initializer_list>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

// Rows of coverage blended into an RGB image the way JUCE's software renderer blends a solid
// colour, shared by the fills that bypass the renderer's edge tables.
namespace vellanor::detail
{
using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;
using RectangleClip = juce::RenderingHelpers::ClipRegions<SavedState>::RectangleListRegion;

#if defined (__SSE2__)
inline __m128i load16 (const void* from) { return _mm_loadu_si128 (static_cast<const __m128i*> (from)); }
inline void store16 (void* to, __m128i value) { _mm_storeu_si128 (static_cast<__m128i*> (to), value); }
#endif

// The bytes of RGB pixels of one colour, the first numBytes of them, each in a 16-bit lane.
template <size_t numBytes>
void rgbLanes (juce::PixelARGB colour, juce::int16 (&lanes)[numBytes])
{
    juce::PixelRGB pixels[numBytes / 3 + 1];

    for (auto& px : pixels)
        px.set (colour);

    const auto* bytes = reinterpret_cast<const juce::uint8*> (pixels);

    for (size_t i = 0; i < numBytes; ++i)
        lanes[i] = bytes[i];
}

// Sub-pixel steps per pixel, as in the renderer's edge tables.
constexpr int subPixels = 256;

struct EdgePoint
{
    int x, level;
};

// The renderer's solid colour fill of an RGB or ARGB image, for one row at a time. Every blend it
// makes comes to the same per channel rule, out = min (255, source + ((in * (256 - source alpha)) >> 8)),
// so runs of RGB pixels are blended 5 at a time with the same rule in 16-bit lanes.
class RowBlender
{
public:
    RowBlender (const juce::Image::BitmapData& target, juce::PixelARGB colourToFill)
        : data (target), colour (colourToFill), lineBytes (target.width * target.pixelStride)
    {
        runLevel = -1;
    }

    void setRow (int y) { line = data.getLinePointer (y); }

    void pixel (int x, int alpha) const
    {
        if (data.pixelStride == 4)
            argbAt (x)->blend (colour, (juce::uint32) alpha);
        else
            at (x)->blend (colour, (juce::uint32) alpha);
    }

    void fullPixel (int x) const
    {
        if (data.pixelStride == 4)
            argbAt (x)->blend (colour);
        else
            at (x)->blend (colour);
    }

    void run (int x, int width, int alpha)
    {
        auto p = colour;
        p.multiplyAlpha (alpha);

        if (data.pixelStride == 4)
        {
            for (auto* dest = argbAt (x); width > 0; --width, ++dest)
            {
                if (p.getAlpha() >= 0xff)
                    dest->set (p);
                else
                    dest->blend (p);
            }

            return;
        }

        auto* dest = at (x);

       #if defined (__SSE2__)
        if (data.pixelStride == 3)
        {
            if (alpha != runLevel)
                prepareRun (p, alpha);

            auto offset = x * 3;
            auto bytes = width * 3;

            // 15 bytes (5 pixels) at a time through 16-byte loads and stores, the 16th byte and any
            // beyond the run put back as they were.
            while (bytes > 0 && offset + 16 <= lineBytes)
            {
                const auto n = juce::jmin (bytes, 15);
                blendBytes (line + offset, n);
                offset += n;
                bytes -= n;
            }

            dest = at (offset / 3);
            width = bytes / 3;
        }
       #endif

        if (p.getAlpha() >= 0xff)
            for (; width > 0; --width, dest = juce::addBytesToPointer (dest, data.pixelStride))
                dest->set (p);
        else
            for (; width > 0; --width, dest = juce::addBytesToPointer (dest, data.pixelStride))
                dest->blend (p);
    }

    // The two-point row that thin shapes are made of: from sub-pixel x0 to x1 at one level. Every
    // pixel of it is a blend of the colour scaled by m / 256: m is the first and last pixels' own
    // coverage (256 where full), level + 1 in between (the renderer's scaling of a run), 0 outside.
    bool span (int x0, int x1, int level)
    {
       #if defined (__SSE2__)
        if (data.pixelStride != 3)
            return false;

        const auto first = x0 >> 8, last = x1 >> 8;
        const auto toMultiplier = [] (int coverage) { return coverage >= 255 ? 256 : coverage; };
        int mFirst, mLast;

        if (first == last)
        {
            mFirst = toMultiplier (((x1 - x0) * level) >> 8);
            mLast = mFirst;
        }
        else
        {
            mFirst = toMultiplier (((0x100 - (x0 & 0xff)) * level) >> 8);
            mLast = toMultiplier (((x1 & 0xff) * level) >> 8);
        }

        if (! spanPrepared)
            prepareSpans();

        const auto numPixels = last - first + 1;
        const auto firstM = _mm_set1_epi16 ((short) mFirst);
        const auto lastM = _mm_set1_epi16 ((short) mLast);
        const auto runM = _mm_set1_epi16 ((short) (level > 0 ? level + 1 : 0));
        const auto lastIndex = _mm_set1_epi16 ((short) (numPixels - 1));
        const auto zero = _mm_setzero_si128();

        for (int chunk = 0; chunk < numPixels; chunk += 5)
        {
            auto* dest = line + (first + chunk) * 3;

            if ((first + chunk) * 3 + 16 > lineBytes)
            {
                for (int i = chunk; i < numPixels; ++i)
                    blendPixel (line + (first + i) * 3, i == 0 ? mFirst : (i == numPixels - 1 ? mLast : (level > 0 ? level + 1 : 0)));

                break;
            }

            const auto offset = _mm_set1_epi16 ((short) chunk);
            const auto multipliers = [&] (__m128i pixelOfLane)
            {
                const auto index = _mm_add_epi16 (pixelOfLane, offset);
                const auto isFirst = _mm_cmpeq_epi16 (index, zero);
                const auto isLast = _mm_cmpeq_epi16 (index, lastIndex);
                const auto inside = _mm_and_si128 (_mm_cmpgt_epi16 (index, zero), _mm_cmpgt_epi16 (lastIndex, index));
                // The first pixel's multiplier wins where it is also the last.
                return _mm_or_si128 (_mm_or_si128 (_mm_and_si128 (isFirst, firstM), _mm_andnot_si128 (isFirst, _mm_and_si128 (isLast, lastM))),
                                     _mm_and_si128 (inside, runM));
            };

            const auto in = load16 (dest);
            const auto blendLanes = [&] (__m128i m, __m128i source, __m128i pixels)
            {
                const auto scaled = _mm_srli_epi16 (_mm_mullo_epi16 (m, source), 8);
                const auto kept = _mm_sub_epi16 (_mm_set1_epi16 (256), _mm_srli_epi16 (_mm_mullo_epi16 (m, sourceAlpha), 8));
                return _mm_add_epi16 (scaled, _mm_srli_epi16 (_mm_mullo_epi16 (pixels, kept), 8));
            };

            const auto low = blendLanes (multipliers (lanePixelLow), spanLow, _mm_unpacklo_epi8 (in, zero));
            const auto high = blendLanes (multipliers (lanePixelHigh), spanHigh, _mm_unpackhi_epi8 (in, zero));
            store16 (dest, _mm_packus_epi16 (low, high));
        }

        return true;
       #else
        juce::ignoreUnused (x0, x1, level);
        return false;
       #endif
    }

private:
    juce::PixelRGB* at (int x) const { return (juce::PixelRGB*) (line + x * data.pixelStride); }
    juce::PixelARGB* argbAt (int x) const { return (juce::PixelARGB*) (line + x * 4); }

   #if defined (__SSE2__)
    void prepareRun (juce::PixelARGB p, int alpha)
    {
        runLevel = alpha;
        alignas (16) juce::int16 lanes[16];
        rgbLanes (p, lanes);
        sourceLow = load16 (lanes);
        sourceHigh = load16 (lanes + 8);
        keep = _mm_set1_epi16 ((short) (0x100 - p.getAlpha()));
    }

    void prepareSpans()
    {
        rgbLanes (colour, spanSource);
        spanLow = load16 (spanSource);
        spanHigh = load16 (spanSource + 8);
        sourceAlpha = _mm_set1_epi16 ((short) colour.getAlpha());
        spanPrepared = true;
    }

    // One pixel of a span, by the same rule, where the 16 bytes from it would pass the row's end.
    void blendPixel (juce::uint8* dest, int m) const
    {
        const auto keepOfPixel = 256 - ((m * (int) colour.getAlpha()) >> 8);

        for (int i = 0; i < 3; ++i)
            dest[i] = (juce::uint8) juce::jmin (255, ((m * spanSource[i]) >> 8) + ((dest[i] * keepOfPixel) >> 8));
    }

    void blendBytes (juce::uint8* dest, int numBytes) const
    {
        alignas (16) static const juce::uint8 masks[32] = { 255, 255, 255, 255, 255, 255, 255, 255,
                                                            255, 255, 255, 255, 255, 255, 255, 255 };
        const auto zero = _mm_setzero_si128();
        const auto in = load16 (dest);
        const auto low = _mm_add_epi16 (sourceLow, _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (in, zero), keep), 8));
        const auto high = _mm_add_epi16 (sourceHigh, _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (in, zero), keep), 8));
        const auto out = _mm_packus_epi16 (low, high);
        const auto mask = load16 (masks + 16 - numBytes);
        store16 (dest, _mm_or_si128 (_mm_and_si128 (mask, out), _mm_andnot_si128 (mask, in)));
    }

    __m128i sourceLow {}, sourceHigh {}, keep {}, spanLow {}, spanHigh {}, sourceAlpha {};
    const __m128i lanePixelLow = _mm_setr_epi16 (0, 0, 0, 1, 1, 1, 2, 2);
    const __m128i lanePixelHigh = _mm_setr_epi16 (2, 3, 3, 3, 4, 4, 4, 0x4000);
    juce::int16 spanSource[16] {};
    bool spanPrepared = false;
   #endif

    const juce::Image::BitmapData& data;
    const juce::PixelARGB colour;
    const int lineBytes;
    int runLevel = -1;
    juce::uint8* line = nullptr;
};

// The renderer's walk along one row of levels (x in sub-pixels, never negative).
inline void fillRow (RowBlender& blender, const EdgePoint* items, int num)
{
    if (num < 2)
        return;

    int x = items[0].x;
    int accumulated = 0;

    for (int i = 0; i < num - 1; ++i)
    {
        const auto level = items[i].level;
        const auto endX = items[i + 1].x;
        const auto endOfRun = endX >> 8;

        if (endOfRun == x >> 8)
        {
            accumulated += (endX - x) * level;
        }
        else
        {
            accumulated += (0x100 - (x & 0xff)) * level;
            accumulated >>= 8;
            x >>= 8;

            if (accumulated > 0)
            {
                if (accumulated >= 255)
                    blender.fullPixel (x);
                else
                    blender.pixel (x, accumulated);
            }

            if (level > 0)
            {
                const auto numPixels = endOfRun - ++x;

                if (numPixels > 0)
                    blender.run (x, numPixels, level);
            }

            accumulated = (endX & 0xff) * level;
        }

        x = endX;
    }

    accumulated >>= 8;

    if (accumulated > 0)
    {
        x >>= 8;

        if (accumulated >= 255)
            blender.fullPixel (x);
        else
            blender.pixel (x, accumulated);
    }
}

// Whether state paints through a one-rectangle clip into an image of one of the given formats.
inline bool paintsThroughOneRectangle (SavedState* state, std::initializer_list<juce::Image::PixelFormat> formats)
{
    if (state == nullptr || state->clip == nullptr
        || std::find (formats.begin(), formats.end(), state->image.getFormat()) == formats.end())
        return false;

    const auto* clip = dynamic_cast<const RectangleClip*> (state->clip.get());
    return clip != nullptr && clip->clip.getNumRectangles() == 1;
}

// Whether rows can be blended straight into the pixels that state paints: an RGB image through a
// one-rectangle clip.
inline bool canBlendRowsDirectly (SavedState* state)
{
    return paintsThroughOneRectangle (state, { juce::Image::RGB });
}

// Whether a RowBlender can fill rows straight into them: an RGB or ARGB image through a
// one-rectangle clip.
inline bool canFillRowsDirectly (SavedState* state)
{
    return paintsThroughOneRectangle (state, { juce::Image::RGB, juce::Image::ARGB });
}

// The same, painting with a solid colour.
inline bool canFillDirectly (SavedState* state)
{
    return canFillRowsDirectly (state) && state->fillType.isColour();
}
} // namespace vellanor::detail
