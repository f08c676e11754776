/*
 * Drives a PianoView through PianoViewFixture and checks its animation state key by key: phases
 * and rates, the level meter, damper lift, the freeze fade, the status and hover texts, and the
 * switch between grand and upright layouts. Level, damper and parameter changes go through the
 * fixture, and most of them show in the view only after tick() has run. So each test sets its
 * inputs, ticks a counted number of times and then reads the view's getters.
 */
#include "PianoViewFixture.h"

#include <cmath>

namespace vellanor::testing
{
using PianoViewAnimation = PianoViewFixture;

// Two views built on one processor must start each key at the same phase and rate. Each rate lies
// in a 0.25-wide band above a base that rises with the key: 0.55 for key 0, 2.45 for key 87.
TEST_F (PianoViewAnimation, PhasesAreSeededTheSameInEveryView)
{
    PianoView other (processor);

    for (int k = 0; k < PianoView::numKeys; ++k)
    {
        EXPECT_EQ (view.getPhase (k), other.getPhase (k));
        EXPECT_EQ (view.getPhaseRate (k), other.getPhaseRate (k));
        // Phases lie in [0, 6.28), just under one turn of 2π.
        EXPECT_GE (view.getPhase (k), 0.0f);
        EXPECT_LT (view.getPhase (k), 6.28f);
        const auto baseRate = (float) k * 1.9f / 87.0f + 0.55f;
        EXPECT_GE (view.getPhaseRate (k), baseRate);
        EXPECT_LT (view.getPhaseRate (k), baseRate + 0.25f);
    }

    // Not the same number for every key.
    EXPECT_NE (view.getPhase (0), view.getPhase (1));
}

TEST_F (PianoViewAnimation, SilentKeyStaysStill)
{
    // Forty ticks with no level set leave key 30 at meter 0 and its phase unchanged.
    const auto phase = view.getPhase (30);
    tick (40);
    EXPECT_EQ (view.getMeter (30), 0.0f);
    EXPECT_EQ (view.getPhase (30), phase);

    // Below 1e-7 counts as silence too.
    setLevel (30, 5.0e-8f);
    tick (3);
    EXPECT_EQ (view.getMeter (30), 0.0f);
    EXPECT_EQ (view.getPhase (30), phase);
}

TEST_F (PianoViewAnimation, MeterJumpsUpToTheLevelOnALogScale)
{
    struct Case
    {
        float level, meter;
    };
    // The expected meters fit (3.2 / 5.5) × (log10 level + 7), capped at 3.2. So 1e-6 gives one
    // step of 3.2/5.5, 1e-4 gives three and 1e-2 gives five, while 0.032 and 1.0 sit at the cap.
    const Case cases[] = { { 1.0e-6f, 3.2f / 5.5f }, { 1.0e-4f, 3.0f * 3.2f / 5.5f }, { 1.0e-2f, 5.0f * 3.2f / 5.5f },
                           { 0.032f, 3.2f }, { 1.0f, 3.2f } };

    for (int i = 0; i < (int) std::size (cases); ++i)
        setLevel (i, cases[i].level);

    // One tick is enough: the meter jumps to the level instead of rising over several ticks.
    tick();

    for (int i = 0; i < (int) std::size (cases); ++i)
        EXPECT_NEAR (view.getMeter (i), cases[i].meter, 1.0e-3f) << cases[i].level;
}

TEST_F (PianoViewAnimation, RingingKeyAdvancesItsPhaseByItsRate)
{
    setLevel (60, 0.01f);
    const auto phase = view.getPhase (60);
    tick (3);
    // Three ticks move the phase by three times its rate; key 61 beside it stays at meter 0.
    EXPECT_NEAR (view.getPhase (60), phase + 3.0f * view.getPhaseRate (60), 1.0e-4f);
    EXPECT_EQ (view.getMeter (61), 0.0f);
}

TEST_F (PianoViewAnimation, ReleasedKeyFadesAndStopsMoving)
{
    setLevel (10, 1.0f);
    tick();
    // Before release a full-level key sits at the meter's cap.
    ASSERT_FLOAT_EQ (view.getMeter (10), 3.2f);
    setLevel (10, 0.0f);

    // Straight drawing (below 0.25) from the 17th release tick.
    tick (16);
    EXPECT_GE (view.getMeter (10), 0.25f);
    tick();
    EXPECT_LT (view.getMeter (10), 0.25f);

    // The phase still moves at the 22nd tick and stands from the 23rd.
    tick (4);
    const auto before22 = view.getPhase (10);
    tick();
    EXPECT_GT (view.getPhase (10), before22);
    const auto before23 = view.getPhase (10);
    tick();
    EXPECT_EQ (view.getPhase (10), before23);
    tick (10);
    EXPECT_EQ (view.getPhase (10), before23);
}

TEST_F (PianoViewAnimation, DamperLiftIsCopiedAtEachTick)
{
    // Values set with setDamperOpen reach getDamperLift only once tick() has run.
    setDamperOpen (5, 0.75f);
    setDamperOpen (80, 1.0f);
    EXPECT_EQ (view.getDamperLift (5), 0.0f);
    tick();
    EXPECT_EQ (view.getDamperLift (5), 0.75f);
    EXPECT_EQ (view.getDamperLift (80), 1.0f);
    EXPECT_EQ (view.getDamperLift (6), 0.0f);
    setDamperOpen (5, 0.0f);
    tick();
    EXPECT_EQ (view.getDamperLift (5), 0.0f);
}

TEST_F (PianoViewAnimation, FreezeFadesInAndOutAndTheStatusFollows)
{
    EXPECT_EQ (view.statusText(), "PEDAL DOWN - ALL STRINGS OPEN");
    setParameter ("freeze", 1.0f);
    tick (8);
    // Eight ticks after freeze is set, the fade is still under 0.5 and the status has no FROZEN
    // prefix. The ninth tick takes it past 0.5 and the prefix appears.
    EXPECT_LT (view.getFreezeAmount(), 0.5f);
    EXPECT_FALSE (view.statusText().startsWith ("FROZEN - "));
    tick();
    EXPECT_GT (view.getFreezeAmount(), 0.5f);
    EXPECT_EQ (view.statusText(), "FROZEN - PEDAL DOWN - ALL STRINGS OPEN");

    tick (200);
    // The fade approaches 1 without reaching it: after 209 ticks it is above 0.999 yet below 1.
    EXPECT_LT (view.getFreezeAmount(), 1.0f);
    EXPECT_GT (view.getFreezeAmount(), 0.999f);

    setParameter ("freeze", 0.0f);
    // Releasing also takes nine ticks to drop the prefix.
    tick (8);
    EXPECT_TRUE (view.statusText().startsWith ("FROZEN - "));
    tick();
    EXPECT_FALSE (view.statusText().startsWith ("FROZEN - "));
}

TEST_F (PianoViewAnimation, StatusShowsTheMidiDamperModeAndPedal)
{
    processor.midiDampersActive.store (1);
    processor.pedalDisplay.store (0.5f);
    EXPECT_EQ (view.statusText(), "MIDI DAMPERS ACTIVE - PEDAL 50%");
    processor.pedalDisplay.store (0.999f);
    // The percentage is cut, not rounded: 0.999 shows as 99%.
    EXPECT_EQ (view.statusText(), "MIDI DAMPERS ACTIVE - PEDAL 99%");
    processor.pedalDisplay.store (0.0f);
    EXPECT_EQ (view.statusText(), "MIDI DAMPERS ACTIVE - PEDAL 0%");

    setParameter ("freeze", 1.0f);
    tick (20);
    processor.pedalDisplay.store (0.5f);
    EXPECT_EQ (view.statusText(), "FROZEN - MIDI DAMPERS ACTIVE - PEDAL 50%");

    // With the MIDI dampers off, the status goes back to the pedal-down text whatever pedalDisplay
    // holds.
    processor.midiDampersActive.store (0);
    EXPECT_EQ (view.statusText(), "FROZEN - PEDAL DOWN - ALL STRINGS OPEN");
}

TEST_F (PianoViewAnimation, ModelSwitchRelaysTheCoursesWithinOneTick)
{
    const auto grandKey0 = view.getCourse (0);
    setParameter ("model", 1.0f);
    // The model change takes effect only at the next tick.
    EXPECT_FALSE (view.showsUpright());
    tick();
    EXPECT_TRUE (view.showsUpright());
    EXPECT_TRUE (view.getStrutPath().isEmpty());
    // The upright has no strut path, and its key 0 course starts at (48, -2).
    EXPECT_EQ (view.getCourse (0).y0, -2.0f);
    EXPECT_EQ (view.getCourse (0).x0, 48.0f);

    setParameter ("model", 0.0f);
    tick();
    EXPECT_FALSE (view.showsUpright());
    EXPECT_FALSE (view.getStrutPath().isEmpty());
    EXPECT_EQ (view.getCourse (0).x0, grandKey0.x0);
    EXPECT_EQ (view.getCourse (0).y0, grandKey0.y0);
}

TEST_F (PianoViewAnimation, HoverFindsTheNearestCourse)
{
    for (const auto key : { 0, 25, 26, 48, 87 })
    {
        const auto p = pointOnCourse (key, 160.0f);
        moveMouseTo (p.x, p.y);
        EXPECT_EQ (view.getHoveredKey(), key);
    }

    // Clamped to the course's ends: below the grand's bottom edge key 0 still counts.
    moveMouseTo (26, 340);
    EXPECT_EQ (view.getHoveredKey(), 0);

    // More than 12 units from every course clears it; exactly 12 does not count.
    moveMouseTo (-20, 332);
    EXPECT_EQ (view.getHoveredKey(), -1);
    moveMouseTo (12, 332);
    EXPECT_EQ (view.getHoveredKey(), -1);
    moveMouseTo (13, 332);
    EXPECT_EQ (view.getHoveredKey(), 0);

    exitMouse();
    EXPECT_EQ (view.getHoveredKey(), -1);
}

TEST_F (PianoViewAnimation, HoverTextNamesTheKeyAndItsEqualTemperedFrequency)
{
    // Labels take key 48 as A4 at 440 Hz, each key a twelfth of an octave. Key 39 is nine steps
    // down: 440 × 2^(-9/12) ≈ 261.63, shown as 261.6 with one decimal.
    const std::pair<int, const char*> cases[] = { { 48, "A4  -  440.0 HZ" }, { 0, "A0  -  27.5 HZ" },
                                                  { 87, "C8  -  4186.0 HZ" }, { 39, "C4  -  261.6 HZ" } };

    // The tuning parameters do not move the label.
    setParameter ("masterTune", 430.0f);

    for (const auto& [key, text] : cases)
    {
        const auto p = pointOnCourse (key, 100.0f);
        moveMouseTo (p.x, p.y);
        ASSERT_EQ (view.getHoveredKey(), key);
        EXPECT_EQ (view.hoverText(), juce::String (text));
    }

    exitMouse();
    // Leaving the view clears the hover text.
    EXPECT_TRUE (view.hoverText().isEmpty());
}
} // namespace vellanor::testing
