#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace vellanor
{
// Where a picture of a component's area lands on the pixels that a Graphics paints, so that the
// picture can be made at the screen's own resolution, whatever the scaling above the component,
// and put there as a plain copy of pixels.
struct PicturePlacement
{
    // The component's coordinates onto the picture's pixels: the Graphics' own transform, less
    // the whole pixels of its offset.
    juce::AffineTransform toPicture;
    int width = 0, height = 0;

    // Found where g paints in memory (JUCE's software renderer) with a transform that neither
    // rotates nor mirrors; elsewhere the picture cannot be matched to the pixels.
    static std::optional<PicturePlacement> find (juce::Graphics& g, juce::Rectangle<int> area);

    // Puts the given rows of a picture of this placement on g, each pixel on its own target pixel.
    void draw (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> rows) const;

    bool operator== (const PicturePlacement& other) const noexcept
    {
        return toPicture == other.toPicture && width == other.width && height == other.height;
    }

    bool operator!= (const PicturePlacement& other) const noexcept { return ! operator== (other); }
};
} // namespace vellanor
