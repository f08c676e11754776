/*
 * Gives the editor its own drawing by overriding LookAndFeel_V4 methods. The constructor sets the
 * palette that the base-class drawing reads. Each override paints its widget only from the sizes,
 * state and component that JUCE passes to it. Helpers turn a clockwise-from-top angle and a radius
 * into a point, draw radial lines and build round-capped strokes. A slider's value label gets a
 * recessed box while other labels keep the base drawing, and popup menus are placed inside the
 * target's top-level component.
 */
#include "editor/VellanorLookAndFeel.h"

#include "editor/Fonts.h"

namespace vellanor
{
namespace
{
// The point at a rotary angle (clockwise from 12 o'clock) and radius.
juce::Point<float> onCircle (float cx, float cy, float radius, float angle)
{
    // Angle 0 points straight up and grows clockwise because screen y grows downward. At angle π/2
    // and radius r the point is (cx + r, cy), matching JUCE's rotary slider angles.
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}

void drawRadialLine (juce::Graphics& g, float cx, float cy, float angle, float r0, float r1, float width)
{
    // Draws along one angle from radius r0 out to r1, as used for the scale ticks and the knob
    // pointer.
    g.drawLine ({ onCircle (cx, cy, r0, angle), onCircle (cx, cy, r1, angle) }, width);
}

juce::PathStrokeType roundStroke (float width)
{
    // Curved joints and rounded ends, so the value arc and the chevron have no square tips.
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}
} // namespace

VellanorLookAndFeel::VellanorLookAndFeel()
{
    // The base class reads these wherever an override does not paint for itself, such as popup
    // menu items and ordinary labels. The fully transparent outline hides the slider text box
    // border.
    setColour (juce::Label::textColourId, juce::Colour (0xffbdb298));
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffeee3cc));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff251a11));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xffe9dfc8));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff75684f));
    setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffb98f3e));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff25170f));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffe9dfc8));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff6f5119));
    setColour (juce::ToggleButton::textColourId, juce::Colour (0xffbdb298));
}

void VellanorLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                            bool shouldDrawButtonAsHighlighted, bool)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    const auto on = button.getToggleState();

    // The switch column is 40% of the button width, at most 34 px: a 130 px button gets 34 and a
    // 70 px one gets 28. The 30 px track is centred in that column, so at 28 it overhangs the left
    // edge by 1 px.
    const auto sw = juce::jmin (w, 0.4f * w, 34.0f);
    const auto tx = (sw - 30.0f) * 0.5f;
    const auto ty = (h - 16.0f) * 0.5f;

    g.setColour (juce::Colour (0xff17100a));
    g.fillRoundedRectangle (tx, ty, 30.0f, 16.0f, 8.0f);

    // Alpha is shifted into the top byte of a 24-bit colour, so hovering only makes the track
    // fully opaque. The track is gold when on and dark brown when off.
    const juce::uint32 alpha = shouldDrawButtonAsHighlighted ? 0xffu : 0xe6u;
    g.setColour (juce::Colour ((alpha << 24) | (on ? 0xb98f3eu : 0x432c1bu)));
    g.fillRoundedRectangle (tx + 2.0f, ty + 2.0f, 26.0f, 12.0f, 6.0f);

    g.setColour (juce::Colour (0x59000000));
    g.drawLine (tx + 4.0f, ty + 2.5f, tx + 26.0f, ty + 2.5f, 1.0f);

    // The thumb's centre sits 8 px into the track when off and 22 px when on. Subtracting 6 turns
    // that centre into the left edge of the 12 px circle.
    const auto bx = tx + (on ? 22.0f : 8.0f) - 6.0f;
    const auto by = ty + 2.0f;
    const juce::Rectangle<float> thumb (bx, by, 12.0f, 12.0f);

    g.setColour (juce::Colour (0x66000000));
    g.fillEllipse (thumb.translated (1.0f, 1.4f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe8c97a), bx + 3.6f, by + 3.0f,
                                             juce::Colour (0xff6f5119), bx + 12.0f, by + 12.0f, true));
    g.fillEllipse (thumb);
    g.setColour (juce::Colour (0x80000000));
    g.drawEllipse (thumb, 0.8f);

    g.setColour (juce::Colour (on ? 0xffe9dfc8 : 0xffbdb298));
    g.setFont (makeFont (10.0f));
    // The text starts 4 px right of the switch column and gets the rest of the width, clamped at
    // zero.
    g.drawText (button.getButtonText(),
                juce::Rectangle<float> (sw + 4.0f, 0.0f, juce::jmax (w - sw - 4.0f, 0.0f), h).toNearestInt(),
                juce::Justification::centredLeft, true);
}

void VellanorLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                        int, int, int, int, juce::ComboBox&)
{
    // The box is inset half a pixel so 1 px strokes fall on pixel centres, and right and bottom
    // are its far edges.
    const auto w1 = (float) juce::jmax (width - 1, 0);
    const auto h1 = (float) juce::jmax (height - 1, 0);
    const juce::Rectangle<float> box (0.5f, 0.5f, w1, h1);
    const auto right = w1 + 0.5f;
    const auto bottom = h1 + 0.5f;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff251a11), 0.5f, 0.5f,
                                             juce::Colour (0xff332317), 0.5f, bottom, false));
    g.fillRoundedRectangle (box, 4.0f);

    g.setColour (juce::Colour (0x59000000));
    g.drawLine (2.5f, 1.7f, right - 2.0f, 1.7f, 1.2f);
    g.setColour (juce::Colour (0x40b98f3e));
    g.drawLine (2.5f, bottom - 1.0f, right - 2.0f, bottom - 1.0f, 1.0f);

    g.setColour (juce::Colour (0xff75684f));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);

    // The arrow zone is 28% of the width, at most 24 px: a 100 px box gets 24 and a 60 px box
    // about 16.5.
    const auto bw = juce::jmin (0.28f * w1, 24.0f);
    const auto xd = right - bw;
    g.setColour (juce::Colour (0x59000000));
    g.drawLine (xd, 4.5f, xd, bottom - 4.0f, 1.0f);
    g.setColour (juce::Colour (0x1ae8c97a));
    g.drawLine (xd + 1.0f, 4.5f, xd + 1.0f, bottom - 4.0f, 0.6f);

    // A V 8 px wide and 4 px deep is centred in the arrow zone, half a pixel above the middle.
    const auto ax = xd + bw * 0.5f;
    const auto ay = h1 * 0.5f - 0.5f;
    juce::Path chevron;
    chevron.startNewSubPath (ax - 4.0f, ay);
    chevron.lineTo (ax, ay + 4.0f);
    chevron.lineTo (ax + 4.0f, ay);
    g.setColour (juce::Colour (0xffb98f3e));
    g.strokePath (chevron, roundStroke (1.7f));
}

juce::Font VellanorLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeFont (12.0f);
}

void VellanorLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The text starts 11 px in and ends 27 px before the right edge, clear of the arrow zone,
    // which is at most 24 px.
    label.setBounds (11, 1, juce::jmax (box.getWidth() - 38, 0), juce::jmax (box.getHeight() - 2, 0));
    label.setFont (makeFont (12.0f));
}

void VellanorLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Only a label whose parent is a Slider, which is the slider's value box, gets the recessed
    // look. Captions and the title keep the base drawing.
    if (dynamic_cast<juce::Slider*> (label.getParentComponent()) == nullptr)
    {
        LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    const auto w = (float) label.getWidth();
    const auto h = (float) label.getHeight();
    const auto w1 = juce::jmax (w - 1.0f, 0.0f);
    const auto h1 = juce::jmax (h - 1.0f, 0.0f);
    const juce::Rectangle<float> box (0.5f, 0.5f, w1, h1);

    g.setColour (juce::Colour (0xff21170f));
    g.fillRoundedRectangle (box, 1.5f);

    // Dark top and left edges with a lighter bottom edge make the box look sunken.
    g.setColour (juce::Colour (0x73000000));
    g.drawLine (1.5f, 1.5f, w1 - 0.5f, 1.5f, 1.0f);
    g.drawLine (1.5f, 1.5f, 1.5f, h1 - 0.5f, 1.0f);

    g.setColour (juce::Colour (0x598a7046));
    g.drawLine (1.5f, h1 - 0.5f, w1 - 0.5f, h1 - 0.5f, 1.0f);

    g.setColour (juce::Colour (0xff75684f));
    g.drawRoundedRectangle (box, 1.5f, 1.0f);

    // While the label is being edited, its text editor shows the text, so drawing it here as well
    // would show it twice.
    if (! label.isBeingEdited())
    {
        g.setColour (juce::Colour (0xffeee3cc));
        g.setFont (makeFont (11.5f));
        g.drawText (label.getText(), juce::Rectangle<float> (2.0f, 0.0f, juce::jmax (w - 4.0f, 0.0f), juce::jmax (h, 0.0f)),
                    juce::Justification::centred, false);
    }
}

