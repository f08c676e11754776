/*
 * Checks the about panel that createAboutPanel builds and the call-out box that launchAboutPanel
 * opens. A fixture builds a fresh panel for each test. It sorts the panel's five children by index
 * into three labels and two hyperlink buttons, and SetUp stops the test if any of them is missing
 * or has the wrong type. The tests check layout at the default and at shrunken sizes, exact texts,
 * fonts and colours, link targets taken from the site settings, and that the panel paints nothing
 * behind its children. A second part mimics an editor drawn through a scale transform, checks
 * where the box opens at three scales, and checks that dismissing it deletes the box.
 */
#include "Pixels.h"
#include "editor/AboutPanel.h"
#include "editor/SiteSettings.h"
#include "editor/VellanorLookAndFeel.h"

#include <gtest/gtest.h>

using namespace vellanor;

namespace
{
// Non-owning pointers to the panel's children. All of them stay null when the child count is not
// five, so the fixture's asserts fail instead of the tests reaching the wrong children.
struct PanelParts
{
    juce::Label* title = nullptr;
    juce::Label* tagline = nullptr;
    juce::Label* body = nullptr;
    juce::HyperlinkButton* email = nullptr;
    juce::HyperlinkButton* web = nullptr;
};

// Relies on child order: title, tagline, body, email link, web link. dynamic_cast yields null for
// a child of another type, so a reordered panel shows up as a failed assert in SetUp.
PanelParts partsOf (juce::Component& panel)
{
    PanelParts p;
    if (panel.getNumChildComponents() != 5)
        return p;
    p.title = dynamic_cast<juce::Label*> (panel.getChildComponent (0));
    p.tagline = dynamic_cast<juce::Label*> (panel.getChildComponent (1));
    p.body = dynamic_cast<juce::Label*> (panel.getChildComponent (2));
    p.email = dynamic_cast<juce::HyperlinkButton*> (panel.getChildComponent (3));
    p.web = dynamic_cast<juce::HyperlinkButton*> (panel.getChildComponent (4));
    return p;
}

// Expected body word for word, with its paragraphs separated by two newlines. TextsReadExactly
// also pins its length at 538 characters.
const char* const expectedBody =
    "Vellanor models all 230 strings of a grand or upright piano as real resonators. Your audio is injected through "
    "the soundboard, every undamped string rings in sympathy, and piezo pickups capture the wash. It is the sound of "
    "singing into an open piano while the sustain pedal is held.\n\nHover any knob for a short note on what it does. "
    "With no MIDI, every string rings. Play a MIDI chord (or turn on MIDI Dampers) and only those strings resonate."
    "\n\nQuestions, bugs, feature requests, or trouble getting started? I would love to hear from you:";

class AboutPanel : public ::testing::Test
{
protected:
    // Members are initialised in declaration order, so panel exists before partsOf reads its
    // children. Swapping these two lines would dereference an empty pointer.
    std::unique_ptr<juce::Component> panel = createAboutPanel();
    PanelParts parts = partsOf (*panel);

    // An ASSERT in SetUp ends the test before its body runs, so test bodies may use every part
    // without checking for null.
    void SetUp() override
    {
        ASSERT_NE (parts.title, nullptr);
        ASSERT_NE (parts.tagline, nullptr);
        ASSERT_NE (parts.body, nullptr);
        ASSERT_NE (parts.email, nullptr);
        ASSERT_NE (parts.web, nullptr);
    }
};
} // namespace

// Children share 20-pixel side margins (392 - 2 * 20 = 352) and stack down from y = 18. The title
// ends at 46, the tagline at 64, then a 10-pixel gap. The body runs 178 to 252, then a gap of 4,
// the email link to 280 and the web link to 302.
TEST_F (AboutPanel, LaysOutItsChildrenAt392By336)
{
    EXPECT_EQ (panel->getWidth(), 392);
    EXPECT_EQ (panel->getHeight(), 336);
    EXPECT_EQ (parts.title->getBounds(), juce::Rectangle<int> (20, 18, 352, 28));
    EXPECT_EQ (parts.tagline->getBounds(), juce::Rectangle<int> (20, 46, 352, 18));
    EXPECT_EQ (parts.body->getBounds(), juce::Rectangle<int> (20, 74, 352, 178));
    EXPECT_EQ (parts.email->getBounds(), juce::Rectangle<int> (20, 256, 352, 24));
    EXPECT_EQ (parts.web->getBounds(), juce::Rectangle<int> (20, 280, 352, 22));
    for (auto* child : panel->getChildren())
        EXPECT_TRUE (child->isVisible());
}

