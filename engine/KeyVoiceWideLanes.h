#pragma once

#include "engine/KeyVoice.h"

namespace vellanor
{
// Several keys at once in the widest lanes the processor has: lane 4k + s is string s of key k.
constexpr int maxWideKeys = 4;

// The ways the engine can run its keys' strings, slowest first: the plain loop, one key at a
// time in four lanes (SSE2 or NEON), and several keys at once in AVX2, AVX-512 or NEON lanes.
// Every one gives the same output, bit for bit.
enum class KeyLanes
{
    plain,
    keyByKey,
    avx2,
    avx512,
    neon
};

constexpr KeyLanes allKeyLanes[] = { KeyLanes::plain, KeyLanes::keyByKey, KeyLanes::avx2, KeyLanes::avx512,
                                     KeyLanes::neon };

const char* keyLanesName (KeyLanes lanes) noexcept;
bool keyLanesAvailable (KeyLanes lanes) noexcept;
KeyLanes fastestKeyLanes() noexcept;

// The lanes the engine uses from now on, the fastest available unless told otherwise (tests and
// benchmarks compare them); false, changing nothing, where this processor lacks them.
bool useKeyLanes (KeyLanes lanes) noexcept;
KeyLanes keyLanesInUse() noexcept;

// Whether the processor has 512-bit lanes.
bool wideLanesAvailable() noexcept;

// Whether the lanes in use run several keys at once.
bool severalKeysAtOnce() noexcept;

// The loop of `count` keys (at most maxWideKeys) that share their string count m and stage
// count, in key order, with every read held still, or with the pickup reads held still and
// the loop reads gliding (loopsGlide): bit for bit what each key's own loop gives.
void runKeysWide (KeyVoice* const* keys, int count, int m, int stages, bool loopsGlide,
                  const KeyBuffers& buffers);
} // namespace vellanor
