#include "ProcessorTestSupport.h"

#include "support/AllocationCounter.h"

#include <random>
#include <vector>

namespace vellanor
{
namespace
{
// Every processBlock call of this file goes through here, so that a real-time
// sanitizer build can wrap this one function.
void processBlockUnderTest (VellanorProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processor.processBlock (buffer, midi);
}

// MIDI for one block: a note on, a note off, the pedal and an all-notes-off now and then.
void fillMidi (juce::MidiBuffer& midi, int block, int numSamples)
{
    midi.clear();
    const int last = juce::jmax (0, numSamples - 1);
    midi.addEvent (testing::noteOn (21 + (block * 7) % 88, 1 + block % 127), 0);
    midi.addEvent (testing::noteOff (21 + (block * 5) % 88), last / 2);
    midi.addEvent (testing::controller (64, (block * 37) % 128), last);

    if (block % 9 == 0)
        midi.addEvent (testing::controller (123, 0), last);
}

struct RunPlan
{
    double sampleRate;
    int announcedBlockSize;
};

class BlockProcessingRealtimeTest : public ::testing::TestWithParam<RunPlan>
{
};

TEST_P (BlockProcessingRealtimeTest, ProcessBlockAllocatesNothing)
{
    if (! vellanor::testing::allocationCountingAvailable())
        GTEST_SKIP() << "allocation counting is unavailable in this build";

    const auto plan = GetParam();

    std::vector<int> sizes { 1, 63, 64, 65, 511, 512, 513, 4096, 8192 };
    std::mt19937 random (static_cast<unsigned> (plan.sampleRate) + static_cast<unsigned> (plan.announcedBlockSize));
    std::uniform_int_distribution<int> between (2, 8191);
    for (int i = 0; i < 8; ++i)
        sizes.push_back (between (random));

    VellanorProcessor processor;
    testing::setPlain (processor, "scaleType", 3.0f);
    testing::setPlain (processor, "predelay", 40.0f);
    processor.prepareToPlay (plan.sampleRate, plan.announcedBlockSize);

    // Everything the host owns is made before counting starts.
    juce::AudioBuffer<float> buffer (2, 8192);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);

    int block = 0;
    for (int size : sizes)
    {
        buffer.setSize (2, size, false, false, true);
        testing::fillNoise (buffer, block);
        fillMidi (midi, block, size);

        // A parameter change between blocks starts a retune in the engine.
        if (block % 4 == 0)
            testing::setPlain (processor, "decayScale", 0.5f + 0.1f * (float) (block % 20));

        vellanor::testing::AllocationCounter counter;
        processBlockUnderTest (processor, buffer, midi);
        EXPECT_EQ (counter.allocations(), 0u) << "block of " << size << " samples";
        ++block;
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndAnnouncedSizes, BlockProcessingRealtimeTest,
                          ::testing::Values (RunPlan { 44100.0, 512 }, RunPlan { 48000.0, 64 },
                                             RunPlan { 96000.0, 4096 }, RunPlan { 192000.0, 8192 },
                                             RunPlan { 48000.0, 32 }),
                          [] (const auto& testInfo)
                          {
                              return std::to_string ((int) testInfo.param.sampleRate) + "Hz_announced"
                                     + std::to_string (testInfo.param.announcedBlockSize);
                          });

// The mono layouts take their own branch through the scratch buffers.
TEST (BlockProcessingRealtime, MonoLayoutsAllocateNothing)
{
    if (! vellanor::testing::allocationCountingAvailable())
        GTEST_SKIP() << "allocation counting is unavailable in this build";

    for (auto output : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
    {
        VellanorProcessor processor;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (output);
        ASSERT_TRUE (processor.setBusesLayout (layout));
        processor.prepareToPlay (48000.0, 256);

        juce::AudioBuffer<float> buffer (output.size(), 8192);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);

        int block = 0;
        for (int size : { 1, 255, 256, 257, 1000, 8192 })
        {
            buffer.setSize (output.size(), size, false, false, true);
            testing::fillNoise (buffer, block);
            fillMidi (midi, block, size);

            vellanor::testing::AllocationCounter counter;
            processBlockUnderTest (processor, buffer, midi);
            EXPECT_EQ (counter.allocations(), 0u) << output.getDescription() << " block of " << size;
            ++block;
        }
    }
}
} // namespace
} // namespace vellanor
