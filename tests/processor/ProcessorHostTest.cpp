/*
 * Checks what the processor tells a host and how it drives its engine. The checks cover fixed
 * answers and buses, the factory, the state of a fresh instance, which bus layouts are accepted,
 * and how prepareToPlay sizes the scratch buffers. They also cover what prepare resets and what it
 * keeps, silence before prepare, and how mono layouts feed the engine. A hand-replayed engine
 * shows that long host blocks are split into chunks of the prepared size, each run under one
 * parameter snapshot. The last tests show that an empty block still takes MIDI, and that making an
 * editor leaves the parameters alone.
 */
#include "ProcessorTestSupport.h"

#include "processor/ParameterSnapshot.h"

#include <array>
#include <memory>
#include <vector>

namespace vellanor
{
namespace
{
using juce::AudioChannelSet;

TEST (ProcessorHost, Answers)
{
    VellanorProcessor processor;
    EXPECT_EQ (processor.getName(), "Vellanor");
    // The reported tail is 30 seconds, so a host keeps rendering that long after its input stops.
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 30.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Any program index, even one past the single program, yields an empty name.
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getProgramName (5), "");

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
}

TEST (ProcessorHost, FactoryMakesAFreshProcessor)
{
    std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
    ASSERT_NE (dynamic_cast<VellanorProcessor*> (created.get()), nullptr);
    // The 30 parameters here match the 30 PARAM children that the state tests expect in a saved
    // block.
    EXPECT_EQ (created->getParameters().size(), 30);
}

TEST (ProcessorHost, FreshProcessorHasOpenDampersAndZeroDisplay)
{
    VellanorProcessor processor;
    // Zero until prepareToPlay; BlockBeforePrepareIsSilent relies on this staying zero after an
    // unprepared block.
    EXPECT_EQ (processor.getPreparedBlockSize(), 0);

    for (int k = 0; k < VellanorProcessor::numKeys; ++k)
    {
        // Every damper target starts fully open (1), while the published display values start at
        // zero.
        EXPECT_EQ (processor.getKeyOpenTargets()[(size_t) k], 1.0f);
        EXPECT_EQ (processor.keyLevels[(size_t) k].load(), 0.0f);
        EXPECT_EQ (processor.keyDamperOpen[(size_t) k].load(), 0.0f);
    }

    EXPECT_EQ (processor.pedalDisplay.load(), 0.0f);
    EXPECT_EQ (processor.midiDampersActive.load(), 0);
}

struct LayoutCase
{
    AudioChannelSet input, output;
    bool accepted;
};

TEST (ProcessorHost, BusLayouts)
{
    // Only mono to mono, stereo to stereo and mono to stereo are accepted. An output narrower than
    // the input, a disabled bus, or any set wider than stereo is refused.
    const std::vector<LayoutCase> cases {
        { AudioChannelSet::mono(), AudioChannelSet::mono(), true },
        { AudioChannelSet::stereo(), AudioChannelSet::stereo(), true },
        { AudioChannelSet::mono(), AudioChannelSet::stereo(), true },
        { AudioChannelSet::stereo(), AudioChannelSet::mono(), false },
        { AudioChannelSet::disabled(), AudioChannelSet::stereo(), false },
        { AudioChannelSet::disabled(), AudioChannelSet::mono(), false },
        { AudioChannelSet::stereo(), AudioChannelSet::disabled(), false },
        { AudioChannelSet::create5point1(), AudioChannelSet::create5point1(), false },
        { AudioChannelSet::stereo(), AudioChannelSet::create5point1(), false },
        { AudioChannelSet::create5point1(), AudioChannelSet::stereo(), false },
        { AudioChannelSet::createLCR(), AudioChannelSet::stereo(), false },
    };

    VellanorProcessor processor;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }

    // A layout with no input bus at all is refused as well.
    juce::AudioProcessor::BusesLayout noInputBus;
    noInputBus.outputBuses.add (AudioChannelSet::stereo());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noInputBus));
}

