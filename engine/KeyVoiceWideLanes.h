#pragma once

#include "engine/KeyVoice.h"

namespace vellanor
{
// Up to four keys at once in 512-bit lanes, on processors that have them: lane 4k + s is
// string s of key k.
constexpr int maxWideKeys = 4;

bool wideLanesAvailable() noexcept;

// The stationary loop (every read held still, one stage count) of `count` keys that share
// their string count m and stage count, in key order: bit for bit what each key's own loop
// gives.
void runStationaryWide (KeyVoice* const* keys, int count, int m, int stages, const KeyBuffers& buffers);
} // namespace vellanor
