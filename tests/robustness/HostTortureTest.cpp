/*
 * Runs one processor under concurrent host traffic for a bounded time, then checks what it left
 * behind. The message thread runs a 2 ms timer that does one host action per tick: editor open,
 * close and paint, saves, restores, damaged restores, factory presets and reconfiguration. At the
 * same time an audio thread calls processBlock on random blocks, a control-surface thread turns
 * design parameters inside gestures, and a host-worker thread saves and reloads state. Only
 * hostLock stands between processBlock and preparation or layout changes; restores, parameter
 * changes and editor work go on without it. The run moves through the torture, quiescing and
 * settling phases so that the final parameter values and state can be compared with the last
 * restore source, while a watchdog thread aborts on a stall.
 */
#include "HostTraffic.h"

#include "processor/FactoryPresets.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Drives one processor from an audio thread, a control-surface thread, a host
// worker thread and the message thread at once, the way the worst hosts do, for a bounded time
// (VELLANOR_TORTURE_SECONDS, default 20; VELLANOR_TORTURE_SEED picks the run).
namespace vellanor::testing
{
namespace
{
using Clock = std::chrono::steady_clock;

// Every block length the audio thread picks is capped at this, so the buffer allocated once at
// this size is never outgrown.
constexpr int largestBlock = 8192;
// Count of consecutive silent noise blocks after a non-finite burst before the audio thread
// reports that sound never came back.
constexpr int recoveryBlockLimit = 64;

// atof gives 0 for text it cannot parse, so unset, unparsable, zero and negative values all yield
// the fallback; a seed of 0 therefore cannot be chosen.
double environmentNumber (const char* name, double fallback)
{
    if (const char* text = std::getenv (name))
        if (const double value = std::atof (text); value > 0.0)
            return value;

    return fallback;
}

// What the threads saw go wrong: a count and the first occurrence per kind,
// reported by the test thread at the end.
class Findings
{
public:
    // Every call counts, but only the first detail per kind is kept, because the post-increment
    // reads 0 only on the first note of that kind.
    void note (const std::string& kind, const std::string& detail)
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (counts[kind]++ == 0)
            firstDetails[kind] = detail;
    }

    // Called from the test thread after every worker has been joined; it raises one gtest failure
    // per kind, in the std::map's key order.
    void report() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (const auto& [kind, count] : counts)
            ADD_FAILURE() << kind << ": " << count << " times; first: " << firstDetails.at (kind);
    }

private:
    mutable std::mutex lock;
    std::map<std::string, int> counts;
    std::map<std::string, std::string> firstDetails;
};

// Draws in [0, total) and subtracts weights until the draw falls inside one; the position becomes
// the enum value. With {15, 30, 15, ...} a draw of 20 passes the first weight, leaving 5, which is
// below 30, so index 1 results. A zero weight is stepped over, because no remaining draw is below
// 0. The total must be positive.
template <typename Kind>
Kind pickWeighted (juce::Random& random, std::initializer_list<int> weights)
{
    int total = 0;
    for (int w : weights)
        total += w;

    int pick = random.nextInt (total);
    int index = 0;
    for (int w : weights)
    {
        if (pick < w)
            break;
        pick -= w;
        ++index;
    }
    return static_cast<Kind> (index);
}

// When the stretch may not hold non-finite input, the last weight is 0, so nonFinite is never
// drawn and the total drops from 100 to 90.
InputKind pickInput (juce::Random& random, bool allowNonFinite)
{
    // silence, noise, square, dc, denormalNoise, hot, nonFinite
    return pickWeighted<InputKind> (random, { 15, 30, 15, 10, 15, 5, allowNonFinite ? 10 : 0 });
}

MidiKind pickMidi (juce::Random& random)
{
    // none, sparse, flood, garbage, sysex, outOfRange, pedalPanic
    return pickWeighted<MidiKind> (random, { 20, 30, 10, 10, 10, 10, 10 });
}

// Mostly what was announced, often more, sometimes nothing at all.
int pickBlockSize (juce::Random& random, int announced)
{
    // Of ten draws: one gives an empty block, two a tiny one of 1–64, one the announced size, one
    // the largest, two something above the announced size, and three somewhere up to the announced
    // size.
    switch (random.nextInt (10))
    {
        case 0: return 0;
        case 1: case 2: return 1 + random.nextInt (64);
        case 3: return juce::jmin (largestBlock, announced);
        case 4: return largestBlock;
        // With 512 announced, this gives 512 + [0, 7680) before the cap; with 8192 announced, the
        // inner jmin leaves a range of 1, so nextInt never gets 0.
        case 5: case 6: return juce::jmin (largestBlock, announced + random.nextInt (largestBlock - juce::jmin (announced, largestBlock - 1)));
        default: return 1 + random.nextInt (juce::jmax (1, juce::jmin (announced, largestBlock)));
    }
}

