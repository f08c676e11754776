#include "processor/VellanorProcessor.h"

namespace vellanor
{
// The one place that decides which editor the plug-in shows.
juce::AudioProcessorEditor* VellanorProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}
} // namespace vellanor
