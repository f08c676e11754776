// Offline throughput of the resonance engine on a fixed generated input.
#include "engine/KeyVoiceWideLanes.h"
#include "engine/ResonanceEngine.h"

#if VELLANOR_BENCH_WITH_JUCE
    #include <juce_dsp/juce_dsp.h>
#endif

#if defined(__x86_64__) || defined(__SSE__)
    #include <xmmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace
{
// Each case runs the engine with this many samples per process call unless the case sets its own
// block, and the string count below is always weighted in steps of this size.
constexpr int blockSize = 512;
constexpr double seconds = 6.0;
constexpr int timedPasses = 3; // the fastest pass counts: the least disturbed by other load

// Touches only the calling thread's floating-point control register, so it must run on the thread
// that later calls process, before any case runs.
void flushDenormals()
{
#if defined(__x86_64__) || defined(__SSE__)
    _mm_setcsr (_mm_getcsr() | 0x8040); // FTZ and DAZ
#endif
}

// Counts CPU time of this thread only, so time spent in other threads or waiting for the processor
// does not enter the real-time factor.
double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double> (ts.tv_sec) + 1e-9 * static_cast<double> (ts.tv_nsec);
}

struct Input
{
    std::vector<float> left, right;
};

// Noise bursts every two seconds and a fading four-note chord in between; the sparse
// input has only the first burst, so that damped keys fall asleep after it.
Input makeInput (double rate, bool sparse = false)
{
    // At 48 kHz this is 288000 samples per channel; at 96 kHz twice as many, so both rates cover
    // the same six seconds.
    const auto n = static_cast<std::size_t> (seconds * rate);
    Input in { std::vector<float> (n), std::vector<float> (n) };
    // The fixed seed makes every case and every run get the same noise.
    std::uint32_t state = 987654321u;
    const double chord[] = { 261.63, 329.63, 392.0, 523.25 };
    const double pi = 3.141592653589793;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double> (i) / rate;
        const double inPeriod = std::fmod (t, 2.0);
        float l = 0.0f, r = 0.0f;
        if (inPeriod < 0.08)
        {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits divided by 2^23 lie in [0, 2), so each sample ends up in [-0.5,
            // 0.5).
            l = 0.5f * (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
            state = state * 1664525u + 1013904223u;
            r = 0.5f * (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
        }
        // Sparse input keeps only what the first 0.08 s produced; every later burst and every
        // chord is silenced, not just the chord.
        if (sparse && t >= 0.08)
            l = r = 0.0f;
        else if (inPeriod >= 1.0)
        {
            // The chord starts at 0.08 at each second mark and decays to about 0.004 by the next
            // burst; four summed sines give peaks up to 0.32.
            const double envelope = 0.08 * std::exp (-3.0 * (inPeriod - 1.0));
            double c = 0.0;
            for (double f : chord)
                c += std::sin (2.0 * pi * f * t);
            l += static_cast<float> (envelope * c);
            r += static_cast<float> (envelope * c * 0.8);
        }
        in.left[i] = l;
        in.right[i] = r;
    }
    return in;
}

vellanor::EngineParams defaults()
{
    vellanor::EngineParams p;
    // Every case starts from these parameters; the pedalUp lambda in main opens the keys above
    // this same index.
    p.dampersTop = 65;
    return p;
}

// Voices in eco count as one string whatever their numStrings; untuned or asleep voices count
// nothing.
int awakeStrings (const vellanor::ResonanceEngine& engine)
{
    int count = 0;
    for (const auto& voice : engine.voices)
        if (voice.tuned && ! voice.asleep)
            count += voice.params.eco ? 1 : voice.numStrings;
    return count;
}

struct Result
{
    double realTime = 0.0;
    double nsPerString = 0.0;
    double strings = 0.0;
};

struct Case
{
    const char* name;
    double rate;
    vellanor::EngineParams params;
    std::function<float (int)> keyOpen;               // damper target by key
    std::function<void (vellanor::EngineParams&, int)> perBlock; // change per measured block, may be empty
    bool sparseInput = false;
    int block = blockSize;
    std::function<void (float*, double)> movingOpen {}; // damper targets by time in seconds, may be empty
};

Result runCase (const Case& c)
{
    const auto input = makeInput (c.rate, c.sparseInput);
    std::vector<float> outL (input.left.size()), outR (input.left.size());
    auto engine = std::make_unique<vellanor::ResonanceEngine>();
    auto p = c.params;
    // The engine takes the targets as a pointer to 88 values, and movingOpen rewrites this same
    // array during the passes.
    float open[88];
    for (int k = 0; k < 88; ++k)
        open[k] = c.keyOpen (k);
    engine->setParameters (p);
    engine->setKeyOpen (open);
    engine->prepare (c.rate, c.block);
    engine->reset();

    const auto total = static_cast<int> (input.left.size());
    // Parameters and targets are pushed before every block, so a perBlock or movingOpen change
    // reaches the engine in the same block it is made.
    auto runPass = [&] (bool measure, double& stringBlocks) {
        int blockIndex = 0;
        for (int pos = 0; pos < total; pos += c.block, ++blockIndex)
        {
            const int n = std::min (c.block, total - pos);
            if (measure && c.perBlock)
                c.perBlock (p, blockIndex);
            if (c.movingOpen)
                c.movingOpen (open, pos / c.rate);
            engine->setParameters (p);
            engine->setKeyOpen (open);
            engine->process (input.left.data() + pos, input.right.data() + pos, outL.data() + pos, outR.data() + pos, n);
            // Counted once per 512 samples, so that small blocks do not time the count.
            if (measure && pos % blockSize < n)
                stringBlocks += static_cast<double> (awakeStrings (*engine)) * std::min (blockSize, total - pos);
        }
    };
    double unused = 0.0;
    // perBlock is skipped here but movingOpen is not; the engine is not reset afterwards, so the
    // timed passes continue from the state this sweep left.
    runPass (false, unused); // warm-up: the first sweep tunes every key, strings ringing

    double stringSamples = 0.0;
    double cpu = 1e30;
    for (int pass = 0; pass < timedPasses; ++pass)
    {
        // Reset on each pass so the count covers one sweep, not the sum of all three.
        stringSamples = 0.0;
        const double start = threadCpuSeconds();
        runPass (true, stringSamples);
        cpu = std::min (cpu, threadCpuSeconds() - start);
    }

    Result r;
    // Six seconds of audio over the fastest pass's CPU time: 0.5 s of CPU gives 12x real time.
    r.realTime = seconds / cpu;
    // Average number of awake strings per sample.
    r.strings = stringSamples / total;
    // CPU nanoseconds per string per sample; reported as 0 when no string was awake, instead of
    // dividing by zero.
    r.nsPerString = stringSamples > 0.0 ? cpu * 1e9 / stringSamples : 0.0;
    return r;
}

#if VELLANOR_BENCH_WITH_JUCE
// Same input, block size and timing as runCase, but the reverb processes in place, so each pass
// first restores the input.
double runJuceReverb (double rate)
{
    const auto input = makeInput (rate);
    std::vector<float> left = input.left, right = input.right;
    juce::dsp::Reverb reverb;
    reverb.prepare ({ rate, static_cast<juce::uint32> (blockSize), 2 });
    const auto total = static_cast<int> (left.size());
    auto pass = [&] {
        left = input.left;
        right = input.right;
        for (int pos = 0; pos < total; pos += blockSize)
        {
            const auto n = static_cast<size_t> (std::min (blockSize, total - pos));
            float* channels[] = { left.data() + pos, right.data() + pos };
            juce::dsp::AudioBlock<float> block (channels, 2, n);
            reverb.process (juce::dsp::ProcessContextReplacing<float> (block));
        }
    };
    pass();
    double cpu = 1e30;
    for (int i = 0; i < timedPasses; ++i)
    {
        const double start = threadCpuSeconds();
        pass();
        cpu = std::min (cpu, threadCpuSeconds() - start);
    }
    return seconds / cpu;
}
#endif

void print (const char* name, const Result& r)
{
    std::printf ("%-44s %8.2fx real time  %7.3f ns/sample/string  (%.1f awake strings)\n", name, r.realTime,
                 r.nsPerString, r.strings);
}
// The headline, MIDI-control and 96 kHz cases again on every key-lane path this processor
// has, side by side; the fastest path is the one the cases above ran.
void printPerPath (const vellanor::EngineParams& params, const std::function<float (int)>& allOpen,
                   const std::function<float (int)>& pedalUp, const char* only = "")
{
    // The lane path in use on entry is remembered and restored at the end, so later cases run on
    // it again.
    const auto fastest = vellanor::keyLanesInUse();
    std::printf ("\nKey lanes, real-time factor per path (fastest here: %s)\n", vellanor::keyLanesName (fastest));
    std::printf ("%-36s %12s %12s %12s\n", "path", "headline", "MIDI", "96 kHz");
    for (const auto lanes : vellanor::allKeyLanes)
    {
        // An empty filter matches every name; a path for which useKeyLanes returns false is left
        // out of the table.
        if (std::strstr (vellanor::keyLanesName (lanes), only) == nullptr || ! vellanor::useKeyLanes (lanes))
            continue;
        // Brace order follows Case: name, rate, params, keyOpen, then an empty perBlock.
        const double headline = runCase ({ "", 48000.0, params, allOpen, {} }).realTime;
        const double midi = runCase ({ "", 48000.0, params, pedalUp, {} }).realTime;
        const double high = runCase ({ "", 96000.0, params, allOpen, {} }).realTime;
        std::printf ("%-36s %11.2fx %11.2fx %11.2fx\n", vellanor::keyLanesName (lanes), headline, midi, high);
    }
    vellanor::useKeyLanes (fastest);
}
} // namespace

int main()
{
    flushDenormals();
    auto allOpen = [] (int) { return 1.0f; };
    // Keys 66 to 87 stay open and 0 to 65 are closed.
    auto pedalUp = [] (int k) { return k > 65 ? 1.0f : 0.0f; };
    auto eco = defaults();
    eco.eco = true;
    // VELLANOR_BENCH_PATHS=1 prints only the per-path table, =NAME only the paths whose name contains NAME.
    if (const char* only = std::getenv ("VELLANOR_BENCH_PATHS"); only != nullptr && *only != '\0')
    {
        // A value of 1 becomes the empty filter, which matches every path.
        printPerPath (defaults(), allOpen, pedalUp, std::strcmp (only, "1") == 0 ? "" : only);
        return 0;
    }

    std::printf ("Vellanor engine, %d-sample blocks, %.0f s of generated stereo input per case, one thread,"
                 " fastest of %d passes\n",
                 blockSize, seconds, timedPasses);
    // Kept for the retune-storm ratio and the reverb comparison.
    const Result headline = runCase ({ "48 kHz defaults, dampers open", 48000.0, defaults(), allOpen, {} });
    print ("48 kHz defaults, dampers open (headline)", headline);
    print ("48 kHz MIDI control, pedal up", runCase ({ "", 48000.0, defaults(), pedalUp, {} }));
    print ("  the same, sparse input (one burst, then rest)", runCase ({ "", 48000.0, defaults(), pedalUp, {}, true }));
    print ("48 kHz eco, dampers open", runCase ({ "", 48000.0, eco, allOpen, {} }));
    print ("96 kHz defaults, dampers open", runCase ({ "", 96000.0, defaults(), allOpen, {} }));
    // masterTune steps from 440.00 to 440.49 in 0.01 and wraps every 50 blocks: block 123 gives
    // 440.23. It changes only in the timed passes.
    const Result storm = runCase ({ "", 48000.0, defaults(), allOpen, [] (vellanor::EngineParams& p, int block) {
                                       p.masterTune = 440.0f + 0.01f * static_cast<float> (block % 50);
                                   } });
    print ("48 kHz retune storm (tuning changes every block)", storm);
    std::printf ("%-44s %8.2f of the headline speed\n", "retune storm", storm.realTime / headline.realTime);

    // Host block sizes: each size on its own and with masterTune automated on every block.
    auto automatedTune = [] (vellanor::EngineParams& p, int block) {
        p.masterTune = 440.0f + 0.01f * static_cast<float> (block % 50);
    };
    double plainAt512 = 0.0;
    // One-sample blocks mean 288000 process calls per pass.
    for (int block : { 512, 32, 8, 1 })
    {
        char name[64];
        Case plain { "", 48000.0, defaults(), allOpen, {} };
        plain.block = block;
        const Result still = runCase (plain);
        if (block == 512)
            plainAt512 = still.realTime;
        std::snprintf (name, sizeof (name), "%d-sample blocks", block);
        print (name, still);
        std::printf ("%-44s %8.2f of the 512-sample speed\n", "", still.realTime / plainAt512);
        Case automated = plain;
        automated.perBlock = automatedTune;
        const Result moving = runCase (automated);
        std::snprintf (name, sizeof (name), "%d-sample blocks, masterTune every block", block);
        print (name, moving);
        std::printf ("%-44s %8.2f of the same blocks unautomated\n", "", moving.realTime / still.realTime);
    }

    // The lower 66 keys' dampers following a sustain pedal swept up and down twice a second.
    auto halfPedal = [] (int k) { return k > 65 ? 1.0f : 0.5f; };
    // Keys 66 to 87 are fully open and 0 to 65 half open, with no motion.
    const Result held = runCase ({ "", 48000.0, defaults(), halfPedal, {} });
    print ("48 kHz pedal held half down", held);
    Case swept { "", 48000.0, defaults(), halfPedal, {} };
    swept.movingOpen = [] (float* open, double t) {
        // The lift is 0 at t = 0, 1 at t = 0.25 and 0 again at t = 0.5: two full sweeps a second.
        // Keys above 65 keep the 1 from halfPedal.
        const auto lift = static_cast<float> (0.5 - 0.5 * std::cos (2.0 * 3.141592653589793 * 2.0 * t));
        for (int k = 0; k <= 65; ++k)
            open[k] = lift;
    };
    const Result pedal = runCase (swept);
    print ("48 kHz pedal swept twice a second", pedal);
    std::printf ("%-44s %8.2f of the held pedal\n", "", pedal.realTime / held.realTime);

    // Run after every other case, since it switches lane paths while it runs.
    printPerPath (defaults(), allOpen, pedalUp);
#if VELLANOR_BENCH_WITH_JUCE
    const double reverb = runJuceReverb (48000.0);
    // The quotient compares the reverb's real-time factor with the headline case's.
    std::printf ("%-44s %8.2fx real time; the engine costs %.1f times as much\n", "48 kHz juce::dsp::Reverb", reverb,
                 reverb / headline.realTime);
#else
    std::printf ("juce::dsp::Reverb comparison skipped (engine-only build)\n");
#endif
    return 0;
}