juce::Font VellanorLookAndFeel::getLabelFont (juce::Label& label)
{
    // Returns the label's own font, so a font set on a label, like the title's, is not replaced by
    // a look-wide default.
    return label.getFont();
}

juce::Component* VellanorLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // An explicit parent wins. Otherwise the menu becomes a child of the target's top-level
    // component rather than a desktop window. Returning null leaves JUCE to open it on the
    // desktop.
    if (auto* parent = options.getParentComponent())
        return parent;

    if (auto* target = options.getTargetComponent())
        return target->getTopLevelComponent();

    return nullptr;
}

void VellanorLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    // The knob's diameter is 80% of the smaller side after a 2 px inset, and the knob is centred.
    // A 62 x 84 slider gives rw 58, rh 80, s 58, d 46.4 and r 23.2.
    const auto rw = (float) juce::jmax (width - 4, 0);
    const auto rh = (float) juce::jmax (height - 4, 0);
    const auto s = juce::jmin (rw, rh);
    const auto d = 0.8f * s;
    const juce::Rectangle<float> knob ((float) x + 2.0f + (rw - s) * 0.5f + 0.1f * s,
                                       (float) y + 2.0f + (rh - s) * 0.5f + 0.1f * s, d, d);
    const auto r = d * 0.5f;
    const auto cx = knob.getX() + r;
    const auto cy = knob.getY() + r;
    const auto travel = rotaryEndAngle - rotaryStartAngle;
    // sliderPos 0 maps to the start angle and 1 to the end angle.
    const auto angle = rotaryStartAngle + sliderPos * travel;

    for (int i = 0; i <= 8; ++i)
    {
        // Nine ticks split the travel into eighths, and ticks 0, 4 and 8 are longer. A tick is lit
        // when it lies at or before the pointer, and the 0.001 slack keeps the tick under the
        // pointer lit despite float rounding.
        const auto theta = rotaryStartAngle + 0.125f * (float) i * travel;
        const auto length = (i % 4 == 0) ? 5.0f : 3.0f;
        const auto lit = theta <= angle + 0.001f;
        g.setColour (juce::Colour (lit ? 0xbfd7b963 : 0x80000000));
        drawRadialLine (g, cx, cy, theta, r + 0.055f * s, r + 0.055f * s + length, lit ? 1.4f : 1.0f);
    }

    juce::Path arc;
    // The value arc runs from the start angle to the pointer, just outside the knob body.
    arc.addCentredArc (cx, cy, r + 0.045f * s, r + 0.045f * s, 0.0f, rotaryStartAngle, angle, true);
    g.setColour (juce::Colour (0x99d7b963));
    g.strokePath (arc, roundStroke (1.4f));

    g.setColour (juce::Colour (0x66000000));
    // A drop shadow and then a dark rim are drawn, each slightly larger than the body and shifted
    // down, before the body covers their centres.
    g.fillEllipse (knob.expanded (0.05f * r).translated (1.5f, 2.45f));

    g.setColour (juce::Colour (0xff17100a));
    g.fillEllipse (knob.expanded (0.045f * r).translated (0.0f, 1.6f));

    juce::ColourGradient body (juce::Colour (0xfff2dc9b), cx - 0.35f * r, cy - 0.45f * r,
                               juce::Colour (0xff6f5119), cx + 0.85f * r, cy + r, true);
    body.addColour (0.28, juce::Colour (0xffe8c97a));
    body.addColour (0.62, juce::Colour (0xffb98f3e));
    g.setGradientFill (body);
    g.fillEllipse (knob);

    const std::pair<float, juce::uint32> rings[] = {
        { 0.36f, 0x14000000 }, { 0.51f, 0x0d000000 }, { 0.62f, 0x17000000 }, { 0.78f, 0x0f000000 }
    };
    // reduced by (1 - f)·r leaves a circle of radius f·r, so the four faint rings sit at 36, 51,
    // 62 and 78% of the radius.
    for (const auto& [f, colour] : rings)
    {
        g.setColour (juce::Colour (colour));
        g.drawEllipse (knob.reduced ((1.0f - f) * r), 0.5f);
    }

    g.setColour (juce::Colour (0x8c000000));
    g.drawEllipse (knob, 1.1f);

    juce::Path highlight;
    // A fixed highlight on the knob's left side, from lower left to upper left, that does not move
    // with the value.
    highlight.addCentredArc (cx, cy, r - 0.8f, r - 0.8f, 0.0f, -2.6f, -0.6f, true);
    g.setColour (juce::Colour (0x3dffffff));
    g.strokePath (highlight, juce::PathStrokeType (0.9f));

    g.setColour (juce::Colour (0x59000000));
    // The pointer is drawn three times from 42% to 88% of the radius: a wide soft shadow, a dark
    // groove, and a thin gold edge shifted 0.6 px up and left.
    drawRadialLine (g, cx, cy, angle, 0.42f * r, 0.88f * r, 5.0f);
    g.setColour (juce::Colour (0xff241508));
    drawRadialLine (g, cx, cy, angle, 0.42f * r, 0.88f * r, 2.4f);
    g.setColour (juce::Colour (0x8ce8c97a));
    drawRadialLine (g, cx - 0.6f, cy - 0.6f, angle, 0.42f * r, 0.88f * r, 0.6f);
}

void VellanorLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto w1 = (float) juce::jmax (width - 1, 0);
    const auto h1 = (float) juce::jmax (height - 1, 0);

    g.setColour (juce::Colour (0xff25170f));
    g.fillRoundedRectangle (0.5f, 0.5f, w1, h1, 4.0f);

    g.setColour (juce::Colour (0x73b98f3e));
    g.drawRoundedRectangle (1.5f, 1.5f, (float) juce::jmax (width - 3, 0), (float) juce::jmax (height - 3, 0), 3.0f, 0.8f);

    g.setColour (juce::Colour (0x8c000000));
    g.drawRoundedRectangle (0.5f, 0.5f, w1, h1, 4.0f, 1.0f);

    g.setColour (juce::Colour (0xffe9dfc8));
    g.setFont (makeFont (12.5f));
    // The text is inset 9 px sideways and 5 px vertically, wraps to at most 5 lines and may be
    // squeezed to 95% width before it is truncated.
    g.drawFittedText (text, { 9, 5, juce::jmax (width - 18, 0), juce::jmax (height - 10, 0) },
                      juce::Justification::centredLeft, 5, 0.95f);
}

void VellanorLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics& g, const juce::Path& path, juce::Image&)
{
    // The shadow comes first, so the fill then covers it under the box and it shows only around
    // the outline.
    juce::DropShadow (juce::Colour (0x80000000), 14, {}).drawForPath (g, path);

    const auto bounds = path.getBounds();
    // The gradient runs vertically over the path's bounds, arrow included, from lighter at the top
    // to darker at the bottom.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff432c1b), bounds.getX(), bounds.getY(),
                                             juce::Colour (0xff25170f), bounds.getX(), bounds.getBottom(), false));
    g.fillPath (path);

    // A gold outline with a thinner dark line stroked over its centre.
    g.setColour (juce::Colour (0x80b98f3e));
    g.strokePath (path, juce::PathStrokeType (1.2f));
    g.setColour (juce::Colour (0x66000000));
    g.strokePath (path, juce::PathStrokeType (0.5f));
}
} // namespace vellanor
