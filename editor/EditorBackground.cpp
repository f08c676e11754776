/*
 * Paints the editor's backdrop in layers, each over the last: a vertical gradient, grain bands and
 * scratches from one seeded Random, a diagonal sheen, a shade over the bottom, a one-pixel top
 * line and the logo mark. The bands and scratches draw from one sequence, so changing the count or
 * order of either reshapes every later shape.
 */
#include "editor/LogoMark.h"
#include "editor/VellanorEditor.h"

namespace vellanor
{
namespace
{
// Repainted from a fixed seed every time, so the grain never shifts between
// repaints at one size and no cached image is needed.
constexpr juce::int64 grainSeed = 20823;
constexpr int grainBands = 10;
constexpr int scratches = 18;
constexpr float bandStep = 130.0f;

void paintGrainBand (juce::Graphics& g, juce::Random& random, float w, float h)
{
    const auto y0 = h * random.nextFloat();
    const auto thick = 8.0f + 22.0f * random.nextFloat();

    juce::Path band;
    band.startNewSubPath (0.0f, y0);
    auto prev = y0;
    for (float x = 0.0f; x < w; x += bandStep)
    {
        const auto ny = y0 + (random.nextFloat() - 0.5f) * thick * 1.6f;
        band.quadraticTo (x + bandStep * 0.5f, prev, x + bandStep, ny);
        prev = ny;
    }

    band.lineTo (w, prev + thick);
    for (auto x = w; x > 0.0f; x -= bandStep)
        band.lineTo (x, prev + thick + (random.nextFloat() - 0.5f) * 4.0f);
    band.closeSubPath();

    g.setColour (juce::Colours::black.withAlpha (0.03f + 0.05f * random.nextFloat()));
    g.fillPath (band);
}

void paintScratch (juce::Graphics& g, juce::Random& random, float w, float h)
{
    const auto x1 = w * random.nextFloat();
    const auto y1 = h * random.nextFloat();
    const auto alpha = 0.06f + 0.05f * random.nextFloat();
    const auto dy = 2.0f * random.nextFloat();
    const auto dx = 6.0f + 14.0f * random.nextFloat();

    g.setColour (juce::Colours::black.withAlpha (alpha));
    g.drawLine (x1, y1, x1 + dx, y1 + dy, 0.6f);
}
} // namespace

void VellanorEditor::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff432c1b), 0.0f, 0.0f,
                                             juce::Colour (0xff25170f), 0.0f, h, false));
    g.fillRect (0.0f, 0.0f, w, h);

    juce::Random random (grainSeed);
    for (int i = 0; i < grainBands; ++i)
        paintGrainBand (g, random, w, h);
    for (int i = 0; i < scratches; ++i)
        paintScratch (g, random, w, h);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x09ffffff), 0.0f, 0.0f,
                                             juce::Colour (0x00ffffff), 0.6f * w, h, false));
    g.fillRect (0.0f, 0.0f, w, h);

    // shadeTop is 0.7 h, so the shade covers the bottom 30% and reaches its full alpha at the
    // bottom edge.
    const auto shadeTop = h - 0.3f * h;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x00000000), 0.0f, shadeTop,
                                             juce::Colour (0x2e000000), 0.0f, h, false));
    g.fillRect (0.0f, shadeTop, w, juce::jmax (h - shadeTop, 0.0f));

    g.setColour (juce::Colour (0x14e9dfc8));
    // At y = 0.5 the one-pixel line is centred on the first row of pixels.
    g.drawLine (0.0f, 0.5f, w, 0.5f, 1.0f);

    // The logo's box grows with the width: at twice designWidth the 30 × 30 box at (10, 6) becomes
    // 60 × 60 at (20, 12).
    const auto scale = (float) getWidth() / (float) designWidth;
    drawLogoMark (g, juce::Rectangle<float> (10.0f, 6.0f, 30.0f, 30.0f) * scale, 0.3f, 1.0f);
}
} // namespace vellanor
