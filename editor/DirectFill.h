#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellanor
{
// g.fillPath (path, transform), pixel for pixel, made cheap for the many small fills of a frame: where g paints
// with JUCE's software renderer into an RGB or ARGB image, with a solid colour and a one-rectangle clip, the
// coverage is worked out the way the renderer does it (the same edge points, levels and blends),
// but in reused memory and straight into the image. Anywhere else it is g.fillPath itself.
void fillPathDirectly (juce::Graphics& g, const juce::Path& path, const juce::AffineTransform& transform = {});

// g.fillPath (path, transform) where g fills with a linear gradient that runs straight down the
// pixels, as the renderer fills it but for a rounding in the colours: one colour per row of pixels,
// the gradient's colour at the row's middle, without the renderer's table of colours. Where g
// paints as fillPathDirectly asks, other than with a solid colour; anywhere else, and for any
// other fill, it is g.fillPath itself.
void fillPathShadedDownDirectly (juce::Graphics& g, const juce::Path& path, const juce::AffineTransform& transform = {});

// g.drawLine (line, thickness), through fillPathDirectly.
void drawLineDirectly (juce::Graphics& g, juce::Line<float> line, float thickness);
} // namespace vellanor
