#include "editor/PicturePlacement.h"

namespace vellanor
{
namespace
{
// JUCE 7 does not say what transform a Graphics paints with; its software renderer keeps it in a
// member that only derived classes may name. A pointer to that member, taken here, reads it.
struct SoftwareRendererTransform : juce::LowLevelGraphicsSoftwareRenderer
{
    static juce::AffineTransform of (juce::LowLevelGraphicsSoftwareRenderer& renderer)
    {
        constexpr auto states = &SoftwareRendererTransform::stack;
        return (renderer.*states)->transform.getTransform();
    }
};
} // namespace

std::optional<PicturePlacement> PicturePlacement::find (juce::Graphics& g, juce::Rectangle<int> area)
{
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());

    if (renderer == nullptr || area.isEmpty())
        return {};

    const auto transform = SoftwareRendererTransform::of (*renderer);

    if (transform.mat01 != 0.0f || transform.mat10 != 0.0f || ! (transform.mat00 > 0.0f) || ! (transform.mat11 > 0.0f))
        return {};

    const auto onTarget = area.toFloat().transformedBy (transform);
    const auto pixels = onTarget.getSmallestIntegerContainer();

    PicturePlacement placement;
    placement.toPicture = transform.translated ((float) -pixels.getX(), (float) -pixels.getY());
    placement.width = pixels.getWidth();
    placement.height = pixels.getHeight();
    return placement;
}

void PicturePlacement::draw (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> rows) const
{
    rows = rows.getIntersection (picture.getBounds());

    if (rows.isEmpty())
        return;

    // The picture's pixels and the target's differ only by whole pixels, up to rounding in the
    // transforms; without resampling the renderer copies them, rounded to the nearest pixel.
    const juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (picture.getClippedImage (rows),
                            juce::AffineTransform::translation ((float) rows.getX(), (float) rows.getY())
                                .followedBy (toPicture.inverted()));
}
} // namespace vellanor
