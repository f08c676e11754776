/*
 * Draws single controls through VellanorLookAndFeel into off-screen images and checks sampled
 * pixels. It covers knob ticks, value arc, pointer and body shading; the combo box face, chevron
 * and text area; the toggle switch; slider value boxes and other labels; tooltips; call-out
 * backgrounds; popup-menu parent choice; and the default caption colour. The knob tests share one
 * angle range and a 204-pixel knob, whose sample points come from at and tickAngle. Where
 * antialiasing blends edges, colour checks use distance thresholds or the strongest pixel nearby
 * instead of exact values.
 */
#include "Pixels.h"
#include "editor/VellanorLookAndFeel.h"

#include <gtest/gtest.h>

using namespace vellanor;
using namespace vellanor::testing;

namespace
{
// Angles in radians measured clockwise from straight up, the convention used by at. The travel is
// 1.6 pi.
constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;
constexpr float travel = endAngle - startAngle;

// A 204-pixel knob: s = 200, radius 80 about (102, 102).
constexpr int knobSize = 204;
constexpr float centre = 102.0f, radius = 80.0f, s = 200.0f;

juce::Point<float> at (float angle, float r)
{
    // Screen y grows downward, so subtracting the cosine makes angle 0 point up and lets positive
    // angles turn clockwise.
    return { centre + r * std::sin (angle), centre - r * std::cos (angle) };
}

bool isGold (juce::Colour c) { return c.getRed() > 0x90 && c.getRed() > c.getBlue() + 0x30; }
bool isDark (juce::Colour c) { return c.getRed() < 0x40 && c.getGreen() < 0x40 && c.getBlue() < 0x40; }

struct Knob
{
    VellanorLookAndFeel lf;
    juce::Slider slider;

    juce::Image draw (float pos, int w = knobSize, int h = knobSize)
    {
        // Draws at the image origin over the full bounds. The slider is only passed through and is
        // never shown.
        return render (w, h, [&] (juce::Graphics& g) { lf.drawRotarySlider (g, 0, 0, w, h, pos, startAngle, endAngle, slider); });
    }
};

// Nine ticks an eighth of the travel apart: tick 0 at the start angle, tick 8 at the end.
float tickAngle (int i) { return startAngle + 0.125f * (float) i * travel; }
// Inverse of the position-to-angle mapping. For example, tick 4 at startAngle + 0.5 * travel gives
// 0.5.
float posForAngle (float angle) { return (angle - startAngle) / travel; }
} // namespace

struct TickCase
{
    float pos;
    int lastLit; // -1: none
};

void PrintTo (const TickCase& c, std::ostream* os) { *os << "pos " << c.pos << ", ticks lit up to " << c.lastLit; }

class KnobTicks : public ::testing::TestWithParam<TickCase> {};

// Lit ticks are gold, unlit ones a translucent black, in the band outside the arc.
TEST_P (KnobTicks, LightEveryTickUpToTheCurrentAngle)
{
    Knob knob;
    const auto image = knob.draw (GetParam().pos);
    for (int i = 0; i <= 8; ++i)
    {
        // Samples 80 + 0.055 * 200 + 1.5 = 92.5 pixels from the centre, in the tick band outside
        // the arc.
        const auto c = strongestNear (image, at (tickAngle (i), radius + 0.055f * s + 1.5f));
        ASSERT_GT (c.getAlpha(), 0x30) << "tick " << i;
        if (i <= GetParam().lastLit)
        {
            EXPECT_TRUE (isGold (c)) << "tick " << i << " should be lit: " << c.toString();
        }
        else
        {
            EXPECT_TRUE (isDark (c)) << "tick " << i << " should be dark: " << c.toString();
        }
    }
}

// 0.45 falls between tick 3 (0.375) and tick 4 (0.5), so ticks up to 3 are lit.
INSTANTIATE_TEST_SUITE_P (Positions, KnobTicks,
                          ::testing::Values (TickCase { 0.0f, 0 }, TickCase { 1.0f, 8 }, TickCase { 0.5f, 4 },
                                             TickCase { 0.45f, 3 },
                                             // within 0.001 rad below a tick still lights it, 0.003 does not
                                             TickCase { posForAngle (tickAngle (3) - 0.0005f), 3 },
                                             TickCase { posForAngle (tickAngle (3) - 0.003f), 2 }));

