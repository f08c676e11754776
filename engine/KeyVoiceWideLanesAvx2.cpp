// The wide key lanes built for avx2: only the functions below use its instructions.
#include "engine/WideKeysTargets.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    #include <algorithm>
    #include <cstdint>
    #include <cstring>
    #include <utility>

    #if defined(__clang__)
        #pragma clang attribute push (__attribute__ ((target ("avx2,fma"))), apply_to = function)
    #else
        #pragma GCC push_options
        #pragma GCC target ("avx2,fma")
        #pragma GCC diagnostic ignored "-Wpsabi"
    #endif

    #include "engine/WideKeys.h"

namespace vellanor
{
void runWideKeysAvx2 (KeyVoice* const* keys, int count, int m, int stages, const KeyBuffers& buffers)
{
    runWideKeys<Pack<8, 16>> (keys, count, m, stages, buffers);
}
} // namespace vellanor

    #if defined(__clang__)
        #pragma clang attribute pop
    #else
        #pragma GCC pop_options
    #endif
#endif
