#include "PianoViewStates.h"

#include "editor/BandBalance.h"
#include "editor/BandedRendering.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vellanor::testing
{
namespace
{
constexpr int width = 940;
constexpr int height = 330;
} // namespace

// The frame painted in bands on several threads is the frame painted in one piece on the calling
// thread, byte for byte, in every state and whatever rows the bands settle on from frame to frame.
TEST (PianoViewBandedRender, BandsGiveTheSinglyPaintedFrame)
{
    const int bandCounts[] = { 2, 3, 4 };

    for (const auto upright : { false, true })
    {
        for (const auto& state : states())
        {
            SCOPED_TRACE (std::string (upright ? "upright, " : "grand, ") + state.name);
            VellanorProcessor processor;
            setParameter (processor, "model", upright ? 1.0f : 0.0f);
            state.setProcessor (processor);

            std::vector<std::unique_ptr<PianoView>> views;

            for (const auto bands : { 1, 2, 3, 4 })
            {
                views.push_back (std::make_unique<PianoView> (processor));
                views.back()->setNumRenderBands (bands);
                views.back()->setSize (width, height);
                state.setView (*views.back());
            }

            ASSERT_EQ (views[1]->getNumRenderBands(), bandCounts[0]);

            // Several frames: the phases move, the freeze tint fades in and the bands rebalance.
            for (int frame = 0; frame < 4; ++frame)
            {
                SCOPED_TRACE ("frame " + std::to_string (frame));

                for (auto& view : views)
                    for (int i = 0; i < 3; ++i)
                        view->timerCallback();

                const auto direct = renderView (*views[0]);

                for (size_t i = 1; i < views.size(); ++i)
                {
                    SCOPED_TRACE (std::to_string (views[i]->getNumRenderBands()) + " bands");
                    EXPECT_TRUE (samePixels (direct, renderView (*views[i])));
                }
            }
        }
    }
}

// Scaled targets are painted in bands too, at the target's own resolution, and a view too small for
// its bands still paints what one band paints.
TEST (PianoViewBandedRender, ScaledTargetsAndTinyViewsPaintAsOneBandDoes)
{
    VellanorProcessor processor;
    ringKeys (allKeys(), 1.0f) (processor);

    const struct
    {
        int w, h;
        float scale;
    } cases[] = { { width, height, 1.25f }, { width, height, 0.5f }, { 30, 12, 1.0f }, { 940, 9, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.w) + " x " + std::to_string (c.h) + " at " + std::to_string (c.scale));
        PianoView direct (processor), banded (processor);
        direct.setNumRenderBands (1);
        banded.setNumRenderBands (4);

        for (auto* view : { &direct, &banded })
        {
            view->setSize (c.w, c.h);
            view->timerCallback();
        }

        EXPECT_TRUE (samePixels (renderView (direct, c.scale), renderView (banded, c.scale)));
    }
}

// Switching the number of bands between frames stops and starts the threads cleanly.
TEST (PianoViewBandedRender, BandCountCanChangeBetweenFrames)
{
    VellanorProcessor processor;
    ringKeys ({ 5, 50 }, 1.0f) (processor);
    PianoView view (processor), reference (processor);
    reference.setNumRenderBands (1);

    for (const auto bands : { 4, 1, 3, 2, 4 })
    {
        view.setNumRenderBands (bands);
        view.setSize (width, height);
        reference.setSize (width, height);
        view.timerCallback();
        reference.timerCallback();
        EXPECT_TRUE (samePixels (renderView (reference), renderView (view))) << bands << " bands";
    }
}

TEST (BandedRenderer, PreparesEveryPartOnceBeforeAnyBandIsPainted)
{
    BandedRenderer renderer (4);
    ASSERT_EQ (renderer.getNumBands(), 4);

    for (int frame = 0; frame < 5; ++frame)
    {
        std::atomic<int> prepared { 0 }, paintedBeforeAllPrepared { 0 }, painted { 0 };
        std::vector<std::atomic<int>> timesPrepared (4);

        renderer.render (
            200, 100,
            [&] (int part)
            {
                timesPrepared[(size_t) part].fetch_add (1);
                prepared.fetch_add (1);
            },
            [&] (juce::Graphics& g)
            {
                if (prepared.load() != 4)
                    paintedBeforeAllPrepared.fetch_add (1);

                painted.fetch_add (1);
                g.fillAll (juce::Colours::white);
            });

        EXPECT_EQ (prepared.load(), 4);
        EXPECT_EQ (painted.load(), 4);
        EXPECT_EQ (paintedBeforeAllPrepared.load(), 0);

        for (const auto& times : timesPrepared)
            EXPECT_EQ (times.load(), 1);

        // The bands tile the picture from top to bottom.
        auto next = 0;

        for (int b = 0; b < 4; ++b)
        {
            const auto area = renderer.getBandArea (b);
            EXPECT_EQ (area.getY(), next);
            EXPECT_EQ (area.getX(), 0);
            EXPECT_EQ (area.getWidth(), 200);
            EXPECT_GE (area.getHeight(), 8);
            next = area.getBottom();
        }

        EXPECT_EQ (next, 100);
    }
}

TEST (BandBalance, EdgesMoveTowardsEqualCost)
{
    const struct
    {
        const char* name;
        std::vector<int> edges;
        std::vector<double> seconds;
        std::vector<int> expected;
    } cases[] = {
        { "balanced stays", { 0, 25, 50, 75, 100 }, { 1, 1, 1, 1 }, { 0, 25, 50, 75, 100 } },
        // An even split of the cost would put the edge at row 30: halfway there from 50.
        { "costly top band shrinks", { 0, 50, 100 }, { 5, 1 }, { 0, 40, 100 } },
        { "costly bottom band shrinks", { 0, 50, 100 }, { 1, 5 }, { 0, 60, 100 } },
        { "all cost in one band", { 0, 25, 50, 75, 100 }, { 0, 0, 4, 0 }, { 0, 41, 56, 72, 100 } },
        { "never below the least rows", { 0, 9, 100 }, { 1000, 1 }, { 0, 8, 100 } },
        { "room for the least rows below", { 0, 80, 92, 100 }, { 0, 0, 1 }, { 0, 84, 92, 100 } },
        { "no timings yet", { 0, 25, 50, 75, 100 }, { 0, 0, 0, 0 }, { 0, 25, 50, 75, 100 } },
        { "too few rows to move", { 0, 3, 6, 9, 12 }, { 1, 9, 1, 1 }, { 0, 3, 6, 9, 12 } },
        { "one band", { 0, 100 }, { 3 }, { 0, 100 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (rebalanceBandEdges (c.edges, c.seconds, 8), c.expected) << c.name;
}
} // namespace vellanor::testing
