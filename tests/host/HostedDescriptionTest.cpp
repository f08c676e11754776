/*
 * Checks what a host learns of the built plug-in. Scanning its VST3 bundle must yield one
 * description with the expected name, category, maker, version and stereo channels. A loaded
 * instance must give the expected MIDI, editor and tail-length answers.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

using vellanor::testing::loadVellanor;
using vellanor::testing::scanVst3Bundle;

TEST (HostedDescription, ScanFindsOneReverbEffectByTheMaker)
{
    const auto types = scanVst3Bundle();
    // ASSERT ends the test before the first description is dereferenced when the scan found none.
    ASSERT_EQ (types.size(), 1);

    const auto& d = *types.getFirst();
    EXPECT_EQ (d.name, "Vellanor");
    EXPECT_EQ (d.descriptiveName, "Vellanor");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.category, "Fx|Reverb");
    EXPECT_EQ (d.manufacturerName, "Quelmarsh");
    EXPECT_EQ (d.version, "1.0.3");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST (HostedDescription, InstanceAnswersTheHostsQuestions)
{
    juce::String error;
    auto plugin = loadVellanor (error, 48000.0, 512);
    ASSERT_NE (plugin, nullptr) << error;

    EXPECT_EQ (plugin->getName(), "Vellanor");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());

    plugin->prepareToPlay (48000.0, 512);
    EXPECT_NEAR (plugin->getTailLengthSeconds(), 30.0, 1.0e-3);
    plugin->releaseResources();
}
