/*
 * Matches a picture of a component's area to the pixels that a software-rendered Graphics paints,
 * then puts the picture's rows there. PicturePlacement::find keeps the renderer's transform, when
 * it only scales and translates, shifted by the whole-pixel origin of the area's target bounds,
 * along with the picture's size. draw maps the picture back through the Graphics. PixelDestination
 * instead holds the target image's pixels and clip and copies rows in with memcpy, once its find
 * has checked for an RGB image, a one-rectangle clip, 3-byte pixels and a translation-only
 * mapping.
 */
#include "editor/PicturePlacement.h"

#include "editor/SoftwareRendererState.h"

#include <cstring>

namespace vellanor
{
std::optional<PicturePlacement> PicturePlacement::find (juce::Graphics& g, juce::Rectangle<int> area)
{
    auto* state = softwareRendererState (g);

    if (state == nullptr || area.isEmpty())
        return {};

    const auto transform = state->transform.getTransform();

    // Rotation, shear, mirroring and zero scale are refused; the negated comparisons also refuse a
    // NaN scale.
    if (transform.mat01 != 0.0f || transform.mat10 != 0.0f || ! (transform.mat00 > 0.0f) || ! (transform.mat11 > 0.0f))
        return {};

    const auto onTarget = area.toFloat().transformedBy (transform);
    // Fractional edges round outward: area (10, 10, 20, 20) at scale 1.5 lands on (15, 15, 30,
    // 30), and an edge at 44.6 would become 45.
    const auto pixels = onTarget.getSmallestIntegerContainer();

    PicturePlacement placement;
    // Taking off the container's origin makes the picture's pixel (0, 0) the first target pixel
    // the area touches.
    placement.toPicture = transform.translated ((float) -pixels.getX(), (float) -pixels.getY());
    placement.width = pixels.getWidth();
    placement.height = pixels.getHeight();
    return placement;
}

void PicturePlacement::draw (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> rows) const
{
    // Rows outside the picture are dropped, and if none remain nothing is drawn.
    rows = rows.getIntersection (picture.getBounds());

    if (rows.isEmpty())
        return;

    // The picture's pixels and the target's differ only by whole pixels, up to rounding in the
    // transforms; without resampling the renderer copies them, rounded to the nearest pixel.
    const juce::Graphics::ScopedSaveState saved (g);
    // Full opacity keeps the caller's opacity from fading the copy; ScopedSaveState restores it on
    // return.
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // The clipped image starts at the rows' position, so translating by it and then inverting
    // toPicture puts it back in component coordinates.
    g.drawImageTransformed (picture.getClippedImage (rows),
                            juce::AffineTransform::translation ((float) rows.getX(), (float) rows.getY())
                                .followedBy (toPicture.inverted()));
}

// area is the clip cut to the image, which bounds every write that copy makes.
PixelDestination::PixelDestination (juce::RenderingHelpers::SoftwareRendererSavedState& state, const PicturePlacement& placement)
    : pixels (state.image, juce::Image::BitmapData::readWrite),
      area (state.clip->getClipBounds().getIntersection (state.image.getBounds())),
      transform (state.transform),
      fromPicture (placement.toPicture.inverted())
{
}

std::unique_ptr<PixelDestination> PixelDestination::find (juce::Graphics& g, const PicturePlacement& placement)
{
    using RectangleClip = juce::RenderingHelpers::ClipRegions<juce::RenderingHelpers::SoftwareRendererSavedState>::RectangleListRegion;
    auto* state = softwareRendererState (g);

    // Any other target returns null, leaving the caller to use draw.
    if (state == nullptr || state->clip == nullptr || state->image.getFormat() != juce::Image::RGB)
        return {};

    const auto* clip = dynamic_cast<const RectangleClip*> (state->clip.get());

    if (clip == nullptr || clip->clip.getNumRectangles() != 1)
        return {};

    std::unique_ptr<PixelDestination> destination (new PixelDestination (*state, placement));

    const auto offset = destination->offsetOf ({ 0, 0, placement.width, placement.height });

    // copy moves width * 3 bytes per row, which holds only for 3-byte pixels.
    if (destination->pixels.pixelStride != 3 || ! offset)
        return {};

    const juce::Rectangle<int> onTarget (offset->x, offset->y, placement.width, placement.height);
    // The clip, moved into picture coordinates and cut to the picture's size, is what shownPart
    // reports.
    destination->shown = destination->area.translated (-offset->x, -offset->y).getIntersection ({ placement.width, placement.height });

    if (state->image.getBounds().contains (onTarget))
        destination->pictureOnTarget.emplace (state->image, onTarget.getX(), onTarget.getY(), onTarget.getWidth(),
                                              onTarget.getHeight(), juce::Image::BitmapData::readWrite);

    return destination;
}

// Where the renderer would put the rows' first pixel: it copies an image whose transform is a
// translation give or take its rounding, at that translation rounded to whole pixels.
std::optional<juce::Point<int>> PixelDestination::offsetOf (juce::Rectangle<int> rows) const
{
    using State = juce::RenderingHelpers::SoftwareRendererSavedState;
    const auto t = transform.getTransformWith (
        juce::AffineTransform::translation ((float) rows.getX(), (float) rows.getY()).followedBy (fromPicture));

    if (! State::isOnlyTranslationAllowingError (t, 0.002f))
        return {};

    // Rounding is done in 1/256 pixel steps: a translation of 12.6 gives 3225, and (3225 + 128) >>
    // 8 = 13.
    const auto tx = (int) (t.getTranslationX() * 256.0f);
    const auto ty = (int) (t.getTranslationY() * 256.0f);
    return juce::Point<int> ((tx + 128) >> 8, (ty + 128) >> 8);
}

void PixelDestination::copy (const juce::Image& picture, juce::Rectangle<int> rows) const
{
    rows = rows.getIntersection (picture.getBounds());
    const auto offset = offsetOf (rows);

    if (rows.isEmpty() || ! offset)
        return;

    // Cutting the destination to the clip may move its start; dx and dy then still find the
    // matching source pixels.
    const auto to = rows.withPosition (*offset).getIntersection (area);

    if (to.isEmpty())
        return;

    const juce::Image::BitmapData from (picture, juce::Image::BitmapData::readOnly);
    const auto dx = rows.getX() - offset->x, dy = rows.getY() - offset->y;

    for (int y = to.getY(); y < to.getBottom(); ++y)
        std::memcpy (pixels.getPixelPointer (to.getX(), y), from.getPixelPointer (to.getX() + dx, y + dy),
                     (size_t) to.getWidth() * 3);
}
} // namespace vellanor
