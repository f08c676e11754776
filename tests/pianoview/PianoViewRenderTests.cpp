#include "PianoViewFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace vellanor::testing
{
namespace
{
class PianoViewRender : public PianoViewFixture
{
protected:
    void useModel (bool upright)
    {
        setParameter ("model", upright ? 1.0f : 0.0f);
        tick();
    }

    // The pixels of the cached background, inspected without the strings over them.
    juce::Colour backgroundAt (float x, float y) const
    {
        return view.getBackground().getPixelAt (juce::roundToInt (x), juce::roundToInt (y));
    }
};

const juce::Rectangle<int> topBand { 12, 12, 916, 40 };
const juce::Rectangle<int> bottomBand { 12, 275, 916, 40 };
const juce::Rectangle<int> hoverArea { 18, 298, 904, 14 };
} // namespace

TEST_F (PianoViewRender, SameStateGivesIdenticalPixels)
{
    setLevel (40, 0.01f);
    setDamperOpen (40, 1.0f);
    tick (5);

    const auto first = render();
    const auto second = render();
    EXPECT_TRUE (samePixels (first, second));

    // A second view in the same state draws the same picture.
    PianoView other (processor);
    other.setSize (width, height);

    for (int i = 0; i < 5; ++i)
        other.timerCallback();

    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        other.paint (g);
    }
    EXPECT_TRUE (samePixels (first, image));
}

