// One animation frame of the piano view: a timer tick and a paint of the view
// as the editor shows it, at each editor width and display scale, into an
// opaque image like a window's. The frame must stay well inside the 33 ms timer
// period so the message thread never stalls: the budget is 4 ms at every size
// and scale, and no size or scale may cost more than 1.5 times the editor at its
// default size (960 wide on a display of scale 1). The frame against the 960-wide
// one at the same scale is shown too: a larger picture has more rows to paint.
//
// vellanor_pianoview_bench [bands [width scale [scenario]]]: the frame is
// painted in as many bands (and threads) as the view picks for this machine, or
// as given (0 for the view's choice); with a width and a display scale, only
// that size is timed, and with a scenario's number (from 0) only that scenario
// (for a profiler; it is not checked against the budget). The bands' threads
// share the process's processors: under taskset give it several.

#include "editor/PianoView.h"
#include "editor/VellanorEditor.h"
#include "processor/VellanorProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <vector>

namespace
{
constexpr double budgetMs = 4.0;
constexpr double widthRatioLimit = 1.5;

struct Scenario
{
    const char* name;
    float level;
    float damperOpen;
    bool paintEveryTick;
    bool pedalMoving = false; // every damper moves on every tick
    bool inBudget = true;
};

// Idle draws still lines, and a tick that changes nothing asks for no repaint:
// the idle frame is what the message thread does per tick, and the forced one
// what a repaint from elsewhere (an overlapping window, the host) costs. Every
// key ringing draws 230 vibrating paths, the most work a frame can take. All 88
// dampers are shown.
// With the pedal moving every damper is drawn anew on every tick; that is shown, not budgeted.
const Scenario scenarios[] = {
    { "idle", 0.0f, 0.0f, false },
    { "idle, repainted", 0.0f, 0.0f, true },
    { "every key ringing", 0.01f, 1.0f, false },
    { "ringing, pedal moving", 0.01f, 1.0f, false, true, false },
};

// The last of the budgeted scenarios: its processor time is shown too.
constexpr size_t ringing = 2;

struct Measured
{
    double ms = 0.0, cpuMs = 0.0; // the fastest batch's time per frame; processor time per frame, all threads
    int bands = 0;
    juce::Rectangle<int> pixels;
};

// One view as the editor shows it at one width: the content component scaled to the width, the
// view at (10, 40) in it, all on a display of the given scale.
struct ViewAtSize
{
    ViewAtSize (vellanor::VellanorProcessor& processor, const Scenario& scenarioToRun, int editorWidth, float scale, int bands)
        : scenario (scenarioToRun), view (processor), keyDamperOpen (processor.keyDamperOpen), displayScale (scale),
          contentScale ((float) editorWidth / (float) vellanor::VellanorEditor::designWidth),
          pixels (place.toFloat().transformedBy (juce::AffineTransform::scale (contentScale * displayScale)).getSmallestIntegerContainer()),
          frame (juce::Image::RGB, pixels.getRight(), pixels.getBottom(), true, juce::SoftwareImageType())
    {
        if (bands > 0)
            view.setNumRenderBands (bands);

        view.setSize (940, 330);
    }

    void runFrame()
    {
        if (scenario.pedalMoving)
            for (auto& open : keyDamperOpen)
                open.store (0.3f + 0.07f * (float) (tick % 11));

        ++tick;
        view.timerCallback();

        if (! scenario.paintEveryTick && ! view.lastTickChangedPicture())
            return;

        juce::Graphics g (frame);
        g.addTransform (juce::AffineTransform::scale (displayScale));
        g.addTransform (juce::AffineTransform::scale (contentScale));
        g.reduceClipRegion (place);
        g.setOrigin (place.getPosition());
        view.paint (g);
    }