TEST (Knob, ValueArcRunsFromTheStartToTheCurrentAngleOnly)
{
    Knob knob;
    // Arc radius 80 + 0.045 * 200 = 89, inside the tick band.
    const auto arcRadius = radius + 0.045f * s;
    for (auto pos : { 0.0f, 0.3f, 0.7f, 1.0f })
    {
        const auto image = knob.draw (pos);
        const auto angle = startAngle + pos * travel;
        // Sample halfway between ticks so no tick shares the pixel.
        for (int i = 0; i < 8; ++i)
        {
            const auto sampleAngle = tickAngle (i) + 0.0625f * travel;
            const auto c = strongestNear (image, at (sampleAngle, arcRadius));
            // Samples within 0.02 rad of the current angle may fall on the arc's end, so they are
            // not checked either way.
            if (sampleAngle < angle - 0.02f)
            {
                EXPECT_TRUE (isGold (c) && c.getAlpha() > 0x50) << "pos " << pos << " segment " << i << " " << c.toString();
            }
            else if (sampleAngle > angle + 0.02f)
            {
                EXPECT_EQ (c.getAlpha(), 0) << "pos " << pos << " segment " << i;
            }
        }
    }
}

TEST (Knob, PointerIsDarkOnTheGoldBodyAtTheCurrentAngle)
{
    Knob knob;
    for (auto pos : { 0.0f, 0.25f, 0.5f, 0.8f, 1.0f })
    {
        const auto image = knob.draw (pos);
        const auto angle = startAngle + pos * travel;
        // At 0.65 of the radius, 52 pixels out, the darkest nearby pixel must be the opaque
        // pointer colour.
        const auto onPointer = darkestNear (image, at (angle, 0.65f * radius));
        // Half a turn away, at the same distance, lies plain gold body.
        const auto opposite = pixelAt (image, at (angle + juce::MathConstants<float>::pi, 0.65f * radius));
        EXPECT_EQ (onPointer.getAlpha(), 0xff);
        EXPECT_LE (rgbDistance (onPointer, juce::Colour (0xff241508)), 12) << "pos " << pos << " " << onPointer.toString();
        EXPECT_TRUE (isGold (opposite)) << "pos " << pos << " " << opposite.toString();
    }
}

TEST (Knob, BodyIsLitFromTheTopLeftWithADarkerLowerRight)
{
    Knob knob;
    const auto image = knob.draw (0.5f);
    // The upper-left sample is 28 left of and 36 above the centre. The lower-right sample is 48
    // right and 48 down. Both lie inside the 80-pixel body.
    const auto upperLeft = pixelAt (image, { centre - 0.35f * radius, centre - 0.45f * radius });
    const auto lowerRight = pixelAt (image, { centre + 0.6f * radius, centre + 0.6f * radius });
    EXPECT_LE (rgbDistance (upperLeft, juce::Colour (0xfff2dc9b)), 24) << upperLeft.toString();
    // The lower right must be at least 0.2 darker on JUCE's 0 to 1 brightness scale.
    EXPECT_LT (lowerRight.getBrightness(), upperLeft.getBrightness() - 0.2f);
}

TEST (Knob, TinyBoundsCollapseToTheCentreWithoutFailing)
{
    Knob knob;
    // Bounds far narrower than tall: the drawing must still centre on (2, 15) and put something
    // there.
    const auto image = knob.draw (0.5f, 4, 30);
    int drawn = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 4; ++x)
            drawn += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (drawn, 0); // the fixed-length ticks still show around (2, 15)
    EXPECT_GT (strongestNear (image, { 2.0f, 15.0f }, 2).getAlpha(), 0);
}

TEST (Knob, SamePositionGivesIdenticalPixels)
{
    Knob knob;
    EXPECT_TRUE (identical (knob.draw (0.37f), knob.draw (0.37f)));
}

