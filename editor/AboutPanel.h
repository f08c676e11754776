#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellanor
{
// The about panel: name, tagline, description and the contact and site links.
std::unique_ptr<juce::Component> createAboutPanel();

// Launches a new about panel in a call-out box that becomes a child of parent,
// its arrow pointing at anchor (a component inside parent). The box owns the
// panel and deletes itself when dismissed.
juce::CallOutBox& launchAboutPanel (juce::Component& parent, juce::Component& anchor);
} // namespace vellanor