// The values are drawn with a cast from nextInt (3), so their order and count matter.
enum class Automation
{
    everyBlock,     // every parameter, new values every block
    designMidSweep, // design fields every few blocks, the rest every block
    held            // every parameter every block, the same values for the stretch
};

// A run of blocks that share their kind of input, MIDI and automation.
struct Stretch
{
    // length keeps the drawn size, and blocksLeft counts it down; the audio thread draws a new
    // stretch once blocksLeft reaches 0.
    int length = 0, blocksLeft = 0;
    InputKind input = InputKind::silence;
    MidiKind midi = MidiKind::none;
    Automation automation = Automation::everyBlock;
    bool dampersDown = false; // MIDI control, pedal up, every key damped: the keys fall asleep
    bool burstAtEnd = false;  // a non-finite burst ends the stretch
};

// Held automation sets parameters by position from these 30 values, so it relies on the processor
// having at most 30 parameters. The values are redrawn for every stretch, whatever its automation.
Stretch pickStretch (juce::Random& random, bool allowNonFinite, std::vector<float>& heldValues)
{
    Stretch stretch;
    heldValues.clear();
    for (int i = 0; i < 30; ++i)
        heldValues.push_back (randomNormalised (random));

    // One stretch in five is the sleep stretch: input stays silence and MIDI none, and it ends in
    // a burst only when the audio thread is allowed to inject non-finite input.
    if (random.nextInt (5) == 0)
    {
        // Silence with every damper down until the keys sleep, then a burst.
        stretch.length = 30 + random.nextInt (60);
        stretch.automation = Automation::held;
        stretch.dampersDown = true;
        stretch.burstAtEnd = allowNonFinite;
    }
    else
    {
        stretch.input = pickInput (random, allowNonFinite);
        stretch.midi = pickMidi (random);
        stretch.automation = static_cast<Automation> (random.nextInt (3));
        // Non-finite stretches last 1–3 blocks, so bursts stay short, while other stretches last
        // 1–40.
        stretch.length = stretch.input == InputKind::nonFinite ? 1 + random.nextInt (3) : 1 + random.nextInt (40);
    }

    stretch.blocksLeft = stretch.length;
    return stretch;
}

// One input bus and one output bus, matching the only shapes reconfigure offers the processor.
juce::AudioProcessor::BusesLayout makeLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}

// Values come in getParameters order and skip parameters without an ID. Comparing two processors
// this way relies on both listing the same parameters in the same order.
std::vector<float> rawValues (VellanorProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            values.push_back (processor.apvts.getRawParameterValue (withId->paramID)->load());
    return values;
}

// The private Timer puts timerCallback on the message thread, which owns phase, the editor and
// every plain counter.
class HostTorture : private juce::Timer
{
public:
    // The processor is prepared before any thread exists. Each thread seeds its own Random from
    // seed (audio: seed, message: +1, control surface: +2, worker: +3), so each thread's draws are
    // fixed by the seed even though their interleaving is not.
    HostTorture (double secondsToRun, juce::int64 seedToUse)
        : seconds (secondsToRun), seed (seedToUse), messageRandom (seedToUse + 1)
    {
        std::lock_guard<std::mutex> guard (hostLock);
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        sampleRate = 48000.0;
    }

    // Stopping the timer first keeps a tick from running against members that are being destroyed.
    ~HostTorture() override { stopTimer(); }

    // Runs the message thread's dispatch loop until the run is over.
    void run()
    {
        // The progress stamps are set before the watchdog starts, so its first comparison does not
        // measure from a default time point.
        start = Clock::now();
        lastAudioProgress = lastMessageProgress = start;

        std::thread watchdog ([this] { watch(); });
        std::thread audio ([this] { audioThread(); });
        // These two are members rather than locals because timerCallback joins them when torture
        // ends; the joinable check below avoids a second join.
        controlSurface = std::thread ([this] { controlSurfaceThread(); });
        hostWorker = std::thread ([this] { hostWorkerThread(); });

        // runDispatchLoop blocks until the settling phase calls stopDispatchLoop. Only then do the
        // joins below run, with audio stopped first and finished set last, so the watchdog also
        // covers a hang during the joins.
        startTimer (2);
        juce::MessageManager::getInstance()->runDispatchLoop();

        stopAudio = true;
        audio.join();
        stopSideThreads = true;
        for (auto* side : { &controlSurface, &hostWorker })
            if (side->joinable())
                side->join();
        finished = true;
        watchdog.join();
    }

