/*
 * Tests the editor's layout, scaling and fixed texts. Every child must sit at a fixed rectangle on
 * a 960 by 724 content component. The window may be resized only within a fixed aspect ratio, and
 * the content scales uniformly with the window width alone. Further tests check the look-and-feel,
 * the fixed texts and colours, and the version link turning into an update notice.
 * expectedPlacements builds every child's rectangle: single components are listed by hand, and
 * knobs come from row tables.
 */
#include "EditorFixture.h"

#include <vector>

namespace vellanor::testing
{
namespace
{
struct Placement
{
    const char* what;
    juce::Component* component;
    juce::Rectangle<int> bounds;
};

std::vector<Placement> expectedPlacements (VellanorEditor& e)
{
    std::vector<Placement> rows {
        { "titleLabel", &e.titleLabel, { 46, 10, 150, 30 } },
        { "model label", &e.modelChoice.label, { 196, 10, 42, 30 } },
        { "model box", &e.modelChoice.box, { 238, 13, 100, 24 } },
        { "temperament label", &e.temperamentChoice.label, { 348, 10, 78, 30 } },
        { "temperament box", &e.temperamentChoice.box, { 426, 13, 140, 24 } },
        { "helpButton", &e.helpButton, { 926, 14, 22, 22 } },
        { "ecoToggle", &e.ecoToggle.button, { 854, 10, 70, 30 } },
        { "midiModeToggle", &e.midiModeToggle.button, { 729, 10, 125, 30 } },
        { "presetBox", &e.presetBox, { 593, 13, 132, 24 } },
        { "pianoView", &e.pianoView, { 10, 40, 940, 330 } },
        { "freezeToggle", &e.freezeToggle.button, { 20, 428, 130, 24 } },
        { "scaleRoot label", &e.scaleRootChoice.label, { 360, 636, 36, 78 } },
        { "scaleRoot box", &e.scaleRootChoice.box, { 396, 662, 114, 26 } },
        { "scaleType label", &e.scaleTypeChoice.label, { 520, 636, 42, 78 } },
        { "scaleType box", &e.scaleTypeChoice.box, { 562, 662, 158, 26 } },
        { "versionLink", &e.versionLink, { 760, 688, 190, 20 } },
    };

    // Knob i in a row sits at x0 + step × i. Its label is placed at labelY with the slider's width
    // and a height of 14; for example, the third knob of the second row is at 15 + 72 × 2 = 159.
    struct Row
    {
        std::vector<KnobControl*> knobs;
        int x0, step, y, sliderWidth, sliderHeight, labelY;
    };

    // 5, 13 and 4 knobs, 22 in all, each contributing a slider and a label.
    const Row knobRows[] = {
        { { &e.inputGainKnob, &e.decayScaleKnob, &e.brightnessKnob, &e.mixKnob, &e.outputGainKnob },
          174, 158, 380, 130, 120, 502 },
        { { &e.masterTuneKnob, &e.stretchKnob, &e.unisonDetuneKnob, &e.halfPedalKnob, &e.redampKnob,
            &e.freezeInputKnob, &e.pickupPosKnob, &e.pickupDriveKnob, &e.blendKnob, &e.unaCordaKnob, &e.feltKnob,
            &e.couplingKnob, &e.stereoWidthKnob },
          15, 72, 532, 62, 84, 618 },
        { { &e.predelayKnob, &e.duckKnob, &e.wetLoCutKnob, &e.wetHiCutKnob }, 45, 74, 638, 64, 58, 698 },
    };

    for (const auto& row : knobRows)
    {
        for (size_t i = 0; i < row.knobs.size(); ++i)
        {
            const auto x = row.x0 + row.step * (int) i;
            rows.push_back ({ "knob slider", &row.knobs[i]->slider, { x, row.y, row.sliderWidth, row.sliderHeight } });
            rows.push_back ({ "knob label", &row.knobs[i]->label, { x, row.labelY, row.sliderWidth, 14 } });
        }
    }
    return rows;
}

// mat00 and mat11 are the affine transform's x and y scale factors when there is no rotation or
// shear.
float contentScaleX (const VellanorEditor& e) { return e.content.getTransform().mat00; }
float contentScaleY (const VellanorEditor& e) { return e.content.getTransform().mat11; }
} // namespace

using EditorLayoutTest = EditorFixture;

TEST_F (EditorLayoutTest, EveryChildSitsAtItsDesignRectangle)
{
    const auto placements = expectedPlacements (*editor);
    // 16 single children and 22 knobs of two widgets each: nothing is left unplaced.
    ASSERT_EQ (placements.size(), 16u + 44u);
    // The equal count, together with the parent check below, means the content holds exactly these
    // children.
    EXPECT_EQ (editor->content.getNumChildComponents(), (int) placements.size());

    for (const auto& [what, component, bounds] : placements)
    {
        EXPECT_EQ (component->getParentComponent(), &editor->content) << what;
        EXPECT_EQ (component->getBounds(), bounds) << what << " at " << component->getBounds().toString();
        EXPECT_TRUE (component->isVisible()) << what;
    }
}

TEST_F (EditorLayoutTest, ContentScalesWithTheWidthOnly)
{
    struct Case
    {
        int width, height;
        float scale;
    };

    // The scale is width / 960 whatever the height, for example 672 / 960 = 0.7 and 1536 / 960 =
    // 1.6.
    const Case cases[] = {
        { 960, 724, 1.0f },
        { 672, 506, 0.7f },
        { 1536, 1158, 1.6f },
        { 960, 900, 1.0f }, // a host imposing a taller window: the strip below shows the background
        { 1536, 700, 1.6f }, // and a shorter one cuts the content off at the bottom
    };

    // The piano view renders its background for its own size once; a window
    // resize only changes the transform, so that picture is kept.
    const auto pianoBackground = editor->pianoView.getBackground();
    ASSERT_TRUE (pianoBackground.isValid());

    for (const auto& c : cases)
    {
        editor->setSize (c.width, c.height);
        // juce::Image equality compares the shared image object, so this proves the background was
        // not rendered again.
        EXPECT_TRUE (editor->pianoView.getBackground() == pianoBackground) << c.width;
        EXPECT_EQ (editor->content.getBounds(), juce::Rectangle<int> (0, 0, 960, 724)) << c.width;
        EXPECT_FLOAT_EQ (contentScaleX (*editor), c.scale) << c.width << " x " << c.height;
        EXPECT_FLOAT_EQ (contentScaleY (*editor), c.scale) << c.width << " x " << c.height;
        EXPECT_FLOAT_EQ (editor->content.getTransform().getTranslationX(), 0.0f);
        EXPECT_FLOAT_EQ (editor->content.getTransform().getTranslationY(), 0.0f);

        // The design rectangles never change; only the transform follows the width.
        EXPECT_EQ (editor->pianoView.getBounds(), juce::Rectangle<int> (10, 40, 940, 330));
        // getLocalArea maps the button through the content transform into editor coordinates; at
        // 0.7 its x becomes 926 × 0.7 = 648.2.
        const auto help = editor->getLocalArea (&editor->helpButton, editor->helpButton.getLocalBounds().toFloat());
        const auto expectedHelp = juce::Rectangle<float> (926.0f, 14.0f, 22.0f, 22.0f) * c.scale;
        EXPECT_NEAR (help.getX(), expectedHelp.getX(), 1e-3f) << c.width;
        EXPECT_NEAR (help.getY(), expectedHelp.getY(), 1e-3f) << c.width;
        EXPECT_NEAR (help.getWidth(), expectedHelp.getWidth(), 1e-3f) << c.width;
        EXPECT_NEAR (help.getHeight(), expectedHelp.getHeight(), 1e-3f) << c.width;
    }
}

TEST_F (EditorLayoutTest, OpensAtTheDesignSizeAndIsResizableWithinItsLimits)
{
    EXPECT_EQ (editor->getWidth(), 960);
    EXPECT_EQ (editor->getHeight(), 724);
    EXPECT_TRUE (editor->isResizable());
    EXPECT_NE (editor->resizableCorner, nullptr);

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The minimum is 0.7 times the design size and the maximum 1.6 times, with heights 724 × 0.7 =
    // 506.8 and 724 × 1.6 = 1158.4 rounded down.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 960.0 / 724.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 672);
    EXPECT_EQ (constrainer->getMinimumHeight(), 506);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1536);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1158);

    struct Case
    {
        juce::Rectangle<int> asked;
        int givenWidth, givenHeight;
    };

    // What the corner resizer or a host resize request ends up with; the
    // height follows the width through the ratio, to the nearest pixel.
    const Case cases[] = {
        { { 0, 0, 4000, 3000 }, 1536, 1158 },
        { { 0, 0, 100, 80 }, 672, 507 },
        { { 0, 0, 1200, 905 }, 1200, 905 },
    };

    // A width of 100 is raised to 672, and the height becomes 672 × 724 / 960 = 506.8, which
    // rounds to 507. A width of 4000 clamps to 1536 by 1158, and 1200 gives 1200 × 724 / 960 =
    // 905.
    for (const auto& c : cases)
    {
        editor->setBoundsConstrained (c.asked);
        EXPECT_EQ (editor->getWidth(), c.givenWidth) << c.asked.toString();
        EXPECT_EQ (editor->getHeight(), c.givenHeight) << c.asked.toString();
        // The content scale follows the width the constrainer actually gave.
        EXPECT_FLOAT_EQ (editor->content.getTransform().mat00, (float) c.givenWidth / 960.0f);
    }
}