TEST (ProcessorHost, PrepareSizesTheChunksAndScratchBuffers)
{
    VellanorProcessor processor;

    // A host block of 32 is raised to a prepared size of 64, while 4096 stays 4096. Both engine
    // buffers always have two channels.
    processor.prepareToPlay (44100.0, 32);
    EXPECT_EQ (processor.getPreparedBlockSize(), 64);
    EXPECT_EQ (processor.getEngineInputBuffer().getNumChannels(), 2);
    EXPECT_EQ (processor.getEngineInputBuffer().getNumSamples(), 64);
    EXPECT_EQ (processor.getEngineOutputBuffer().getNumChannels(), 2);
    EXPECT_EQ (processor.getEngineOutputBuffer().getNumSamples(), 64);

    processor.prepareToPlay (48000.0, 4096);
    EXPECT_EQ (processor.getPreparedBlockSize(), 4096);
    EXPECT_EQ (processor.getEngineInputBuffer().getNumSamples(), 4096);
    EXPECT_EQ (processor.getEngineOutputBuffer().getNumSamples(), 4096);

    // Preparing again with the same block size at another rate keeps the same buffer storage; the
    // read pointer does not move.
    const float* before = processor.getEngineInputBuffer().getReadPointer (0);
    processor.prepareToPlay (96000.0, 4096);
    EXPECT_EQ (processor.getEngineInputBuffer().getReadPointer (0), before);
}

TEST (ProcessorHost, PrepareForgetsMidiButKeepsParameters)
{
    VellanorProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    testing::setPlain (processor, "mix", 0.8f);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    // Note 60 shows up as index 39 of getKeysHeld, and controller 64 at 127 holds the sustain
    // pedal.
    auto midi = testing::midiOf ({ testing::noteOn (60), testing::controller (64, 127) });
    processor.processBlock (buffer, midi);
    ASSERT_TRUE (processor.hasSeenMidi());
    ASSERT_TRUE (processor.getKeysHeld()[39]);

    // releaseResources alone keeps the MIDI state; only the next prepareToPlay clears the keys,
    // the pedal and the seen-MIDI flag.
    processor.releaseResources();
    EXPECT_TRUE (processor.hasSeenMidi());

    processor.prepareToPlay (48000.0, 256);
    EXPECT_FALSE (processor.hasSeenMidi());
    EXPECT_EQ (processor.getSustainPedal(), 0.0f);
    for (bool held : processor.getKeysHeld())
        EXPECT_FALSE (held);

    // Parameters survive prepare; only the MIDI-driven state is forgotten.
    EXPECT_FLOAT_EQ (testing::rawValue (processor, "mix"), 0.8f);
}

TEST (ProcessorHost, BlockBeforePrepareIsSilent)
{
    VellanorProcessor processor;
    juce::AudioBuffer<float> buffer (2, 256);
    // The buffer holds noise, so zero energy shows that an unprepared processor clears its output
    // and does not prepare itself.
    testing::fillNoise (buffer, 3);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (testing::energy (buffer), 0.0);
    EXPECT_EQ (processor.getPreparedBlockSize(), 0);
}

// Runs the same mono signal through a processor with the given bus layout.
struct LayoutRun
{
    // setBusesLayout must succeed before prepareToPlay so the engine is sized for the chosen
    // layout. Mix is set to 1.0 on every run so the outputs compare directly.
    LayoutRun (AudioChannelSet input, AudioChannelSet output)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (output);
        EXPECT_TRUE (processor.setBusesLayout (layout));
        testing::setPlain (processor, "mix", 1.0f);
        processor.prepareToPlay (48000.0, 512);
    }

    // Host buffers hold as many channels as the wider bus; every input channel gets the
    // signal, and a channel that is output only starts with junk the engine must not hear.
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& signal)
    {
        // The buffer holds as many channels as the wider bus. Mono to stereo gives two channels,
        // and channel 1 is output-only.
        const int inputs = processor.getTotalNumInputChannels();
        const int channels = juce::jmax (inputs, processor.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, signal.getNumSamples());

        for (int ch = 0; ch < channels; ++ch)
        {
            buffer.copyFrom (ch, 0, signal, 0, 0, signal.getNumSamples());

            // The output-only channel holds the signal times -7, so if the engine read it, the
            // result would differ from the stereo reference.
            if (ch >= inputs)
                buffer.applyGain (ch, 0, signal.getNumSamples(), -7.0f);
        }

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return buffer;
    }

    VellanorProcessor processor;
};