TEST_F (AboutPanel, SmallerPanelStacksFromTheTopAndStarvesTheLastChildren)
{
    panel->setSize (392, 100); // 64 high inside the margins
    // The 64 inner pixels go 28 to the title, 18 to the tagline and 10 to the gap. That leaves the
    // body 8 and the two links nothing.
    EXPECT_EQ (parts.title->getBounds(), juce::Rectangle<int> (20, 18, 352, 28));
    EXPECT_EQ (parts.tagline->getBounds(), juce::Rectangle<int> (20, 46, 352, 18));
    EXPECT_EQ (parts.body->getBounds(), juce::Rectangle<int> (20, 74, 352, 8));
    EXPECT_EQ (parts.email->getHeight(), 0);
    EXPECT_EQ (parts.web->getHeight(), 0);

    // Narrower than the two 20-pixel side margins together, so even the title collapses to an
    // empty rectangle rather than a negative size.
    panel->setSize (30, 20);
    EXPECT_EQ (parts.title->getWidth(), 0);
    EXPECT_EQ (parts.title->getHeight(), 0);
}

TEST_F (AboutPanel, TextsReadExactly)
{
    EXPECT_EQ (parts.title->getText(), "Vellanor");

    const auto tagline = parts.tagline->getText();
    EXPECT_EQ (tagline.length(), 48);
    EXPECT_EQ (tagline, juce::String (juce::CharPointer_UTF8 ("Sympathetic string resonance reverb   \xc2\xb7   v1.0.3")));

    const auto body = parts.body->getText();
    EXPECT_EQ (body.length(), 538);
    EXPECT_EQ (body, juce::String (expectedBody));
}

TEST_F (AboutPanel, FontsColoursAndJustification)
{
    // Each case pairs a label with its expected font height, boldness, ARGB text colour and
    // justification. The text streamed after each check names the label that failed.
    struct Case { juce::Label* label; float height; bool bold; juce::uint32 colour; juce::Justification just; };
    for (const auto& c : { Case { parts.title, 22.0f, true, 0xffe8c97a, juce::Justification::centredLeft },
                           Case { parts.tagline, 12.0f, false, 0xffbdb298, juce::Justification::centredLeft },
                           Case { parts.body, 13.5f, false, 0xffe9dfc8, juce::Justification::topLeft } })
    {
        EXPECT_FLOAT_EQ (c.label->getFont().getHeight(), c.height) << c.label->getText();
        EXPECT_EQ (c.label->getFont().isBold(), c.bold) << c.label->getText();
        EXPECT_EQ (c.label->findColour (juce::Label::textColourId).getARGB(), c.colour) << c.label->getText();
        EXPECT_EQ (c.label->getJustificationType(), c.just) << c.label->getText();
    }
    // Only the title is checked for extra kerning. The links are checked for colour alone: email
    // in the title's colour, web in the tagline's.
    EXPECT_FLOAT_EQ (parts.title->getFont().getExtraKerningFactor(), 0.03f);
    EXPECT_EQ (parts.email->findColour (juce::HyperlinkButton::textColourId).getARGB(), 0xffe8c97au);
    EXPECT_EQ (parts.web->findColour (juce::HyperlinkButton::textColourId).getARGB(), 0xffbdb298u);
}

TEST_F (AboutPanel, LinksPointAtTheContactAddressAndTheSite)
{
    // Expected texts come from the site settings, not literals. The email button shows the bare
    // address, while its URL and tooltip both carry the mailto prefix.
    const juce::String contact (site::contactAddress);
    EXPECT_EQ (parts.email->getButtonText(), contact);
    EXPECT_EQ (parts.email->getURL().toString (false), "mailto:" + contact);
    EXPECT_EQ (parts.email->getTooltip(), "mailto:" + contact);

    const auto siteUrl = "https://" + juce::String (site::vendorWebHost) + "/";
    // The web button shows the bare host while its URL uses the www host, so the two settings must
    // keep that relationship.
    EXPECT_TRUE (juce::String (site::vendorWebHost).startsWith ("www."));
    EXPECT_EQ (parts.web->getButtonText(), juce::String (site::vendorBareHost));
    EXPECT_EQ (juce::String (site::vendorWebHost), "www." + juce::String (site::vendorBareHost));
    EXPECT_EQ (parts.web->getURL().toString (false), siteUrl);
    EXPECT_EQ (parts.web->getTooltip(), siteUrl);
}

TEST_F (AboutPanel, PaintsNoBackgroundOfItsOwn)
{
    // The snapshot includes children. (5, 5) lies in the top-left margin and (380, 320) lies right
    // of the 372 content edge and below the last link at 302, so only a panel background could
    // colour either pixel.
    const auto image = panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (380, 320).getAlpha(), 0);
}

