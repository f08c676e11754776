/*
 * Decides how keys' strings are run: which lane kinds this build and processor support, the
 * fastest of them, and a process-wide choice that tests and benchmarks may change. Runtime queries
 * cover only AVX2 and AVX-512; the others follow from the build. runKeysWide passes a group of
 * keys to the several-keys run for the chosen lanes, and does nothing for plain or key-by-key
 * lanes.
 */
#include "engine/KeyVoiceWideLanes.h"

#include "engine/WideKeysTargets.h"

#include <atomic>

namespace vellanor
{
namespace
{
// Lane kinds this build does not compile in fall through to false.
bool processorHas (KeyLanes lanes) noexcept
{
    switch (lanes)
    {
        case KeyLanes::plain: return true;
#if defined(__SSE2__) || defined(__ARM_NEON)
        case KeyLanes::keyByKey: return true;
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        case KeyLanes::avx2:
            __builtin_cpu_init();
            // AVX2 lanes also need FMA.
            return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
        case KeyLanes::avx512:
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx512f");
#endif
#if defined(__aarch64__) && defined(__ARM_NEON)
        case KeyLanes::neon: return true;
#endif
        default: return false;
    }
}

// Only the several-keys kinds have a run; a null result means one key at a time.
WideKeysRun wideRunOf (KeyLanes lanes) noexcept
{
    switch (lanes)
    {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        case KeyLanes::avx2: return runWideKeysAvx2;
        case KeyLanes::avx512: return runWideKeysAvx512;
#endif
#if defined(__aarch64__) && defined(__ARM_NEON)
        case KeyLanes::neon: return runWideKeysNeon;
#endif
        default: return nullptr;
    }
}

// Decided before any audio runs; changed only by tests and benchmarks.
std::atomic<KeyLanes> inUse { fastestKeyLanes() };
} // namespace

const char* keyLanesName (KeyLanes lanes) noexcept
{
    switch (lanes)
    {
        case KeyLanes::plain: return "plain loop";
        case KeyLanes::keyByKey: return "key by key, 4 lanes";
        case KeyLanes::avx2: return "AVX2, 2 keys per 256-bit vector";
        case KeyLanes::avx512: return "AVX-512, 4 keys per 512-bit vector";
        case KeyLanes::neon: return "NEON, 4 keys in four 128-bit vectors";
    }
    // Reached only for a value outside the listed kinds.
    return "";
}

bool keyLanesAvailable (KeyLanes lanes) noexcept { return processorHas (lanes); }

KeyLanes fastestKeyLanes() noexcept
{
    // Widest first, so the first one supported is taken.
    for (auto lanes : { KeyLanes::avx512, KeyLanes::avx2, KeyLanes::neon, KeyLanes::keyByKey })
        if (processorHas (lanes))
            return lanes;
    return KeyLanes::plain;
}

bool useKeyLanes (KeyLanes lanes) noexcept
{
    if (! processorHas (lanes))
        return false;
    // Relaxed order: only the value itself is shared.
    inUse.store (lanes, std::memory_order_relaxed);
    return true;
}

KeyLanes keyLanesInUse() noexcept { return inUse.load (std::memory_order_relaxed); }

bool wideLanesAvailable() noexcept { return processorHas (KeyLanes::avx512); }

bool severalKeysAtOnce() noexcept { return wideRunOf (keyLanesInUse()) != nullptr; }

void runKeysWide (KeyVoice* const* keys, int count, int m, int stages, bool loopsGlide, const KeyBuffers& buffers)
{
    if (const auto run = wideRunOf (keyLanesInUse()))
        run (keys, count, m, stages, loopsGlide, buffers);
}
} // namespace vellanor