TEST (ProcessorHost, MonoLayoutsFeedChannelZeroToBothEngineInputs)
{
    juce::AudioBuffer<float> signal (1, 1500);
    testing::fillNoise (signal, 11);

    // Three independent processors get the same signal in every block, so their engine states stay
    // in step across all four blocks.
    LayoutRun stereoToStereo (AudioChannelSet::stereo(), AudioChannelSet::stereo());
    LayoutRun monoToStereo (AudioChannelSet::mono(), AudioChannelSet::stereo());
    LayoutRun monoToMono (AudioChannelSet::mono(), AudioChannelSet::mono());

    for (int block = 0; block < 4; ++block)
    {
        const auto reference = stereoToStereo.run (signal);
        const auto copied = monoToStereo.run (signal);
        const auto mean = monoToMono.run (signal);
        ASSERT_EQ (mean.getNumChannels(), 1);

        double referenceEnergy = 0.0;

        for (int i = 0; i < signal.getNumSamples(); ++i)
        {
            const float left = reference.getSample (0, i);
            const float right = reference.getSample (1, i);
            referenceEnergy += (double) left * left;
            // The stereo reference gets the same signal on both inputs. Mono to stereo must equal
            // it bit for bit, since channel 0 feeds both engine inputs. Mono to mono must equal
            // the mean of the reference's two outputs.
            ASSERT_EQ (copied.getSample (0, i), left) << block << " " << i;
            ASSERT_EQ (copied.getSample (1, i), right) << block << " " << i;
            ASSERT_FLOAT_EQ (mean.getSample (0, i), (left + right) * 0.5f) << block << " " << i;
        }

        // Nonzero energy guards against the comparisons passing on silence.
        EXPECT_GT (referenceEnergy, 0.0);
    }
}

// The processor's drive of the engine, replayed by hand on an engine of its own: one snapshot
// and one set of damper targets per host block, then one engine call per chunk of at most
// the prepared size, each channel on its own.
TEST (ProcessorHost, LongBlocksRunAsPreparedSizeChunksThroughTheEngine)
{
    // 1000 = 512 + 488, so each host block takes two engine calls: one full chunk and one shorter
    // chunk.
    constexpr int prepared = 512;
    constexpr int hostBlock = 1000;

    VellanorProcessor processor;
    testing::setPlain (processor, "mix", 0.9f);
    processor.prepareToPlay (48000.0, prepared);

    std::array<float, VellanorProcessor::numKeys> allOpen;
    allOpen.fill (1.0f);

    // The reference engine gets what a fresh processor would give it: the same parameters, all
    // keys open, the same prepared size and a reset.
    ResonanceEngine reference;
    reference.setParameters (pullParameters (processor.apvts));
    reference.setKeyOpen (allOpen.data());
    reference.prepare (48000.0, prepared);
    reference.reset();

    juce::AudioBuffer<float> input (2, hostBlock);
    std::vector<float> outL (hostBlock), outR (hostBlock);

    for (int block = 0; block < 14; ++block)
    {
        testing::fillNoise (input, 100 + block);
        // The right channel is scaled by 0.3 so the two channels differ, and a swapped channel
        // would show.
        input.applyGain (1, 0, hostBlock, 0.3f);

        // processBlock works in place, so it gets a copy; the untouched input is still needed for
        // the reference.
        juce::AudioBuffer<float> buffer (input);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        // One snapshot and one set of key targets per host block, set before both chunks, just as
        // the processor does.
        reference.setParameters (pullParameters (processor.apvts));
        reference.setKeyOpen (allOpen.data());
        reference.process (input.getReadPointer (0), input.getReadPointer (1), outL.data(), outR.data(), prepared);
        reference.process (input.getReadPointer (0, prepared), input.getReadPointer (1, prepared),
                           outL.data() + prepared, outR.data() + prepared, hostBlock - prepared);

        for (int i = 0; i < hostBlock; ++i)
        {
            // Exact equality: any difference in chunking or parameter timing would change bits.
            ASSERT_EQ (buffer.getSample (0, i), outL[(size_t) i]) << block << " " << i;
            ASSERT_EQ (buffer.getSample (1, i), outR[(size_t) i]) << block << " " << i;
        }
    }
}

TEST (ProcessorHost, EmptyBlockStillTakesMidiAndPublishes)
{
    VellanorProcessor processor;
    processor.prepareToPlay (48000.0, 128);

    // A zero-sample block still parses its MIDI and publishes displays: sustain at 127 gives a
    // pedalDisplay of 1 and one MIDI damper active.
    juce::AudioBuffer<float> empty (2, 0);
    auto midi = testing::midiOf ({ testing::controller (64, 127) });
    processor.processBlock (empty, midi);

    EXPECT_TRUE (processor.hasSeenMidi());
    EXPECT_FLOAT_EQ (processor.pedalDisplay.load(), 1.0f);
    EXPECT_EQ (processor.midiDampersActive.load(), 1);
}

TEST (ProcessorHost, EditorComesAndGoesWithoutTouchingTheState)
{
    VellanorProcessor processor;
    testing::setPlain (processor, "decayScale", 2.0f);
    const auto before = testing::allParameterValues (processor);

    for (int i = 0; i < 2; ++i)
    {
        // Each editor is destroyed at the end of its iteration, so two full create and destroy
        // cycles must leave every normalised value unchanged.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (editor, nullptr);
    }

    EXPECT_EQ (testing::allParameterValues (processor), before);
}
} // namespace
} // namespace vellanor
