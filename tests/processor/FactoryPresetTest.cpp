/*
 * Checks the factory preset table and applyFactoryPreset. It checks the row names and order, and
 * that applying a row sets its listed parameters to on-grid values while every other parameter
 * returns to its default. It also checks that each listed parameter gets exactly one begin/end
 * gesture pair with no two gestures open at once, and that ids outside the table change nothing.
 * The fixture attaches one GestureCounter to every parameter in SetUp and detaches it in TearDown.
 * scramble() moves values off their defaults first, so a preset that fails to reset a parameter
 * shows up.
 */
#include "ProcessorTestSupport.h"

#include "processor/FactoryPresets.h"

#include <map>
#include <string>

namespace vellanor
{
namespace
{
// Counts the change gestures that a host would record, per parameter index.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}

    // begins and ends are keyed by parameter index. open counts begins not yet matched by an end,
    // and maxOpen keeps its peak, so two overlapping gestures would push maxOpen to 2.
    void parameterGestureChanged (int index, bool starting) override
    {
        // operator[] inserts a zero entry for an unseen index, so the first gesture on an index
        // counts as 1.
        ++(starting ? begins : ends)[index];
        open += starting ? 1 : -1;
        maxOpen = std::max (maxOpen, open);
    }

    // Called after scramble() so that only the gestures made by the preset under test are counted.
    void reset()
    {
        begins.clear();
        ends.clear();
        open = maxOpen = 0;
    }

    std::map<int, int> begins, ends;
    int open = 0, maxOpen = 0;
};

class FactoryPresetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (&gestures);
    }

    void TearDown() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (&gestures);
    }

    // Moves every parameter away from its default.
    void scramble()
    {
        // Values are normalised, so a default of 0.3 goes to 0.9 and a default of 0.5 goes to 0.1;
        // either way each value ends at least 0.4 away from its default.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.9f : 0.1f);
    }

    VellanorProcessor processor;
    GestureCounter gestures;
};

TEST_F (FactoryPresetTest, TableNames)
{
    const std::vector<std::string> names { "Concert Grand", "Saloon Upright", "Cathedral Strings", "Felt Wash",
                                           "Glass Harp", "Una Corda Veil", "Pedal Player", "Prepared Piano",
                                           "Subtle Glue", "Vocal Under-Glow", "Silver Sheen", "Frozen Cavern" };
    // ASSERT stops the test here, so the loop below never indexes past the end of factoryPresets.
    ASSERT_EQ (factoryPresets.size(), names.size());

    size_t pairs = 0;
    for (size_t i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ (factoryPresets[i].name, names[i]);
        pairs += factoryPresets[i].values.size();
    }
    // Total number of parameter/value pairs across all rows; adding or dropping a single pair
    // anywhere changes it.
    EXPECT_EQ (pairs, 59u);
}

TEST_F (FactoryPresetTest, EveryRowGivesItsValuesOverDefaultsWithOneGesturePerPair)
{
    for (int id = 1; id <= numFactoryPresets; ++id)
    {
        // Preset ids are 1-based, so id 1 reads row 0.
        const auto& row = factoryPresets[(size_t) (id - 1)];
        SCOPED_TRACE (row.name);

        // Scrambling before each row means a parameter the row leaves out must be reset by the
        // preset itself, not carried over from the previous row.
        scramble();
        gestures.reset();
        applyFactoryPreset (processor, id);

        std::map<juce::String, float> listed;
        for (const auto& value : row.values)
            listed[value.parameterId] = value.plainValue;

        const auto& parameters = processor.getParameters();
        for (int index = 0; index < parameters.size(); ++index)
        {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
            const auto parameterId = parameter->getParameterID();
            const auto it = listed.find (parameterId);
            // A listed parameter must see exactly one begin and one end; an unlisted one must see
            // none, even though it is reset to its default.
            const int expectedGestures = it != listed.end() ? 1 : 0;

            if (it != listed.end())
            {
                const float expected = parameter->convertFrom0to1 (parameter->convertTo0to1 (it->second));
                EXPECT_FLOAT_EQ (testing::rawValue (processor, parameterId.toRawUTF8()), expected) << parameterId;
                EXPECT_NEAR (expected, it->second, 1.0e-4f) << parameterId << " lies on its grid";
            }
            else
            {
                EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameterId;
            }

            // An index that never gestured reads 0 here, because operator[] inserts a zero entry.
            EXPECT_EQ (gestures.begins[index], expectedGestures) << parameterId;
            EXPECT_EQ (gestures.ends[index], expectedGestures) << parameterId;
        }

        // maxOpen of at most 1 means gestures ran one after another; open back at 0 means every
        // begin was closed.
        EXPECT_LE (gestures.maxOpen, 1);
        EXPECT_EQ (gestures.open, 0);
    }
}

TEST_F (FactoryPresetTest, NamedExamples)
{
    applyFactoryPreset (processor, 2); // Saloon Upright
    EXPECT_EQ (processor.apvts.getParameter ("model")->getCurrentValueAsText(), "Upright");
    EXPECT_EQ (processor.apvts.getParameter ("mix")->getCurrentValueAsText(), "40 %");
    EXPECT_FLOAT_EQ (testing::rawValue (processor, "unisonDetune"), 8.0f);
    EXPECT_FLOAT_EQ (testing::rawValue (processor, "masterTune"), 440.0f);
    EXPECT_FLOAT_EQ (testing::rawValue (processor, "midiMode"), 1.0f);

    // freeze is switched on first, so reading 0 afterwards shows Frozen Cavern turns it off rather
    // than leaving it as it was.
    testing::setPlain (processor, "freeze", 1.0f);
    applyFactoryPreset (processor, 12); // Frozen Cavern
    EXPECT_FLOAT_EQ (testing::rawValue (processor, "freeze"), 0.0f);

    applyFactoryPreset (processor, 10); // Vocal Under-Glow
    EXPECT_FLOAT_EQ (testing::rawValue (processor, "wetHiCut"), 2000.0f);
    EXPECT_FLOAT_EQ (testing::rawValue (processor, "wetLoCut"), 120.0f);

    // Applied after Vocal Under-Glow so both cut filters must be overwritten: wetLoCut goes from
    // 120 to 250 and wetHiCut goes from 2000 back to 20000.
    applyFactoryPreset (processor, 11); // Silver Sheen
    EXPECT_FLOAT_EQ (testing::rawValue (processor, "wetLoCut"), 250.0f);
    EXPECT_FLOAT_EQ (testing::rawValue (processor, "wetHiCut"), 20000.0f);
}

TEST_F (FactoryPresetTest, ConcertGrandIsTheDefaults)
{
    // A freshly built processor holds every default. Applying preset 8 first moves values away, so
    // preset 1 must restore each one.
    VellanorProcessor fresh;
    applyFactoryPreset (processor, 8);
    applyFactoryPreset (processor, 1);
    EXPECT_EQ (testing::allParameterValues (processor), testing::allParameterValues (fresh));
}

TEST_F (FactoryPresetTest, IdsOutsideTheTableChangeNothing)
{
    scramble();
    const auto before = testing::allParameterValues (processor);
    gestures.reset();

    // 0 and -1 lie below the 1-based ids, 13 is one past the twelve rows, and 1000 is far outside.
    for (int id : { 0, 13, -1, 1000 })
        applyFactoryPreset (processor, id);

    EXPECT_EQ (testing::allParameterValues (processor), before);
    // No gesture was begun on any parameter, so the host would record nothing.
    EXPECT_TRUE (gestures.begins.empty());
}
} // namespace
} // namespace vellanor