//==============================================================================
namespace
{
juce::Image drawChoiceBox (int w, int h)
{
    VellanorLookAndFeel lf;
    juce::ComboBox box;
    box.setSize (w, h);
    // Passes the whole box as the button area (0, 0, w, h), not pressed. The box is never shown.
    return render (w, h, [&] (juce::Graphics& g) { lf.drawComboBox (g, w, h, false, 0, 0, w, h, box); });
}
} // namespace

// The chevron's tip sits at the centre of the button zone, 24 wide from 87
// pixels up and 0.28 of (width - 1) below that.
TEST (ChoiceBox, ChevronSitsInTheButtonZone)
{
    struct Case { int width; float tipX; };
    // From 87 wide up, the zone is 24 wide and ends at width - 0.5, so 100 gives 99.5 - 12 = 87.5.
    // At 60 the zone is 0.28 * 59 = 16.52 wide, putting the tip at 51.24.
    for (const auto& c : { Case { 100, 87.5f }, Case { 140, 127.5f }, Case { 87, 74.5f }, Case { 60, 59.5f - 0.28f * 59.0f * 0.5f } })
    {
        const auto image = drawChoiceBox (c.width, 24);
        const auto tip = pixelAt (image, { c.tipX, 14.6f }); // tip at y = 15, line 1.7 wide
        EXPECT_LE (rgbDistance (tip, juce::Colour (0xffb98f3e)), 40) << "width " << c.width << " " << tip.toString();

        // Left and right of the tip at its height lies the box's dark face.
        for (auto dx : { -3.5f, 3.5f })
        {
            const auto face = pixelAt (image, { c.tipX + dx, 14.6f });
            EXPECT_TRUE (isDark (face) && face.getAlpha() == 0xff) << "width " << c.width << " " << face.toString();
        }
        // Up and left of the tip lies the chevron's left arm.
        const auto armLeft = strongestNear (image, { c.tipX - 2.0f, 13.0f });
        EXPECT_LE (rgbDistance (armLeft, juce::Colour (0xffb98f3e)), 40) << "width " << c.width;
    }
}

TEST (ChoiceBox, FaceIsDarkerAtTheTopAndOutlined)
{
    const auto image = drawChoiceBox (140, 24);
    // Same x for both samples, so only the vertical gradient separates them.
    const auto top = image.getPixelAt (40, 4);
    const auto bottom = image.getPixelAt (40, 20);
    EXPECT_LT (top.getBrightness(), bottom.getBrightness());
    // (60, 0) lies on the top outline.
    EXPECT_LE (rgbDistance (image.getPixelAt (60, 0), juce::Colour (0xff75684f)), 30);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha() < 0xff, true); // rounded corner
}

TEST (ChoiceBox, TextLabelAndFont)
{
    VellanorLookAndFeel lf;
    juce::ComboBox box;
    box.setSize (140, 24);
    juce::Label label;
    lf.positionComboBoxText (box, label);
    // For a 140 by 24 box the text area starts 11 in, leaves 1 at top and bottom, and ends at 113,
    // clear of the chevron zone from 115.5.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (11, 1, 102, 22));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 12.0f);
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 12.0f);
}

//==============================================================================
namespace
{
struct SwitchCase
{
    const char* name;
    int width;
    bool on, highlighted;
};

void PrintTo (const SwitchCase& c, std::ostream* os) { *os << c.name; }

juce::Image drawSwitch (const SwitchCase& c, VellanorLookAndFeel& lf)
{
    // Never added to a parent: only its size, toggle state and text feed drawToggleButton.
    juce::ToggleButton button ("MIDI Dampers");
    button.setSize (c.width, 30);
    button.setToggleState (c.on, juce::dontSendNotification);
    return render (c.width, 30, [&] (juce::Graphics& g) { lf.drawToggleButton (g, button, c.highlighted, false); });
}

class Switch : public ::testing::TestWithParam<SwitchCase> {};
} // namespace

