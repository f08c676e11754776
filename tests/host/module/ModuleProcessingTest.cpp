/*
 * Drives the loaded module's process calls in two parameterised tests. One warms up an instance,
 * then sends blocks of many sizes, each with notes and parameter changes, and counts heap
 * allocations inside each process call. The other runs two instances side by side: one gets long
 * host blocks, the other the same audio and notes cut into pieces of the announced size, and their
 * outputs must match bit for bit. HostBuffers sizes all channel storage once and hands
 * PluginInstance::process the pointer lists. LoadedPlugin declares the module before the instance,
 * so the instance is built after it and destroyed before it.
 */
#include "ModuleHost.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace vellanor::testing
{
namespace
{
// The largest block either test sends: it sizes the whole-block buffers, caps the random sizes and
// bounds every long host block.
constexpr int maxHostBlock = 8192;

// The host's channel buffers, made before anything is counted.
struct HostBuffers
{
    // All storage is sized here and never resized, so the pointers taken below stay valid for the
    // buffers' lifetime.
    HostBuffers (int numInputs, int numOutputs, int capacity)
        : in ((std::size_t) numInputs, std::vector<float> ((std::size_t) capacity)),
          out ((std::size_t) numOutputs, std::vector<float> ((std::size_t) capacity))
    {
        for (auto& channel : in)
            inputs.push_back (channel.data());
        for (auto& channel : out)
            outputs.push_back (channel.data());
    }

    // Noise that depends on the absolute sample position only, so any split
    // of the same stretch of audio sees the same input.
    void fillInput (std::int64_t start, int numSamples)
    {
        for (std::size_t c = 0; c < in.size(); ++c)
            for (int i = 0; i < numSamples; ++i)
            {
                // The sample's absolute index plus a per-channel offset is scrambled with no
                // carried state, so calling again for the same position gives the same value.
                auto n = (std::uint64_t) (start + i) * 2654435761u + c * 97u;
                n ^= n >> 13;
                n *= 0x5bd1e995u;
                n ^= n >> 15;
                // The low 16 bits map to [-1, 1) and then to [-0.25, 0.25): 0 gives -0.25, 0xffff
                // gives just under 0.25.
                in[c][(std::size_t) i] = 0.25f * ((float) (n & 0xffff) / 32768.0f - 1.0f);
            }
    }

    std::vector<std::vector<float>> in, out;
    std::vector<float*> inputs, outputs;
};

struct LoadedPlugin
{
    LoadedPlugin() : module (moduleFile()), plugin (module) {}

    Vst3Module module;
    PluginInstance plugin;
};

std::string layoutName (Layout layout)
{
    // Any channel count other than 1 is named Stereo; these names feed the test names and PrintTo.
    auto name = [] (int channels) { return channels == 1 ? std::string ("Mono") : std::string ("Stereo"); };
    return name (layout.inputChannels) + "To" + name (layout.outputChannels);
}

//==============================================================================
struct AllocationPlan
{
    Layout layout;
    int announcedBlockSize;
};

// Lets gtest show a plan readably in failure messages.
void PrintTo (const AllocationPlan& plan, std::ostream* out)
{
    *out << layoutName (plan.layout) << ", announced " << plan.announcedBlockSize;
}

class ModuleProcessAllocationTest : public ::testing::TestWithParam<AllocationPlan>
{
};

// Every heap allocation and free made inside the module's process calls is
// counted (the test program's allocator is the one the module binds to).
TEST_P (ModuleProcessAllocationTest, ProcessAllocatesNothing)
{
    const auto plan = GetParam();
    LoadedPlugin loaded;
    ASSERT_TRUE (loaded.plugin.isValid()) << loaded.plugin.error();
    ASSERT_TRUE (loaded.plugin.prepare (plan.layout, 48000.0, plan.announcedBlockSize));

    // The sustain pedal reaches a VST3 plug-in as the parameter its controller maps CC 64 to.
    vst::ParamID pedal = 0;
    // The test fails at once if the controller maps no parameter to CC 64.
    ASSERT_TRUE (loaded.plugin.controllerParameter (64, pedal));
    const vst::ParamID decay = vst3ParameterId ("decayScale");
    const vst::ParamID mix = vst3ParameterId ("mix");
    const vst::ParamID dampersTop = vst3ParameterId ("dampersTop");

    HostBuffers buffers (plan.layout.inputChannels, plan.layout.outputChannels, maxHostBlock);
    EventList events;
    ParameterChanges changes;

    // Sizes sit on and around powers of two up to the maximum; the random extras are seeded by the
    // announced size, so each instantiation is repeatable.
    std::vector<int> sizes { 1, 2, 63, 64, 65, 511, 512, 513, 1000, 4095, 4096, 8192 };
    std::mt19937 random (17u + (unsigned) plan.announcedBlockSize);
    std::uniform_int_distribution<int> between (1, maxHostBlock);
    for (int i = 0; i < 8; ++i)
        sizes.push_back (between (random));

    auto fillBlock = [&] (int block, int size)
    {
        // For a one-sample block last is 0, so every event and point lands at offset 0.
        const int last = size - 1;
        events.clear();
        // Pitch cycles through 21 to 108 and velocity through 0.2 to 0.9 as the block number
        // grows.
        events.noteOn (0, 21 + (block * 7) % 88, 0.2f + 0.1f * (float) (block % 8));
        events.noteOff (last / 2, 21 + (block * 5) % 88);
        events.noteOn (last, 60 + block % 12, 0.8f);

        changes.clear();
        changes.add (decay, 0, 0.2 + 0.05 * (block % 10));
        // Two points for mix in one block go into the same queue, in offset order.
        changes.add (mix, last / 3, (block % 7) / 7.0);
        changes.add (mix, last, (block % 5) / 5.0);
        // Dividing by 40 makes block % 41 cover every step of dampersTop, 0 to 40.
        changes.add (dampersTop, 0, (block % 41) / 40.0);
        changes.add (pedal, last / 2, (block % 2) == 0 ? 1.0 : 0.0);

        // Blocks start 10000 positions apart; only the position matters to the input.
        buffers.fillInput (block * 10000, size);
    };

    // Warm-up: the first blocks may set things up.
    for (int block = 0; block < 8; ++block)
    {
        // Warm-up blocks are not counted, so first-time setup inside the module does not fail the
        // test.
        fillBlock (block, 256);
        ASSERT_EQ (loaded.plugin.process (buffers.inputs, buffers.outputs, 256, &events, &changes), Steinberg::kResultTrue);
    }

    double energy = 0.0;
    int block = 8;
    for (int size : sizes)
    {
        fillBlock (block, size);

        // The counter exists only around the process call; filling events and buffers happens
        // before it.
        AllocationCounter counter;
        const auto result = loaded.plugin.process (buffers.inputs, buffers.outputs, size, &events, &changes);
        const auto allocations = counter.allocations();

        ASSERT_EQ (result, Steinberg::kResultTrue);
        if (allocationCountingAvailable())
            EXPECT_EQ (allocations, 0u) << "block of " << size << " samples after announcing "
                                        << plan.announcedBlockSize;

        // Energy over every output channel and block shows the module did produce sound.
        for (auto* channel : buffers.outputs)
            for (int i = 0; i < size; ++i)
                energy += (double) channel[i] * channel[i];
        ++block;
    }

    EXPECT_TRUE (std::isfinite (energy));
    EXPECT_GT (energy, 0.0) << "the module produced only silence";
}

// Three plans announce less than the largest block, so blocks longer than announced are also
// checked for allocations.
INSTANTIATE_TEST_SUITE_P (LayoutsAndAnnouncedSizes, ModuleProcessAllocationTest,
                          ::testing::Values (AllocationPlan { { 2, 2 }, maxHostBlock },
                                             AllocationPlan { { 1, 1 }, maxHostBlock },
                                             AllocationPlan { { 1, 2 }, maxHostBlock },
                                             AllocationPlan { { 2, 2 }, 512 },
                                             AllocationPlan { { 1, 2 }, 64 }),
                          [] (const auto& info)
                          {
                              return layoutName (info.param.layout) + "_announced"
                                     + std::to_string (info.param.announcedBlockSize);
                          });

//==============================================================================
struct LongBlockPlan
{
    Layout layout;
    int announcedBlockSize;
    std::vector<int> hostBlocks;
};

void PrintTo (const LongBlockPlan& plan, std::ostream* out)
{
    *out << layoutName (plan.layout) << ", announced " << plan.announcedBlockSize << ", " << plan.hostBlocks.size() << " host blocks";
}

class ModuleLongBlockTest : public ::testing::TestWithParam<LongBlockPlan>
{
};

// Blocks longer than the announced size give the same output, bit for bit, as
// the same audio and MIDI sent in blocks of the announced size; an overrun of
// the wrapper's buffers shows under AddressSanitizer.
TEST_P (ModuleLongBlockTest, LongBlocksMatchAnnouncedSizeBlocks)
{
    const auto& plan = GetParam();
    const int announced = plan.announcedBlockSize;

    LoadedPlugin longBlocks;
    // A second, separate instance gives the announced-size run its own state.
    LoadedPlugin announcedBlocks;
    ASSERT_TRUE (longBlocks.plugin.isValid()) << longBlocks.plugin.error();
    ASSERT_TRUE (announcedBlocks.plugin.isValid()) << announcedBlocks.plugin.error();
    ASSERT_TRUE (longBlocks.plugin.prepare (plan.layout, 48000.0, announced));
    ASSERT_TRUE (announcedBlocks.plugin.prepare (plan.layout, 48000.0, announced));

    HostBuffers whole (plan.layout.inputChannels, plan.layout.outputChannels, maxHostBlock);
    // These buffers are only as long as the announced size, so each piece is processed from
    // storage of that length.
    HostBuffers piece (plan.layout.inputChannels, plan.layout.outputChannels, announced);
    EventList events;
    EventList pieceEvents;
    // A host block's parameter changes take effect from its start, so the
    // announced-size run gets them with the block's first piece.
    ParameterChanges changes;
    // Stays empty; every piece after the first gets it.
    ParameterChanges noChanges;

    // Notes at positions spread over the block, so that later pieces get theirs.
    auto notesFor = [] (int block, int size)
    {
        std::vector<std::pair<int, int>> notes; // sample offset, pitch (negative: note off)
        // Offsets spread over the block: for size 8192 and block 0 they are 0, 1365, 2730, 4096,
        // 5461 and 6826. Even k gives a note on, odd k a note off, with pitches 36 to 83.
        for (int k = 0; k < 6; ++k)
            notes.emplace_back ((int) ((std::int64_t) size * k / 6 + block) % size, (k % 2 == 0 ? 1 : -1) * (36 + (block * 3 + k * 7) % 48));
        return notes;
    };

    std::int64_t position = 0;
    int block = 0;
    for (int size : plan.hostBlocks)
    {
        ASSERT_LE (size, maxHostBlock);
        const auto notes = notesFor (block, size);

        events.clear();
        for (auto [offset, pitch] : notes)
            pitch > 0 ? events.noteOn (offset, pitch, 0.7f) : events.noteOff (offset, -pitch);

        changes.clear();
        // Both changes sit at offset 0, which is what lets them go whole with the first piece
        // below.
        changes.add (vst3ParameterId ("mix"), 0, 0.2 + 0.1 * (block % 6));
        changes.add (vst3ParameterId ("decayScale"), 0, 0.3 + 0.05 * (block % 4));

        whole.fillInput (position, size);
        ASSERT_EQ (longBlocks.plugin.process (whole.inputs, whole.outputs, size, &events, &changes), Steinberg::kResultTrue);

        // A block that is not a multiple of the announced size ends with a short piece: 1000
        // samples at 512 become 512 and 488.
        for (int start = 0; start < size; start += announced)
        {
            const int length = std::min (announced, size - start);
            pieceEvents.clear();
            for (auto [offset, pitch] : notes)
                if (offset >= start && offset < start + length)
                    pitch > 0 ? pieceEvents.noteOn (offset - start, pitch, 0.7f) : pieceEvents.noteOff (offset - start, -pitch);

            // The same absolute position gives the piece exactly the input the whole block had
            // there.
            piece.fillInput (position + start, length);
            ASSERT_EQ (announcedBlocks.plugin.process (piece.inputs, piece.outputs, length, &pieceEvents,
                                                       start == 0 ? &changes : &noChanges),
                       Steinberg::kResultTrue);

            // Bitwise comparison, so any difference at all fails, not just a large one.
            for (std::size_t c = 0; c < piece.out.size(); ++c)
                ASSERT_EQ (std::memcmp (whole.out[c].data() + start, piece.out[c].data(), (std::size_t) length * sizeof (float)), 0)
                    << "channel " << c << " differs in host block " << block << " (" << size << " samples) from sample " << start;
        }

        position += size;
        ++block;
    }
}

// Block lengths such as 1, 65, 513, 777, 4097 and 8191 are not multiples of the announced size, so
// short final pieces are covered.
INSTANTIATE_TEST_SUITE_P (AnnouncedSizes, ModuleLongBlockTest,
                          ::testing::Values (LongBlockPlan { { 2, 2 }, 512, { 8192, 8192, 512, 1000, 8191, 1, 4097 } },
                                             LongBlockPlan { { 1, 2 }, 512, { 8192, 513, 8192 } },
                                             LongBlockPlan { { 1, 1 }, 64, { 8192, 65, 777 } }),
                          [] (const auto& info)
                          {
                              return layoutName (info.param.layout) + "_announced"
                                     + std::to_string (info.param.announcedBlockSize);
                          });
} // namespace
} // namespace vellanor::testing
