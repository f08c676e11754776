/*
 * Gives each test a fresh processor with its editor open. Its helpers look a parameter up by ID
 * and read or write its plain, unnormalised value through the parameter tree.
 */
#pragma once

#include "editor/VellanorEditor.h"
#include "processor/VellanorProcessor.h"

#include <gtest/gtest.h>

#include <memory>

namespace vellanor::testing
{
// A fresh processor with its editor open, as a host would have it.
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override { editor = std::make_unique<VellanorEditor> (processor); }
    // Destroys the editor while the processor it was built on is still alive.
    void TearDown() override { editor.reset(); }

    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* p = processor.apvts.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    float plainValue (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

    void setPlainValue (const char* id, float value)
    {
        auto& p = parameter (id);
        // setValueNotifyingHost takes a 0..1 value, so the plain value is normalised through the
        // parameter's range first.
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    VellanorProcessor processor;
    std::unique_ptr<VellanorEditor> editor;
};
} // namespace vellanor::testing
