#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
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

// The pixels that PicturePlacement::draw puts a picture on, held so that rows of the picture can be
// put there from any thread, each thread its own rows: where g paints into an RGB image through a
// one-rectangle clip and draw comes to a plain copy of whole pixels. g must not paint meanwhile.
class PixelDestination
{
public:
    static std::unique_ptr<PixelDestination> find (juce::Graphics& g, const PicturePlacement& placement);

    // What placement.draw (g, picture, rows) does, for an RGB picture.
    void copy (const juce::Image& picture, juce::Rectangle<int> rows) const;

    // The target's pixels as a picture of the placement's size: its pixel (x, y) is where the
    // picture's pixel (x, y) goes. Null where the picture does not lie wholly on the target's image.
    const juce::Image::BitmapData* pixelsOfPicture() const noexcept { return pictureOnTarget ? &*pictureOnTarget : nullptr; }

    // The picture's pixels that land within g's clip, in the picture's coordinates.
    juce::Rectangle<int> shownPart() const noexcept { return shown; }

private:
    PixelDestination (juce::RenderingHelpers::SoftwareRendererSavedState& state, const PicturePlacement& placement);

    std::optional<juce::Point<int>> offsetOf (juce::Rectangle<int> rows) const;

    juce::Image::BitmapData pixels;
    juce::Rectangle<int> area;
    juce::RenderingHelpers::TranslationOrTransform transform;
    juce::AffineTransform fromPicture;
    std::optional<juce::Image::BitmapData> pictureOnTarget;
    juce::Rectangle<int> shown;
};
} // namespace vellanor
