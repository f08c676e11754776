// One animation frame of the piano view: a timer tick and a paint of the
// editor-sized view into an image. The frame must stay well inside the 33 ms
// timer period so the message thread never stalls; the budget is 4 ms.
//
// vellanor_pianoview_bench [bands]: the frame is painted in as many bands (and
// threads) as the view picks for this machine, or as given; each case is also
// timed painted in one piece on the calling thread, for comparison. The bands'
// threads share the process's processors: under taskset give it several.

#include "editor/PianoView.h"
#include "processor/VellanorProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
constexpr double budgetMs = 4.0;

struct Scenario
{
    const char* name;
    float level;
    float damperOpen;
    bool upright;
};

double measureFrame (vellanor::VellanorProcessor& processor, const Scenario& scenario, int bands)
{
    auto* model = processor.apvts.getParameter ("model");
    model->setValueNotifyingHost (scenario.upright ? 1.0f : 0.0f);
    auto* dampersTop = processor.apvts.getParameter ("dampersTop");
    dampersTop->setValueNotifyingHost (1.0f);

    for (int k = 0; k < vellanor::VellanorProcessor::numKeys; ++k)
    {
        processor.keyLevels[(size_t) k].store (scenario.level);
        processor.keyDamperOpen[(size_t) k].store (scenario.damperOpen);
    }

    vellanor::PianoView view (processor);
    if (bands > 0)
        view.setNumRenderBands (bands);
    view.setSize (940, 330);
    juce::Image frame (juce::Image::ARGB, 940, 330, true, juce::NativeImageType());

    auto runFrame = [&]
    {
        view.timerCallback();
        juce::Graphics g (frame);
        view.paint (g);
    };

    for (int i = 0; i < 20; ++i)
        runFrame();

    // The fastest of many short batches: on a busy machine the other batches
    // measure the machine's other work as much as the frame.
    std::vector<double> batches;

    for (int batch = 0; batch < 40; ++batch)
    {
        constexpr int framesPerBatch = 5;
        const auto start = std::chrono::steady_clock::now();

        for (int i = 0; i < framesPerBatch; ++i)
            runFrame();

        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        batches.push_back (elapsed.count() / framesPerBatch);
    }

    return *std::min_element (batches.begin(), batches.end());
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    vellanor::VellanorProcessor processor;
    const auto bands = argc > 1 ? juce::jmax (1, std::atoi (argv[1])) : 0;

    // Idle draws still lines; every key ringing draws 230 vibrating paths,
    // the most work a frame can take; all 88 dampers are shown.
    const Scenario scenarios[] = {
        { "grand, idle", 0.0f, 0.0f, false },
        { "grand, all keys ringing, dampers lifted", 0.01f, 1.0f, false },
        { "upright, all keys ringing, dampers lifted", 0.01f, 1.0f, true },
    };

    bool withinBudget = true;

    for (const auto& scenario : scenarios)
    {
        const auto ms = measureFrame (processor, scenario, bands);
        const auto oneBandMs = measureFrame (processor, scenario, 1);
        withinBudget = withinBudget && ms < budgetMs;
        std::printf ("piano view frame (tick + paint, 940 x 330), %-42s %7.3f ms  (budget %.1f ms; in one band %.3f ms)\n",
                     scenario.name, ms, budgetMs, oneBandMs);
    }

    std::printf ("%s\n", withinBudget ? "within budget" : "OVER BUDGET");
    return withinBudget ? 0 : 1;
}
