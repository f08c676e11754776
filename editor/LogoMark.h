#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vellanor
{
// The product's mark: one gold brush stroke with a fine light highlight,
// scaled uniformly and centred in area. glow <= 0 draws no glow; opacity
// scales every part.
void drawLogoMark (juce::Graphics& g, juce::Rectangle<float> area, float glow, float opacity);

// The stroke's centre line in the 512 x 512 design box (origin top left).
juce::Path createLogoMarkPath();

inline constexpr float logoDesignSize = 512.0f;
inline constexpr float logoMainStrokeWidth = 46.0f;
inline constexpr float logoFineStrokeWidth = logoMainStrokeWidth * 0.16f;
} // namespace vellanor
