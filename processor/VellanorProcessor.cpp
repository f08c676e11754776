/*
 * Sets up stereo buses and the parameter tree, and prepares the engine with a block size of at
 * least 64 samples. A blockSize of zero means prepareToPlay has not run, and both processBlock and
 * reset then do nothing to the engine. Both prepareToPlay and reset drop held keys and pedal and
 * hand the engine fresh parameters before resetting it.
 */
#include "processor/VellanorProcessor.h"

#include "processor/ParameterLayout.h"
#include "processor/ParameterSnapshot.h"

#include <algorithm>

namespace vellanor
{
namespace
{
// runEngine splits each host block into chunks of blockSize, so this floor also sets the size of
// the scratch buffers.
constexpr int minimumBlockSize = 64;
} // namespace

VellanorProcessor::VellanorProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, juce::Identifier (productName), params::createLayout())
{
    for (auto& level : keyLevels)
        level.store (0.0f, std::memory_order_relaxed);

    for (auto& open : keyDamperOpen)
        open.store (0.0f, std::memory_order_relaxed);

    pedalDisplay.store (0.0f, std::memory_order_relaxed);
    // The display values read zero until the first block publishes the engine's.
    midiDampersActive.store (0, std::memory_order_relaxed);

    // Every damper stays open until the first block computes real targets.
    keyOpen.fill (1.0f);
}

VellanorProcessor::~VellanorProcessor() = default;

const juce::String VellanorProcessor::getName() const { return productName; }

void VellanorProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A host announcing 32 samples gets 64; one announcing 512 keeps 512.
    blockSize = std::max (minimumBlockSize, maximumExpectedSamplesPerBlock);

    forgetMidiAndHandOverParameters();
    engine.prepare (sampleRate, blockSize);
    engine.reset();

    // Two channels of one chunk: runEngine copies input through engineInput, and uses engineOutput
    // only for mono output.
    engineInput.setSize (2, blockSize);
    engineOutput.setSize (2, blockSize);
}

void VellanorProcessor::releaseResources() {}

// Hosts reset before an export and after a jump: from here on the output depends only on the
// parameters and the input, as after prepareToPlay.
void VellanorProcessor::reset()
{
    // Without a prepared engine and buffers there is nothing to reset.
    if (blockSize == 0)
        return;

    forgetMidiAndHandOverParameters();
    engine.reset();
}

double VellanorProcessor::getTailLengthSeconds() const { return 30.0; }
bool VellanorProcessor::acceptsMidi() const { return true; }
bool VellanorProcessor::producesMidi() const { return false; }
bool VellanorProcessor::hasEditor() const { return true; }

int VellanorProcessor::getNumPrograms() { return 1; }
int VellanorProcessor::getCurrentProgram() { return 0; }
void VellanorProcessor::setCurrentProgram (int) {}
const juce::String VellanorProcessor::getProgramName (int) { return {}; }
void VellanorProcessor::changeProgramName (int, const juce::String&) {}

bool VellanorProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    // Mono in and mono out passes, and so does mono in with stereo out; stereo in with mono out
    // fails.
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return input == output
        || (input == juce::AudioChannelSet::mono() && output == juce::AudioChannelSet::stereo());
}
} // namespace vellanor
