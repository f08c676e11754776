/*
 * Draws the editor's coin-shaped help button and builds the about panel that it opens. The panel
 * is a fixed-size component that stacks a title, a tagline, a body text and two links from the top
 * down. createAboutPanel makes a new panel, and launchAboutPanel wraps one in a call-out box over
 * the parent, aimed at the anchor. showAbout ties the two together through the editor's help
 * button, and every call makes a fresh panel.
 */
#include "editor/AboutPanel.h"

#include "editor/Fonts.h"
#include "editor/SiteSettings.h"
#include "editor/VellanorEditor.h"

namespace vellanor
{
// The coin is the largest square that fits the bounds inset by one pixel, centred on the longer
// side. For example, a 30x20 button gives rw 28, rh 18, s 18, x0 6 and y0 1.
void VellanorEditor::HelpButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // jmax keeps a button smaller than two pixels at zero size rather than a negative one.
    const auto rw = (float) juce::jmax (getWidth() - 2, 0);
    const auto rh = (float) juce::jmax (getHeight() - 2, 0);
    const auto s = juce::jmin (rw, rh);
    const auto x0 = 1.0f + (rw - s) * 0.5f;
    const auto y0 = 1.0f + (rh - s) * 0.5f;
    const auto cx = x0 + s * 0.5f;
    const auto cy = y0 + s * 0.5f;
    const juce::Rectangle<float> coin (x0, y0, s, s);

    g.setColour (juce::Colour (0x66000000));
    // The shadow is the same circle nudged down and to the right, painted before the face.
    g.fillEllipse (coin.translated (0.8f, 1.2f));

    // The final true makes the gradient radial, centred up and to the left of the middle, and the
    // middle stop changes with hover.
    juce::ColourGradient face (juce::Colour (0xfff2dc9b), cx - 0.28f * s, cy - 0.30f * s,
                               juce::Colour (0xff6f5119), cx + 0.35f * s, cy + 0.40f * s, true);
    face.addColour (0.5, juce::Colour (shouldDrawButtonAsHighlighted ? 0xffe8c97a : 0xffb98f3e));
    g.setGradientFill (face);
    const auto pressedSide = juce::jmax (s - 1.2f, 0.0f);
    // When down, the face shrinks by 1.2 and shifts by 0.6, so it stays centred inside the
    // outline.
    g.fillEllipse (shouldDrawButtonAsDown ? juce::Rectangle<float> (x0 + 0.6f, y0 + 0.6f, pressedSide, pressedSide) : coin);

    g.setColour (juce::Colour (0x8c000000));
    g.drawEllipse (coin, 1.0f);

    const auto ringSide = juce::jmax (s - 2.4f, 0.0f);
    g.setColour (juce::Colour (0x38ffffff));
    // The thin light ring sits just inside the outline and is drawn over it.
    g.drawEllipse ({ x0 + 1.0f, y0 + 0.9f, ringSide, ringSide }, 0.8f);

    // drawText takes whole-pixel rectangles, so the coin's square is rounded here.
    const auto X = juce::roundToInt (x0);
    const auto Y = juce::roundToInt (y0);
    const auto S = juce::roundToInt (s);
    g.setFont (makeFont (0.62f * s, juce::Font::bold));
    g.setColour (juce::Colour (0x40e8c97a));
    // A faint copy of the mark one pixel higher shows as a light edge above the dark mark drawn
    // next.
    g.drawText ("?", X, Y - 1, S, S, juce::Justification::centred, false);
    g.setColour (juce::Colour (0xeb2a1a0b));
    g.drawText ("?", X, Y, S, S, juce::Justification::centred, false);
}

