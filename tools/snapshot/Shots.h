#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vellanor::snapshot
{
// Pixel density of every shot: the pictures are drawn at this many pixels
// per logical pixel so details can be inspected.
inline constexpr float shotScale = 2.0f;

// The editor's mid wood tone, behind shots of translucent pieces.
inline constexpr juce::uint32 backgroundArgb = 0xff342318;

// Writes image as <folder>/<name>.png; false when the file cannot be written.
bool writePng (const juce::Image& image, const juce::File& folder, const juce::String& name);

// A logical width x height picture of whatever draw() paints over the
// background, at shotScale.
juce::Image drawShot (int width, int height, const std::function<void (juce::Graphics&)>& draw);

// The component and its children as they paint, at shotScale.
juce::Image componentShot (juce::Component& component);

// Render functions, one per area, each in its own file. Each writes its PNGs
// into folder and returns false if any could not be written.
bool renderLookShots (const juce::File& folder);
bool renderPianoViewShots (const juce::File& folder);
bool renderEditorShots (const juce::File& folder);
} // namespace vellanor::snapshot
