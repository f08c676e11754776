#include "processor/VellanorProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

// A saved state is outside input: a project file edited by hand or damaged on
// disk can hold any text as a parameter's value.
namespace vellanor::testing
{
namespace
{
juce::String parameterId (const juce::AudioProcessorParameter& parameter)
{
    return dynamic_cast<const juce::AudioProcessorParameterWithID&> (parameter).paramID;
}

// The processor's own state with one parameter's value replaced by text, and
// brightness moved off its default to show that the rest of the block is taken.
juce::MemoryBlock stateWithValue (VellanorProcessor& source, const juce::String& id, const juce::String& text)
{
    juce::MemoryBlock state;
    source.getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

    for (auto* element : xml->getChildIterator())
    {
        if (element->getStringAttribute ("id") == id)
            element->setAttribute ("value", text);
        else if (element->getStringAttribute ("id") == "brightness")
            element->setAttribute ("value", 0.25);
    }

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

class PoisonedStateTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P (PoisonedStateTest, NoParameterTakesAValueOutsideItsRangeAndTheSoundGoesOn)
{
    VellanorProcessor reference;

    for (auto* parameter : reference.getParameters())
    {
        const auto id = parameterId (*parameter);
        SCOPED_TRACE (id);

        VellanorProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        const auto state = stateWithValue (processor, id, GetParam());
        processor.setStateInformation (state.getData(), (int) state.getSize());

        auto* ranged = processor.apvts.getParameter (id);
        const float raw = processor.apvts.getRawParameterValue (id)->load();
        EXPECT_TRUE (std::isfinite (raw));
        EXPECT_GE (raw, ranged->getNormalisableRange().start);
        EXPECT_LE (raw, ranged->getNormalisableRange().end);
        if (id != "brightness")
        {
            EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("brightness")->load(), 0.25f);
        }

        // A retune sweep's worth of a tone and more: the output stays finite and is not silenced.
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        int nonFinite = 0;
        double energy = 0.0;
        for (int block = 0; block < 16; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, 0.25f * std::sin (0.05f * (float) (block * 512 + i)));

            processor.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    const float y = buffer.getSample (ch, i);
                    nonFinite += std::isfinite (y) ? 0 : 1;
                    energy += block >= 12 && std::isfinite (y) ? (double) y * y : 0.0;
                }
        }
        EXPECT_EQ (nonFinite, 0);
        EXPECT_GT (energy, 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P (ValueTexts, PoisonedStateTest, ::testing::Values ("nan", "-NaN", "inf", "junk"),
                          [] (const auto& test) { return "text" + std::to_string (test.index); });
} // namespace
} // namespace vellanor::testing
