// Builds the processor's block-processing tests with their one processBlock
// helper declared [[clang::nonblocking]]: the sanitizer then treats every call
// through it as real-time code.
#include "processor/VellanorProcessor.h"

namespace vellanor
{
namespace
{
void processBlockUnderTest (VellanorProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) [[clang::nonblocking]];
} // namespace
} // namespace vellanor

#include "processor/BlockProcessingRealtimeTest.cpp"

namespace vellanor
{
namespace
{
// Allocates on every block, so that a live real-time scope must stop it.
class AllocatingProcessor : public VellanorProcessor
{
public:
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        lastBlock = juce::String (buffer.getNumSamples()) + " samples, a text too long for inline storage";
        VellanorProcessor::processBlock (buffer, midi);
    }

    juce::String lastBlock;
};

// Guards the setup itself: if the helper above ever lost its real-time scope
// (a changed signature, a build without the sanitizer), the tests above would
// pass without checking anything.
TEST (RealtimeSanitizerScope, StopsAnAllocationInsideProcessBlock)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_DEATH (
        {
            AllocatingProcessor processor;
            processor.prepareToPlay (48000.0, 256);
            juce::AudioBuffer<float> buffer (2, 256);
            buffer.clear();
            juce::MidiBuffer midi;
            processBlockUnderTest (processor, buffer, midi);
        },
        "RealtimeSanitizer");
}
} // namespace
} // namespace vellanor
