#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellanor
{
// The state that g paints with, where g paints in memory through JUCE's software renderer: its
// transform, clip, fill and target image. JUCE 7 keeps it in a member that only derived classes
// may name; a pointer to that member, taken here, reads it. Null for any other kind of context.
inline juce::RenderingHelpers::SoftwareRendererSavedState* softwareRendererState (juce::Graphics& g)
{
    struct Access : juce::LowLevelGraphicsSoftwareRenderer
    {
        static juce::RenderingHelpers::SoftwareRendererSavedState* of (juce::LowLevelGraphicsSoftwareRenderer& renderer)
        {
            constexpr auto states = &Access::stack;
            return &*(renderer.*states);
        }
    };

    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    return renderer != nullptr ? Access::of (*renderer) : nullptr;
}
} // namespace vellanor
