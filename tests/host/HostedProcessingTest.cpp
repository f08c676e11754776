#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using vellanor::testing::findHostedParameter;
using vellanor::testing::loadVellanor;
using vellanor::testing::setHostedParameterFromText;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int maxBlock = 512;
// Silence first, so that the strings' initial tuning, which is spread over
// the first engine calls, is complete whatever the block sizes.
constexpr int burstStart = 12000;   // 0.25 s
constexpr int burstEnd = 24000;     // 0.25 s of A4 at the input
constexpr int tailStart = 36000;    // the tail is measured from 0.25 s after the burst
constexpr int totalSamples = 84000; // to 1.75 s
constexpr int noteA4 = 69;

struct Render
{
    juce::AudioBuffer<float> output { 2, totalSamples };
    bool finite = true;

    double tailEnergy() const
    {
        double sum = 0.0;
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            for (int i = tailStart; i < totalSamples; ++i)
                sum += double (output.getSample (ch, i)) * output.getSample (ch, i);
        return sum;
    }
};

class HostedProcessing : public ::testing::Test
{
protected:
    // Each run gets a fresh instance: the dampers' positions outlive a new
    // prepareToPlay, so a reused instance would start where the last run ended.
    std::unique_ptr<juce::AudioPluginInstance> freshInstance()
    {
        juce::String error;
        auto plugin = loadVellanor (error, sampleRate, maxBlock);
        EXPECT_NE (plugin, nullptr) << error;

        // Every key damped, so that only what MIDI lifts rings.
        if (plugin != nullptr)
            if (auto* p = findHostedParameter (*plugin, "dampersTop"))
                setHostedParameterFromText (*p, "88");

        return plugin;
    }

    // Runs silence, an A4 burst and silence again; firstMidi goes with the first block,
    // which has firstBlockSize samples (0 for a MIDI-only block). Later blocks
    // cycle through blockSizes.
    Render render (const juce::MidiBuffer& firstMidi, int firstBlockSize, std::vector<int> blockSizes = { maxBlock })
    {
        Render result;
        auto plugin = freshInstance();
        if (plugin == nullptr)
            return result;

        plugin->prepareToPlay (sampleRate, maxBlock);

        juce::AudioBuffer<float> block (2, maxBlock);
        int pos = 0;
        size_t next = 0;
        bool first = true;

        while (pos < totalSamples)
        {
            int n = first ? firstBlockSize : blockSizes[next++ % blockSizes.size()];
            n = std::min (n, totalSamples - pos);

            block.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const int t = pos + i;
                    const float x = t >= burstStart && t < burstEnd ? 0.5f * std::sin (juce::MathConstants<float>::twoPi * 440.0f * float (t) / float (sampleRate)) : 0.0f;
                    block.setSample (ch, i, x);
                }

            juce::MidiBuffer midi;
            if (first)
                midi = firstMidi;
            plugin->processBlock (block, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float y = block.getSample (ch, i);
                    result.finite = result.finite && std::isfinite (y);
                    result.output.setSample (ch, pos + i, y);
                }

            pos += n;
            first = false;
        }

        plugin->releaseResources();
        return result;
    }

    static juce::MidiBuffer midi (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer buffer;
        for (const auto& m : messages)
            buffer.addEvent (m, 0);
        return buffer;
    }

    static juce::MidiMessage pedal (int value) { return juce::MidiMessage::controllerEvent (1, 64, value); }
    static juce::MidiMessage noteOn (int note) { return juce::MidiMessage::noteOn (1, note, juce::uint8 (100)); }
};
} // namespace

// The strings a MIDI note or the pedal frees go on ringing after the input
// has stopped; with every damper down the tail dies within the re-damp time.
TEST_F (HostedProcessing, MidiNoteAndPedalLeaveResonanceThatDampersStop)
{
    const auto free = render ({}, maxBlock);
    const auto dampersDown = render (midi ({ pedal (0) }), maxBlock);
    const auto pedalDown = render (midi ({ noteOn (noteA4), pedal (127) }), maxBlock);
    const auto noteHeld = render (midi ({ noteOn (noteA4), pedal (0) }), maxBlock);

    for (const auto* r : { &free, &dampersDown, &pedalDown, &noteHeld })
        EXPECT_TRUE (r->finite);

    EXPECT_GT (free.tailEnergy(), 1000.0 * dampersDown.tailEnergy());
    EXPECT_GT (pedalDown.tailEnergy(), 1000.0 * dampersDown.tailEnergy());
    EXPECT_GT (noteHeld.tailEnergy(), 1000.0 * dampersDown.tailEnergy());
    // The pedal frees every string, the held key only its own.
    EXPECT_GT (pedalDown.tailEnergy(), 2.0 * noteHeld.tailEnergy());
}

// A host may flush MIDI and parameters with a block of no samples; what it
// carries must still take effect, and the audio that follows must be unharmed.
TEST_F (HostedProcessing, BlockOfZeroSamplesStillAppliesItsMidi)
{
    const auto noteHeld = render (midi ({ noteOn (noteA4), pedal (0) }), maxBlock);
    const auto viaEmptyBlock = render (midi ({ noteOn (noteA4), pedal (0) }), 0);
    const auto freeViaEmptyBlock = render ({}, 0);

    ASSERT_TRUE (viaEmptyBlock.finite);
    ASSERT_TRUE (freeViaEmptyBlock.finite);
    EXPECT_NEAR (viaEmptyBlock.tailEnergy(), noteHeld.tailEnergy(), 0.01 * noteHeld.tailEnergy());
    EXPECT_GT (freeViaEmptyBlock.tailEnergy(), 2.0 * viaEmptyBlock.tailEnergy());
}

TEST_F (HostedProcessing, VaryingBlockSizesGiveTheSameResonance)
{
    const auto fixed = render (midi ({ noteOn (noteA4), pedal (127) }), maxBlock);
    const auto varying = render (midi ({ noteOn (noteA4), pedal (127) }), 1, { 0, 1, 17, 64, 511, 0, 300, 512, 2, 129 });

    ASSERT_TRUE (varying.finite);
    ASSERT_GT (fixed.tailEnergy(), 0.0);
    // Sub-block boundaries follow the host's blocks, so the two differ slightly.
    const double ratio = varying.tailEnergy() / fixed.tailEnergy();
    EXPECT_GT (ratio, 0.9);
    EXPECT_LT (ratio, 1.1);
}
