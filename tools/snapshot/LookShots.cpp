/*
 * Renders the look-and-feel's controls, the help coin, the about box and the logo mark as PNGs.
 * Each function writes one or more pictures and returns false if any write fails. Controls are
 * placed on a Stage, a wood-toned parent that installs the look-and-feel and owns its children,
 * then captured with componentShot. States a mouse would produce are painted by calling the
 * look-and-feel or the button directly inside drawShot.
 */
#include "Shots.h"
#include "editor/AboutPanel.h"
#include "editor/Fonts.h"
#include "editor/LogoMark.h"
#include "editor/VellanorEditor.h"
#include "editor/VellanorLookAndFeel.h"

namespace vellanor::snapshot
{
namespace
{
// A wood-toned parent with the look-and-feel installed, for the controls.
struct Stage : juce::Component
{
    // Owned by the stage, so each shot gets its own instance.
    VellanorLookAndFeel lf;

    Stage (int w, int h)
    {
        setLookAndFeel (&lf);
        setSize (w, h);
    }

    // Children are deleted and the look-and-feel detached before lf, a member, is destroyed after
    // this body.
    ~Stage() override
    {
        deleteAllChildren();
        setLookAndFeel (nullptr);
    }

    // Fills with backgroundArgb, the same colour drawShot uses, so translucent parts of the
    // controls show over it.
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (backgroundArgb)); }

    // Takes ownership of a newly allocated child, places it, and returns it typed for further
    // setup; deleteAllChildren in the destructor frees it.
    template <typename T>
    T& add (T* c, juce::Rectangle<int> bounds)
    {
        addAndMakeVisible (c);
        c->setBounds (bounds);
        return *c;
    }
};

bool knobs (const juce::File& folder)
{
    // Five columns 158 wide after a 14 margin, plus two rows of 148 and room below for the small
    // knobs and the caption: 804 x 412.
    Stage stage (5 * 158 + 14, 2 * 148 + 100 + 16);
    const double values[] = { 0.0, 0.25, 0.5, 0.82, 1.0 };
    for (int i = 0; i < 5; ++i)
    {
        for (int row = 0; row < 2; ++row)
        {
            auto& s = stage.add (new juce::Slider(), { 14 + 158 * i, 8 + 148 * row, 130, 136 });
            s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            s.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 66, 16);
            s.setRange (0.0, 1.0);
            // The top row walks the fixed values, including both ends; the second row steps 0.1,
            // 0.3 and on up to 0.9.
            s.setValue (row == 0 ? values[i] : 0.1 + 0.2 * i);
        }
    }
    // The small knob sizes of the second and third rows.
    for (int i = 0; i < 5; ++i)
    {
        // The first three are 62 x 100 at a 72 pitch; the last two are 64 x 74, starting at 230
        // with a 74 pitch.
        auto& s = stage.add (new juce::Slider(), i < 3 ? juce::Rectangle<int> (14 + 72 * i, 304, 62, 100)
                                                       : juce::Rectangle<int> (14 + 72 * 3 + 74 * (i - 3), 304, 64, 74));
        s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        s.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 66, 16);
        s.setRange (0.0, 100.0, 1.0);
        // Values 10, 30 and on up to 90, on a 0-100 range in whole steps.
        s.setValue (20.0 * i + 10.0);
    }
    auto& caption = stage.add (new juce::Label ({}, "DECAY"), { 14 + 158, 412, 130, 14 });
    caption.setJustificationType (juce::Justification::centred);
    caption.setFont (makeFont (10.0f).withExtraKerningFactor (0.05f));
    return writePng (componentShot (stage), folder, "look-knobs");
}

bool choiceBoxes (const juce::File& folder)
{
    Stage stage (360, 120);
    // Covers short and long item text, an empty box that shows its placeholder, a taller box and a
    // narrow one.
    const std::pair<juce::Rectangle<int>, juce::StringArray> boxes[] = {
        { { 10, 13, 100, 24 }, { "Grand", "Upright" } },
        { { 120, 13, 140, 24 }, { "Equal", "Werckmeister III" } },
        { { 10, 50, 132, 24 }, {} },
        { { 150, 50, 158, 26 }, { "Major Triad" } },
        { { 10, 86, 60, 24 }, { "C#" } },
    };
    for (const auto& [bounds, items] : boxes)
    {
        auto& box = stage.add (new juce::ComboBox(), bounds);
        box.addItemList (items, 1);
        box.setTextWhenNothingSelected ("Preset...");
        // Selects the last item, since ids start at 1 and the last id equals the count; an empty
        // box stays unselected so it shows the placeholder text.
        if (! items.isEmpty())
            box.setSelectedId (items.size(), juce::dontSendNotification);
    }
    return writePng (componentShot (stage), folder, "look-choice-boxes");
}

