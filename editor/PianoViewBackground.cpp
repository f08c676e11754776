/*
 * Paints the view's fixed backdrop (wood board, name text, pin block, felt, tuning pins, screws,
 * frame and, for the upright model, a brass rail and hammers) into an image at the display's pixel
 * scale, which renderBackground stores in background. makeBoard derives one Board of shared
 * measures from the view size and model, and every draw step reads only that Board; the pins and
 * hammers also read the string courses. The steps run in a fixed order, so later parts lie over
 * earlier ones. Every random detail comes from a fixed seed or from hash01, so the same size gives
 * the same picture on each render.
 */
#include "editor/PianoView.h"

#include "editor/Fonts.h"
#include "editor/LogoMark.h"

#include <cmath>
#include <vector>

namespace vellanor
{
namespace
{
const juce::Colour black (0xff000000);
const juce::Colour white (0xffffffff);

juce::PathStrokeType stroke (float width)
{
    return { width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
}

// The scale of the display the view lies on; 1 when there is none (headless).
float displayScale (const juce::Component& view)
{
    // The display lookup can give null; painting then uses a scale of 1.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (view.getScreenBounds()))
        return (float) display->scale;
    return 1.0f;
}

// Quantities shared by the steps of one picture.
struct Board
{
    // w and h are the view size, at least 8; W and H are the board inside a 10-unit margin; c is
    // the pin block's depth, 17% of H.
    float w, h, W, H, c;
    bool upright;
    // top is the block's upper y, edge the y of its scalloped side facing the board, outer the y
    // of its side on the view's border, and s the sign (+1 or -1) that points from the block
    // towards the board.
    float top, edge, outer, s;
};

Board makeBoard (float w, float h, bool upright)
{
    Board b {};
    b.w = juce::jmax (w, 8.0f);
    b.h = juce::jmax (h, 8.0f);
    b.W = juce::jmax (b.w - 20.0f, 0.0f);
    b.H = juce::jmax (b.h - 20.0f, 0.0f);
    b.c = 0.17f * b.H;
    b.upright = upright;
    // The upright puts the block at the top and the grand at the bottom. With h = 300: H = 280 and
    // c = 47.6; the upright gives top 10, edge 57.6, outer 10, s 1; the grand gives top 242.4,
    // edge 242.4, outer 290, s -1.
    b.top = upright ? 10.0f : b.H + 10.0f - b.c;
    b.edge = upright ? 10.0f + b.c : b.top;
    b.outer = upright ? 10.0f : b.H + 10.0f;
    b.s = upright ? 1.0f : -1.0f;
    return b;
}

void drawSoundboard (juce::Graphics& g, const Board& b)
{
    const juce::Rectangle<float> board (10.0f, 10.0f, b.W, b.H);

    // Fills the whole view, so the 10-unit margin around the board keeps this dark colour.
    g.fillAll (juce::Colour (0xff0e0a07));

    juce::ColourGradient wood (juce::Colour (0xffcdb08a), 0.3f * b.W + 10.0f, 10.0f,
                               juce::Colour (0xff9f7f56), b.W + 10.0f, b.H + 10.0f, false);
    wood.addColour (0.5, juce::Colour (0xffbb9a70));
    g.setGradientFill (wood);
    g.fillRect (board);

    g.setGradientFill (juce::ColourGradient (white.withAlpha (0.05f), 0.1f * b.W + 10.0f, 10.0f,
                                             juce::Colour (0x00ffffff), b.W + 10.0f, b.H + 10.0f, false));
    g.fillRect (board);

    // Fixed seed: the grain comes out the same on every render at a given size.
    juce::Random random (119);

    // Each of the 90 grain lines runs top to bottom through points 26 units apart. It waves by up
    // to 1.8 units with a phase set by i, and drifts 0.04 units right per unit down.
    for (int i = 0; i < 90; ++i)
    {
        const auto x0 = 10.0f + b.W * random.nextFloat();
        juce::Path grain;
        grain.startNewSubPath (x0, 10.0f);

        for (auto y = 10.0f; y <= b.H + 10.0f; y += 26.0f)
            grain.lineTo (x0 + 1.8f * std::sin (0.01f * y + 1.7f * (float) i) + 0.04f * (y - 10.0f), y);

        const auto alpha = 0.05f + 0.07f * random.nextFloat();
        const auto width = 0.7f + 0.8f * random.nextFloat();
        g.setColour (juce::Colour (0x7d5f3a).withAlpha (alpha));
        g.strokePath (grain, stroke (width));
    }
}

void drawNameBoard (juce::Graphics& g, const Board& b)
{
    const auto cx = 0.4f * b.W + 10.0f;
    // The name sits on the open board: low for the upright, whose block is at the top, and high
    // for the grand, whose block is at the bottom.
    const auto cy = (b.upright ? 0.62f : 0.3f) * b.H + 10.0f;
    // Both text boxes are 600 wide and centred on cx.
    const auto left = juce::roundToInt (cx - 300.0f);

    // Restores the state on return, so the rotation does not reach the later steps.
    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::rotation (-0.06f, cx, cy));

    g.setColour (juce::Colour (0x4a3417).withAlpha (0.16f));
    g.setFont (makeFont (44.0f, juce::Font::bold | juce::Font::italic, "Georgia"));
    g.drawText ("Vellanor & Co.", juce::Rectangle<int> (left, juce::roundToInt (cy - 25.0f), 600, 50),
                juce::Justification::centred, true);

    g.setColour (juce::Colour (0x4a3417).withAlpha (0.12f));
    g.setFont (makeFont (12.0f, juce::Font::plain, "Georgia"));
    g.drawText ("SYMPATHETIC RESONANCE WORKS  -  EST. 2026",
                juce::Rectangle<int> (left, juce::roundToInt (cy + 25.0f), 600, 18),
                juce::Justification::centred, true);

    drawLogoMark (g, { cx - 36.0f, cy + 60.0f, 72.0f, 72.0f }, 0.0f, 0.1f);
}

void drawPinBlock (juce::Graphics& g, const Board& b)
{
    const auto right = b.W + 10.0f;

    // Scalloped edge towards the board.
    juce::Random outlineRandom (192);
    juce::Path outline;
    outline.startNewSubPath (10.0f, b.edge);

    for (auto x = 10.0f; x < right;)
    {
        // Segments are 90 to 150 long. The control point lies between 1.8 units back and 4.2 units
        // out from the edge, times s, so most bumps bulge towards the board.
        const auto seg = 90.0f + 60.0f * outlineRandom.nextFloat();
        const auto q = b.edge + b.s * 6.0f * (outlineRandom.nextFloat() - 0.3f);
        // The end is clamped, so the last segment stops at the right side.
        outline.quadraticTo (x + seg / 2.0f, q, juce::jmin (right, x + seg), b.edge);
        x += seg;
    }

    // Closes the shape along the block's outer side.
    outline.lineTo (right, b.outer);
    outline.lineTo (10.0f, b.outer);
    outline.closeSubPath();

    // A 6-unit shadow on the board side of the edge, darkest at the edge. It lies below the edge
    // for the upright (s 1) and above it for the grand, which is why the grand's rectangle starts
    // at edge - 6.
    g.setGradientFill (juce::ColourGradient (black.withAlpha (0.22f), 10.0f, b.edge,
                                             juce::Colour (0x00000000), 10.0f, b.edge + 6.0f * b.s, false));
    g.fillRect (10.0f, b.upright ? b.edge : b.edge - 6.0f, b.W, 6.0f);

    const juce::Colour brass (0xffb3913f);
    // Filled after the shadow, so where a scallop bulges towards the board it covers that strip.
    g.setGradientFill (juce::ColourGradient (brass, 10.0f, b.top, brass.darker (0.15f), 10.0f, b.top + b.c, false));
    g.fillPath (outline);

    // A second generator, so the sheen and specks do not shift with how many values the
    // width-dependent scallop loop drew.
    juce::Random detailRandom (197);

    for (int i = 0; i < 3; ++i)
    {
        // Three sheen spots near 15%, 50% and 85% across, each moved right by up to 40 units.
        const auto hx = 10.0f + (0.15f + 0.35f * (float) i) * b.W + 40.0f * detailRandom.nextFloat();
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x2edfc06c), hx, b.top + b.c / 2.0f,
                                                 juce::Colour (0x00ffffff), hx + 260.0f, b.top + b.c, true));
        g.fillPath (outline);
    }

    // Forty tiny, faint, dark specks scattered over the block.
    for (int i = 0; i < 40; ++i)
    {
        const auto x = 10.0f + b.W * detailRandom.nextFloat();
        const auto y = b.top + b.c * detailRandom.nextFloat();
        const auto alpha = 0.03f + 0.03f * detailRandom.nextFloat();
        const auto height = 0.5f + detailRandom.nextFloat();
        const auto width = 0.5f + detailRandom.nextFloat();
        g.setColour (black.withAlpha (alpha));
        g.fillEllipse (x, y, width, height);
    }

    g.setColour (juce::Colour (0x73e0c36e));
    g.strokePath (outline, stroke (1.0f));

    // A dark line one unit inside the block's outer side: at the top for the upright, at the
    // bottom for the grand.
    const auto edgeY = b.upright ? 11.0f : b.H + 9.0f;
    g.setColour (juce::Colour (0xb2604714));
    g.drawLine (10.0f, edgeY, right, edgeY, 2.0f);
}

