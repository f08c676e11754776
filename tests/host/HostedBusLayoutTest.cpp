/*
 * Tests, through a hosted instance of the built plug-in, which bus layouts it declares, accepts
 * and can run. The fixture supplies the loaded plugin, and a local helper builds layouts with one
 * input and one output bus. Accepted layouts are each prepared, fed a sine for twenty blocks and
 * must give finite, non-silent output. A switched-off input bus must only give finite output.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Set = juce::AudioChannelSet;

// Builds a layout with exactly one input and one output bus, the single pair the plug-in declares.
juce::AudioProcessor::BusesLayout layout (Set in, Set out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

using HostedBusLayouts = vellanor::testing::HostedPluginTest;
} // namespace

TEST_F (HostedBusLayouts, DefaultsToStereoInputAndOutputBuses)
{
    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getChannelLayoutOfBus (true, 0), Set::stereo());
    EXPECT_EQ (plugin->getChannelLayoutOfBus (false, 0), Set::stereo());
}

// A VST3 host cannot have the input bus refused: JUCE's wrapper lets a host
// switch buses off and keeps the processor's own layout (see below).
TEST_F (HostedBusLayouts, AcceptsMonoAndStereoPairsOnly)
{
    struct Case
    {
        const char* name;
        Set in, out;
        bool accepted;
    };

    // Of these six, only the three whose output is mono or stereo and no narrower than the input
    // are accepted.
    const Case cases[] = {
        { "mono to mono", Set::mono(), Set::mono(), true },
        { "stereo to stereo", Set::stereo(), Set::stereo(), true },
        { "mono to stereo", Set::mono(), Set::stereo(), true },
        { "stereo to mono", Set::stereo(), Set::mono(), false },
        { "stereo to 5.1", Set::stereo(), Set::create5point1(), false },
        { "5.1 to 5.1", Set::create5point1(), Set::create5point1(), false },
    };

    // The name labels a failing case, since all cases share one assertion.
    for (const auto& c : cases)
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout (c.in, c.out)), c.accepted) << c.name;
}

// Each accepted layout must also run: finite output of the right width.
TEST_F (HostedBusLayouts, ProcessesInEveryAcceptedLayout)
{
    const std::pair<Set, Set> accepted[] = {
        { Set::mono(), Set::mono() },
        { Set::stereo(), Set::stereo() },
        { Set::mono(), Set::stereo() },
    };

    // One instance goes through all three layouts, each set, prepared, run and released in turn.
    for (const auto& [in, out] : accepted)
    {
        SCOPED_TRACE (in.getDescription() + " to " + out.getDescription());
        // ASSERT ends the test if a layout is refused, so nothing is processed with the wrong
        // channel count.
        ASSERT_TRUE (plugin->setBusesLayout (layout (in, out)));
        plugin->prepareToPlay (44100.0, 256);

        // The buffer holds the wider side: mono to stereo needs two channels, the second fed
        // silence for the plug-in to fill.
        const int channels = std::max (in.size(), out.size());
        juce::AudioBuffer<float> buffer (channels, 256);
        float energy = 0.0f;
        bool finite = true;

        for (int b = 0; b < 20; ++b)
        {
            // The sine's phase continues across blocks (0.06 rad per sample from b * 256 + i).
            // Channels beyond the input width are zeroed, since the buffer still holds the last
            // block's output.
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, ch < in.size() ? 0.3f * std::sin (0.06f * float (b * 256 + i)) : 0.0f);

            juce::MidiBuffer midi;
            plugin->processBlock (buffer, midi);

            // Only output channels are measured, and energy sums squares over all 20 blocks, so
            // any sound at all passes the later check.
            for (int ch = 0; ch < out.size(); ++ch)
                for (int i = 0; i < 256; ++i)
                {
                    finite = finite && std::isfinite (buffer.getSample (ch, i));
                    energy += buffer.getSample (ch, i) * buffer.getSample (ch, i);
                }
        }

        plugin->releaseResources();
        EXPECT_TRUE (finite);
        EXPECT_GT (energy, 0.0f);
    }
}

// The host switching the input bus off leaves the processor stereo and
// feeds it silence; the plug-in must go on running.
TEST_F (HostedBusLayouts, RunsWhenTheHostSwitchesTheInputBusOff)
{
    // The return value is not checked; the test only needs processing to go on after the host's
    // request.
    plugin->setBusesLayout (layout (Set::disabled(), Set::stereo()));
    plugin->prepareToPlay (48000.0, 128);

    juce::AudioBuffer<float> buffer (2, 128);
    bool finite = true;

    for (int b = 0; b < 20; ++b)
    {
        // Clearing each block gives the silence a switched-off input would get, instead of feeding
        // the previous output back in.
        buffer.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 128; ++i)
                finite = finite && std::isfinite (buffer.getSample (ch, i));
    }

    plugin->releaseResources();
    // With silent input no energy is demanded, only finite samples.
    EXPECT_TRUE (finite);
}
