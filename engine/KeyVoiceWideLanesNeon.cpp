// The wide key lanes in NEON's 128-bit vectors, which every 64-bit ARM processor has.
#if defined(__aarch64__) && defined(__ARM_NEON)
    #define VELLANOR_LANE_WIDTH 4
    #define VELLANOR_WIDE_KEYS 4
    #define VELLANOR_WIDE_RUN runWideKeysNeon
    #include "engine/WideKeysBuild.h"
#endif
