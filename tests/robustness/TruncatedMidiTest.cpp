#include "processor/VellanorProcessor.h"

#include <gtest/gtest.h>

// Running garbage from a host: channel messages cut short of their data bytes.
// They name no note and no value, so they must change nothing.
namespace vellanor::testing
{
namespace
{
struct Truncation
{
    const char* name;
    std::vector<juce::uint8> bytes;
};

class TruncatedMidiTest : public ::testing::TestWithParam<Truncation>
{
};

TEST_P (TruncatedMidiTest, AMessageCutShortPressesNoKeyAndMovesNoPedal)
{
    VellanorProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    // A complete note on and off of C4 first, so whatever the cut message's
    // missing bytes are read from, they could well say "C4, velocity 64".
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60, (juce::uint8) 64), 1);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 2);
    const auto& bytes = GetParam().bytes;
    midi.addEvent (bytes.data(), (int) bytes.size(), 3);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    processor.processBlock (buffer, midi);

    for (int k = 0; k < VellanorProcessor::numKeys; ++k)
        EXPECT_FALSE (processor.getKeysHeld()[(size_t) k]) << "key " << k;
    EXPECT_EQ (processor.getSustainPedal(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (CutMessages, TruncatedMidiTest,
                          ::testing::Values (Truncation { "noteOnStatusOnly", { 0x90 } },
                                             Truncation { "noteOnWithoutVelocity", { 0x93, 60 } },
                                             Truncation { "pedalWithoutValue", { 0xb0, 64 } },
                                             Truncation { "controllerStatusOnly", { 0xb5 } }),
                          [] (const auto& test) { return std::string (test.param.name); });
} // namespace
} // namespace vellanor::testing
