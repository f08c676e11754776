// A damaged project restored through the VST3 entry point, on a thread with a
// stack as small as some hosts give the thread they restore state on.
#include "HostedPlugin.h"

#include <string>

namespace juce
{
// JUCE's own step of the message loop; the build has no modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using vellanor::testing::findHostedParameter;
using vellanor::testing::HostedPluginTest;
using vellanor::testing::setHostedParameterFromText;

// The plug-in's own block: a state whose root holds levels of open and close
// as deep as the largest block (64 KiB) allows.
juce::MemoryBlock deepPluginState (const std::string& open, const std::string& close)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Vellanor><PARAM id=\"mix\" value=\"0.9\"/>";
    const std::string tail = "</Vellanor>";
    const auto levels = (65536 - 9 - head.size() - tail.size()) / (open.size() + close.size());

    std::string text = head;
    for (size_t i = 0; i < levels; ++i)
        text += open;
    for (size_t i = 0; i < levels; ++i)
        text += close;
    text += tail;

    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// The host's own state format around it, as JUCE's VST3 hosting writes it.
juce::MemoryBlock hostState (const juce::MemoryBlock& pluginState)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

class HostedStateNesting : public HostedPluginTest,
                           public ::testing::WithParamInterface<std::pair<const char*, const char*>>
{
};

TEST_P (HostedStateNesting, ADeeplyNestedStateIsRefusedWithoutExhaustingASmallStack)
{
    auto* mix = findHostedParameter (*plugin, "mix");
    ASSERT_NE (mix, nullptr);
    setHostedParameterFromText (*mix, "0.2");
    const auto before = mix->getValue();

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);

    const auto block = hostState (deepPluginState (GetParam().first, GetParam().second));

    struct SmallStackRestore : juce::Thread
    {
        SmallStackRestore (juce::AudioPluginInstance& p, const juce::MemoryBlock& b)
            : juce::Thread ("smallStackRestore", 256 * 1024), plugin (p), block (b) {}
        void run() override { plugin.setStateInformation (block.getData(), (int) block.getSize()); }
        juce::AudioPluginInstance& plugin;
        const juce::MemoryBlock& block;
    } restore (*plugin, block);

    // The hosting code takes the message manager's lock, which this thread
    // grants while it dispatches.
    ASSERT_TRUE (restore.startThread());
    const auto end = juce::Time::getMillisecondCounter() + 60000;

    while (restore.isThreadRunning() && juce::Time::getMillisecondCounter() < end)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }

        juce::Thread::sleep (1);
    }

    ASSERT_FALSE (restore.isThreadRunning());
    EXPECT_EQ (mix->getValue(), before);

    juce::MemoryBlock after;
    plugin->getStateInformation (after);
    EXPECT_EQ (after, saved);
}

INSTANTIATE_TEST_SUITE_P (Shapes, HostedStateNesting,
                          ::testing::Values (std::make_pair ("<a>", "</a>"),
                                             std::make_pair ("<PARAM id=\"mix\" value=\"0.9\">", "</PARAM>")));
} // namespace
