#include "ProcessorTestSupport.h"

#include "support/AllocationCounter.h"

#include <random>
#include <string>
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

// Sanitizer builds bring their own allocator and cannot count; the blocks still run
// there, so that a real-time sanitizer sees every call.
void expectNoAllocations (std::size_t allocations, const std::string& what)
{
    if (vellanor::testing::allocationCountingAvailable())
    {
        EXPECT_EQ (allocations, 0u) << what;
    }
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
        const auto allocations = counter.allocations();
        expectNoAllocations (allocations, "block of " + std::to_string (size) + " samples");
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
            const auto allocations = counter.allocations();
            expectNoAllocations (allocations, output.getDescription().toStdString() + " block of " + std::to_string (size));
            ++block;
        }
    }
}
} // namespace
} // namespace vellanor