bool switches (const juce::File& folder)
{
    Stage stage (300, 110);
    struct Switch { const char* text; juce::Rectangle<int> bounds; bool on; };
    // Left and right columns pair the same text and size in opposite toggle states.
    for (const auto& s : { Switch { "FREEZE", { 10, 8, 130, 24 }, false }, Switch { "FREEZE", { 150, 8, 130, 24 }, true },
                           Switch { "MIDI Dampers", { 10, 40, 125, 30 }, true }, Switch { "MIDI Dampers", { 150, 40, 125, 30 }, false },
                           Switch { "Eco", { 10, 76, 70, 30 }, false }, Switch { "Eco", { 150, 76, 70, 30 }, true } })
    {
        auto& b = stage.add (new juce::ToggleButton (s.text), s.bounds);
        b.setToggleState (s.on, juce::dontSendNotification);
    }
    bool ok = writePng (componentShot (stage), folder, "look-switches");

    // Highlighted faces need the look-and-feel called directly: no mouse here.
    VellanorLookAndFeel lf;
    // Standalone buttons, never added to a parent; the look-and-feel paints them highlighted and
    // not pressed.
    juce::ToggleButton on ("MIDI Dampers"), off ("MIDI Dampers");
    on.setToggleState (true, juce::dontSendNotification);
    on.setSize (125, 30);
    off.setSize (125, 30);
    ok = writePng (drawShot (270, 30, [&] (juce::Graphics& g) {
                       lf.drawToggleButton (g, on, true, false);
                       // Shifts the second face 140 logical pixels right, past the first button,
                       // which is 125 wide.
                       g.addTransform (juce::AffineTransform::translation (140.0f, 0.0f));
                       lf.drawToggleButton (g, off, true, false);
                   }),
                   folder, "look-switches-highlighted")
         && ok;
    return ok;
}

bool tooltip (const juce::File& folder)
{
    // Measures each text with the look-and-feel, then draws it with a 10-pixel margin all round.
    VellanorLookAndFeel lf;
    const juce::String texts[] = {
        "About Vellanor, and how to reach me.",
        "Pickup position along the string. Near 0.5 hollows the tone, near the bridge it turns thin and glassy.",
    };
    bool ok = true;
    int index = 0;
    for (const auto& text : texts)
    {
        // Bounds for a tip at the origin on a 1200 x 800 area; only their size is used.
        const auto bounds = lf.getTooltipBounds (text, { 0, 0 }, { 0, 0, 1200, 800 });
        ok = writePng (drawShot (bounds.getWidth() + 20, bounds.getHeight() + 20, [&] (juce::Graphics& g) {
                           g.addTransform (juce::AffineTransform::translation (10.0f, 10.0f));
                           lf.drawTooltip (g, text, bounds.getWidth(), bounds.getHeight());
                       }),
                       folder, "look-tooltip-" + juce::String (++index))
             && ok;
    }
    return ok;
}

bool helpButton (const juce::File& folder)
{
    VellanorEditor::HelpButton button;
    button.setSize (22, 22);
    const auto draw = [&] (juce::Graphics& g) {
        // Normal, highlighted, pressed, then both, left to right at a 30-pixel pitch.
        const std::pair<bool, bool> states[] = { { false, false }, { true, false }, { false, true }, { true, true } };
        for (const auto& [highlighted, down] : states)
        {
            button.paintButton (g, highlighted, down);
            g.addTransform (juce::AffineTransform::translation (30.0f, 0.0f));
        }
    };
    const auto normal = drawShot (120, 22, draw);
    // Enlarged four times at low resampling quality.
    const auto large = normal.rescaled (normal.getWidth() * 4, normal.getHeight() * 4, juce::Graphics::lowResamplingQuality);
    // The zoomed picture is written only if the normal one was, because && stops at the first
    // false.
    return writePng (normal, folder, "help-button") && writePng (large, folder, "help-button-zoomed");
}

bool aboutBox (const juce::File& folder)
{
    // The editor's arrangement: a 960 x 724 content area with the coin at the top right.
    Stage editor (960, 724);
    // The 22 x 22 coin sits at the top right, leaving 12 pixels to the right edge.
    auto& coin = editor.add (new VellanorEditor::HelpButton(), { 926, 14, 22, 22 });
    // Declared before the box that shows it, so it outlives the box.
    auto panel = createAboutPanel();
    // The coin's bounds in the stage's coordinates; the call-out box points at this area.
    const auto target = editor.getLocalArea (&coin, coin.getLocalBounds());
    juce::CallOutBox box (*panel, target, &editor);
    // Captures the box and the coin with a 24-pixel margin, clipped to the stage.
    const auto area = box.getBounds().getUnion (target).expanded (24).getIntersection (editor.getLocalBounds());
    const auto image = editor.createComponentSnapshot (area, true, shotScale);
    editor.removeChildComponent (&box);
    return writePng (image, folder, "about-box");
}

bool logo (const juce::File& folder)
{
    // logo-editor is a 30-pixel mark in a 50 x 42 picture; logo-large has three 256-pixel marks on
    // a 260 pitch, differing only in the last two arguments.
    bool ok = writePng (drawShot (50, 42, [] (juce::Graphics& g) { drawLogoMark (g, { 10.0f, 6.0f, 30.0f, 30.0f }, 0.3f, 1.0f); }),
                        folder, "logo-editor");
    ok = writePng (drawShot (3 * 260, 260, [] (juce::Graphics& g) {
                       drawLogoMark (g, { 2.0f, 2.0f, 256.0f, 256.0f }, 0.3f, 1.0f);
                       drawLogoMark (g, { 262.0f, 2.0f, 256.0f, 256.0f }, 0.0f, 1.0f);
                       drawLogoMark (g, { 522.0f, 2.0f, 256.0f, 256.0f }, 0.0f, 0.1f);
                   }),
                   folder, "logo-large")
         && ok;
    return ok;
}
} // namespace

bool renderLookShots (const juce::File& folder)
{
    // Each later call sits left of &&, so it runs even after an earlier failure.
    bool ok = knobs (folder);
    ok = choiceBoxes (folder) && ok;
    ok = switches (folder) && ok;
    ok = tooltip (folder) && ok;
    ok = helpButton (folder) && ok;
    ok = aboutBox (folder) && ok;
    ok = logo (folder) && ok;
    return ok;
}
} // namespace vellanor::snapshot
