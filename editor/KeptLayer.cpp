/*
 * Paints a layer once into a transparent ARGB image, then keeps each row only as runs of covered
 * pixels, with long fully opaque stretches split into runs of their own. Each run's premultiplied
 * colour bytes and matching alpha bytes sit in two parallel arrays, and firstRunOfRow finds a
 * row's runs. blendOnto then walks the rows within a clip, copying opaque runs and blending the
 * rest onto three-byte RGB pixels. paint must come before blendOnto; clear empties every part
 * together.
 */
#include "editor/KeptLayer.h"

#include <cstring>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace vellanor
{
namespace
{
// Shorter stretches of opaque pixels are blended with the rest of their run: a run of its own
// costs more than it saves.
constexpr int minOpaqueRun = 16;

// The renderer's blend of premultiplied pixels onto RGB, byte by byte: out = min (255, colour +
// ((in * (256 - alpha)) >> 8)).
void blendBytes (juce::uint8* dest, const juce::uint8* colour, const juce::uint8* alpha, int numBytes)
{
    // Worked example: in 200, colour 100, alpha 128 gives 100 + (200 × 128 >> 8) = 200; alpha 255
    // leaves just the colour, and alpha 0 with colour 0 leaves the pixel as it was.
    int i = 0;

   #if defined (__SSE2__)
    const auto zero = _mm_setzero_si128();
    const auto full = _mm_set1_epi16 (256);

    const auto blendLanes = [&] (__m128i in, __m128i source, __m128i a)
    {
        return _mm_add_epi16 (source, _mm_srli_epi16 (_mm_mullo_epi16 (in, _mm_sub_epi16 (full, a)), 8));
    };

    // Sixteen bytes at a time: each is widened to a 16-bit lane so in × (256 − alpha), at most
    // 65280, fits; the unsigned pack back to bytes saturates at 255, which matches the jmin of the
    // loop below.
    for (; i + 16 <= numBytes; i += 16)
    {
        const auto in = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (dest + i));
        const auto source = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (colour + i));
        const auto a = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (alpha + i));
        const auto low = blendLanes (_mm_unpacklo_epi8 (in, zero), _mm_unpacklo_epi8 (source, zero), _mm_unpacklo_epi8 (a, zero));
        const auto high = blendLanes (_mm_unpackhi_epi8 (in, zero), _mm_unpackhi_epi8 (source, zero), _mm_unpackhi_epi8 (a, zero));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest + i), _mm_packus_epi16 (low, high));
    }
   #endif

    // Finishes the bytes past the last multiple of 16, or all of them without SSE2.
    for (; i < numBytes; ++i)
        dest[i] = (juce::uint8) juce::jmin (255, colour[i] + ((dest[i] * (256 - alpha[i])) >> 8));
}
} // namespace

void KeptLayer::clear()
{
    area = {};
    firstRunOfRow.clear();
    runs.clear();
    colours.clear();
    alphas.clear();
}

void KeptLayer::paint (juce::Rectangle<int> newArea, const Painter& painter)
{
    // Starting from clear keeps an empty area an empty layer, which blendOnto then skips.
    clear();

    if (newArea.isEmpty())
        return;

    area = newArea;
    // The image starts cleared to transparent, so only what the painter touches has alpha above 0
    // and becomes runs.
    juce::Image picture (juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());

    {
        // The Graphics lives in its own block so it is gone before the pixels are read below.
        juce::Graphics g (picture);
        g.setOrigin (-area.getPosition());
        painter (g);
    }

    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
    // One start per row plus one past the last, so row r's runs are always firstRunOfRow[r] up to
    // firstRunOfRow[r + 1].
    firstRunOfRow.reserve ((size_t) area.getHeight() + 1);

    // Appends pixels [from, to) of a row as one run; colours and alphas grow together, so one byte
    // offset finds the run in both. The run counts as opaque only if every pixel's alpha is 255.
    const auto addRun = [&] (const juce::PixelARGB* row, int from, int to)
    {
        const auto offset = colours.size();
        const auto numBytes = (size_t) (to - from) * 3;
        colours.resize (offset + numBytes);
        alphas.resize (offset + numBytes);
        auto* colour = colours.data() + offset;
        auto* alpha = alphas.data() + offset;
        auto opaque = true;

        for (int x = from; x < to; ++x, colour += 3, alpha += 3)
        {
            juce::PixelRGB rgb;
            rgb.set (row[x]);
            std::memcpy (colour, &rgb, 3);
            std::memset (alpha, row[x].getAlpha(), 3);
            opaque = opaque && row[x].getAlpha() == 255;
        }

        runs.push_back ({ area.getX() + from, to - from, (int) offset, opaque });
    };

    for (int y = 0; y < area.getHeight(); ++y)
    {
        firstRunOfRow.push_back ((int) runs.size());
        const auto* row = reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y));
        const auto rowWidth = area.getWidth();
        int x = 0;

        while (x < rowWidth)
        {
            if (row[x].getAlpha() == 0)
            {
                ++x;
                continue;
            }

            // A run of covered pixels, split where a long enough stretch of them is opaque.
            auto start = x;

            while (x < rowWidth && row[x].getAlpha() != 0)
            {
                auto opaqueEnd = x;

                while (opaqueEnd < rowWidth && row[opaqueEnd].getAlpha() == 255)
                    ++opaqueEnd;

                // Example: alphas 40, then twenty of 255, then 100 make three runs: [0, 1), the
                // opaque [1, 21) and [21, 22). A stretch of fewer than 16 opaque pixels stays
                // inside its run.
                if (opaqueEnd - x >= minOpaqueRun)
                {
                    if (x > start)
                        addRun (row, start, x);

                    addRun (row, x, opaqueEnd);
                    start = opaqueEnd;
                }

                // Jumps past a short opaque stretch at once instead of measuring it again from
                // each of its pixels.
                x = juce::jmax (x + 1, opaqueEnd);
            }

            if (x > start)
                addRun (row, start, x);
        }
    }

    firstRunOfRow.push_back ((int) runs.size());
}

void KeptLayer::blendOnto (const juce::Image::BitmapData& pixels, juce::Rectangle<int> clip) const
{
    // The bitmap is addressed in the picture's coordinates from (0, 0), so the clip is cut to both
    // the layer and the bitmap.
    clip = clip.getIntersection (area).getIntersection ({ pixels.width, pixels.height });

    // Only three-byte RGB pixels are blended; any other format is left untouched.
    if (clip.isEmpty() || pixels.pixelStride != 3)
        return;

    for (int y = clip.getY(); y < clip.getBottom(); ++y)
    {
        const auto row = (size_t) (y - area.getY());
        auto* line = pixels.getLinePointer (y);

        for (auto i = firstRunOfRow[row]; i < firstRunOfRow[row + 1]; ++i)
        {
            const auto& run = runs[(size_t) i];
            const auto from = juce::jmax (run.x, clip.getX());
            const auto to = juce::jmin (run.x + run.width, clip.getRight());

            if (from >= to)
                continue;

            // Skipping the part of a run left of the clip moves into its bytes by 3 per pixel.
            const auto offset = (size_t) run.offset + (size_t) (from - run.x) * 3;
            const auto numBytes = (to - from) * 3;

            // For alpha 255 the blend yields the colour itself, so opaque runs are copied.
            if (run.opaque)
                std::memcpy (line + from * 3, colours.data() + offset, (size_t) numBytes);
            else
                blendBytes (line + from * 3, colours.data() + offset, alphas.data() + offset, numBytes);
        }
    }
}
} // namespace vellanor
