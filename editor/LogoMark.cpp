/*
 * Builds the mark's fixed path in the 512-unit design box and strokes it into a given area:
 * optional glow copies first, then the main stroke, then a thin highlight, each later stroke
 * painted over the earlier ones.
 */
#include "editor/LogoMark.h"

namespace vellanor
{
juce::Path createLogoMarkPath()
{
    // A rising sweep that hooks back at the top, like a bowed string caught
    // mid-swing. Kept well inside the box so the glow copies stay in it too.
    juce::Path p;
    p.startNewSubPath (96.0f, 396.0f);
    p.cubicTo (150.0f, 404.0f, 196.0f, 318.0f, 236.0f, 246.0f);
    p.cubicTo (276.0f, 174.0f, 326.0f, 112.0f, 382.0f, 118.0f);
    p.cubicTo (424.0f, 123.0f, 434.0f, 168.0f, 404.0f, 206.0f);
    return p;
}

void drawLogoMark (juce::Graphics& g, juce::Rectangle<float> area, float glow, float opacity)
{
    const auto path = createLogoMarkPath();

    // k fits the design box into the shorter side and the box is centred: a 60 × 30 area gives k =
    // 30 / 512 and an x offset of (60 − 30) / 2 = 15.
    const auto k = juce::jmin (area.getWidth(), area.getHeight()) / logoDesignSize;
    const auto t = juce::AffineTransform::scale (k).translated (area.getX() + (area.getWidth() - logoDesignSize * k) * 0.5f,
                                                                area.getY() + (area.getHeight() - logoDesignSize * k) * 0.5f);

    const juce::PathStrokeType mainStroke (logoMainStrokeWidth * k, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const juce::PathStrokeType fineStroke (logoFineStrokeWidth * k, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    if (glow > 0.0f)
    {
        const auto v = glow * opacity;
        // The shifts are applied before t, so they are in design units and scale with k; the outer
        // pair at ±14 gets half the alpha of the inner pair.
        for (auto dx : { -14.0f, 14.0f, -7.0f, 7.0f })
        {
            g.setColour (juce::Colour (0xffd3ab52).withAlpha (std::abs (dx) > 10.0f ? v * 0.5f : v));
            g.strokePath (path, mainStroke, juce::AffineTransform::translation (dx, 0.0f).followedBy (t));
        }
    }

    g.setColour (juce::Colour (0xffc9a24a).withAlpha (opacity));
    g.strokePath (path, mainStroke, t);

    g.setColour (juce::Colour (0xfff7ecc4).withAlpha (0.9f * opacity));
    g.strokePath (path, fineStroke, juce::AffineTransform::translation (-4.0f, -5.0f).followedBy (t));
}
} // namespace vellanor
