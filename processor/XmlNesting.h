#pragma once

#include <juce_core/juce_core.h>

namespace vellanor
{
// A saved state nests two deep (the root and its PARAM elements); anything
// far deeper is damage, and JUCE's parser would spend a stack frame per level.
inline constexpr int deepestStateNesting = 16;

// How deep JUCE's XML parser would descend into text, found without
// recursion: the parser's own steps over comments, CDATA sections, processing
// instructions, quoted values, entities and broken tags, with a counter in
// place of its call stack. Counting stops once the depth passes limit.
int xmlNestingDepth (const juce::String& text, int limit);
} // namespace vellanor
