#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

using vellanor::testing::findHostedParameter;
using vellanor::testing::loadVellanor;
using vellanor::testing::setHostedParameterFromText;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int settleBlocks = 24;  // the first tuning of all strings, and a resonance built up
constexpr int badBlocks = 24;     // about a quarter of a second with the value that is not finite
constexpr int restoredBlocks = 48;
constexpr int graceBlocks = 2;    // blocks after a change before the output is measured

const char* const floatParameterIds[] = {
    "masterTune", "stretch", "unisonDetune", "decayScale", "brightness", "redamp", "halfPedal",
    "freezeInput", "pickupPos", "pickupDrive", "blend", "unaCorda", "felt", "coupling", "stereoWidth",
    "inputGain", "mix", "outputGain", "predelay", "duck", "wetLoCut", "wetHiCut",
};

enum class Bad
{
    nan,
    plusInfinity,
    minusInfinity
};

float valueOf (Bad bad)
{
    switch (bad)
    {
        case Bad::nan: return std::numeric_limits<float>::quiet_NaN();
        case Bad::plusInfinity: return std::numeric_limits<float>::infinity();
        case Bad::minusInfinity: return -std::numeric_limits<float>::infinity();
    }
    return 0.0f;
}

// Output energy per phase of one run: before, during and after the value that is not finite.
struct Run
{
    bool finite = true;
    double settled = 0.0;
    double whileBad = 0.0;
    double afterRestore = 0.0;
    double lateAfterRestore = 0.0;
};

// Noise through the whole run, so the dry path and the strings always have something to carry.
void fillInput (juce::AudioBuffer<float>& block, juce::Random& random)
{
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const float x = (random.nextFloat() * 2.0f - 1.0f) * 0.1f;
        block.setSample (0, i, x);
        block.setSample (1, i, x);
    }
}

double energyOf (const juce::AudioBuffer<float>& block, bool& finite)
{
    double sum = 0.0;
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const float y = block.getSample (ch, i);
            finite = finite && std::isfinite (y);
            sum += double (y) * y;
        }
    return sum;
}

// The host sets the parameter through JUCE's hosting: the edit controller's
// setParamNormalized at once, and the processor through the parameter changes
// of the next process call. setBad false renders the same input untouched.
Run render (const char* id, Bad bad, bool setBad)
{
    Run run;
    juce::String error;
    auto plugin = loadVellanor (error, sampleRate, blockSize);
    EXPECT_NE (plugin, nullptr) << error;
    if (plugin == nullptr)
        return run;

    auto* parameter = findHostedParameter (*plugin, id);
    EXPECT_NE (parameter, nullptr) << id;
    if (parameter == nullptr)
        return run;

    plugin->prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::Random random (7);
    juce::MidiBuffer midi;

    const int total = settleBlocks + badBlocks + restoredBlocks;
    for (int b = 0; b < total; ++b)
    {
        if (setBad && b == settleBlocks)
            parameter->setValue (valueOf (bad));
        if (setBad && b == settleBlocks + badBlocks)
            parameter->setValue (parameter->getDefaultValue());

        fillInput (block, random);
        plugin->processBlock (block, midi);
        const double e = energyOf (block, run.finite);

        if (b >= settleBlocks / 2 && b < settleBlocks)
            run.settled += e;
        else if (b >= settleBlocks + graceBlocks && b < settleBlocks + badBlocks)
            run.whileBad += e;
        else if (b >= settleBlocks + badBlocks + graceBlocks && b < settleBlocks + badBlocks + restoredBlocks / 2)
            run.afterRestore += e;
        else if (b >= settleBlocks + badBlocks + restoredBlocks / 2)
            run.lateAfterRestore += e;
    }

    plugin->releaseResources();
    return run;
}

const Run& reference()
{
    static const Run run = render ("mix", Bad::nan, false);
    return run;
}