    // Meant to be called only after run returns, when no other thread touches the processors or
    // counters.
    void checkResults()
    {
        findings.report();

        const auto audioBlocks = blocksProcessed.load();
        std::cout << "torture: " << seconds << " s, seed " << seed << ", " << audioBlocks << " blocks of " << samplesProcessed.load() << " samples ("
                  << countedBlocks.load() << " counted for heap use), " << preparations << " preparations, "
                  << restores << " + " << workerRestores.load() << " restores, " << presets << " presets, " << editorsOpened << " editors, "
                  << nonFiniteBursts.load() << " non-finite bursts (" << burstsIntoSleepingStrings.load() << " into sleeping strings), " << recoveries.load() << " recoveries\n";

        // Each count shows that one part of the run actually happened. The first four ticks
        // guarantee an editor, a restore and a preparation, and the quiescing restore makes
        // restores at least 2.
        EXPECT_GT (audioBlocks, 20) << "the audio thread hardly ran";
        EXPECT_GT (restores, 1);
        EXPECT_GT (editorsOpened, 0);
        EXPECT_GT (preparations, 0);
        EXPECT_GT (nonFiniteBursts.load(), 0);

        // After the last restore nothing but the restored values may stand,
        // however long audio ran and however often the editor was shown.
        EXPECT_EQ (rawValues (processor), rawValues (lastRestoredFrom));

        // Beyond the raw values, the serialised states must match byte for byte.
        juce::MemoryBlock finalState, restoredState;
        processor.getStateInformation (finalState);
        lastRestoredFrom.getStateInformation (restoredState);
        EXPECT_EQ (finalState, restoredState);
    }

private:
    // Advanced only by timerCallback, in declaration order.
    enum class Phase
    {
        torture,    // everything at once
        quiescing,  // automation stops; audio, MIDI and the editor go on
        settling,   // the last restore is in; audio runs on
        done
    };

