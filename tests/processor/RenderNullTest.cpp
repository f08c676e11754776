// Renders that must null: a session whose design was changed while it played, then prepared
// again or reset (as a host does before an export), against the same session reopened from its
// saved state in a fresh instance.
#include "ProcessorTestSupport.h"

#include <cstring>

namespace vellanor
{
namespace
{
constexpr int hostBlock = 480; // not a multiple of the engine's 64-sample grid

struct Restart
{
    const char* name;
    double rate;   // of the restart and the render
    bool prepare;  // prepareToPlay again; otherwise reset
};

class RenderNull : public ::testing::TestWithParam<Restart>
{
};

// The same input for every render: noise bursts with rests between them, so that keys fall
// asleep and wake, and a sustain pedal that goes down and up again.
void renderBlock (VellanorProcessor& processor, int block, juce::AudioBuffer<float>& buffer)
{
    buffer.setSize (2, hostBlock, false, false, true);
    if (block % 200 < 12)
        testing::fillNoise (buffer, 7000 + block, 0.4f);
    else
        buffer.clear();

    juce::MidiBuffer midi;
    if (block % 300 == 100)
        midi.addEvent (testing::controller (64, 127), 17);
    if (block % 300 == 250)
        midi.addEvent (testing::controller (64, 0), 301);
    processor.processBlock (buffer, midi);
}
} // namespace

TEST_P (RenderNull, ChangedThenRestartedRendersWhatTheReopenedStateRenders)
{
    const auto c = GetParam();
    SCOPED_TRACE (c.name);

    VellanorProcessor played;
    testing::setPlain (played, "midiMode", 1.0f);
    played.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer;
    for (int block = 0; block < 150; ++block)
        renderBlock (played, block, buffer);

    // Design parameters changed while it plays, a few blocks before the restart.
    testing::setPlain (played, "decayScale", 0.7f);
    testing::setPlain (played, "temperament", 2.0f);
    testing::setPlain (played, "eco", 1.0f);
    testing::setPlain (played, "masterTune", 443.0f);
    testing::setPlain (played, "unisonDetune", 3.0f);
    testing::setPlain (played, "mix", 0.8f);
    for (int block = 150; block < 155; ++block)
        renderBlock (played, block, buffer);

    if (c.prepare)
        played.prepareToPlay (c.rate, 512);
    else
        played.reset();

    juce::MemoryBlock state;
    played.getStateInformation (state);
    VellanorProcessor reopened;
    reopened.setStateInformation (state.getData(), (int) state.getSize());
    reopened.prepareToPlay (c.rate, 512);

#ifdef VELLANOR_SHORT_SOAK
    const double seconds = 8.0; // sanitizer builds: long enough for drifting phases to show
#else
    const double seconds = 30.0;
#endif
    const int blocks = (int) (seconds * c.rate) / hostBlock;
    juce::AudioBuffer<float> other;
    double energy = 0.0;
    for (int block = 0; block < blocks; ++block)
    {
        renderBlock (played, block, buffer);
        renderBlock (reopened, block, other);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (buffer.getReadPointer (ch), other.getReadPointer (ch), sizeof (float) * hostBlock),
                       0)
                << "block " << block << " channel " << ch;
        energy += testing::energy (buffer);
    }
    EXPECT_GT (energy, 1.0);
}

INSTANTIATE_TEST_SUITE_P (Processor, RenderNull,
                          ::testing::Values (Restart { "reset", 48000.0, false },
                                             Restart { "prepared again", 48000.0, true },
                                             Restart { "prepared at 44.1 kHz", 44100.0, true }));
} // namespace vellanor