// The view keeps the background with its still strings as one picture between frames. A view drawn
// at every step must show what a view drawn only at the end shows, whatever changed on the way.
TEST_F (PianoViewRender, KeptStringPictureFollowsEveryChange)
{
    using Step = std::function<void (PianoView&)>;
    const auto tickView = [] (PianoView& v, int times)
    {
        for (int i = 0; i < times; ++i)
            v.timerCallback();
    };
    const auto ring = [this, tickView] (int key, int ticks)
    {
        return Step ([=] (PianoView& v) { setLevel (key, 0.01f); tickView (v, ticks); });
    };
    const auto release = [this, tickView] (int key, int ticks)
    {
        return Step ([=] (PianoView& v) { setLevel (key, 0.0f); tickView (v, ticks); });
    };
    const auto hover = [] (int key) { return Step ([=] (PianoView& v) { hoverCourse (v, key); }); };
    const auto parameter = [this, tickView] (const char* id, float value, int ticks)
    {
        return Step ([=] (PianoView& v) { setParameter (id, value); tickView (v, ticks); });
    };
    const auto damper = [this, tickView] (int key, float open)
    {
        return Step ([=] (PianoView& v) { setDamperOpen (key, open); tickView (v, 1); });
    };

    const struct
    {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        { "damper lifts and falls", { damper (30, 1.0f), damper (30, 0.4f), damper (30, 0.0f) } },
        { "hover moves between courses", { hover (48), hover (10), hover (70) } },
        { "freeze fades in and out", { parameter ("freeze", 1.0f, 3), parameter ("freeze", 1.0f, 2),
                                       parameter ("freeze", 0.0f, 4) } },
        { "treble key rings and fades", { ring (60, 2), release (60, 10), release (60, 10), release (60, 10) } },
        { "first plain key rings", { ring (26, 1), release (26, 30) } },
        { "bass key rings while hovered", { hover (5), ring (5, 1), release (5, 25) } },
        { "model switches", { parameter ("model", 1.0f, 1), parameter ("model", 0.0f, 1) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PianoView drawnEachStep (processor);
        drawnEachStep.setSize (width, height);
        renderView (drawnEachStep);

        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            SCOPED_TRACE ("after step " + std::to_string (i));
            c.steps[i] (drawnEachStep);
            const auto kept = renderView (drawnEachStep);

            // Replaying the steps leaves the processor as it was, since each step sets what it reads.
            PianoView drawnOnce (processor);
            drawnOnce.setSize (width, height);

            for (size_t j = 0; j <= i; ++j)
                c.steps[j] (drawnOnce);

            EXPECT_TRUE (samePixels (kept, renderView (drawnOnce)));
        }
    }
}

TEST_F (PianoViewRender, BackgroundHasTheViewsSizeAtScaleOne)
{
    EXPECT_EQ (view.getBackground().getWidth(), width);
    EXPECT_EQ (view.getBackground().getHeight(), height);
    // Surround, then the board.
    EXPECT_EQ (backgroundAt (1, 1).getARGB(), 0xff0e0a07u);
}

TEST_F (PianoViewRender, SilentDampedKeysDrawStill)
{
    const auto before = render();
    tick (10);
    EXPECT_TRUE (samePixels (before, render()));
}

TEST_F (PianoViewRender, RingingKeyMovesFromFrameToFrame)
{
    setLevel (60, 0.01f);
    tick();
    const auto first = render();
    tick();
    const auto second = render();

    const auto& course = view.getCourse (60);
    const auto area = juce::Rectangle<float> ({ course.x0, course.y0 }, { course.x1, course.y1 }).toNearestInt()
                          .expanded (6, 0).getIntersection ({ 0, 0, width, height });
    EXPECT_FALSE (samePixels (first, second, area));

    // Nothing else moves.
    EXPECT_TRUE (samePixels (first, second, { 0, 0, area.getX() - 2, height }));
    EXPECT_TRUE (samePixels (first, second, { area.getRight() + 2, 0, width - area.getRight() - 2, height }));
}

TEST_F (PianoViewRender, ModelSwitchMovesThePinBlockAndAddsTheRailAndHammers)
{
    const auto grandBackground = view.getBackground().createCopy();
    const auto grandFrame = render();

    useModel (true);
    const auto uprightBackground = view.getBackground().createCopy();
    const auto uprightFrame = render();

    EXPECT_FALSE (samePixels (grandBackground, uprightBackground, topBand));
    EXPECT_FALSE (samePixels (grandBackground, uprightBackground, bottomBand));
    EXPECT_FALSE (samePixels (grandFrame, uprightFrame));

    // Brass pin block at the bottom for the grand, at the top for the upright.
    // (Sampled between the pins and the edge line, where only the block itself lies.)
    const auto brassness = [] (juce::Colour c) { return (int) c.getGreen() - (int) c.getBlue(); };
    const auto& c = view.getCourse (44);
    EXPECT_GT (brassness (grandBackground.getPixelAt (700, 310)), brassness (uprightBackground.getPixelAt (700, 310)) + 20);
    EXPECT_GT (brassness (uprightBackground.getPixelAt (700, 16)), brassness (grandBackground.getPixelAt (700, 16)) + 20);

    // The upright's hammer heads are pale: one on key 44's course, 12 units above the rail at 0.7 H + 10.
    const auto hammerX = juce::roundToInt (c.x0 + 0.7f * (c.x1 - c.x0));
    const auto hammerY = juce::roundToInt (0.7f * 310.0f + 10.0f - 12.0f);
    EXPECT_GT (uprightBackground.getPixelAt (hammerX, hammerY).getBrightness(),
               grandBackground.getPixelAt (hammerX, hammerY).getBrightness() + 0.1f);

    // The upright's brass rail, 24 units below the pin block.
    EXPECT_FALSE (samePixels (grandBackground, uprightBackground, { 600, 78, 40, 4 }));

    // The name board moves down with the upright: the grand's lettering left of (378, 103) lies on bare board
    // in the upright, the upright's around (378, 202) on bare board in the grand.
    EXPECT_FALSE (samePixels (grandBackground, uprightBackground, { 250, 92, 90, 24 }));
    EXPECT_FALSE (samePixels (grandBackground, uprightBackground, { 250, 185, 90, 22 }));

    // The pin block screws are grey heads, near the board-side edge of the block.
    const auto grey = [] (juce::Colour colour) { return colour.getSaturation() < 0.15f; };
    EXPECT_TRUE (grey (grandBackground.getPixelAt (84, 275)));
    EXPECT_FALSE (grey (uprightBackground.getPixelAt (84, 275)));
    EXPECT_TRUE (grey (uprightBackground.getPixelAt (84, 55)));
    EXPECT_FALSE (grey (grandBackground.getPixelAt (84, 55)));

    useModel (false);
    EXPECT_TRUE (samePixels (grandBackground, view.getBackground()));
}

TEST_F (PianoViewRender, FreezeTintShowsWhileFrozen)
{
    const auto corner = [this] { return render().getPixelAt (2, 2); };
    EXPECT_EQ (corner().getARGB(), 0xff0e0a07u);

    setParameter ("freeze", 1.0f);
    tick (100);
    const auto frozen = corner();
    EXPECT_GT (frozen.getBlue(), 0x07 + 10);
    EXPECT_GT (frozen.getGreen(), 0x0a + 10);

    // Gone once the fade has run out.
    setParameter ("freeze", 0.0f);
    tick (56);
    EXPECT_EQ (corner().getARGB(), 0xff0e0a07u);
}

TEST_F (PianoViewRender, HoverTextIsDrawnAndClearedWithTheMouse)
{
    const auto idle = render();
    const auto p = pointOnCourse (48, 150.0f);
    moveMouseTo (p.x, p.y);
    ASSERT_EQ (view.getHoveredKey(), 48);
    const auto hovered = render();

    EXPECT_FALSE (samePixels (idle, hovered, hoverArea));
    // The hovered still course is brightened.
    EXPECT_FALSE (samePixels (idle, hovered, { p.x - 3, p.y - 3, 7, 7 }));

    exitMouse();
    EXPECT_TRUE (samePixels (idle, render()));
}

TEST_F (PianoViewRender, DampersEndAtTheChosenKey)
{
    // Key 70's damper is drawn with dampersTop 88 but not with 66 or 48.
    const auto& c = view.getCourse (70);
    const auto cx = juce::roundToInt (c.x0 + (c.x1 - c.x0) * c.damperPos);
    const auto cy = juce::roundToInt (c.y0 + (c.y1 - c.y0) * c.damperPos);
    const juce::Rectangle<int> damper (cx - 4, cy - 6, 8, 12);

    setParameter ("dampersTop", 48.0f);
    const auto few = render();
    setParameter ("dampersTop", 66.0f);
    const auto standard = render();
    setParameter ("dampersTop", 88.0f);
    const auto all = render();

    EXPECT_TRUE (samePixels (few, standard, damper));
    EXPECT_FALSE (samePixels (standard, all, damper));

    // Key 50 has a damper at 66 but not at 48.
    const auto& d = view.getCourse (50);
    const juce::Rectangle<int> damper50 (juce::roundToInt (d.x0 + (d.x1 - d.x0) * d.damperPos) - 4,
                                         juce::roundToInt (d.y0 + (d.y1 - d.y0) * d.damperPos) - 6, 8, 12);
    EXPECT_FALSE (samePixels (few, standard, damper50));
}

TEST_F (PianoViewRender, LiftedDamperMoves)
{
    const auto closed = render();
    setDamperOpen (10, 1.0f);
    tick();
    EXPECT_FALSE (samePixels (closed, render()));
}

// A tick asks for a repaint whenever the picture changes, and only then: an idle view costs the
// message thread no more than its ticks.
TEST_F (PianoViewRender, TicksAskForARepaintOnlyWhenThePictureChanges)
{
    const struct
    {
        const char* name;
        std::function<void()> change;
        int ticks;
        bool changesPicture;
        bool settles = true;
    } phases[] = {
        { "idle", [] {}, 5, false },
        { "a key rings", [this] { setLevel (60, 0.01f); }, 5, true, false },
        { "and fades", [this] { setLevel (60, 0.0f); }, 60, true },
        { "a damper lifts", [this] { setDamperOpen (30, 1.0f); }, 3, true },
        { "freeze fades in", [this] { setParameter ("freeze", 1.0f); }, 150, true },
        { "and out", [this] { setParameter ("freeze", 0.0f); }, 150, true },
        { "the pickups move", [this] { processor.apvts.getParameter ("pickupPos")->setValueNotifyingHost (0.8f); }, 3, true },
        { "the dampers end lower", [this] { setParameter ("dampersTop", 50.0f); }, 3, true },
        { "the pedal shows", [this] { processor.midiDampersActive.store (1); processor.pedalDisplay.store (0.5f); }, 3, true },
    };

    tick();
    auto previous = render();

    for (const auto& phase : phases)
    {
        SCOPED_TRACE (phase.name);
        phase.change();
        std::vector<bool> asked;

        for (int i = 0; i < phase.ticks; ++i)
        {
            tick();
            const auto frame = render();
            asked.push_back (view.lastTickChangedPicture());

            if (! asked.back())
                EXPECT_TRUE (sameBits (frame, previous)) << "tick " << i << " asked for no repaint, but its frame changed";

            previous = frame;
        }

        EXPECT_EQ (asked.front(), phase.changesPicture);
        // Every change but a ringing string settles: the last ticks ask for nothing.
        EXPECT_NE (asked.back(), phase.settles);
    }
}
} // namespace vellanor::testing