namespace
{
const char* const aboutBody =
    "Vellanor models all 230 strings of a grand or upright piano as real resonators. Your audio is injected "
    "through the soundboard, every undamped string rings in sympathy, and piezo pickups capture the wash. It is "
    "the sound of singing into an open piano while the sustain pedal is held.\n\n"
    "Hover any knob for a short note on what it does. With no MIDI, every string rings. Play a MIDI chord (or "
    "turn on MIDI Dampers) and only those strings resonate.\n\n"
    "Questions, bugs, feature requests, or trouble getting started? I would love to hear from you:";

class AboutPanel : public juce::Component
{
public:
    AboutPanel()
    {
        titleLabel.setText ("Vellanor", juce::dontSendNotification);
        titleLabel.setFont (makeFont (22.0f, juce::Font::bold).withExtraKerningFactor (0.03f));
        titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xffe8c97a));
        addAndMakeVisible (titleLabel);

        // The version macro joins the "   v" literal at compile time, and 0x00b7 puts a middle dot
        // between the two parts.
        taglineLabel.setText (juce::String ("Sympathetic string resonance reverb   ")
                                  + juce::String::charToString ((juce::juce_wchar) 0x00b7)
                                  + "   v" JucePlugin_VersionString,
                              juce::dontSendNotification);
        taglineLabel.setFont (makeFont (12.0f));
        taglineLabel.setColour (juce::Label::textColourId, juce::Colour (0xffbdb298));
        addAndMakeVisible (taglineLabel);

        bodyLabel.setText (aboutBody, juce::dontSendNotification);
        bodyLabel.setFont (makeFont (13.5f));
        bodyLabel.setColour (juce::Label::textColourId, juce::Colour (0xffe9dfc8));
        bodyLabel.setJustificationType (juce::Justification::topLeft);
        addAndMakeVisible (bodyLabel);

        // The same contact string is both the visible link text and the mailto target.
        const juce::String contact (site::contactAddress);
        emailLink.setButtonText (contact);
        emailLink.setURL (juce::URL ("mailto:" + contact));
        emailLink.setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xffe8c97a));
        emailLink.setFont (makeFont (14.0f, juce::Font::bold), false, juce::Justification::centredLeft);
        addAndMakeVisible (emailLink);

        webLink.setButtonText (site::vendorBareHost);
        webLink.setURL (juce::URL ("https://" + juce::String (site::vendorWebHost) + "/"));
        webLink.setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xffbdb298));
        webLink.setFont (makeFont (13.0f), false, juce::Justification::centredLeft);
        addAndMakeVisible (webLink);

        // The size is fixed, and resized fits every child inside it.
        setSize (392, 336);
    }

    ~AboutPanel() override = default;

    void resized() override
    {
        auto area = getLocalBounds().reduced (20, 18);
        // take never removes more rows than are left, so a short panel gets short or empty
        // children instead of negative heights. At 392x336 the area is 300 rows high, the children
        // and gaps use 284, and 16 stay empty at the bottom.
        const auto take = [&area] (int height) { return area.removeFromTop (juce::jmin (height, area.getHeight())); };

        titleLabel.setBounds (take (28));
        taglineLabel.setBounds (take (18));
        // Discarded takes are gaps between the children.
        take (10);
        bodyLabel.setBounds (take (178));
        take (4);
        emailLink.setBounds (take (24));
        webLink.setBounds (take (22));
    }

private:
    juce::Label titleLabel, taglineLabel, bodyLabel;
    juce::HyperlinkButton emailLink, webLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPanel)
};
} // namespace

std::unique_ptr<juce::Component> createAboutPanel()
{
    return std::make_unique<AboutPanel>();
}

juce::CallOutBox& launchAboutPanel (juce::Component& parent, juce::Component& anchor)
{
    // In the parent's own (unscaled) coordinates, so the panel keeps its size
    // while the arrow follows the anchor's scaled position.
    const auto target = parent.getLocalArea (&anchor, anchor.getLocalBounds());
    // The target is in the parent's coordinates, which matches passing the parent as the box's
    // owner.
    return juce::CallOutBox::launchAsynchronously (createAboutPanel(), target, &parent);
}

void VellanorEditor::showAbout()
{
    // The help button is a child of the editor, as launchAboutPanel requires of its anchor.
    launchAboutPanel (*this, helpButton);
}
} // namespace vellanor