void drawFelt (juce::Graphics& g, const Board& b)
{
    const auto right = b.W + 10.0f;
    // The felt's top lies 6 below the block's edge for the upright and 10 above the block's top
    // for the grand.
    const auto yf = b.upright ? 10.0f + b.c + 6.0f : b.top - 10.0f;

    juce::Random random (243);
    // Keeps each segment end so that the lower edge can retrace them.
    std::vector<juce::Point<float>> points { { 10.0f, yf } };
    juce::Path felt;
    felt.startNewSubPath (10.0f, yf);
    auto prev = yf;

    for (auto x = 10.0f; x < right;)
    {
        const auto seg = 55.0f + 35.0f * random.nextFloat();
        // Segments are 55 to 90 long, with ends within 1.5 of yf; each curve's control point takes
        // the previous end's height.
        const auto ny = yf + 3.0f * (random.nextFloat() - 0.5f);
        const auto ex = juce::jmin (right, x + seg);
        felt.quadraticTo (x + seg / 2.0f, prev, ex, ny);
        points.push_back ({ ex, ny });
        x += seg;
        prev = ny;
    }

    // The lower edge walks the same points back, each 8 lower, in straight lines, which makes a
    // strip about 8 thick.
    felt.lineTo (right, prev + 8.0f);

    for (auto p = points.rbegin(); p != points.rend(); ++p)
        felt.lineTo (p->x, p->y + 8.0f);

    felt.closeSubPath();

    g.setColour (black.withAlpha (0.2f));
    g.fillPath (felt, juce::AffineTransform::translation (1.5f, 2.0f));

    juce::ColourGradient red (juce::Colour (0xffd05245), 10.0f, yf, juce::Colour (0xff681b18), 10.0f, yf + 8.0f, false);
    red.addColour (0.45, juce::Colour (0xffb8332d));
    g.setGradientFill (red);
    g.fillPath (felt);

    for (int i = 0; i < 46; ++i)
    {
        const auto x = 10.0f + b.W * random.nextFloat();
        const auto y = yf + 1.0f + 6.0f * random.nextFloat();
        const auto alpha = 0.08f + 0.06f * random.nextFloat();
        const auto y2 = y + 3.0f * (random.nextFloat() - 0.5f);
        const auto x2 = x + 3.0f + 5.0f * random.nextFloat();
        g.setColour (juce::Colour (0x5a1512).withAlpha (alpha));
        g.drawLine (x, y, x2, y2, 0.6f);
    }

    g.setColour (juce::Colour (0x80e8968c));

    // A pale line along the top edge, 0.6 below each point.
    for (size_t i = 1; i < points.size(); ++i)
        g.drawLine (points[i - 1].x, points[i - 1].y + 0.6f, points[i].x, points[i].y + 0.6f, 0.7f);
}