    static inline const juce::Rectangle<int> place { 10, 40, 940, 330 };
    const Scenario& scenario;
    vellanor::PianoView view;
    std::array<std::atomic<float>, vellanor::VellanorProcessor::numKeys>& keyDamperOpen;
    const float displayScale, contentScale;
    const juce::Rectangle<int> pixels;
    juce::Image frame;
    int tick = 0;
};

// One width's frame in the scenario: the fastest of many short batches of frames, since on a busy
// machine the other batches measure the machine's other work as much as the frame.
Measured measureFrame (vellanor::VellanorProcessor& processor, const Scenario& scenario, int editorWidth,
                       float displayScale, int bands)
{
    processor.apvts.getParameter ("dampersTop")->setValueNotifyingHost (1.0f);

    for (int k = 0; k < vellanor::VellanorProcessor::numKeys; ++k)
    {
        processor.keyLevels[(size_t) k].store (scenario.level);
        processor.keyDamperOpen[(size_t) k].store (scenario.damperOpen);
    }

    ViewAtSize view (processor, scenario, editorWidth, displayScale, bands);

    for (int i = 0; i < 20; ++i)
        view.runFrame();

    constexpr int framesPerBatch = 3, numBatches = 60;
    std::vector<double> batches;
    const auto cpuStart = std::clock();

    for (int batch = 0; batch < numBatches; ++batch)
    {
        const auto start = std::chrono::steady_clock::now();

        for (int i = 0; i < framesPerBatch; ++i)
            view.runFrame();

        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        batches.push_back (elapsed.count() / framesPerBatch);
    }

    const auto cpuMs = 1000.0 * (double) (std::clock() - cpuStart) / CLOCKS_PER_SEC / (double) (numBatches * framesPerBatch);
    return { *std::min_element (batches.begin(), batches.end()), cpuMs, view.view.getNumRenderBands(), view.pixels };
}

// The same for each width, in a few passes over all of them, each width keeping its fastest pass:
// a busy spell of the machine then falls on the widths alike. One view at a time, as an editor
// has one.
std::vector<Measured> measureFrames (vellanor::VellanorProcessor& processor, const Scenario& scenario,
                                     const std::vector<int>& editorWidths, float displayScale, int bands, int passes)
{
    std::vector<Measured> fastest (editorWidths.size());

    for (int pass = 0; pass < passes; ++pass)
    {
        for (size_t w = 0; w < editorWidths.size(); ++w)
        {
            const auto measured = measureFrame (processor, scenario, editorWidths[w], displayScale, bands);

            if (pass == 0 || measured.ms < fastest[w].ms)
                fastest[w] = measured;
        }
    }

    return fastest;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    vellanor::VellanorProcessor processor;
    const auto bands = argc > 1 ? juce::jmax (0, std::atoi (argv[1])) : 0;

    if (argc > 3)
    {
        for (size_t s = 0; s < std::size (scenarios); ++s)
            if (argc <= 4 || (size_t) std::atoi (argv[4]) == s)
                std::printf ("%s: %.2f ms\n", scenarios[s].name,
                             measureFrame (processor, scenarios[s], std::atoi (argv[2]), (float) std::atof (argv[3]), bands).ms);

        return 0;
    }

    const std::vector<int> widths { 672, 960, 1200, 1536 };
    const float displayScales[] = { 1.0f, 2.0f };

    std::printf ("piano view frame (tick + paint of the grand); budget %.1f ms, and at most %.1fx the frame at the default "
                 "size (960 wide, scale 1; the repainted idle frame: the budget only; the moving pedal: shown, not "
                 "budgeted)\n\n",
                 budgetMs, widthRatioLimit);
    std::printf ("| display scale | editor width | picture (pixels), bands |");

    for (const auto& scenario : scenarios)
        std::printf (" %s |", scenario.name);

    std::printf (" ringing, of 960 wide at this scale | ringing, processor time of all threads |\n|---|---|---|");

    for (size_t s = 0; s <= std::size (scenarios) + 1; ++s)
        std::printf ("---|");

    std::printf ("\n");
    bool withinBudget = true;
    std::vector<Measured> atDefaultSize; // 960 wide at scale 1, the first scale's second width

    for (const auto scale : displayScales)
    {
        std::vector<std::vector<Measured>> ms (widths.size());

        for (const auto& scenario : scenarios)
        {
            const auto ofWidths = measureFrames (processor, scenario, widths, scale, bands, 3);

            for (size_t w = 0; w < widths.size(); ++w)
                ms[w].push_back (ofWidths[w]);
        }

        if (atDefaultSize.empty())
            atDefaultSize = ms[1];

        for (size_t w = 0; w < widths.size(); ++w)
        {
            std::printf ("| %.0f | %d | %d x %d, %d |", scale, widths[w], ms[w][0].pixels.getWidth(),
                         ms[w][0].pixels.getHeight(), ms[w][ringing].bands);

            for (size_t s = 0; s < std::size (scenarios); ++s)
            {
                const auto ratio = ms[w][s].ms / atDefaultSize[s].ms;
                // Below a twentieth of a millisecond the ratio of two clock readings is noise.
                const auto ok = ! scenarios[s].inBudget
                             || (ms[w][s].ms < budgetMs
                                 && (scenarios[s].paintEveryTick || ratio <= widthRatioLimit || ms[w][s].ms < 0.05));
                withinBudget = withinBudget && ok;
                std::printf (" %.2f ms (%.2fx)%s |", ms[w][s].ms, ratio, ok ? "" : " OVER");
            }

            std::printf (" %.2fx | %.1f ms |", ms[w][ringing].ms / ms[1][ringing].ms, ms[w][ringing].cpuMs);

            std::printf ("\n");
        }
    }

    std::printf ("\n%s\n", withinBudget ? "within budget" : "OVER BUDGET");
    return withinBudget ? 0 : 1;
}