struct Case
{
    const char* id;
    Bad bad;
};

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (const auto* id : floatParameterIds)
        for (auto bad : { Bad::nan, Bad::plusInfinity, Bad::minusInfinity })
            cases.push_back ({ id, bad });
    return cases;
}

void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.id << (c.bad == Bad::nan ? " NaN" : c.bad == Bad::plusInfinity ? " +inf" : " -inf");
}

class HostedNonFiniteValue : public ::testing::TestWithParam<Case>
{
};
} // namespace

// A host's NaN or infinity never reaches the sound as such: the output stays
// finite and audible while the value stands, and is as loud as an untouched
// run's from the first blocks after a finite value is set.
TEST_P (HostedNonFiniteValue, OutputStaysFiniteAndSoundComesBackWithTheNextFiniteValue)
{
    const auto& c = GetParam();
    const auto& untouched = reference();
    ASSERT_TRUE (untouched.finite);
    ASSERT_GT (untouched.whileBad, 0.0);

    const auto run = render (c.id, c.bad, true);

    EXPECT_TRUE (run.finite);
    EXPECT_NEAR (run.settled, untouched.settled, 1e-9 * untouched.settled);
    // -inf on the output level is its floor of -24 dB; nothing else comes near that.
    EXPECT_GT (run.whileBad, 1e-3 * untouched.whileBad);
    EXPECT_GT (run.afterRestore, 0.5 * untouched.afterRestore);
    EXPECT_LT (run.afterRestore, 2.0 * untouched.afterRestore);
    EXPECT_GT (run.lateAfterRestore, 0.8 * untouched.lateAfterRestore);
    EXPECT_LT (run.lateAfterRestore, 1.25 * untouched.lateAfterRestore);
}

INSTANTIATE_TEST_SUITE_P (EveryFloatParameter, HostedNonFiniteValue, ::testing::ValuesIn (allCases()),
                          [] (const ::testing::TestParamInfo<Case>& info)
                          {
                              const auto bad = info.param.bad;
                              return std::string (info.param.id)
                                     + (bad == Bad::nan ? "_NaN" : bad == Bad::plusInfinity ? "_PlusInf" : "_MinusInf");
                          });

// What the host shows and what its typed entry stores: a NaN reads as the
// default's text, infinities as the range ends, and typed "nan" stores the default.
TEST (HostedNonFiniteText, ValueTextsNeverShowAGarbageNumber)
{
    juce::String error;
    auto plugin = loadVellanor (error, sampleRate, blockSize);
    ASSERT_NE (plugin, nullptr) << error;

    for (const auto* id : floatParameterIds)
    {
        auto* p = findHostedParameter (*plugin, id);
        ASSERT_NE (p, nullptr) << id;
        const auto defaultText = p->getText (p->getDefaultValue(), 1024);

        EXPECT_EQ (p->getText (valueOf (Bad::nan), 1024), defaultText) << id;
        EXPECT_EQ (p->getText (valueOf (Bad::plusInfinity), 1024), p->getText (1.0f, 1024)) << id;
        EXPECT_EQ (p->getText (valueOf (Bad::minusInfinity), 1024), p->getText (0.0f, 1024)) << id;

        for (const auto* typed : { "nan", "NaN", "-nan", "inf", "-inf" })
        {
            SCOPED_TRACE (juce::String (id) + " typed " + typed);
            setHostedParameterFromText (*p, "0");
            setHostedParameterFromText (*p, typed);
            const auto shown = p->getCurrentValueAsText();
            EXPECT_TRUE (std::isfinite (p->getValue()));
            EXPECT_FALSE (shown.containsIgnoreCase ("nan") || shown.containsIgnoreCase ("inf")) << shown;
            EXPECT_FALSE (shown.contains ("2147483")) << shown;

            const bool isNan = juce::String (typed).containsIgnoreCase ("nan");
            const bool isMinus = juce::String (typed).startsWith ("-");
            const float expected = isNan ? p->getDefaultValue() : isMinus ? 0.0f : 1.0f;
            EXPECT_FLOAT_EQ (p->getValue(), expected);
        }
    }
}
