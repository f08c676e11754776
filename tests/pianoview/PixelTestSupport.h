#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cctype>
#include <string>

namespace vellanor::testing
{
// An opaque image with a texture under what is painted on it, so that every blend shows.
inline juce::Image texturedGround (juce::Image::PixelFormat format, int width, int height)
{
    juce::Image image (format, width, height, false, juce::SoftwareImageType());

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 7), (juce::uint8) (y * 5), (juce::uint8) (x ^ y),
                                                  (juce::uint8) 255));

    return image;
}

// A case's description as a test name: letters and digits, everything else an underscore.
inline std::string testNameOf (const char* description)
{
    std::string name (description);

    for (auto& ch : name)
        if (! std::isalnum ((unsigned char) ch))
            ch = '_';

    return name;
}
} // namespace vellanor::testing
