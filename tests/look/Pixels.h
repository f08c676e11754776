#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <functional>

namespace vellanor::testing
{
// A transparent ARGB image of the given size with whatever draw() paints.
inline juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

inline juce::Colour pixelAt (const juce::Image& image, juce::Point<float> p)
{
    return image.getPixelAt ((int) std::floor (p.x), (int) std::floor (p.y));
}

// The most opaque pixel in the (2 * radius + 1) square around p: a thin line
// may fall between pixel centres, this finds the pixel it covers best.
inline juce::Colour strongestNear (const juce::Image& image, juce::Point<float> p, int radius = 1)
{
    const auto px = (int) std::floor (p.x);
    const auto py = (int) std::floor (p.y);
    juce::Colour best (0x00000000);
    for (int y = py - radius; y <= py + radius; ++y)
        for (int x = px - radius; x <= px + radius; ++x)
            if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                best = image.getPixelAt (x, y);
    return best;
}

// The darkest pixel in the (2 * radius + 1) square around p.
inline juce::Colour darkestNear (const juce::Image& image, juce::Point<float> p, int radius = 1)
{
    const auto px = (int) std::floor (p.x);
    const auto py = (int) std::floor (p.y);
    auto best = image.getPixelAt (px, py);
    for (int y = py - radius; y <= py + radius; ++y)
        for (int x = px - radius; x <= px + radius; ++x)
            if (image.getPixelAt (x, y).getBrightness() < best.getBrightness())
                best = image.getPixelAt (x, y);
    return best;
}

// Largest difference of the red, green and blue bytes.
inline int rgbDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()),
                       std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()));
}

// src with alpha drawn over an opaque colour.
inline juce::Colour over (juce::Colour src, juce::Colour opaqueDest)
{
    return opaqueDest.interpolatedWith (src.withAlpha ((juce::uint8) 255), src.getFloatAlpha());
}

inline bool identical (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                return false;
    return true;
}
} // namespace vellanor::testing