TEST_P (Switch, ThumbTrackAndTextFollowTheState)
{
    const auto& c = GetParam();
    VellanorLookAndFeel lf;
    const auto image = drawSwitch (c, lf);

    // The switch column is 40 percent of the width capped at 34: 34 at width 125, 28 at width 70.
    // tx centres the 30-wide track in that column, so it goes negative when the column is narrower
    // than 30.
    const auto sw = juce::jmin ((float) c.width, 0.4f * (float) c.width, 34.0f);
    const auto tx = (sw - 30.0f) * 0.5f;
    const auto ty = 7.0f;
    // The thumb centre sits 22 along the track when on and 8 when off. The other spot is the
    // uncovered half sampled below.
    const auto thumbX = tx + (c.on ? 22.0f : 8.0f);
    const auto freeX = tx + (c.on ? 8.0f : 22.0f);

    // The half of the track the thumb does not cover shows the inner track.
    const juce::Colour inner ((c.highlighted ? 0xff000000u : 0xe6000000u) | (c.on ? 0xb98f3eu : 0x432c1bu));
    const auto expectedTrack = over (inner, juce::Colour (0xff17100a));
    const auto free = pixelAt (image, { freeX, ty + 9.0f });
    EXPECT_EQ (free.getAlpha(), 0xff);
    EXPECT_LE (rgbDistance (free, expectedTrack), 3) << free.toString() << " vs " << expectedTrack.toString();

    // The thumb's lit upper left is pale gold where the track would be.
    const auto thumb = pixelAt (image, { thumbX - 6.0f + 3.6f, ty + 2.0f + 3.0f });
    EXPECT_LE (rgbDistance (thumb, juce::Colour (0xffe8c97a)), 30) << thumb.toString();

    // Text starts right of the switch column in the state's colour.
    const auto textLeft = juce::roundToInt (sw + 4.0f);
    const auto textColour = juce::Colour (c.on ? 0xffe9dfc8 : 0xffbdb298);
    juce::Colour strongest (0x00000000);
    for (int y = 0; y < 30; ++y)
    {
        for (int x = juce::jmax (0, juce::roundToInt (tx + 31.0f)); x < textLeft; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "ink left of the text at " << x << "," << y;
        for (int x = textLeft; x < c.width; ++x)
            if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                strongest = image.getPixelAt (x, y);
    }
    // The most opaque text pixel stands for the glyph core, where antialiasing has not blended the
    // colour.
    EXPECT_GT (strongest.getAlpha(), 0xe0);
    EXPECT_LE (rgbDistance (strongest, textColour), 8) << strongest.toString();
}

INSTANTIATE_TEST_SUITE_P (States, Switch,
                          ::testing::Values (SwitchCase { "on", 125, true, false }, SwitchCase { "off", 125, false, false },
                                             SwitchCase { "onHighlighted", 125, true, true },
                                             SwitchCase { "offHighlighted", 125, false, true },
                                             SwitchCase { "narrowOn", 70, true, false }, SwitchCase { "narrowOff", 70, false, false }),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST (Switch, NarrowButtonStartsItsTrackLeftOfItsEdge)
{
    VellanorLookAndFeel lf;
    const auto image = drawSwitch ({ "narrow", 70, false, false }, lf);
    // sw = 28: the track spans x = -1 to 29, so column 0 is already track.
    EXPECT_EQ (image.getPixelAt (0, 15).getAlpha(), 0xff);
    // x = 29 is the track's right end, only partly covered.
    EXPECT_EQ (image.getPixelAt (29, 15).getAlpha() < 0x80, true);
}

//==============================================================================
TEST (ValueBox, RecessedBoxWithCentredTextUnlessEdited)
{
    VellanorLookAndFeel lf;
    juce::Slider slider;
    // The look and feel is cleared again at the end, so the slider holds no pointer to lf while
    // the locals are destroyed.
    slider.setLookAndFeel (&lf);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 66, 16);
    slider.setBounds (0, 0, 130, 136);
    slider.setValue (0.5);

    juce::Label* valueBox = nullptr;
    // Keeps the last Label child, which is the slider's value box.
    for (auto* child : slider.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            valueBox = l;
    ASSERT_NE (valueBox, nullptr);
    // Sized to match the 66 by 16 image, so drawLabel sees the same bounds that are sampled.
    valueBox->setSize (66, 16);

    const auto draw = [&] { return render (66, 16, [&] (juce::Graphics& g) { lf.drawLabel (g, *valueBox); }); };
    const auto shown = draw();

    // Exact outline colour on the top edge. (4, 8) lies in the recessed fill, left of the centred
    // text.
    EXPECT_EQ (shown.getPixelAt (30, 0).getARGB(), 0xff75684fu); // outline
    EXPECT_LE (rgbDistance (shown.getPixelAt (4, 8), juce::Colour (0xff21170f)), 2);
    int textPixels = 0;
    // Text pixels are searched only in the middle columns 20 to 45, since the value is centred.
    for (int y = 2; y < 14; ++y)
        for (int x = 20; x < 46; ++x)
            textPixels += rgbDistance (shown.getPixelAt (x, y), juce::Colour (0xffeee3cc)) < 40 ? 1 : 0;
    EXPECT_GT (textPixels, 3);

    // While the editor is open, no pixel inside the box may be near the text colour, though the
    // outline stays.
    valueBox->showEditor();
    ASSERT_TRUE (valueBox->isBeingEdited());
    const auto edited = draw();
    for (int y = 2; y < 14; ++y)
        for (int x = 3; x < 63; ++x)
            ASSERT_GT (rgbDistance (edited.getPixelAt (x, y), juce::Colour (0xffeee3cc)), 100) << x << "," << y;
    EXPECT_EQ (edited.getPixelAt (30, 0).getARGB(), 0xff75684fu);

    // Closes the editor and detaches the look and feel before the locals are destroyed.
    valueBox->hideEditor (true);
    slider.setLookAndFeel (nullptr);
}

TEST (ValueBox, OtherLabelsKeepTheirOwnColoursAndNoBox)
{
    VellanorLookAndFeel lf;
    juce::Component parent;
    juce::Label caption ({}, "DECAY");
    parent.addAndMakeVisible (caption);
    caption.setBounds (0, 0, 80, 14);
    // An explicit text colour and a 10-point font, which the look and feel must keep for this
    // plain caption.
    caption.setColour (juce::Label::textColourId, juce::Colour (0xff00ff00));
    caption.setFont (juce::Font (10.0f));

    const auto image = render (80, 14, [&] (juce::Graphics& g) { lf.drawLabel (g, caption); });
    // (40, 0) would be outline if a recessed box were drawn, as at (30, 0) in the value box test.
    EXPECT_EQ (image.getPixelAt (40, 0).getAlpha(), 0); // no recessed box
    bool green = false;
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 80; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            green = green || (c.getAlpha() > 0x80 && c.getGreen() > 0xc0 && c.getRed() < 0x40);
        }
    EXPECT_TRUE (green);
    EXPECT_EQ (lf.getLabelFont (caption).getHeight(), 10.0f);
}

//==============================================================================
TEST (Tooltip, DarkPanelWithBrassEdgeAndPaleText)
{
    VellanorLookAndFeel lf;
    const auto image = render (240, 40, [&] (juce::Graphics& g) { lf.drawTooltip (g, "Overall output level.", 240, 40); });

    // Right of the short text, so only the panel fill shows here.
    EXPECT_EQ (image.getPixelAt (200, 20).getARGB(), 0xff25170fu);
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 0x80); // rounded corner
    const auto edge = image.getPixelAt (120, 1);
    EXPECT_GT (edge.getRed(), 0x40); // the brass inner line

    // The leftmost pixel close to the text colour marks where the text starts.
    int left = 240, ink = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 240; ++x)
            if (rgbDistance (image.getPixelAt (x, y), juce::Colour (0xffe9dfc8)) < 30)
            {
                left = juce::jmin (left, x);
                ++ink;
            }
    EXPECT_GT (ink, 10);
    EXPECT_GE (left, 9);
    EXPECT_LE (left, 11); // left-aligned from x = 9
}

