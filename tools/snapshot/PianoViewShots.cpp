/*
 * Renders the piano view for the grand and upright models in four states each, eight PNGs in all.
 * shotOf builds a fresh processor for each picture, sets the model, and fakes ringing keys by
 * storing into the processor's display atomics. It then sets freeze if needed and runs the view's
 * timer sixty times before painting it through drawShot. The hovered state sends a synthetic mouse
 * move over key 48.
 */
#include "Shots.h"

#include "editor/PianoView.h"
#include "processor/VellanorProcessor.h"

namespace vellanor::snapshot
{
namespace
{
void setParameter (VellanorProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (id);
    // Converts a plain value into the parameter's normalised range before setting it.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// A chord in the bass and middle with its dampers lifted, and the pedal half down.
void ringChord (VellanorProcessor& processor)
{
    // Key index and level pairs, with levels running from 1.0 down to 1.0e-4.
    const std::pair<int, float> ringing[] = { { 3, 0.02f },  { 15, 0.004f }, { 27, 0.03f }, { 31, 0.001f },
                                              { 34, 0.01f }, { 39, 0.02f },  { 46, 1.0e-4f }, { 51, 0.005f },
                                              { 58, 0.03f }, { 70, 0.002f }, { 82, 0.0005f } };

    for (const auto& [key, level] : ringing)
    {
        processor.keyLevels[(size_t) key].store (level);
        processor.keyDamperOpen[(size_t) key].store (1.0f);
    }

    processor.midiDampersActive.store (1);
    processor.pedalDisplay.store (0.5f);
}

void hover (PianoView& view, int key)
{
    const auto& c = view.getCourse (key);
    // A point 60% of the way across the key's course box, rounded to whole pixels.
    const juce::Point<float> position (std::round (c.x0 + (c.x1 - c.x0) * 0.6f), std::round (c.y0 + (c.y1 - c.y0) * 0.6f));
    // A synthetic move with default pressure and tilt, no modifiers, and the view as both event
    // and originating component.
    view.mouseMove ({ juce::Desktop::getInstance().getMainMouseSource(), position, {},
                      juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                      juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                      juce::MouseInputSource::defaultTiltY, &view, &view, juce::Time(), position, juce::Time(), 1,
                      false });
}

enum class State
{
    idle,
    ringing,
    frozen,
    hovered
};

juce::Image shotOf (bool upright, State state)
{
    VellanorProcessor processor;
    // 1 selects upright and 0 grand, matching the names the pictures are given.
    setParameter (processor, "model", upright ? 1.0f : 0.0f);

    if (state == State::ringing || state == State::frozen)
        ringChord (processor);

    if (state == State::frozen)
        setParameter (processor, "freeze", 1.0f);

    PianoView view (processor);
    view.setSize (940, 330);

    // Advances the view's timer-driven state sixty steps without a message loop.
    for (int i = 0; i < 60; ++i)
        view.timerCallback();

    if (state == State::hovered)
        hover (view, 48);

    // Paints the view itself into a drawShot image, over the background colour.
    return drawShot (view.getWidth(), view.getHeight(), [&view] (juce::Graphics& g) { view.paint (g); });
}
} // namespace

bool renderPianoViewShots (const juce::File& folder)
{
    const std::pair<State, const char*> states[] = {
        { State::idle, "idle" }, { State::ringing, "ringing" }, { State::frozen, "frozen" }, { State::hovered, "hovered" }
    };

    bool ok = true;

    for (const auto upright : { false, true })
        for (const auto& [state, name] : states)
            ok = writePng (shotOf (upright, state), folder,
                           juce::String ("pianoview-") + (upright ? "upright-" : "grand-") + name)
                 && ok;

    return ok;
}
} // namespace vellanor::snapshot