void drawBrassRail (juce::Graphics& g, const Board& b)
{
    // Sits just under the felt, whose upright strip ends at 10 + c + 6 + 8 = c + 24.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffdfc06c), 10.0f, b.c + 24.0f,
                                             juce::Colour (0xff705518), 10.0f, b.c + 31.0f, false));
    g.fillRoundedRectangle (10.0f, b.c + 24.0f, b.W, 7.0f, 3.0f);
}

void drawTuningPins (juce::Graphics& g, const Board& b, const std::array<StringCourse, PianoView::numKeys>& courses)
{
    for (int k = 0; k < PianoView::numKeys; ++k)
    {
        // From the key index, as the engine counts strings.
        const auto n = k < 8 ? 1 : (k < 26 ? 2 : 3);
        // Integer division: three strings sit at -1, 0 and +1 steps of 2.6, but two sit at 0 and
        // +1, so a pair is not centred on x0.
        const auto half = (n - 1) / 2;
        const auto wob = 0.06f * std::sin (0.31f * (float) k);

        for (int j = 0; j < n; ++j)
        {
            // hash01 with distinct salts gives each pin its own fixed jitter, tilt and size, the
            // same on every render.
            const auto xJitter = 1.2f * (hash01 (k, 3 * j + 1) - 0.5f);
            const auto yJitter = 1.2f * (hash01 (k, 3 * j + 2) - 0.5f);
            const auto tilt = 0.63f * (hash01 (k, 3 * j + 3) - 0.5f);
            const auto pw = 5.0f + 0.7f * (hash01 (k, j + 9) - 0.5f);
            const auto ph = 6.5f + 0.7f * (hash01 (k, j + 13) - 0.5f);

            // Pins stand at each course's first end point, which lies in the pin block in both
            // models.
            const auto xP = courses[(size_t) k].x0 + 2.6f * (float) (j - half) + xJitter;
            // Rows alternate by the parity of k + j between 32% and 52% of the block's depth,
            // shifted by up to 6% by a slow sine over the keys.
            const auto yP = b.top + b.c * (0.32f + 0.2f * (float) ((k + j) % 2) + wob) + yJitter;

            juce::Path head;
            head.addRoundedRectangle (-pw / 2.0f, -ph / 2.0f, pw, ph, 2.0f);
            // The head is built around the origin, so it is rotated there and then moved to the
            // pin.
            const auto placed = juce::AffineTransform::rotation (tilt).translated (xP, yP);

            g.setColour (juce::Colour (0x4c000000));
            g.fillPath (head, placed.translated (1.2f, 1.8f));

            juce::ColourGradient steel (juce::Colour (0xffe5e1d5), xP - pw / 2.0f, yP - ph / 2.0f,
                                        juce::Colour (0xff50535a), xP + pw / 2.0f, yP + ph / 2.0f, false);
            steel.addColour (0.5, juce::Colour (0xff96989c));
            g.setGradientFill (steel);
            g.fillPath (head, placed);

            g.setColour (juce::Colour (0x80000000));
            g.drawLine (xP - 0.28f * pw, yP, xP + 0.28f * pw, yP, 1.2f);
        }
    }
}