TEST (Tooltip, LongTextStaysInsideItsBox)
{
    VellanorLookAndFeel lf;
    // Twelve repeats, far more than fits in 200 by 60. Any text that is drawn must stay within 8
    // pixels of the sides and 4 of the top and bottom.
    const juce::String text = juce::String::repeatedString ("Pickup position along the string. ", 12);
    const auto image = render (200, 60, [&] (juce::Graphics& g) { lf.drawTooltip (g, text, 200, 60); });
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            if (rgbDistance (image.getPixelAt (x, y), juce::Colour (0xffe9dfc8)) < 60)
            {
                ASSERT_TRUE (x >= 8 && x <= 192 && y >= 4 && y <= 56) << x << "," << y;
            }
}

//==============================================================================
TEST (CallOutBox, WoodGradientWithShadowAndBrassEdge)
{
    VellanorLookAndFeel lf;
    juce::Component parent, content;
    parent.setSize (400, 300);
    content.setSize (100, 60);
    // The path passed below sets the drawn area: a 300 by 200 rectangle at (40, 40).
    juce::CallOutBox box (content, { 180, 10, 20, 20 }, &parent);

    juce::Path path;
    path.addRectangle (40.0f, 40.0f, 300.0f, 200.0f);
    juce::Image cached;
    const auto image = render (400, 300, [&] (juce::Graphics& g) { lf.drawCallOutBoxBackground (box, g, path, cached); });

    // The gradient runs from one colour at the top (y = 42) to a darker one at the bottom (y =
    // 237), and the middle's red lies between the two ends.
    EXPECT_LE (rgbDistance (image.getPixelAt (190, 42), juce::Colour (0xff432c1b)), 3);
    EXPECT_LE (rgbDistance (image.getPixelAt (190, 237), juce::Colour (0xff25170f)), 3);
    const auto mid = image.getPixelAt (190, 140);
    EXPECT_GT (mid.getRed(), 0x25);
    EXPECT_LT (mid.getRed(), 0x43);

    // (34, 140) lies 6 pixels left of the shape, where only the shadow can reach. (2, 2) lies
    // beyond the shadow.
    const auto shadow = image.getPixelAt (34, 140);
    EXPECT_GT (shadow.getAlpha(), 0x08);
    EXPECT_TRUE (isDark (shadow));
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);

    const auto edge = image.getPixelAt (190, 40); // the 1.2-wide brass stroke straddles y = 40
    EXPECT_GT (edge.getRed(), 0x50);
    // The cached image argument is left untouched, so the background is redrawn on every call.
    EXPECT_TRUE (cached.isNull());
}

