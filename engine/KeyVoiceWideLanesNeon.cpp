// The wide key lanes built for NEON, which every 64-bit ARM processor has.
#include "engine/WideKeysTargets.h"

#if defined(__aarch64__) && defined(__ARM_NEON)
    #include "engine/WideKeys.h"

namespace vellanor
{
void runWideKeysNeon (KeyVoice* const* keys, int count, int m, int stages, const KeyBuffers& buffers)
{
    runWideKeys<Pack<4, 16>> (keys, count, m, stages, buffers);
}
} // namespace vellanor
#endif
