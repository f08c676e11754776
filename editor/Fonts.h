#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vellanor
{
// The one place that turns a font description (typeface name, height, style)
// into a juce::Font. An empty typeface name means the default sans-serif.
inline juce::Font makeFont (float height, int styleFlags = juce::Font::plain, const juce::String& typefaceName = {})
{
    if (typefaceName.isEmpty())
        return juce::Font (height, styleFlags);
    return juce::Font (typefaceName, height, styleFlags);
}
} // namespace vellanor