    //==============================================================================
    void audioThread()
    {
        juce::Random random (seed);
        // Sized once for the worst case: 3 channels is the largest layout width of 2 plus the
        // extra channel a host may pass. Later setSize calls ask to avoid reallocating.
        juce::AudioBuffer<float> buffer (3, largestBlock);
        juce::MidiBuffer midi;
        // Reserved up front so MIDI filling has room before any block is processed.
        midi.ensureSize (1 << 18);

        int recoveryBlocks = -1; // blocks since a non-finite burst without sound; -1 when none is pending
        Stretch stretch;
        std::vector<float> heldValues;
        int blocksSinceDesign = 0;

        while (! stopAudio)
        {
            // Read once per block. With automation off, no bursts are injected and mix is no
            // longer forced, so a pending recovery is dropped rather than reported.
            const bool automate = hostAutomates.load();
            if (! automate)
                recoveryBlocks = -1;

            const bool recovering = recoveryBlocks >= 0;

            // A new stretch may include non-finite input only while the host still automates.
            if (stretch.blocksLeft <= 0)
                stretch = pickStretch (random, automate, heldValues);

            --stretch.blocksLeft;

            if (automate)
            {
                // Held automation rewrites the same values every block. For the sleep stretch,
                // three fields are then forced on top of them each block, so the damper setup
                // survives whatever the held values were.
                if (stretch.automation == Automation::held)
                {
                    auto& parameters = processor.getParameters();
                    for (int i = 0; i < parameters.size(); ++i)
                        parameters[i]->setValueNotifyingHost (heldValues[(size_t) i]);

                    if (stretch.dampersDown)
                        for (auto [id, value] : { std::pair { "freeze", 0.0f }, { "dampersTop", 1.0f }, { "midiMode", 1.0f } })
                            processor.apvts.getParameter (id)->setValueNotifyingHost (value);
                }
                else
                {
                    // everyBlock always sets design fields. designMidSweep counts blocks and fires
                    // at 5, resetting to 0–3, so design changes come every 2–5 blocks: a reset to
                    // 3 fires after 2 blocks and a reset to 0 after 5. The short-circuit means
                    // only mid-sweep stretches advance the counter.
                    const bool design = stretch.automation == Automation::everyBlock || ++blocksSinceDesign >= 5;
                    if (design)
                        blocksSinceDesign = random.nextInt (4);
                    automateParameters (processor, random, design);
                }

                // The dry path must carry the proof that sound is back.
                if (recovering)
                    processor.apvts.getParameter ("mix")->setValueNotifyingHost (0.9f * random.nextFloat());
            }
            // Counts consecutive blocks started without automation. The quiescing phase reads this
            // count to learn that no automated block is still running.
            hostBlocksWithoutAutomation.store (automate ? 0 : hostBlocksWithoutAutomation.load() + 1);

            // Recovery blocks always carry noise, so a silent output means the processor is
            // silent, not its input.
            auto inputKind = recovering ? InputKind::noise : stretch.input;
            // However short the run, it has a burst.
            if (blocksProcessed.load() >= 8 && nonFiniteBursts.load() == 0 && automate)
                inputKind = InputKind::nonFinite;

            // The sleep stretch's last block is a burst, split evenly between quiet NaN and the
            // general non-finite kind.
            if (stretch.burstAtEnd && stretch.blocksLeft == 0 && automate)
                inputKind = random.nextBool() ? InputKind::quietNaN : InputKind::nonFinite;

            const auto midiKind = stretch.midi;

            // Held from reading the prepared configuration through processBlock, so reconfigure
            // cannot change rate, size or layout between the read and the call. It is released
            // before the checks so the message thread is not held up by them.
            std::unique_lock<std::mutex> guard (hostLock);
            const int numIn = processor.getTotalNumInputChannels();
            const int numOut = processor.getTotalNumOutputChannels();
            const int announced = processor.getPreparedBlockSize();
            const double rate = sampleRate;

            // Recovery blocks are 64–2111 samples, never empty, so every one of them gives the
            // output a chance to show sound.
            const int n = recovering ? 64 + random.nextInt (2048) : pickBlockSize (random, announced);
            // Now and then a host passes a channel more than the layout has, or one fewer.
            int channels = juce::jmax (numIn, numOut);
            // One block in twenty gets an extra channel, and one in twenty loses one when more
            // than one exists. With stereo in and out, that gives 3 channels with 2 in and 2 out,
            // or 1 channel with 1 in and 1 out.
            const int shape = random.nextInt (20);
            channels += shape == 0 ? 1 : shape == 1 && channels > 1 ? -1 : 0;
            const int inputs = juce::jmin (numIn, channels);
            const int outputs = juce::jmin (numOut, channels);

            buffer.setSize (channels, n, false, false, true);
            fillInput (buffer, inputs, inputKind, random);

            // Output-only channels hold whatever the host left in them.
            for (int ch = inputs; ch < channels && n > 0; ++ch)
                buffer.getWritePointer (ch)[random.nextInt (n)] = std::numeric_limits<float>::quiet_NaN();

            // fillMidi's result marks blocks that are left out of the heap-allocation check below.
            const bool longEvent = fillMidi (midi, n, midiKind, random);

            // MIDI takes the dampers over and keeps them all down, also after a
            // new preparation: keys fall asleep.
            if (stretch.dampersDown)
            {
                // Added on every block of the stretch, automating or not, so the damper state is
                // restored after a new preparation clears it.
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 0);
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
            }

            // Scanned before processBlock overwrites the buffer in place. The peak comes from
            // finite samples only, and any non-finite one marks the block as a burst.
            float maxInput = 0.0f;
            bool nonFiniteInput = false;
            for (int ch = 0; ch < inputs; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float x = buffer.getSample (ch, i);
                    if (std::isfinite (x))
                        maxInput = juce::jmax (maxInput, std::abs (x));
                    else
                        nonFiniteInput = true;
                }

            // Sampled under the lock before processing, so a burst counts as landing on sleeping
            // strings only if every voice was asleep when it arrived.
            const auto& voices = processor.getEngine().voices;
            const bool allAsleep = std::all_of (std::begin (voices), std::end (voices), [] (const auto& v) { return v.asleep; });

            std::size_t allocations = 0;
            {
                // The counter's scope wraps processBlock alone, so the test's own bookkeeping
                // stays out of the count.
                AllocationCounter counter;
                processor.processBlock (buffer, midi);
                allocations = counter.allocations();
            }
            guard.unlock();

            // Built only when a finding is noted, so its string work happens after the counted
            // region and only on failure.
            const auto describe = [&]
            {
                return "block of " + std::to_string (n) + " samples, announced " + std::to_string (announced) + " at "
                     + std::to_string ((int) rate) + " Hz, " + std::to_string (numIn) + " in / " + std::to_string (numOut)
                     + " out in " + std::to_string (channels) + " channels, input kind " + std::to_string ((int) inputKind) + ", MIDI kind "
                     + std::to_string ((int) midiKind) + ", block " + std::to_string (blocksProcessed.load());
            };

            if (allocationCountingAvailable() && ! longEvent)
            {
                ++countedBlocks;
                if (allocations != 0)
                    findings.note ("heap allocation on the audio thread", std::to_string (allocations) + " in " + describe());
            }

            // Finite output must stay within the bound derived from the input peak, and non-finite
            // output is reported on its own. Any non-zero sample counts as sound for recovery.
            const float bound = outputBound (maxInput);
            bool sound = false;
            for (int ch = 0; ch < outputs; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float y = buffer.getSample (ch, i);
                    if (! std::isfinite (y))
                        findings.note ("non-finite output", "sample " + std::to_string (i) + " of channel "
                                                                + std::to_string (ch) + " in " + describe());
                    else if (std::abs (y) > bound)
                        findings.note ("output above the output chain's bound",
                                       std::to_string (y) + " > " + std::to_string (bound) + " in " + describe());
                    sound = sound || y != 0.0f;
                }

            // A burst block starts, or restarts, the recovery count at 0. For example, after a
            // burst on block 10, silent noise blocks 11 through 74 reach the limit on the 64th,
            // which is reported once before giving up.
            if (nonFiniteInput)
            {
                ++nonFiniteBursts;
                burstsIntoSleepingStrings += allAsleep ? 1 : 0;
                recoveryBlocks = 0;
            }
            else if (recovering)
            {
                if (sound)
                {
                    ++recoveries;
                    recoveryBlocks = -1;
                }
                else if (++recoveryBlocks >= recoveryBlockLimit)
                {
                    findings.note ("no sound after a non-finite burst", std::to_string (recoveryBlockLimit)
                                                                            + " silent blocks of noise, last " + describe());
                    recoveryBlocks = -1;
                }
            }

            // Counted only after the block is fully checked. The watchdog takes a change in
            // blocksProcessed as audio progress.
            samplesProcessed += n;
            ++blocksProcessed;
        }
    }

    // A control surface on its own thread turning design knobs with gestures,
    // so design fields change while the retune sweep runs.
    void controlSurfaceThread()
    {
        juce::Random random (seed + 2);

        while (! stopSideThreads)
        {
            // One random design field per gesture; begin and end stay paired even when the stop
            // flag cuts the loop short.
            auto* parameter = processor.apvts.getParameter (designParameterIds[(size_t) random.nextInt ((int) designParameterIds.size())]);
            parameter->beginChangeGesture();

            // Runs i times for a start of 1–8, with a pause of up to 3 ms between values, so the
            // gesture spans several audio blocks.
            for (int i = 1 + random.nextInt (8); --i >= 0 && ! stopSideThreads;)
            {
                parameter->setValueNotifyingHost (randomNormalised (random));
                std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (3000)));
            }

            parameter->endChangeGesture();
        }
    }

    // A host's background thread saving the project, and now and then loading
    // one of its saves, while everything else goes on.
    void hostWorkerThread()
    {
        juce::Random random (seed + 3);
        std::vector<juce::MemoryBlock> saves;

        while (! stopSideThreads)
        {
            juce::MemoryBlock state;
            // Saved while every other thread is running.
            processor.getStateInformation (state);

            // Every parameter has its element; a scribbled restore may have added
            // elements that match none, which JUCE keeps.
            const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
            for (auto* parameter : processor.getParameters())
            {
                const auto& id = dynamic_cast<juce::AudioProcessorParameterWithID&> (*parameter).paramID;
                if (xml == nullptr || xml->getChildByAttribute ("id", id) == nullptr)
                    findings.note ("a broken state block", "saved while everything ran, " + std::to_string (state.getSize())
                                                               + " bytes, without " + id.toStdString());
            }

            // Keeps the four most recent saves. About one pass in ten then loads one of them,
            // which may be the save just made.
            if (saves.size() >= 4)
                saves.erase (saves.begin());
            saves.push_back (std::move (state));

            if (random.nextInt (10) == 0)
            {
                const auto& load = saves[(size_t) random.nextInt ((int) saves.size())];
                processor.setStateInformation (load.getData(), (int) load.getSize());
                ++workerRestores;
            }

            std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (5000)));
        }
    }

    //==============================================================================
    // The message thread: one host action per tick.
    void timerCallback() override
    {
        // This stamp is the watchdog's only sign that the message thread is alive; a tick that
        // blocks, as on the joins below, stops it.
        lastMessageProgress = Clock::now();
        const double elapsed = std::chrono::duration<double> (Clock::now() - start).count();

        switch (phase)
        {
            case Phase::torture:
                // Torture takes the first 85% of the run, 17 s of the default 20.
                if (elapsed < seconds * 0.85)
                {
                    tortureAction();
                    return;
                }

                // Turning automation off before joining means no parameter is set by another
                // thread once quiescing starts. Joining here also makes sure no worker restore can
                // land after the final restore.
                hostAutomates = false;
                stopSideThreads = true;
                controlSurface.join();
                hostWorker.join();
                phase = Phase::quiescing;
                return;

            case Phase::quiescing:
                // Two whole blocks without automation: none is still being set.
                if (hostBlocksWithoutAutomation.load() < 2)
                    return;

                // The processor is restored from a freshly randomised source, and that source is
                // the reference checkResults compares against.
                randomise (lastRestoredFrom);
                restoreFrom (lastRestoredFrom);
                settleStart = blocksProcessed.load();
                phase = Phase::settling;
                return;

            case Phase::settling:
                if (! editor)
                    openEditor();
                paintEditor();

                // Audio runs at least 20 blocks past the final restore, and up to 200 while time
                // remains. Once elapsed passes seconds, the run ends after 20.
                if (blocksProcessed.load() < settleStart + 20
                    || (blocksProcessed.load() < settleStart + 200 && elapsed < seconds))
                    return;

                // The editor closes through the same path as during torture, and stopping the
                // dispatch loop returns control to run.
                closeEditor();
                phase = Phase::done;
                stopTimer();
                juce::MessageManager::getInstance()->stopDispatchLoop();
                return;

            case Phase::done:
                return;
        }
    }

    // The first four ticks run each kind of action once. Later ticks draw one of twenty cases:
    // three save, three restore a save, two restore random values, one restores a damaged block,
    // three apply a preset, three toggle the editor, one paints it, and four read display values.
    void tortureAction()
    {
        auto& random = messageRandom;

        // However short the run, each kind of action comes at least once.
        switch (ticks++)
        {
            case 0: openEditor(); return;
            case 1: randomise (donor); restoreFrom (donor); return;
            case 2: reconfigure(); return;
            // The first preset is drawn from 1–12, while later ones draw from -1–13.
            case 3: applyFactoryPreset (processor, 1 + random.nextInt (12)); ++presets; return;
            default: break;
        }

        // A new preparation clears the MIDI damper state, so it comes only now and then.
        if (random.nextInt (200) == 0)
        {
            reconfigure();
            return;
        }

        switch (random.nextInt (20))
        {
            case 0: case 1: case 2:
                saveState();
                break;

            case 3: case 4: case 5:
                restoreSaved();
                break;

            case 6: case 7:
                randomise (donor);
                restoreFrom (donor);
                break;

            case 8:
                restoreDamaged();
                break;

            case 9: case 10: case 11:
                applyFactoryPreset (processor, random.nextInt (15) - 1);
                ++presets;
                break;

            case 12: case 13: case 14:
                if (editor)
                {
                    if (random.nextInt (4) == 0)
                        paintEditor();
                    closeEditor();
                }
                else
                {
                    openEditor();
                }
                break;

            case 15:
                paintEditor();
                break;

            default:
                // What the piano view reads on its timer.
                for (auto& level : processor.keyLevels)
                    displaySum += level.load (std::memory_order_relaxed);
                displaySum += processor.pedalDisplay.load (std::memory_order_relaxed)
                            + (float) processor.midiDampersActive.load (std::memory_order_relaxed);
                break;
        }
    }

    // Keeps the eight most recent saves for restoreSaved.
    void saveState()
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        if (savedStates.size() >= 8)
            savedStates.erase (savedStates.begin());
        savedStates.push_back (std::move (state));
    }

    void restoreSaved()
    {
        // Does nothing until something has been saved, and then it is not counted as a restore.
        if (savedStates.empty())
            return;

        const auto& state = savedStates[(size_t) messageRandom.nextInt ((int) savedStates.size())];
        processor.setStateInformation (state.getData(), (int) state.getSize());
        ++restores;
    }

    // Goes through the serialised state, the same path a host's project load takes.
    void restoreFrom (VellanorProcessor& source)
    {
        juce::MemoryBlock state;
        source.getStateInformation (state);
        processor.setStateInformation (state.getData(), (int) state.getSize());
        ++restores;
    }

    // Cut, scribbled-over and poisoned blocks, as broken projects hold them.
    void restoreDamaged()
    {
        auto& random = messageRandom;
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        auto* bytes = static_cast<char*> (state.getData());

        switch (random.nextInt (4))
        {
            case 0:
                // Cut anywhere from empty to full length.
                state.setSize ((size_t) random.nextInt ((int) state.getSize() + 1));
                break;

            case 1:
                // Overwrites 1–16 random bytes. The size is unchanged, so bytes still points into
                // the block.
                for (int i = 1 + random.nextInt (16); --i >= 0;)
                    bytes[random.nextInt ((int) state.getSize())] = (char) random.nextInt (256);
                break;

            case 2:
            {
                // A value that is not a number in range.
                const char* poison[] = { "nan", "inf", "-inf", "1e39", "-1e39", "", "0x7fc00000" };
                // Skips the 8-byte header that copyXmlToBinary writes and drops its terminating
                // byte. Then it finds the first value attribute at or after a random offset of
                // 0–29 and replaces what lies between its quotes.
                auto text = juce::String::fromUTF8 (bytes + 8, (int) state.getSize() - 9);
                const int at = text.indexOf (random.nextInt (30), "value=\"");
                if (at >= 0)
                {
                    const int end = text.indexOfChar (at + 7, '"');
                    text = text.replaceSection (at + 7, end - at - 7, poison[random.nextInt (7)]);
                }
                auto xml = juce::parseXML (text);
                // When the edited text no longer parses, the block is left undamaged and restored
                // as it was.
                if (xml != nullptr)
                {
                    state.reset();
                    juce::AudioProcessor::copyXmlToBinary (*xml, state);
                }
                break;
            }

            default:
                // Random bytes of any length up to 69999, empty included.
                state.setSize ((size_t) random.nextInt (70000));
                for (size_t i = 0; i < state.getSize(); ++i)
                    static_cast<char*> (state.getData())[i] = (char) random.nextInt (256);
                break;
        }

        processor.setStateInformation (state.getData(), (int) state.getSize());
        ++restores;
    }

    // Each parameter goes to a uniformly drawn normalised value through the same call automation
    // uses.
    void randomise (VellanorProcessor& target)
    {
        for (auto* parameter : target.getParameters())
            parameter->setValueNotifyingHost (randomNormalised (messageRandom));
    }

    // A host changing rate, block size and layout between blocks.
    void reconfigure()
    {
        // Half the time the rate comes from a list of common rates and half the time from anywhere
        // between 22050 and 192000. The announced size is drawn the same way, from a list or from
        // 1 to largestBlock.
        auto& random = messageRandom;
        const double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
        const double rate = random.nextBool() ? rates[random.nextInt (7)] : 22050.0 + random.nextDouble() * (192000.0 - 22050.0);
        const int sizes[] = { 1, 32, 64, 128, 256, 441, 512, 1024, 2048, 4096, 8192 };
        const int announced = random.nextBool() ? sizes[random.nextInt (11)] : 1 + random.nextInt (largestBlock);

        const auto mono = juce::AudioChannelSet::mono();
        const auto stereo = juce::AudioChannelSet::stereo();
        const juce::AudioProcessor::BusesLayout accepted[] = { makeLayout (mono, mono), makeLayout (stereo, stereo),
                                                               makeLayout (mono, stereo) };

        // Taken for the whole change, so no processBlock runs while the layout or the preparation
        // is in flux.
        const std::lock_guard<std::mutex> guard (hostLock);
        const auto before = processor.getBusesLayout();
        // Stereo in with mono out must be refused and leave the layout unchanged. Any of the three
        // accepted layouts must then be taken.
        if (processor.setBusesLayout (makeLayout (stereo, mono)) || processor.getBusesLayout() != before)
            findings.note ("a refused layout was taken", "stereo in, mono out");

        // Half the time resources are released first, as some hosts do before a layout change.
        if (random.nextBool())
            processor.releaseResources();

        if (! processor.setBusesLayout (accepted[random.nextInt (3)]))
            findings.note ("an accepted layout was refused", "mono/stereo layout");

        processor.setRateAndBufferSizeDetails (rate, announced);
        processor.prepareToPlay (rate, announced);
        // Written under hostLock for the audio thread, which reads it only to describe a failing
        // block.
        sampleRate = rate;
        ++preparations;
    }

    // Some hosts go through JUCE's active-editor bookkeeping, some call createEditor.
    void openEditor()
    {
        // createEditorIfNeeded records the editor as the processor's active one, while
        // createEditor does not; closeEditor covers both paths.
        editor.reset (messageRandom.nextBool() ? processor.createEditorIfNeeded() : processor.createEditor());
        if (editor == nullptr)
            findings.note ("no editor", "the processor gave no editor");
        else
            ++editorsOpened;
    }

    // As the wrappers do: the processor hears of it before the editor goes.
    void closeEditor()
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    // Sometimes at a size the host chose first, as a resizable host window does.
    void paintEditor()
    {
        // A third of the time the editor is resized to 200–1999 by 150–1549 before painting.
        // Painting is skipped when either side is 0, since no image can be made at that size.
        if (editor == nullptr)
            return;

        if (messageRandom.nextInt (3) == 0)
            editor->setSize (200 + messageRandom.nextInt (1800), 150 + messageRandom.nextInt (1400));

        if (editor->getWidth() <= 0 || editor->getHeight() <= 0)
            return;

        juce::Image frame (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (frame);
        editor->paintEntireComponent (g, true);
    }

    //==============================================================================
    // Aborts the whole run when a thread stops making progress.
    void watch()
    {
        // Hang limit from the environment, 60 s by default, checked every 100 ms. Audio progress
        // is tracked here from block counts, and message progress from the timer's stamps.
        const auto hangLimit = std::chrono::duration<double> (environmentNumber ("VELLANOR_TORTURE_HANG_SECONDS", 60.0));
        auto lastBlocks = blocksProcessed.load();

        while (! finished)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            const auto now = Clock::now();

            if (blocksProcessed.load() != lastBlocks)
            {
                lastBlocks = blocksProcessed.load();
                lastAudioProgress = now;
            }

            const char* stalled = now - lastAudioProgress.load() > hangLimit     ? "audio"
                                  : now - lastMessageProgress.load() > hangLimit ? "message"
                                                                                 : nullptr;
            // Aborts rather than failing the test, because a stalled thread could never be joined
            // and the run would not end.
            if (stalled != nullptr)
            {
                std::fprintf (stderr, "torture: the %s thread made no progress for %.0f s: hang\n", stalled, hangLimit.count());
                std::abort();
            }
        }
    }

    const double seconds;
    const juce::int64 seed;
    // Used only on the message thread.
    juce::Random messageRandom;

    // The processor under test. The other two only serve as sources of serialised state, for
    // torture restores and for the final reference.
    VellanorProcessor processor;
    VellanorProcessor donor;
    VellanorProcessor lastRestoredFrom;

    // Keeps prepareToPlay and layout changes away from processBlock, as hosts do.
    std::mutex hostLock;
    // Written and read only under hostLock.
    double sampleRate = 0.0;

    Findings findings;
    Phase phase = Phase::torture;
    Clock::time_point start;
    // Atomic because the watchdog reads them while the audio and message threads write them.
    std::atomic<Clock::time_point> lastAudioProgress, lastMessageProgress;

    std::thread controlSurface, hostWorker;
    std::atomic<bool> stopAudio { false }, stopSideThreads { false }, hostAutomates { true }, finished { false };
    // hostBlocksWithoutAutomation is written by the audio thread and read by the message thread in
    // the quiescing phase.
    std::atomic<juce::int64> blocksProcessed { 0 }, countedBlocks { 0 }, samplesProcessed { 0 }, hostBlocksWithoutAutomation { 0 };
    std::atomic<int> workerRestores { 0 }, nonFiniteBursts { 0 }, burstsIntoSleepingStrings { 0 }, recoveries { 0 };
    juce::int64 settleStart = 0;

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::vector<juce::MemoryBlock> savedStates;
    // Touched only on the message thread and read by checkResults after every thread has been
    // joined. workerRestores is atomic because the worker thread writes it.
    int restores = 0, presets = 0, preparations = 0, editorsOpened = 0, ticks = 0;
    // Gathers the display reads made during torture.
    float displaySum = 0.0f;
};
} // namespace

// The fractional part of the seed is truncated by the cast, and an unset, unparsable or
// non-positive value falls back to the default.
TEST (HostTortureTest, SurvivesEverythingAtOnce)
{
    const double seconds = environmentNumber ("VELLANOR_TORTURE_SECONDS", 20.0);
    const auto seed = (juce::int64) environmentNumber ("VELLANOR_TORTURE_SEED", 20240601.0);

    auto torture = std::make_unique<HostTorture> (seconds, seed);
    torture->run();
    torture->checkResults();
}
} // namespace vellanor::testing
