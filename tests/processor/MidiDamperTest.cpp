#include "ProcessorTestSupport.h"

#include "processor/ScaleMasks.h"

#include <cmath>
#include <limits>
#include <vector>

namespace vellanor
{
namespace
{
constexpr int numKeys = VellanorProcessor::numKeys;
constexpr int keyOfNote (int note) { return note - 21; }

// Blocks of no samples run the whole MIDI and damper logic without audio.
class MidiDamperTest : public ::testing::Test
{
protected:
    void SetUp() override { processor.prepareToPlay (48000.0, 64); }

    void send (std::initializer_list<juce::MidiMessage> messages)
    {
        auto midi = testing::midiOf (messages);
        juce::AudioBuffer<float> empty (2, 0);
        processor.processBlock (empty, midi);
    }

    float open (int key) const { return processor.getKeyOpenTargets()[(size_t) key]; }

    // Damper targets that the engine really received.
    float engineTarget (int key) const { return processor.getEngine().voices[key].openTarget; }

    std::vector<int> openKeys() const
    {
        std::vector<int> keys;
        for (int k = 0; k < numKeys; ++k)
            if (open (k) > 0.0f)
                keys.push_back (k);
        return keys;
    }

    VellanorProcessor processor;
};

TEST_F (MidiDamperTest, FreeStateOpensEveryStringOfTheScale)
{
    send ({});
    for (int k = 0; k < numKeys; ++k)
    {
        EXPECT_EQ (open (k), 1.0f) << k;
        EXPECT_EQ (engineTarget (k), 1.0f) << k;
    }
    EXPECT_EQ (processor.midiDampersActive.load(), 0);

    // In the free state dampersTop plays no part: keys above it outside the scale stay damped.
    testing::setPlain (processor, "scaleType", 21.0f); // Major Triad, root C
    send ({});
    EXPECT_EQ (open (keyOfNote (108)), 1.0f); // C8
    EXPECT_EQ (open (keyOfNote (107)), 0.0f); // B7, above dampersTop
    EXPECT_EQ (engineTarget (keyOfNote (107)), 0.0f);
}

TEST_F (MidiDamperTest, HeldKeysAndKeysAboveDampersTopOpenUnderMidiControl)
{
    send ({ testing::noteOn (60) }); // C4, key 39
    EXPECT_TRUE (processor.hasSeenMidi());
    EXPECT_EQ (processor.midiDampersActive.load(), 1);

    std::vector<int> expected { 39 };
    for (int k = 66; k < numKeys; ++k) // dampersTop 66: keys 66 to 87 have no damper
        expected.push_back (k);
    EXPECT_EQ (openKeys(), expected);
    EXPECT_EQ (engineTarget (39), 1.0f);
    EXPECT_EQ (engineTarget (40), 0.0f);

    // Key 65 is the last damped one; raising dampersTop to 88 damps everything.
    EXPECT_EQ (open (65), 0.0f);
    testing::setPlain (processor, "dampersTop", 88.0f);
    send ({});
    EXPECT_EQ (openKeys(), std::vector<int> { 39 });

    send ({ testing::noteOff (60) });
    EXPECT_TRUE (openKeys().empty());
}

// A host can store NaN in a switch or choice; the damper logic reads such a
// value as the parameter's default (MIDI control on, no scale).
TEST_F (MidiDamperTest, NonFiniteSwitchAndScaleValuesReadAsTheirDefaults)
{
    for (const char* id : { "midiMode", "scaleType", "scaleRoot" })
        processor.apvts.getRawParameterValue (id)->store (std::numeric_limits<float>::quiet_NaN());

    send ({ testing::noteOn (60) });
    EXPECT_EQ (processor.midiDampersActive.load(), 1);

    std::vector<int> expected { 39 };
    for (int k = 66; k < numKeys; ++k)
        expected.push_back (k);
    EXPECT_EQ (openKeys(), expected);
}

TEST_F (MidiDamperTest, NoteOnWithVelocityZeroReleasesTheKey)
{
    send ({ testing::noteOn (69), testing::noteOn (70) });
    EXPECT_TRUE (processor.getKeysHeld()[48]);
    send ({ testing::noteOn (69, 0) });
    EXPECT_FALSE (processor.getKeysHeld()[48]);
    EXPECT_TRUE (processor.getKeysHeld()[49]);
}

TEST_F (MidiDamperTest, EveryChannelCounts)
{
    send ({ testing::noteOn (30, 90, 16), testing::controller (64, 127, 9) });
    EXPECT_TRUE (processor.getKeysHeld()[keyOfNote (30)]);
    EXPECT_FLOAT_EQ (processor.getSustainPedal(), 1.0f);
}

TEST_F (MidiDamperTest, NotesOutsideThePianoChangeNothing)
{
    send ({ testing::noteOn (20), testing::noteOn (109), testing::noteOff (20), testing::noteOff (127),
            testing::noteOn (0) });
    EXPECT_FALSE (processor.hasSeenMidi());
    EXPECT_EQ (processor.midiDampersActive.load(), 0);
    for (int k = 0; k < numKeys; ++k)
        EXPECT_EQ (open (k), 1.0f);

    // The extremes of the range do count.
    send ({ testing::noteOn (21), testing::noteOn (108) });
    EXPECT_TRUE (processor.getKeysHeld()[0]);
    EXPECT_TRUE (processor.getKeysHeld()[87]);
}

TEST_F (MidiDamperTest, OtherMessagesAreIgnored)
{
    send ({ testing::controller (1, 100), testing::controller (7, 10),
            juce::MidiMessage::pitchWheel (1, 9000), juce::MidiMessage::programChange (1, 3),
            juce::MidiMessage::channelPressureChange (1, 50) });
    EXPECT_FALSE (processor.hasSeenMidi());
}

TEST_F (MidiDamperTest, AllNotesOffAndAllSoundOffReleaseKeysOnly)
{
    for (int number : { 120, 123 })
    {
        send ({ testing::noteOn (40), testing::noteOn (50), testing::controller (64, 64) });
        send ({ testing::controller (number, 0) });

        for (bool held : processor.getKeysHeld())
            EXPECT_FALSE (held) << number;

        EXPECT_TRUE (processor.hasSeenMidi()) << number;
        EXPECT_FLOAT_EQ (processor.getSustainPedal(), 64.0f / 127.0f) << number;
    }

    // Neither counts as MIDI seen on its own.
    processor.prepareToPlay (48000.0, 64);
    send ({ testing::controller (120, 0), testing::controller (123, 0) });
    EXPECT_FALSE (processor.hasSeenMidi());
}

struct PedalCase
{
    int value;
    float halfPedal;
    float lift;
    float tolerance;
};

TEST_F (MidiDamperTest, PedalCurve)
{
    const std::vector<PedalCase> cases {
        { 0, 0.5f, 0.0f, 0.0f },        { 25, 0.5f, 0.0f, 0.0f },
        { 26, 0.5f, 6.0e-5f, 2.0e-5f }, { 64, 0.5f, 0.257f, 0.002f },
        { 101, 0.5f, 0.984f, 0.002f },  { 102, 0.5f, 1.0f, 0.0f },
        { 127, 0.5f, 1.0f, 0.0f },      { 64, 0.0f, 0.086f, 0.002f },
        { 64, 1.0f, 0.762f, 0.002f },
    };

    // Key 10 is damped and in the scale; what opens it is the pedal alone.
    for (const auto& c : cases)
    {
        testing::setPlain (processor, "halfPedal", c.halfPedal);
        send ({ testing::controller (64, c.value) });
        EXPECT_NEAR (open (10), c.lift, c.tolerance) << c.value << " at " << c.halfPedal;
        EXPECT_FLOAT_EQ (processor.pedalDisplay.load(), (float) c.value / 127.0f);
    }
}

TEST_F (MidiDamperTest, PedalLiftsOnlyTheScaleWhileHeldAndTopKeysStayOpen)
{
    testing::setPlain (processor, "scaleType", 1.0f); // Major (Ionian)
    testing::setPlain (processor, "scaleRoot", 0.0f); // C
    send ({ testing::controller (64, 127), testing::noteOn (61) }); // C#4 held, outside the scale

    EXPECT_EQ (open (39), 1.0f);                // C4, in the scale
    EXPECT_EQ (open (40), 1.0f);                // C#4, held
    EXPECT_EQ (open (42), 0.0f);                // D#4, outside the scale
    EXPECT_EQ (open (keyOfNote (97)), 1.0f);    // C#7, above dampersTop and outside the scale

    send ({ testing::controller (64, 0) });
    EXPECT_EQ (open (39), 0.0f);
    EXPECT_EQ (open (40), 1.0f);
}

TEST_F (MidiDamperTest, ModeOffReturnsToTheFreeStateButPedalStillDisplays)
{
    send ({ testing::noteOn (60) });
    testing::setPlain (processor, "midiMode", 0.0f);
    send ({ testing::controller (64, 100) });

    EXPECT_EQ (processor.midiDampersActive.load(), 0);
    EXPECT_FLOAT_EQ (processor.pedalDisplay.load(), 100.0f / 127.0f);
    for (int k = 0; k < numKeys; ++k)
        EXPECT_EQ (open (k), 1.0f);

    // Held keys survive the change of mode; switching back is MIDI control at once.
    testing::setPlain (processor, "midiMode", 1.0f);
    send ({});
    EXPECT_EQ (processor.midiDampersActive.load(), 1);
    EXPECT_EQ (open (39), 1.0f);
}

TEST_F (MidiDamperTest, MidiSeenWhileModeOffCountsWhenSwitchedOn)
{
    testing::setPlain (processor, "midiMode", 0.0f);
    send ({ testing::noteOn (45) });
    EXPECT_EQ (processor.midiDampersActive.load(), 0);
    testing::setPlain (processor, "midiMode", 1.0f);
    send ({});
    EXPECT_EQ (processor.midiDampersActive.load(), 1);
    EXPECT_EQ (open (keyOfNote (45)), 1.0f);
    EXPECT_EQ (open (0), 0.0f);
}

// Bits of the masks, counted from the root: the intervals of each scale.
TEST (ScaleMasks, IntervalsOfEveryScale)
{
    const std::vector<std::vector<int>> intervals {
        { 0, 2, 4, 5, 7, 9, 11 }, { 0, 2, 3, 5, 7, 8, 10 }, { 0, 2, 3, 5, 7, 8, 11 }, { 0, 2, 3, 5, 7, 9, 11 },
        { 0, 2, 3, 5, 7, 9, 10 }, { 0, 1, 3, 5, 7, 8, 10 }, { 0, 2, 4, 6, 7, 9, 11 }, { 0, 2, 4, 5, 7, 9, 10 },
        { 0, 1, 3, 5, 6, 8, 10 }, { 0, 2, 4, 7, 9 },        { 0, 3, 5, 7, 10 },       { 0, 3, 5, 6, 7, 10 },
        { 0, 2, 4, 6, 8, 10 },    { 0, 2, 3, 5, 6, 8, 9, 11 }, { 0, 1, 3, 4, 6, 7, 9, 10 }, { 0, 2, 4, 6, 7, 9, 10 },
        { 0, 1, 3, 4, 6, 8, 10 }, { 0, 2, 4, 5, 7, 9, 10, 11 }, { 0, 2, 4, 5, 7, 8, 9, 11 }, { 0, 2, 3, 4, 5, 7, 9, 10 },
        { 0, 4, 7 },
    };
    ASSERT_EQ (intervals.size(), (size_t) numScaleMasks);

    for (int t = 0; t < numScaleMasks; ++t)
    {
        // Root D: key k's interval above the root is (k + 21 - 2) mod 12.
        std::array<float, 88> mask;
        fillScaleMask (mask, (float) (t + 1), 2.0f);

        for (int k = 0; k < 88; ++k)
        {
            const int interval = (k + 19) % 12;
            const bool inScale = std::find (intervals[(size_t) t].begin(), intervals[(size_t) t].end(), interval)
                                 != intervals[(size_t) t].end();
            ASSERT_EQ (mask[(size_t) k], inScale ? 1.0f : 0.0f) << "scale " << t + 1 << " key " << k;
        }
    }
}

TEST (ScaleMasks, RootsAndAllStrings)
{
    std::array<float, 88> mask;

    fillScaleMask (mask, 1.0f, 0.0f); // Major, C
    EXPECT_EQ (mask[39], 1.0f);       // C4
    EXPECT_EQ (mask[40], 0.0f);       // C#4

    fillScaleMask (mask, 1.0f, 9.0f); // Major, A
    EXPECT_EQ (mask[0], 1.0f);        // A0
    EXPECT_EQ (mask[1], 0.0f);        // A#0

    fillScaleMask (mask, 21.0f, 0.0f); // Major Triad, C: only C, E and G
    for (int k = 0; k < 88; ++k)
    {
        const int pitchClass = (k + 21) % 12;
        EXPECT_EQ (mask[(size_t) k], (pitchClass == 0 || pitchClass == 4 || pitchClass == 7) ? 1.0f : 0.0f) << k;
    }

    for (float root : { 0.0f, 5.0f, 11.0f })
    {
        fillScaleMask (mask, 0.0f, root);
        for (float value : mask)
            EXPECT_EQ (value, 1.0f);
    }
}

// With MIDI control, the strings of a held key ring on after the input stops; a
// damped key's strings die away.
TEST (MidiDamperSound, HeldKeyRingsLouderThanADampedOne)
{
    const auto tailEnergy = [] (bool holdKey, std::array<float, 88>* levels)
    {
        VellanorProcessor processor;
        testing::setPlain (processor, "mix", 1.0f);
        testing::setPlain (processor, "dampersTop", 88.0f);
        processor.prepareToPlay (48000.0, 512);

        // A0 is key 0; MIDI note 69 is A4, key 48. Control by MIDI starts with a pedal-up message.
        auto start = testing::midiOf ({ testing::controller (64, 0) });
        if (holdKey)
            start.addEvent (testing::noteOn (69), 1);

        double tail = 0.0;

        for (int block = 0; block < 60; ++block)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            if (block < 20)
            {
                testing::fillNoise (buffer, block, 0.3f);
            }
            else
            {
                buffer.clear();
            }

            juce::MidiBuffer midi;
            processor.processBlock (buffer, block == 0 ? start : midi);

            if (block >= 40)
                tail += testing::energy (buffer);
        }

        if (levels != nullptr)
            for (int k = 0; k < 88; ++k)
                (*levels)[(size_t) k] = processor.keyLevels[(size_t) k].load();

        return tail;
    };

    std::array<float, 88> levels {};
    const double held = tailEnergy (true, &levels);
    const double damped = tailEnergy (false, nullptr);

    EXPECT_GT (held, 0.0);
    EXPECT_GT (held, 10.0 * damped);
    EXPECT_GT (levels[48], 10.0f * levels[47]);
    EXPECT_GT (levels[48], 10.0f * levels[50]);
}
} // namespace
} // namespace vellanor
