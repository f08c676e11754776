/*
 * Named states for the piano-view tests to render. Each pairs a change to a processor with a
 * change to a view, and each state's lambdas capture nothing from outside, so the same state can
 * be applied to any number of new processors and views. Keys are made to ring only through
 * ringKeys.
 */
#pragma once

#include "PianoViewFixture.h"

#include <functional>
#include <vector>

namespace vellanor::testing
{
// setProcessor and setView must both be callable. A state with nothing to change passes an empty
// lambda, such as noViewChange.
struct ViewState
{
    const char* name;
    std::function<void (VellanorProcessor&)> setProcessor;
    std::function<void (PianoView&)> setView;
};

// Returns a processor change rather than applying one, so a state can hold it as its setProcessor.
// The keys are captured by value and outlive the call.
inline const auto ringKeys = [] (std::vector<int> keys, float damperOpen)
{
    return [=] (VellanorProcessor& p)
    {
        for (const auto k : keys)
        {
            // Every listed key gets the same small level. Only the damper opening varies between
            // calls.
            p.keyLevels[(size_t) k].store (0.01f);
            p.keyDamperOpen[(size_t) k].store (damperOpen);
        }
    };
};

inline std::vector<int> allKeys()
{
    std::vector<int> keys;

    // Indices run from 0 to PianoView::numKeys - 1, matching the keyLevels indices that ringKeys
    // writes.
    for (int k = 0; k < PianoView::numKeys; ++k)
        keys.push_back (k);

    return keys;
}

inline const auto noViewChange = [] (PianoView&) {};

// For every model the same states, each starting from a new processor.
inline std::vector<ViewState> states()
{
    return {
        { "idle", [] (VellanorProcessor&) {}, noViewChange },
        { "several keys ringing, a damper half open", ringKeys ({ 3, 20, 25, 26, 40, 41, 70, 87 }, 0.5f), noViewChange },
        { "all keys ringing, dampers lifted, dampers on every key",
          [] (VellanorProcessor& p)
          {
              ringKeys (allKeys(), 1.0f) (p);
              setParameter (p, "dampersTop", 88.0f);
          },
          noViewChange },
        { "frozen while ringing",
          [] (VellanorProcessor& p)
          {
              ringKeys ({ 10, 30, 60 }, 1.0f) (p);
              setParameter (p, "freeze", 1.0f);
          },
          noViewChange },
        { "still course hovered", ringKeys ({ 60 }, 0.0f), [] (PianoView& v) { hoverCourse (v, 48); } },
        { "ringing course hovered", ringKeys ({ 12 }, 1.0f), [] (PianoView& v) { hoverCourse (v, 12); } },
        { "pickup at the far end, few dampers",
          [] (VellanorProcessor& p)
          {
              ringKeys ({ 0, 44, 80 }, 0.2f) (p);
              auto* pickup = p.apvts.getParameter ("pickupPos");
              // setValueNotifyingHost takes a normalised value, so 1.0 puts pickupPos at the top
              // of its range.
              pickup->setValueNotifyingHost (1.0f);
              setParameter (p, "dampersTop", 48.0f);
          },
          noViewChange },
    };
}
} // namespace vellanor::testing
