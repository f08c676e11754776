#include "processor/VellanorProcessor.h"

// Both wrappers create the processor through this function; JUCE requires it at global scope.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new vellanor::VellanorProcessor();
}
