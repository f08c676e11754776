#include "ProcessorTestSupport.h"

#include "processor/XmlNesting.h"

#include <functional>
#include <string>
#include <vector>

namespace vellanor
{
namespace
{
using Bytes = std::vector<unsigned char>;

constexpr std::size_t largestBlock = 65536;
constexpr std::size_t largestText = largestBlock - 9;
constexpr std::size_t smallStack = 256 * 1024;

const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
const std::string mixParameter = "<PARAM id=\"mix\" value=\"0.9\"/>";

Bytes blockOf (const std::string& text)
{
    Bytes bytes { 'V', 'C', '2', '!' };
    for (int i = 0; i < 4; ++i)
        bytes.push_back ((unsigned char) ((text.size() >> (8 * i)) & 0xff));
    bytes.insert (bytes.end(), text.begin(), text.end());
    bytes.push_back (0);
    return bytes;
}

// Runs job on a thread with a stack as small as some hosts give the thread
// they restore state on.
void runOnSmallStack (std::function<void()> job)
{
    struct SmallStackThread : juce::Thread
    {
        explicit SmallStackThread (std::function<void()> j) : juce::Thread ("smallStack", smallStack), job (std::move (j)) {}
        void run() override { job(); }
        std::function<void()> job;
    };

    SmallStackThread thread (std::move (job));
    ASSERT_TRUE (thread.startThread());
    ASSERT_TRUE (thread.waitForThreadToExit (60000));
}

struct NestingCase
{
    const char* name;
    std::string open, close; // one level, repeated as deep as the block allows
    std::string before = {};  // once, ahead of the levels
};

// A valid state whose root holds the mix parameter and then levels of open,
// as many as fit into the largest block, each followed later by its close.
std::string deepState (const NestingCase& c)
{
    const auto head = declaration + "<Vellanor>" + mixParameter + c.before;
    const std::string tail = "</Vellanor>";
    const auto levels = (largestText - head.size() - tail.size()) / (c.open.size() + c.close.size());

    std::string text = head;
    text.reserve (largestText);
    for (std::size_t i = 0; i < levels; ++i)
        text += c.open;
    for (std::size_t i = 0; i < levels; ++i)
        text += c.close;
    text += tail;
    return text;
}

class DeepState : public ::testing::TestWithParam<NestingCase>
{
protected:
    VellanorProcessor processor;
};

TEST_P (DeepState, IsRefusedWithoutExhaustingASmallStack)
{
    const auto bytes = blockOf (deepState (GetParam()));
    ASSERT_LE (bytes.size(), largestBlock);
    ASSERT_GT (bytes.size(), largestBlock - 64);

    testing::setPlain (processor, "mix", 0.2f);
    const auto before = testing::allParameterValues (processor);
    juce::MemoryBlock beforeState;
    processor.getStateInformation (beforeState);

    runOnSmallStack ([&] { processor.setStateInformation (bytes.data(), (int) bytes.size()); });

    EXPECT_EQ (testing::allParameterValues (processor), before);
    juce::MemoryBlock afterState;
    processor.getStateInformation (afterState);
    EXPECT_EQ (afterState, beforeState);
}

INSTANTIATE_TEST_SUITE_P (
    Shapes, DeepState,
    ::testing::Values (
        NestingCase { "plainElements", "<a>", "</a>" },
        NestingCase { "neverClosed", "<a>", "" },
        NestingCase { "parameterElements", "<PARAM id=\"mix\" value=\"0.9\">", "</PARAM>" },
        NestingCase { "gapAfterTheBracket", "< a>", "</a>" },
        NestingCase { "emptySiblingsBetween", "<b/><a x='1'/><a>", "</a>" },
        NestingCase { "closeInsideAQuotedValue", "<a v=\"/>\" w='</a>'>", "</a>" },
        NestingCase { "closeInsideAComment", "<a><!-- </a> -->", "</a>" },
        NestingCase { "commentInsideTheTag", "<a <!-- /> -->>", "</a>" },
        NestingCase { "closeInsideCdata", "<a><![CDATA[</a>]]>", "</a>" },
        NestingCase { "textBetween", "<a>&lt;/a&gt; /&gt;", "</a>" },
        // The parser ends a tag at a value without quotes and reads on as text,
        // so the stray quote opens nothing.
        NestingCase { "unquotedValueBefore", "<a>", "</a>", "<PARAM id=b\"x\" value=\"1\"/>" },
        NestingCase { "entityRunningPastAQuote", "<a>", "</a>", "<b v=\"&x\" w='\"'>;\"</b>" }),
    [] (const auto& info) { return std::string (info.param.name); });

// A state as deep as the limit is still restored; one level more is not.
TEST (StateNesting, TheLimitLeavesRoomAboveTheSavedFormat)
{
    const auto stateOfDepth = [] (int depth)
    {
        std::string branch;
        for (int i = 2; i <= depth; ++i)
            branch = "<x>" + branch + "</x>";
        return blockOf (declaration + "<Vellanor>" + mixParameter + branch + "</Vellanor>");
    };

    ASSERT_GE (deepestStateNesting, 8);

    for (const auto depth : { deepestStateNesting, deepestStateNesting + 1 })
    {
        VellanorProcessor processor;
        testing::setPlain (processor, "mix", 0.2f);
        const auto bytes = stateOfDepth (depth);
        runOnSmallStack ([&] { processor.setStateInformation (bytes.data(), (int) bytes.size()); });
        EXPECT_FLOAT_EQ (testing::rawValue (processor, "mix"), depth <= deepestStateNesting ? 0.9f : 0.2f) << depth;
    }
}
// The parser stops at the end of the root element, so whatever follows it
// cannot nest and the block restores as it always did.
TEST (StateNesting, DeepTextAfterTheRootElementDoesNotCount)
{
    auto text = declaration + "<Vellanor>" + mixParameter + "</Vellanor>";
    while (text.size() + 3 <= largestText)
        text += "<a>";

    VellanorProcessor processor;
    testing::setPlain (processor, "mix", 0.2f);
    const auto bytes = blockOf (text);
    runOnSmallStack ([&] { processor.setStateInformation (bytes.data(), (int) bytes.size()); });
    EXPECT_FLOAT_EQ (testing::rawValue (processor, "mix"), 0.9f);
}
} // namespace
} // namespace vellanor
