/*
 * Renders the editor's help button off-screen and checks its coin pixel by pixel. drawCoin sizes a
 * fresh HelpButton and paints it through paintButton with the chosen highlight and pressed flags.
 * The tests then compare images for the coin's extent, its placement in non-square bounds, its
 * shading in each state and repeatability.
 */
#include "Pixels.h"
#include "editor/VellanorEditor.h"

#include <gtest/gtest.h>

using namespace vellanor;
using namespace vellanor::testing;

namespace
{
// Calls paintButton directly, so the button needs no parent or window. Each call builds a new
// button, keeping the images independent.
juce::Image drawCoin (int w, int h, bool highlighted, bool down)
{
    VellanorEditor::HelpButton button;
    button.setSize (w, h);
    return render (w, h, [&] (juce::Graphics& g) { button.paintButton (g, highlighted, down); });
}

// Dark opaque pixels count as glyph ink.
bool isGlyphInk (juce::Colour c) { return c.getAlpha() == 0xff && c.getRed() < 0x60 && c.getGreen() < 0x48; }
} // namespace

TEST (HelpButton, IsNamedHelp)
{
    VellanorEditor::HelpButton button;
    EXPECT_EQ (button.getName(), "help");
    EXPECT_EQ (button.getButtonText(), "help");
}

// At 22 x 22 the coin is 20 across at (1, 1), its shadow falling down right.
TEST (HelpButton, CoinFillsTheButtonLessOnePixelAllRound)
{
    const auto image = drawCoin (22, 22, false, false);
    // The 1-wide rim straddles the coin's edge: half of row 0 and column 0.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_LT (image.getPixelAt (11, 0).getAlpha(), 0x50);
    EXPECT_LT (image.getPixelAt (0, 11).getAlpha(), 0x50);
    EXPECT_GT (image.getPixelAt (11, 1).getAlpha(), 0xc0);
    EXPECT_GT (image.getPixelAt (1, 11).getAlpha(), 0xc0);
    EXPECT_EQ (image.getPixelAt (3, 13).getAlpha(), 0xff); // face

    // Below the coin's lower edge and right of its centre, so only the shadow falling down-right
    // can reach here.
    const auto shadow = image.getPixelAt (13, 21);
    EXPECT_GT (shadow.getAlpha(), 0x30);
    EXPECT_LT (shadow.getRed(), 0x40);

    int glyph = 0;
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 22; ++x)
            if (isGlyphInk (image.getPixelAt (x, y)))
            {
                ++glyph;
                // Any ink outside the central box from (6, 4) to (16, 18) ends the test at once.
                ASSERT_TRUE (x >= 6 && x <= 16 && y >= 4 && y <= 18) << "ink outside the centre at " << x << "," << y;
            }
    EXPECT_GT (glyph, 10);
}

TEST (HelpButton, HighlightBrightensTheFace)
{
    const auto normal = drawCoin (22, 22, false, false);
    const auto lit = drawCoin (22, 22, true, false);
    // (3, 13) lies half-way along the face gradient, clear of glyph and ring.
    const auto n = normal.getPixelAt (3, 13);
    const auto h = lit.getPixelAt (3, 13);
    EXPECT_LT (rgbDistance (n, juce::Colour (0xffb98f3e)), rgbDistance (n, juce::Colour (0xffe8c97a)));
    EXPECT_LT (rgbDistance (h, juce::Colour (0xffe8c97a)), rgbDistance (h, juce::Colour (0xffb98f3e)));
    // Highlight must raise green at the sampled point by more than 30 steps.
    EXPECT_GT ((int) h.getGreen() - (int) n.getGreen(), 30);
}

TEST (HelpButton, PressingShrinksOnlyTheFaceEdge)
{
    const auto normal = drawCoin (22, 22, false, false);
    const auto pressed = drawCoin (22, 22, false, true);
    int differing = 0;
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 22; ++x)
        {
            if (normal.getPixelAt (x, y) == pressed.getPixelAt (x, y))
                continue;
            ++differing;
            // Distance from the pixel's centre to the coin's centre at (11, 11). Only the ring
            // between 8.5 and 11, the outer band of the 10-radius coin, may change when pressed.
            const auto d = juce::Point<float> (x + 0.5f, y + 0.5f).getDistanceFrom ({ 11.0f, 11.0f });
            ASSERT_GE (d, 8.5f) << x << "," << y;
            ASSERT_LE (d, 11.0f) << x << "," << y;
        }
    EXPECT_GT (differing, 10);
}

TEST (HelpButton, CoinIsCentredAlongTheLongerSide)
{
    const auto wide = drawCoin (40, 22, false, false);
    // The coin size follows the shorter side, 22, so it stays 20 across. Centring it in 40 places
    // it from x = 10 to 30, leaving (5, 11) and (34, 11) clear.
    EXPECT_EQ (wide.getPixelAt (5, 11).getAlpha(), 0);
    EXPECT_EQ (wide.getPixelAt (12, 13).getAlpha(), 0xff); // x0 = 10
    EXPECT_EQ (wide.getPixelAt (34, 11).getAlpha(), 0);

    const auto tall = drawCoin (22, 40, false, false);
    EXPECT_EQ (tall.getPixelAt (11, 5).getAlpha(), 0);
    EXPECT_EQ (tall.getPixelAt (3, 22).getAlpha(), 0xff); // y0 = 10
    EXPECT_EQ (tall.getPixelAt (11, 35).getAlpha(), 0);

    // Same coin, moved: the wide one is the 22 x 22 one shifted by 9.
    const auto square = drawCoin (22, 22, false, false);
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 22; ++x)
            ASSERT_EQ (square.getPixelAt (x, y), wide.getPixelAt (x + 9, y)) << x << "," << y;
}

TEST (HelpButton, SameStateGivesIdenticalPixels)
{
    // Equal state must give byte-identical images, which the exact comparisons above depend on.
    EXPECT_TRUE (identical (drawCoin (22, 22, true, true), drawCoin (22, 22, true, true)));
}
