#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vellanor
{
// A translucent part of a picture that stays the same from frame to frame while what lies under it
// moves: painted once, on its own, then only blended onto each frame. What is kept is the pixels
// it covers, row by row, premultiplied as JUCE keeps an ARGB image, so a frame gets it as drawing
// that image there would put it: the same look as painting it onto the frame, but for a rounding
// where its own parts overlap each other.
class KeptLayer
{
public:
    using Painter = std::function<void (juce::Graphics&)>;

    // Paints the layer: painter draws at the picture's coordinates, through a Graphics whose pixel
    // (x, y) is the picture's pixel (x, y), and only what lands within area is kept.
    void paint (juce::Rectangle<int> area, const Painter& painter);

    void clear();

    // Blends the layer onto the RGB pixels of a picture, within clip (the picture's coordinates).
    void blendOnto (const juce::Image::BitmapData& pixels, juce::Rectangle<int> clip) const;

    juce::Rectangle<int> getArea() const noexcept { return area; }

private:
    struct Run
    {
        int x, width, offset; // offset: the run's first byte in colours and alphas
        bool opaque;
    };

    juce::Rectangle<int> area;
    std::vector<int> firstRunOfRow; // one for each row of area, and one past the last
    std::vector<Run> runs;

    // Three bytes for each pixel of the runs: the premultiplied colour in the order of an RGB
    // pixel's bytes, and its alpha repeated for each of them, so that every byte blends alike.
    std::vector<juce::uint8> colours, alphas;
};
} // namespace vellanor
