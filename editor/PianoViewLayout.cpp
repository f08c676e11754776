/*
 * Sets up PianoView, lays out its string courses, animates them from a timer and picks the hovered
 * course. layoutStrings turns each key into a slanted StringCourse with a damper position, string
 * count and thickness. For the grand it also adds the strut outline, and it bumps layoutVersion so
 * the kept layers repaint. timerCallback polls the processor every 33 ms and redoes the layout
 * when the model changes. It also smooths the freeze amount and meters, advances phases, and
 * repaints only when the shown state changes.
 */
#include "editor/PianoView.h"

#include "processor/VellanorProcessor.h"

#include <cmath>

namespace vellanor
{
namespace
{
const char* const noteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

constexpr int firstTwoStringKey = 8;
constexpr int firstPlainKey = 26;
} // namespace

float hash01 (int index, int salt) noexcept
{
    // A fixed integer mix of index and salt. The low 16 bits give a value in [0, 1), the same for
    // the same inputs on every call.
    auto x = (uint32_t) index * 0x9e3779b1u ^ (uint32_t) salt * 0x9e3779b9u;
    x ^= x >> 15;
    x *= 0x85ebca6bu;
    x ^= x >> 13;
    return (float) (x & 0xffffu) / 65536.0f;
}

juce::String noteName (int key)
{
    // Key 0 is note number 21, named A0; key 39 is 60, named C4.
    const auto n = key + 21;
    return juce::String (noteNames[n % 12]) + juce::String (n / 12 - 1);
}

PianoView::PianoView (VellanorProcessor& processorToShow)
    : processor (processorToShow)
{
    setOpaque (true);
    startTimer (33);

    // Fixed seed: every view, in every run, starts with the same phases.
    juce::Random random (81);

    for (int k = 0; k < numKeys; ++k)
    {
        const auto r1 = random.nextFloat();
        const auto r2 = random.nextFloat();
        phase[(size_t) k] = r1 * 6.28f;
        // Higher keys wave faster: k = 0 gets 0.55 to 0.8 per tick, and k = 87 gets 2.45 to 2.7.
        phaseRate[(size_t) k] = ((float) k * 1.9f) / 87.0f + 0.55f + r2 * 0.25f;
    }
}

PianoView::~PianoView() = default;

float PianoView::rawParameter (const char* id) const
{
    return processor.apvts.getRawParameterValue (id)->load();
}

void PianoView::resized()
{
    // Order matters: layoutStrings sets isUpright and the courses that renderBackground reads.
    layoutStrings();
    renderBackground();
}

void PianoView::layoutStrings()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto W = juce::jmax (w - 20.0f, 0.0f);
    const auto H = juce::jmax (h - 20.0f, 0.0f);

    isUpright = rawParameter ("model") > 0.5f;
    // Changes every kept layer's LayerSource, so each one repaints.
    ++layoutVersion;

    for (int k = 0; k < numKeys; ++k)
    {
        auto& course = courses[(size_t) k];
        const auto f = (float) k / 87.0f;
        const auto wound = k < firstPlainKey;

        // x runs from 24 at f = 0 to W at f = 1; the 0.92 power spreads the bass keys a little
        // wider.
        const auto x = 24.0f + (0.94f * std::pow (f, 0.92f) + 0.06f * f) * (W - 24.0f);
        // The wound slant falls from 60 at f = 0 towards 34 at f = 0.3; plain courses slant 12.
        const auto slant = wound ? 34.0f + 26.0f * (1.0f - f / 0.3f) : 12.0f;
        const auto odd = (k % 2) != 0;

        if (isUpright)
        {
            course.x0 = x + 0.4f * slant;
            // Both ends lie beyond the view's edges (-2 and H + 22), so the strings run off the
            // view.
            course.y0 = -2.0f;
            course.x1 = x;
            course.y1 = H + 22.0f;
            course.damperPos = 0.44f + 0.06f * f + (odd ? 0.006f : -0.006f);
        }
        else
        {
            course.x0 = x;
            course.y0 = H + 22.0f;
            course.x1 = x + slant;
            course.y1 = -2.0f;
            course.damperPos = 0.02f * std::sin (6.28f * f) + (0.42f + 0.09f * f) + (odd ? 0.008f : -0.008f);
        }

        course.wound = wound;
        course.stringCount = k < firstTwoStringKey ? 1 : (wound ? 2 : 3);
        course.thickness = wound ? 2.6f - 1.2f * (f / 0.3f) : 1.0f - 0.45f * f;
    }

