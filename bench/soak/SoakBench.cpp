#include "HostTraffic.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <unistd.h>

// Usage: vellanor_soak_bench [minutes]   (default 10; fractions allowed)
// Runs that many minutes of 48 kHz stereo audio through processBlock in blocks
// of 512 samples, with automation and MIDI, and reports the real-time factor of
// every minute and the resident memory; then compares normal input with input
// in the denormal range, interleaved second by second on two processors.
namespace
{
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocksPerMinute = (int) sampleRate * 60 / blockSize; // 5625, exactly a minute
constexpr int blocksPerTurn = 94;                                  // about a second
constexpr double secondsPerBlock = blockSize / sampleRate;

// Resident memory of this process in KiB, from /proc/self/statm.
long residentKiB()
{
    std::ifstream statm ("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf (_SC_PAGESIZE) / 1024);
}

// A player and a mix engineer: MIDI in one block of four, the wet-chain knobs
// moving every block, and now and then a design knob mid-sweep.
class Session
{
public:
    Session (vellanor::testing::InputKind inputKindToUse, juce::int64 seed)
        : inputKind (inputKindToUse), random (seed), buffer (2, blockSize)
    {
        processor.prepareToPlay (sampleRate, blockSize);
        midi.ensureSize (4096);
    }

    // Runs blocks and returns the time spent inside processBlock.
    double run (int blocks)
    {
        double busy = 0.0;

        for (int b = 0; b < blocks; ++b, ++blockIndex)
        {
            const float phase = (float) blockIndex * 0.002f;
            set ("mix", 0.5f + 0.4f * std::sin (phase));
            set ("stereoWidth", 0.5f + 0.5f * std::sin (phase * 1.3f));
            set ("wetHiCut", 0.6f + 0.3f * std::sin (phase * 0.7f));
            set ("duck", 0.2f + 0.2f * std::sin (phase * 2.1f));
            if (blockIndex % 200 == 0)
                set ("decayScale", random.nextFloat());

            vellanor::testing::fillInput (buffer, 2, inputKind, random);
            vellanor::testing::fillMidi (midi, blockSize,
                                         blockIndex % 4 == 0 ? vellanor::testing::MidiKind::sparse : vellanor::testing::MidiKind::none,
                                         random);

            const auto start = Clock::now();
            processor.processBlock (buffer, midi);
            busy += std::chrono::duration<double> (Clock::now() - start).count();
        }

        return busy;
    }

private:
    void set (const char* id, float normalised) { processor.apvts.getParameter (id)->setValueNotifyingHost (normalised); }

    vellanor::testing::InputKind inputKind;
    juce::Random random;
    vellanor::VellanorProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::int64 blockIndex = 0;
};

const char* verdict (bool good) { return good ? "PASS" : "FAIL"; }
} // namespace

int main (int argc, char** argv)
{
    const double minutes = argc > 1 ? std::atof (argv[1]) : 10.0;
    if (! (minutes > 0.0))
    {
        std::fprintf (stderr, "usage: %s [minutes]\n", argv[0]);
        return 2;
    }

    // Each line as it comes, also into a pipe or a log file.
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    juce::ScopedJuceInitialiser_GUI juce;
    const int totalBlocks = juce::jmax (1, (int) (minutes * blocksPerMinute));

    std::printf ("soak: %.2f minutes of %.0f Hz stereo audio in blocks of %d\n", minutes, sampleRate, blockSize);
    const long residentAtStart = residentKiB();
    long residentAfterFirstMinute = 0;
    bool ok = true;

    {
        auto session = std::make_unique<Session> (vellanor::testing::InputKind::noise, 1);
        std::printf ("resident memory at start: %ld KiB (after preparing: %ld KiB)\n", residentAtStart, residentKiB());

        for (int done = 0, minute = 1; done < totalBlocks; ++minute)
        {
            const int blocks = juce::jmin (blocksPerMinute, totalBlocks - done);
            const double busy = session->run (blocks);
            done += blocks;

            if (minute == 1)
                residentAfterFirstMinute = residentKiB();

            std::printf ("minute %d: %.1f s of audio, real-time factor %.2f, resident %ld KiB\n", minute,
                         blocks * secondsPerBlock, blocks * secondsPerBlock / busy, residentKiB());
        }

        const long residentAtEnd = residentKiB();
        const long growth = residentAtEnd - residentAfterFirstMinute;
        // A page or two of allocator noise is not growth.
        const bool steady = growth <= 64;
        ok = ok && steady;
        std::printf ("resident memory at end: %ld KiB, %+ld KiB since the first minute: %s\n", residentAtEnd, growth,
                     verdict (steady));
    }

    // Normal against denormal-range input: same traffic, about a second each in turn.
    const int comparisonTurns = juce::jmax (2, (int) juce::jmin (60.0, minutes * 60.0));
    // Silence is shown too: denormal-range input that the processor flushes
    // should cost what silence costs.
    Session normal (vellanor::testing::InputKind::noise, 2);
    Session denormal (vellanor::testing::InputKind::denormalNoise, 2);
    Session silence (vellanor::testing::InputKind::silence, 2);
    double normalBusy = 0.0, denormalBusy = 0.0, silenceBusy = 0.0;

    for (int turn = 0; turn < comparisonTurns; ++turn)
    {
        normalBusy += normal.run (blocksPerTurn);
        denormalBusy += denormal.run (blocksPerTurn);
        silenceBusy += silence.run (blocksPerTurn);
    }

    const double ratio = denormalBusy / normalBusy;
    const bool cheap = ratio <= 1.10;
    ok = ok && cheap;
    std::printf ("denormal-range input over %.1f s of audio: %.3f s against %.3f s for normal input, ratio %.3f: %s\n",
                 comparisonTurns * blocksPerTurn * secondsPerBlock, denormalBusy, normalBusy, ratio, verdict (cheap));
    std::printf ("for reference, silence: %.3f s, denormal-range input against silence %.3f\n", silenceBusy,
                 denormalBusy / silenceBusy);

    return ok ? 0 : 1;
}