TEST_F (EditorLayoutTest, LookAndFeelIsInstalledOnTheEditorAndItsContent)
{
    EXPECT_EQ (&editor->getLookAndFeel(), &editor->laf);
    EXPECT_EQ (&editor->content.getLookAndFeel(), &editor->laf);
    EXPECT_EQ (&editor->mixKnob.slider.getLookAndFeel(), &editor->laf);
}

TEST_F (EditorLayoutTest, FixedTextsAndNames)
{
    EXPECT_EQ (editor->titleLabel.getText(), "VELLANOR");
    EXPECT_EQ (editor->titleLabel.findColour (juce::Label::textColourId), juce::Colour (0xffe8c97a));
    EXPECT_EQ (editor->titleLabel.getFont().getHeight(), 23.0f);
    EXPECT_TRUE (editor->titleLabel.getFont().isBold());
    EXPECT_EQ (editor->titleLabel.getJustificationType(), juce::Justification (juce::Justification::centredLeft));

    // The tooltip window is a child of the editor itself, not of the scaled content.
    EXPECT_EQ (editor->tooltipWindow.getParentComponent(), editor.get());
    EXPECT_EQ (editor->helpButton.getName(), "help");
    EXPECT_TRUE (editor->helpButton.onClick != nullptr);
    EXPECT_EQ (editor->presetBox.getName(), "");

    EXPECT_EQ (editor->versionLink.getButtonText(), "v1.0.3");
    EXPECT_EQ (editor->versionLink.findColour (juce::HyperlinkButton::textColourId), juce::Colour (0xffbdb298));
    EXPECT_FALSE (editor->updateAvailable);
    EXPECT_TRUE (editor->downloadUrl.isEmpty());
}

TEST_F (EditorLayoutTest, ReportedUpdateTurnsTheVersionLinkIntoTheNotice)
{
    ASSERT_TRUE (editor->updateChecker.onUpdateAvailable != nullptr);
    // Calls the callback directly with a version and a download link, as the update checker would
    // report them.
    editor->updateChecker.onUpdateAvailable ("1.0.4", "https://www.quelmarsh.com/download");

    EXPECT_TRUE (editor->updateAvailable);
    EXPECT_EQ (editor->downloadUrl, "https://www.quelmarsh.com/download");
    EXPECT_EQ (editor->versionLink.getButtonText(), "UPDATE 1.0.4 AVAILABLE");
    EXPECT_EQ (editor->versionLink.findColour (juce::HyperlinkButton::textColourId), juce::Colour (0xffe8c97a));
    // The notice keeps the version link's rectangle.
    EXPECT_EQ (editor->versionLink.getBounds(), juce::Rectangle<int> (760, 688, 190, 20));
}
} // namespace vellanor::testing
