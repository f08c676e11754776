#pragma once

#include "engine/KeyVoice.h"

namespace vellanor
{
// The wide loop of several keys, one build per instruction set (each in its own source).
using WideKeysRun = void (*) (KeyVoice* const* keys, int count, int m, int stages, bool loopsGlide,
                              const KeyBuffers& buffers);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
void runWideKeysAvx2 (KeyVoice* const* keys, int count, int m, int stages, bool loopsGlide,
                      const KeyBuffers& buffers);
void runWideKeysAvx512 (KeyVoice* const* keys, int count, int m, int stages, bool loopsGlide,
                        const KeyBuffers& buffers);
#endif
#if defined(__aarch64__) && defined(__ARM_NEON)
void runWideKeysNeon (KeyVoice* const* keys, int count, int m, int stages, bool loopsGlide,
                      const KeyBuffers& buffers);
#endif
} // namespace vellanor
