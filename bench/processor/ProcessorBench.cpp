// What the processor costs on top of the engine: processBlock against the bare
// engine on the same input, snapshot and damper targets, in one run.
#include "processor/ParameterSnapshot.h"
#include "processor/VellanorProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double seconds = 10.0;
constexpr int numBlocks = static_cast<int> (seconds * sampleRate) / blockSize;
constexpr int rounds = 5;

using KeyTargets = std::array<float, vellanor::VellanorProcessor::numKeys>;

double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double> (ts.tv_sec) + 1e-9 * static_cast<double> (ts.tv_nsec);
}

// Noise bursts twice a second under a soft chord, different on the two channels.
juce::AudioBuffer<float> makeInput()
{
    juce::AudioBuffer<float> input (2, numBlocks * blockSize);
    juce::Random random (20240611);
    const double pi = 3.141592653589793;

    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const double t = i / sampleRate;
        const bool burst = std::fmod (t, 0.5) < 0.05;
        const float tone = 0.1f * (float) (std::sin (2.0 * pi * 261.63 * t) + std::sin (2.0 * pi * 392.0 * t));

        for (int ch = 0; ch < 2; ++ch)
            input.setSample (ch, i, tone + (burst ? 0.4f * (random.nextFloat() * 2.0f - 1.0f) : 0.0f));
    }

    return input;
}

// Chords played and released, with the pedal going up and down: a few events in most blocks.
std::vector<juce::MidiBuffer> makeMidi()
{
    std::vector<juce::MidiBuffer> blocks ((size_t) numBlocks);

    for (int b = 0; b < numBlocks; ++b)
    {
        auto& midi = blocks[(size_t) b];
        const int root = 36 + ((b / 12) * 5) % 36;

        if (b % 12 == 0)
            for (int interval : { 0, 4, 7, 12 })
                midi.addEvent (juce::MidiMessage::noteOn (1, root + interval, (juce::uint8) 90), 10);

        if (b % 12 == 9)
            for (int interval : { 0, 4, 7, 12 })
                midi.addEvent (juce::MidiMessage::noteOff (1, root + interval), 100);

        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, (b / 3) % 2 == 0 ? 127 : (b * 13) % 100), 200);
    }

    return blocks;
}

// Each side gets every block in a host-sized buffer, filled outside the timing.
struct ProcessorSide
{
    ProcessorSide() { processor->prepareToPlay (sampleRate, blockSize); }

    double run (const juce::AudioBuffer<float>& input, const juce::MidiBuffer& blockMidi, int b)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input, ch, b * blockSize, blockSize);

        midi = blockMidi;
        const double start = threadCpuSeconds();
        processor->processBlock (buffer, midi);
        return threadCpuSeconds() - start;
    }

    std::unique_ptr<vellanor::VellanorProcessor> processor = std::make_unique<vellanor::VellanorProcessor>();
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};

// The engine driven as the processor drives it, by hand.
struct EngineSide
{
    explicit EngineSide (const vellanor::EngineParams& p) : snapshot (p)
    {
        // As prepareToPlay does: the snapshot and the dampers' targets (all open until MIDI takes over) first.
        const KeyTargets open = [] { KeyTargets t; t.fill (1.0f); return t; }();
        engine->setParameters (snapshot);
        engine->setKeyOpen (open.data());
        engine->prepare (sampleRate, blockSize);
        engine->reset();
    }

    double run (const juce::AudioBuffer<float>& input, const KeyTargets& targets, int b)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, b * blockSize, blockSize);

        const double start = threadCpuSeconds();
        {
            juce::ScopedNoDenormals noDenormals;
            engine->setParameters (snapshot);
            engine->setKeyOpen (targets.data());
            engine->process (block.getReadPointer (0), block.getReadPointer (1), output.getWritePointer (0),
                             output.getWritePointer (1), blockSize);
        }
        return threadCpuSeconds() - start;
    }

    vellanor::EngineParams snapshot;
    std::unique_ptr<vellanor::ResonanceEngine> engine = std::make_unique<vellanor::ResonanceEngine>();
    juce::AudioBuffer<float> block { 2, blockSize };
    juce::AudioBuffer<float> output { 2, blockSize };
};

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return false;
    return true;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    const auto input = makeInput();
    const auto midi = makeMidi();

    vellanor::EngineParams snapshot;
    {
        vellanor::VellanorProcessor defaults;
        snapshot = vellanor::pullParameters (defaults.apvts);
    }

    // An untimed pass takes the damper targets the processor computes, to replay them
    // to the bare engine, and shows that both sides produce the same samples.
    std::vector<KeyTargets> targets;
    bool sameOutput = true;
    {
        ProcessorSide processorSide;
        EngineSide engineSide (snapshot);

        for (int b = 0; b < numBlocks; ++b)
        {
            processorSide.run (input, midi[(size_t) b], b);
            targets.push_back (processorSide.processor->getKeyOpenTargets());
            engineSide.run (input, targets.back(), b);
            sameOutput = sameOutput && sameSamples (processorSide.buffer, engineSide.output);
        }
    }

    // Both sides run block by block in lockstep, taking turns at going first, so that
    // other load on the machine falls on both alike; per block the fastest round counts.
    std::vector<double> processorBest ((size_t) numBlocks, 1.0e30), engineBest ((size_t) numBlocks, 1.0e30);

    for (int round = 0; round < rounds; ++round)
    {
        ProcessorSide processorSide;
        EngineSide engineSide (snapshot);

        for (int b = 0; b < numBlocks; ++b)
        {
            const auto index = (size_t) b;
            double p, e;

            if ((b + round) % 2 == 0)
            {
                p = processorSide.run (input, midi[index], b);
                e = engineSide.run (input, targets[index], b);
            }
            else
            {
                e = engineSide.run (input, targets[index], b);
                p = processorSide.run (input, midi[index], b);
            }

            processorBest[index] = std::min (processorBest[index], p);
            engineBest[index] = std::min (engineBest[index], e);
        }
    }

    double processorTime = 0.0, engineTime = 0.0;
    for (int b = 0; b < numBlocks; ++b)
    {
        processorTime += processorBest[(size_t) b];
        engineTime += engineBest[(size_t) b];
    }

    const double audioSeconds = numBlocks * blockSize / sampleRate;
    const double overhead = (processorTime / engineTime - 1.0) * 100.0;

    std::printf ("processor bench: %.1f s of audio at %.0f Hz in blocks of %d, default parameters, MIDI in most blocks\n",
                 audioSeconds, sampleRate, blockSize);
    std::printf ("  processBlock:        %7.3f s CPU, real-time factor %7.1f\n", processorTime, audioSeconds / processorTime);
    std::printf ("  engine alone:        %7.3f s CPU, real-time factor %7.1f\n", engineTime, audioSeconds / engineTime);
    std::printf ("  processor overhead:  %+6.2f %% (target: at most +5 %%) %s\n", overhead,
                 overhead <= 5.0 ? "ok" : "ABOVE TARGET");
    std::printf ("  same output from both: %s\n", sameOutput ? "yes" : "NO");
    return sameOutput ? 0 : 1;
}
