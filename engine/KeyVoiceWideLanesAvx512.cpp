// The wide key lanes in AVX-512's 512-bit vectors.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    #define VELLANOR_LANE_TARGET "avx512f"
    #define VELLANOR_LANE_WIDTH 16
    #define VELLANOR_WIDE_KEYS 4
    #define VELLANOR_WIDE_RUN runWideKeysAvx512
    #include "engine/WideKeysBuild.h"
#endif
