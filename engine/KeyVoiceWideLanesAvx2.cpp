// The wide key lanes in AVX2's 256-bit vectors, two keys to a vector (a group of four runs as two
// such packs): with four keys to a pack the loop's values outgrow the sixteen vector registers.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    #define VELLANOR_LANE_TARGET "avx2,fma"
    #define VELLANOR_LANE_WIDTH 8
    #define VELLANOR_WIDE_KEYS 2
    #define VELLANOR_WIDE_RUN runWideKeysAvx2
    #include "engine/WideKeysBuild.h"
#endif
