#include "editor/PicturePlacement.h"

#include "editor/SoftwareRendererState.h"

namespace vellanor
{
std::optional<PicturePlacement> PicturePlacement::find (juce::Graphics& g, juce::Rectangle<int> area)
{
    auto* state = softwareRendererState (g);

    if (state == nullptr || area.isEmpty())
        return {};

    const auto transform = state->transform.getTransform();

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
