#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellanor
{
// g.fillPath (path, transform), pixel for pixel, made cheap for the many small fills of a frame: where g paints
// with JUCE's software renderer into an RGB image, with a solid colour and a one-rectangle clip, the
// coverage is worked out the way the renderer does it (the same edge points, levels and blends),
// but in reused memory and straight into the image. Anywhere else it is g.fillPath itself.
void fillPathDirectly (juce::Graphics& g, const juce::Path& path, const juce::AffineTransform& transform = {});

// g.drawLine (line, thickness), through fillPathDirectly.
void drawLineDirectly (juce::Graphics& g, juce::Line<float> line, float thickness);
} // namespace vellanor