//==============================================================================
TEST (MenuPlacement, ParentThenTargetsTopLevelThenDesktop)
{
    VellanorLookAndFeel lf;
    juce::Component window, content, control, elsewhere;
    window.addChildComponent (content);
    content.addChildComponent (control);

    // An explicit parent wins. Failing that, the target's top-level component (window, two levels
    // above control) is used. With neither, the result is null.
    EXPECT_EQ (lf.getParentComponentForMenuOptions (juce::PopupMenu::Options().withParentComponent (&elsewhere)), &elsewhere);
    EXPECT_EQ (lf.getParentComponentForMenuOptions (juce::PopupMenu::Options().withTargetComponent (&control)), &window);
    EXPECT_EQ (lf.getParentComponentForMenuOptions (juce::PopupMenu::Options()), nullptr);
}

TEST (Colours, CaptionWithoutOwnColourIsDrawnInTheWarmCaptionColour)
{
    VellanorLookAndFeel lf;
    juce::Component parent;
    // The caption sets no colour of its own, so its colour must come from the look and feel it
    // inherits from the parent. The parent is detached at the end before lf is destroyed.
    parent.setLookAndFeel (&lf);
    juce::Label caption ({}, "MIX");
    parent.addAndMakeVisible (caption);
    caption.setBounds (0, 0, 60, 14);
    caption.setFont (juce::Font (12.0f, juce::Font::bold));

    const auto image = render (60, 14, [&] (juce::Graphics& g) { lf.drawLabel (g, caption); });
    juce::Colour strongest (0x00000000);
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 60; ++x)
            if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                strongest = image.getPixelAt (x, y);
    // The strongest pixel must be fully opaque and within 4 of the caption colour by rgbDistance.
    EXPECT_EQ (strongest.getAlpha(), 0xff);
    EXPECT_LE (rgbDistance (strongest, juce::Colour (0xffbdb298)), 4) << strongest.toString();
    parent.setLookAndFeel (nullptr);
}