void drawBlockScrews (juce::Graphics& g, const Board& b)
{
    for (const auto f : { 0.08f, 0.35f, 0.65f, 0.92f })
    {
        const auto xS = 10.0f + b.W * f;
        // Near the block's board side in both models.
        const auto yS = b.top + (b.upright ? 0.85f : 0.15f) * b.c;

        g.setColour (juce::Colour (0x66000000));
        g.fillEllipse (xS - 4.0f, yS - 3.0f, 8.0f, 8.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd9d9de), xS - 3.0f, yS - 3.0f,
                                                 juce::Colour (0xff5c5c63), xS + 3.0f, yS + 3.0f, true));
        g.fillEllipse (xS - 4.0f, yS - 4.0f, 8.0f, 8.0f);
        g.setColour (juce::Colour (0x8c000000));
        g.drawLine (xS - 2.4f, yS, xS + 2.4f, yS, 1.0f);
    }
}

void drawHammers (juce::Graphics& g, const Board& b, const std::array<StringCourse, PianoView::numKeys>& courses)
{
    // The hammer rail lies at 70% of the board's height. Each hammer stands on it at 70% of the
    // way along its course from the first end point.
    const auto yR = 0.7f * b.H + 10.0f;
    g.setColour (juce::Colour (0x8c2a1c10));
    g.fillRect (10.0f, yR, b.W, 5.0f);

    for (const auto& course : courses)
    {
        const auto xh = course.x0 + 0.7f * (course.x1 - course.x0);
        g.setColour (juce::Colour (0xbf6e4d2c));
        g.fillRoundedRectangle (xh - 2.4f, yR - 11.0f, 4.8f, 11.0f, 1.6f);
        g.setColour (juce::Colour (0xd9e8e2d4));
        g.fillEllipse (xh - 2.6f, yR - 15.0f, 5.2f, 6.0f);
    }
}

void drawFrame (juce::Graphics& g, const Board& b)
{
    g.setColour (juce::Colour (0xcc3a2a1a));
    // Two outlines around the board: a dark, 3-wide one 2 units outside it and a thin one 5 units
    // outside.
    g.drawRect (juce::Rectangle<float> (8.0f, 8.0f, juce::jmax (b.W + 4.0f, 0.0f), juce::jmax (b.H + 4.0f, 0.0f)), 3.0f);
    g.setColour (juce::Colour (0x40dfc06c));
    g.drawRect (juce::Rectangle<float> (5.0f, 5.0f, juce::jmax (b.W + 10.0f, 0.0f), juce::jmax (b.H + 10.0f, 0.0f)), 1.2f);
}
} // namespace

void PianoView::renderBackground()
{
    // isUpright and courses come from layoutStrings, which resized runs first; the pins and
    // hammers read courses.
    const auto board = makeBoard ((float) getWidth(), (float) getHeight(), isUpright);
    const auto scale = displayScale (*this);

    // Allocated in physical pixels and painted through a scale transform, so the steps work in
    // view units: a 400 by 300 view at scale 2 gives an 800 by 600 image.
    juce::Image image (juce::Image::ARGB, (int) (board.w * scale), (int) (board.h * scale), true,
                       juce::NativeImageType());

    {
        // The Graphics lives only in this block, so its painting ends before the image is stored.
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));

        drawSoundboard (g, board);
        drawNameBoard (g, board);
        drawPinBlock (g, board);
        drawFelt (g, board);

        if (board.upright)
            drawBrassRail (g, board);

        drawTuningPins (g, board, courses);
        drawBlockScrews (g, board);

        if (board.upright)
            drawHammers (g, board, courses);

        drawFrame (g, board);
    }

    // shownBackground and stillLayer are built from background, so emptying them makes the paint
    // code rebuild them from the new one.
    background = image;
    shownBackground = {};
    stillLayer = {};
}
} // namespace vellanor
