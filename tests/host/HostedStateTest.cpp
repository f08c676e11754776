/*
 * Saves a state from one hosted instance after twelve of its parameters have been set through
 * typed text. It then restores that state into a second freshly loaded instance and requires the
 * first thirty parameters of both instances to agree in normalised value and in displayed text.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

using vellanor::testing::findHostedParameter;
using vellanor::testing::loadVellanor;
using vellanor::testing::setHostedParameterFromText;

namespace
{
constexpr int numOwnParameters = 30;

std::unique_ptr<juce::AudioPluginInstance> load()
{
    juce::String error;
    auto plugin = loadVellanor (error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}
} // namespace

// The host saves the project with one instance and opens it in another.
TEST (HostedState, SavedStateRestoresIntoASecondInstance)
{
    auto first = load();
    auto second = load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    const std::pair<const char*, const char*> changes[] = {
        { "model", "Upright" }, { "masterTune", "432" }, { "temperament", "Kirnberger III" },
        { "decayScale", "2.5" }, { "freeze", "On" }, { "mix", "0.8" }, { "dampersTop", "80" },
        { "midiMode", "Off" }, { "predelay", "120" }, { "wetHiCut", "8000" },
        { "scaleRoot", "F#" }, { "scaleType", "Blues" },
    };

    for (const auto& [id, text] : changes)
    {
        auto* p = findHostedParameter (*first, id);
        ASSERT_NE (p, nullptr) << id;
        setHostedParameterFromText (*p, text);
        // Each change must move its parameter off the default value. Otherwise a restore that only
        // reset everything to defaults would pass the comparison below.
        ASSERT_NE (p->getValue(), p->getDefaultValue()) << id << " did not take " << text;
    }

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    second->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    // Both the value and its text are compared, so a mismatch shows in whichever form the host
    // displays.
    for (int i = 0; i < numOwnParameters; ++i)
    {
        auto* saved = first->getParameters()[i];
        auto* restored = second->getParameters()[i];
        EXPECT_FLOAT_EQ (restored->getValue(), saved->getValue()) << saved->getName (100);
        EXPECT_EQ (restored->getCurrentValueAsText(), saved->getCurrentValueAsText()) << saved->getName (100);
    }
}