    strutPath.clear();

    if (isUpright)
        return;

    const juce::Point<float> a (-2.0f, 0.34f * H + 10.0f);
    const juce::Point<float> b (0.3f * W + 10.0f, -2.0f);
    const juce::Point<float> c (0.41f * W + 10.0f, -2.0f);
    const juce::Point<float> d (-2.0f, 0.52f * H + 10.0f);
    strutUpperEdge = { a, b };
    strutLowerEdge = { d, c };

    strutPath.startNewSubPath (a);
    strutPath.lineTo (b);
    strutPath.lineTo (c);
    strutPath.lineTo (d);
    strutPath.closeSubPath();
}

void PianoView::timerCallback()
{
    // Polled, since the model can change without a resize.
    if ((rawParameter ("model") > 0.5f) != isUpright)
    {
        layoutStrings();
        renderBackground();
    }

    const auto freezeTarget = rawParameter ("freeze") > 0.5f ? 1.0f : 0.0f;
    // Moves 8% of the way per tick: after 28 ticks, about a second, under 10% of the gap is left.
    freezeAmount += (freezeTarget - freezeAmount) * 0.08f;

    for (int k = 0; k < numKeys; ++k)
    {
        const auto i = (size_t) k;
        const auto level = processor.keyLevels[i].load (std::memory_order_relaxed);
        damperLift[i] = processor.keyDamperOpen[i].load (std::memory_order_relaxed);

        // Decibel-like scale: silent below 1e-7, full from 10^-1.5.
        const auto v = juce::jlimit (0.0f, 3.2f, (std::log10 (level + 1.0e-9f) + 7.0f) * 3.2f / 5.5f);

        // The meter rises at once and falls by 14% of the gap per tick.
        if (v > meter[i])
            meter[i] = v;
        else
            meter[i] = 0.86f * meter[i] + 0.14f * v;

        // Phases advance only while the meter is above 0.1.
        if (meter[i] > 0.1f)
            phase[i] += phaseRate[i];
    }

    // A tick that changes nothing on screen (the view idle, a fade run out) asks for no repaint: at a
    // large size the message thread's every repaint of the editor beneath the view costs a good part
    // of a frame.
    auto state = shownState();
    tickChangedPicture = ! state.sameFrame (lastTickState);
    lastTickState = std::move (state);

    if (tickChangedPicture)
        repaint();
}

void PianoView::mouseMove (const juce::MouseEvent& event)
{
    const auto mx = (float) event.x;
    const auto my = (float) event.y;
    // Only a course within 12 units across can be picked.
    auto bestDistance = 12.0f;
    auto bestKey = -1;

    for (int k = 0; k < numKeys; ++k)
    {
        const auto& course = courses[(size_t) k];
        // The mouse's height as a position along the course, clamped to its ends; the 0.001 keeps
        // the divisor off zero.
        const auto t = juce::jlimit (0.0f, 1.0f, (my - course.y0) / (course.y1 - course.y0 + 0.001f));
        const auto distance = std::abs (mx - (course.x0 + (course.x1 - course.x0) * t));

        if (distance < bestDistance)
        {
            bestDistance = distance;
            bestKey = k;
        }
    }

    if (bestKey != hoveredKey)
    {
        hoveredKey = bestKey;
        repaint();
    }
}

void PianoView::mouseExit (const juce::MouseEvent&)
{
    hoveredKey = -1;
    repaint();
}
} // namespace vellanor
