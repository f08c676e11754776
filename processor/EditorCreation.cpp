#include "processor/VellanorProcessor.h"

#include "editor/VellanorEditor.h"

namespace vellanor
{
// The one place that decides which editor the plug-in shows.
juce::AudioProcessorEditor* VellanorProcessor::createEditor()
{
    return new VellanorEditor (*this);
}
} // namespace vellanor
