#pragma once

// Builds the wide loop of several keys as the function VELLANOR_WIDE_RUN, in packs of
// VELLANOR_WIDE_KEYS keys in vectors of VELLANOR_LANE_WIDTH lanes, for the instruction set
// VELLANOR_LANE_TARGET (a target attribute's text; left out where the baseline has the lanes).
// Included once, by that build's own source: nothing outside it runs its instructions.

#include "engine/WideKeysTargets.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#define VELLANOR_PRAGMA(x) _Pragma (#x)
#define VELLANOR_EXPANDED_PRAGMA(x) VELLANOR_PRAGMA (x)

#if defined(VELLANOR_LANE_TARGET)
    #if defined(__clang__)
VELLANOR_EXPANDED_PRAGMA (clang attribute push (__attribute__ ((target (VELLANOR_LANE_TARGET))), apply_to = function))
    #else
        #pragma GCC push_options
VELLANOR_EXPANDED_PRAGMA (GCC target (VELLANOR_LANE_TARGET))
        #pragma GCC diagnostic ignored "-Wpsabi"
    #endif
#endif

#include "engine/WideKeys.h"

namespace vellanor
{
void VELLANOR_WIDE_RUN (KeyVoice* const* keys, int count, int m, int stages, bool loopsGlide,
                        const KeyBuffers& buffers)
{
    runWideKeys<Pack<VELLANOR_LANE_WIDTH, 4 * VELLANOR_WIDE_KEYS>> (keys, count, m, stages, loopsGlide, buffers);
}
} // namespace vellanor

#if defined(VELLANOR_LANE_TARGET)
    #if defined(__clang__)
        #pragma clang attribute pop
    #else
        #pragma GCC pop_options
    #endif
#endif
