#pragma once

#include "engine/KeyVoice.h"

namespace vellanor
{
// Keys at once in 512-bit lanes, on processors that have them: a key of m strings takes
// m lanes (three-string keys four, one left empty), so lane k * stride + s is string s of key k.
constexpr int wideLaneStride (int m) noexcept { return m == 3 ? 4 : m; }
constexpr int maxWideKeys (int m) noexcept { return 16 / wideLaneStride (m); }

bool wideLanesAvailable() noexcept;

// The stationary loop (every read held still, one stage count) of `count` keys that share
// their string count m and stage count, in key order: bit for bit what each key's own loop
// gives.
void runStationaryWide (KeyVoice* const* keys, int count, int m, int stages, const KeyBuffers& buffers);
} // namespace vellanor