//==============================================================================
namespace
{
// The editor's shape: a scaled content component holding the help button at
// its design position, the box launched on the unscaled editor.
struct ScaledEditor
{
    juce::Component editor, content, help;
    VellanorLookAndFeel lf;

    explicit ScaledEditor (float scale)
    {
        editor.setLookAndFeel (&lf);
        // The editor is the design size times the scale, rounded. At 0.7 that is 672 by 507; at
        // 1.6 it is 1536 by 1158.
        editor.setSize (juce::roundToInt (960 * scale), juce::roundToInt (724 * scale));
        editor.addAndMakeVisible (content);
        content.setBounds (0, 0, 960, 724);
        // Content keeps its design bounds and changes size only through the transform. Help's
        // coordinates therefore stay in design units, and its editor-space position has to be
        // found with getLocalArea.
        content.setTransform (juce::AffineTransform::scale (scale));
        content.addAndMakeVisible (help);
        help.setBounds (926, 14, 22, 22);
    }

    // Clears the editor's pointer to lf before the members are destroyed, because lf, declared
    // last, is destroyed first.
    ~ScaledEditor() { editor.setLookAndFeel (nullptr); }
};

// Dismissed boxes are deleted through the message queue. JUCE leaves the
// dispatch loop stopped for good after this, so only one test may call it.
void flushMessages()
{
    // The posted callback runs after the messages already queued, including the deferred
    // deletions, and then ends the loop that the next line enters.
    juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    juce::MessageManager::getInstance()->runDispatchLoop();
}
} // namespace

TEST (AboutBox, OpensOnTheEditorAtFullSizeAimedAtTheScaledHelpButtonAndGoesWhenDismissed)
{
    // Editors stay alive to the end because each box is parented to its editor. SafePointers let
    // the last loop see boxes turn null once they are deleted.
    std::vector<std::unique_ptr<ScaledEditor>> editors;
    std::vector<juce::Component::SafePointer<juce::CallOutBox>> boxes;
    for (auto scale : { 1.0f, 0.7f, 1.6f })
    {
        auto& e = *editors.emplace_back (std::make_unique<ScaledEditor> (scale));
        // Returns a reference to the box it created. Nothing here takes ownership; the box goes
        // away only through dismiss.
        auto& box = launchAboutPanel (e.editor, e.help);
        boxes.emplace_back (&box);

        EXPECT_EQ (box.getParentComponent(), &e.editor) << scale;
        EXPECT_TRUE (box.isVisible());
        // The box must fit wholly inside the unscaled editor at every scale, including 0.7, where
        // the editor is only 672 wide.
        EXPECT_TRUE (e.editor.getLocalBounds().contains (box.getBounds())) << box.getBounds().toString() << " at " << scale;
        ASSERT_EQ (box.getNumChildComponents(), 1);
        const auto* panel = box.getChildComponent (0);
        EXPECT_EQ (panel->getWidth(), 392) << scale;
        EXPECT_EQ (panel->getHeight(), 336) << scale;

        // A box aimed at the coin's scaled rectangle by hand lands on the same spot.
        const juce::Rectangle<int> scaledCoin (juce::roundToInt (926 * scale), juce::roundToInt (14 * scale),
                                               juce::roundToInt (22 * scale), juce::roundToInt (22 * scale));
        // Help's design x of 926, mapped into editor space, must be within a pixel of 926 times
        // the scale, for example 648.2 rounding to 648 at 0.7.
        EXPECT_LE (std::abs (e.editor.getLocalArea (&e.help, e.help.getLocalBounds()).getX() - scaledCoin.getX()), 1);
        juce::Component sameSize, blank;
        sameSize.setSize (e.editor.getWidth(), e.editor.getHeight());
        blank.setSize (392, 336);
        // A reference box placed by JUCE's own CallOutBox logic on an editor-sized parent, aimed
        // at the help button's area in editor coordinates. The launched box must land exactly
        // there.
        juce::CallOutBox reference (blank, e.editor.getLocalArea (&e.help, e.help.getLocalBounds()), &sameSize);
        EXPECT_EQ (box.getBounds(), reference.getBounds()) << scale;
        // Detached from sameSize explicitly before both locals are destroyed at the end of the
        // iteration.
        sameSize.removeChildComponent (&reference);
    }

    // Only the most recently launched box is expected to be modal.
    EXPECT_TRUE (boxes.back()->isCurrentlyModal());
    for (auto& b : boxes)
        b->dismiss();
    // Dismissing defers deletion to the message queue, which must be drained before the
    // SafePointers can read null.
    flushMessages();
    for (auto& b : boxes)
        EXPECT_EQ (b.getComponent(), nullptr);
}
