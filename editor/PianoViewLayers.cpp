/*
 * Keeps pictures of each damper, the pickup line and the strut in picture pixels, and blends them
 * over a frame. updateKeptLayers runs once per band part. It repaints a layer only when that
 * layer's LayerSource (placement, layoutVersion and one value) differs from the one it was painted
 * from. blendKeptLayers later lays the layers down on the target's pixels.
 */
#include "editor/PianoView.h"

#include "editor/RowBlending.h"

namespace vellanor
{
void PianoView::updateKeptLayers (const PicturePlacement& placement, int part, int numParts, int lastDamped,
                                  float pickupPosition)
{
    const juce::Rectangle<int> picture (placement.width, placement.height);

    // Remakes a layer whose source has changed, painted in view coordinates within area.
    const auto refresh = [&] (SourcedLayer& kept, float value, juce::Rectangle<float> area, const auto& paintInView)
    {
        const LayerSource source { placement, layoutVersion, value };

        if (kept.source == source)
            return;

        // Maps the area from view units to picture pixels, rounded outwards and cut to the
        // picture.
        const auto onPicture = area.transformedBy (placement.toPicture).getSmallestIntegerContainer().getIntersection (picture);
        kept.layer.paint (onPicture, [&] (juce::Graphics& g)
        {
            g.addTransform (placement.toPicture);
            paintInView (g);
        });
        kept.source = source;
    };

    // Each part takes every numParts-th key, so each damper layer is touched by one part only:
    // with 4 parts, part 1 takes keys 1, 5, 9 and so on.
    for (int k = part; k <= juce::jmin (lastDamped, numKeys - 1); k += numParts)
    {
        auto& kept = damperLayers[(size_t) k];

        // Checked before damperShape, so an unchanged damper costs no shape.
        if (kept.source == LayerSource { placement, layoutVersion, damperLift[(size_t) k] })
            continue;

        const auto shape = damperShape (k);
        refresh (kept, damperLift[(size_t) k], shape.bounds().getIntersection (shape.square.toFloat()),
                 [&] (juce::Graphics& g) { paintDamper (g, k, shape); });
    }

    // The other two go to the last parts, which have the fewest dampers.
    if (part == numParts - 1)
        refresh (pickupLayer, pickupPosition, pickupLineArea (pickupPosition).toFloat(),
                 [&] (juce::Graphics& g) { paintPickupLine (g, pickupPosition); });

    // With one part, both layers go to part 0.
    if (part == juce::jmax (0, numParts - 2))
        refresh (strutLayer, 0.0f, strutArea().toFloat(), [&] (juce::Graphics& g) { paintStrut (g); });
}

void PianoView::blendKeptLayers (juce::Graphics& g, int lastDamped, float pickupPosition) const
{
    auto* state = softwareRendererState (g);

    // Without direct row access, the same things are painted as vectors instead.
    if (! detail::canBlendRowsDirectly (state))
    {
        paintDampers (g, lastDamped);
        paintPickupLine (g, pickupPosition);
        paintStrut (g);
        return;
    }

    const auto clip = state->clip->getClipBounds().getIntersection (state->image.getBounds());
    const juce::Image::BitmapData pixels (state->image, juce::Image::BitmapData::readWrite);

    // Dampers, then the pickup line, then the strut: the same order as the fallback above.
    for (int k = 0; k <= juce::jmin (lastDamped, numKeys - 1); ++k)
        damperLayers[(size_t) k].layer.blendOnto (pixels, clip);

    pickupLayer.layer.blendOnto (pixels, clip);
    strutLayer.layer.blendOnto (pixels, clip);
}
} // namespace vellanor
