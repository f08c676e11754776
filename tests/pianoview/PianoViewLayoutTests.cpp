/*
 * Checks the geometry the piano view computes for its string courses under the grand and upright
 * models: endpoints, string counts, winding, thickness, damper positions, the grand's strut, and
 * how tiny sizes collapse. Each test switches model through the processor's parameter, then
 * resizes the view so it lays out again, and reads courses through getCourse. The free helpers
 * hash01 and noteName get value checks of their own.
 */
#include "PianoViewFixture.h"

#include <cmath>
#include <set>

namespace vellanor::testing
{
namespace
{
// One expected course: model, key, centre-line ends, strings in the course, whether wound, and
// stroke thickness. The grand's courses run from y 332 at the bottom to -2 at the top, 2 units
// past a 330-unit view; the upright's run the other way.
struct CourseCase
{
    bool upright;
    int key;
    float x0, y0, x1, y1;
    int stringCount;
    bool wound;
    float thickness;
};

// Spot checks across both models and the one-, two- and three-string ranges.
const CourseCase courseCases[] = {
    { false, 0, 24.0f, 332.0f, 84.0f, -2.0f, 1, true, 2.6f },
    { false, 7, 111.2282f, 332.0f, 164.2550f, -2.0f, 1, true, 2.2782f },
    { false, 8, 122.6826f, 332.0f, 174.7132f, -2.0f, 2, true, 2.2322f },
    { false, 25, 306.8615f, 332.0f, 341.9573f, -2.0f, 2, true, 1.4506f },
    { false, 26, 317.3048f, 332.0f, 329.3048f, -2.0f, 3, false, 0.8655f },
    { false, 48, 540.9873f, 332.0f, 552.9873f, -2.0f, 3, false, 0.7517f },
    { false, 87, 920.0f, 332.0f, 932.0f, -2.0f, 3, false, 0.55f },
    { true, 0, 48.0f, -2.0f, 24.0f, 332.0f, 1, true, 2.6f },
    { true, 25, 320.8999f, -2.0f, 306.8615f, 332.0f, 2, true, 1.4506f },
    { true, 26, 322.1048f, -2.0f, 317.3048f, 332.0f, 3, false, 0.8655f },
    { true, 87, 924.8f, -2.0f, 920.0f, 332.0f, 3, false, 0.55f },
};

class PianoViewLayout : public PianoViewFixture
{
protected:
    void useModel (bool upright)
    {
        setParameter ("model", upright ? 1.0f : 0.0f);
        // JUCE calls resized only when the bounds change, so passing through width + 1 forces a
        // fresh layout for the new model even when the size already matches.
        view.setSize (width + 1, height);
        view.setSize (width, height);
    }
};
} // namespace

TEST_F (PianoViewLayout, CoursesOfBothModels)
{
    for (const auto& expected : courseCases)
    {
        SCOPED_TRACE (juce::String (expected.upright ? "upright key " : "grand key ") + juce::String (expected.key));
        useModel (expected.upright);
        // Stops this case if the model did not switch, since the numbers below belong to the other
        // layout.
        ASSERT_EQ (view.showsUpright(), expected.upright);

        const auto& course = view.getCourse (expected.key);
        EXPECT_NEAR (course.x0, expected.x0, 0.01f);
        EXPECT_NEAR (course.y0, expected.y0, 0.01f);
        EXPECT_NEAR (course.x1, expected.x1, 0.01f);
        EXPECT_NEAR (course.y1, expected.y1, 0.01f);
        EXPECT_EQ (course.stringCount, expected.stringCount);
        EXPECT_EQ (course.wound, expected.wound);
        EXPECT_NEAR (course.thickness, expected.thickness, 0.001f);
    }
}

TEST_F (PianoViewLayout, StringCountsAddUpToTheEngines230)
{
    int strings = 0;

    // Sums stringCount over every key; with one, two and three strings per course this must total
    // 230.
    for (int k = 0; k < PianoView::numKeys; ++k)
        strings += view.getCourse (k).stringCount;

    EXPECT_EQ (strings, 230);
}

TEST_F (PianoViewLayout, CoursesRunLeftToRightAndDampersStagger)
{
    for (const auto upright : { false, true })
    {
        useModel (upright);

        for (int k = 1; k < PianoView::numKeys; ++k)
        {
            // Starting from key 1 compares each course with the one before, so x0 must rise
            // strictly across all 88 keys.
            EXPECT_GT (view.getCourse (k).x0, view.getCourse (k - 1).x0);
            const auto dp = view.getCourse (k).damperPos;
            EXPECT_GT (dp, 0.38f);
            EXPECT_LT (dp, 0.53f);
        }
    }

    // The stagger's ends differ by model: 0.412 to about 0.518 for the grand, 0.434 to 0.506 for
    // the upright.
    useModel (false);
    EXPECT_NEAR (view.getCourse (0).damperPos, 0.412f, 1.0e-5f);
    EXPECT_NEAR (view.getCourse (87).damperPos, 0.51794f, 1.0e-4f);
    useModel (true);
    EXPECT_NEAR (view.getCourse (0).damperPos, 0.434f, 1.0e-5f);
    EXPECT_NEAR (view.getCourse (87).damperPos, 0.506f, 1.0e-5f);
}

TEST_F (PianoViewLayout, GrandHasTheStrutAcrossTheTopLeftCornerAndTheUprightNone)
{
    // Read before any model switch: the fixture's view shows the strut, whose upper edge runs from
    // 2 units past the left edge to 2 units past the top.
    const auto upper = view.getStrutUpperEdge();
    const auto lower = view.getStrutLowerEdge();
    EXPECT_EQ (upper.getStart(), juce::Point<float> (-2.0f, 115.4f));
    EXPECT_NEAR (upper.getEndX(), 286.0f, 1.0e-4f);
    EXPECT_EQ (upper.getEndY(), -2.0f);
    EXPECT_NEAR (lower.getStartY(), 171.2f, 1.0e-4f);
    EXPECT_NEAR (lower.getEndX(), 387.2f, 1.0e-4f);
    EXPECT_FALSE (view.getStrutPath().isEmpty());

    useModel (true);
    EXPECT_TRUE (view.getStrutPath().isEmpty());

    useModel (false);
    EXPECT_FALSE (view.getStrutPath().isEmpty());
}

TEST_F (PianoViewLayout, TinyViewsCollapseWithoutFailing)
{
    for (const auto size : { juce::Point<int> (20, 20), juce::Point<int> (0, 0), juce::Point<int> (5, 300) })
    {
        view.setSize (size.x, size.y);
        for (int k = 0; k < PianoView::numKeys; ++k)
        {
            EXPECT_TRUE (std::isfinite (view.getCourse (k).x0));
            EXPECT_TRUE (std::isfinite (view.getCourse (k).x1));
        }
        // The bottom end sits 22 units below max(h - 20, 0): 302 for height 300, and 22 for
        // heights 20 and 0.
        EXPECT_FLOAT_EQ (view.getCourse (0).y0, juce::jmax ((float) size.y - 20.0f, 0.0f) + 22.0f);
        EXPECT_GE (view.getBackground().getWidth(), 8);
        EXPECT_GE (view.getBackground().getHeight(), 8);
        // Paints at the fixture's full size whatever the view's size, and only has to finish
        // without failing.
        render();
    }
}

TEST (Hash01, DependsOnItsArgumentsAloneAndStaysInTheUnitInterval)
{
    EXPECT_EQ (hash01 (0, 0), 0.0f);
    EXPECT_EQ (hash01 (1, 0), 48644.0f / 65536.0f);
    EXPECT_EQ (hash01 (0, 1), 53219.0f / 65536.0f);
    EXPECT_EQ (hash01 (48, 41), 40241.0f / 65536.0f);
    EXPECT_EQ (hash01 (87, 25), 32696.0f / 65536.0f);

    std::set<float> seen;

    for (int key = 0; key < 88; ++key)
    {
        for (int salt = 0; salt < 50; ++salt)
        {
            const auto value = hash01 (key, salt);
            EXPECT_GE (value, 0.0f);
            EXPECT_LT (value, 1.0f);
            // Every value is a whole number of 65536ths and repeats for the same arguments; the 88
            // × 50 = 4400 pairs must give over 4000 distinct values.
            EXPECT_EQ (value * 65536.0f, std::floor (value * 65536.0f));
            EXPECT_EQ (value, hash01 (key, salt));
            seen.insert (value);
        }
    }

    // Varies from key to key and purpose to purpose.
    EXPECT_GT (seen.size(), 4000u);
}

TEST (NoteName, NamesTheKeysFromA0ToC8)
{
    // Key 0 is the lowest key, so key 48, the 49th, is A4; sharps are written with '#'.
    const std::pair<int, const char*> cases[] = { { 0, "A0" }, { 2, "B0" }, { 3, "C1" }, { 39, "C4" },
                                                  { 40, "C#4" }, { 48, "A4" }, { 87, "C8" } };

    for (const auto& [key, name] : cases)
        EXPECT_EQ (noteName (key), juce::String (name)) << key;
}
} // namespace vellanor::testing
