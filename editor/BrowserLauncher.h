#pragma once

#include <juce_core/juce_core.h>

namespace vellanor
{
// Opens a web address in the user's browser. On Linux JUCE's own launch runs
// the address through a shell and never collects the process, so here the
// opener gets it as a single argument and a message-thread timer reaps it.
// Call on the message thread.
void launchInBrowser (const juce::URL&);
} // namespace vellanor
