/*
 * Drives the editor's preset combo box through the fixture's editor and processor. The tests check
 * that the box lists the factory presets with IDs starting at one, and that choosing an ID
 * synchronously applies that preset over the defaults to every parameter and to the attached
 * controls. They also check that a later parameter change leaves the preset name shown.
 */
#include "EditorFixture.h"

#include "processor/FactoryPresets.h"

namespace vellanor::testing
{
using EditorPresetBoxTest = EditorFixture;

TEST_F (EditorPresetBoxTest, ListsTheFactoryPresetsUntilOneIsPicked)
{
    auto& box = editor->presetBox;
    EXPECT_EQ (box.getTextWhenNothingSelected(), "Preset...");
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getText(), "");

    ASSERT_EQ (box.getNumItems(), numFactoryPresets);
    for (int i = 0; i < numFactoryPresets; ++i)
    {
        // Item IDs are the preset index plus one, because a combo box treats ID 0 as nothing
        // selected.
        EXPECT_EQ (box.getItemId (i), i + 1);
        EXPECT_EQ (box.getItemText (i), factoryPresets[(size_t) i].name);
    }
}

TEST_F (EditorPresetBoxTest, PickingAPresetAppliesItOnTopOfTheDefaultsAndShowsItsName)
{
    // Every preset, then the first again, so each starts from another preset's values.
    std::vector<int> order;
    for (int id = numFactoryPresets; id >= 1; --id)
        order.push_back (id);
    order.push_back (2);
    order.push_back (1);

    for (const auto id : order)
    {
        const auto& preset = factoryPresets[(size_t) id - 1];
        setPlainValue ("freeze", 1.0f); // not listed by any row: the reset must clear it

        editor->presetBox.setSelectedId (id, juce::sendNotificationSync);
        EXPECT_EQ (editor->presetBox.getText(), preset.name);

        for (auto* p : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            ASSERT_NE (ranged, nullptr);
            // The preset's plain value makes a round trip through the parameter's range, so a
            // snapped or clamped value compares equal to what the parameter can actually hold.
            auto expected = ranged->convertFrom0to1 (ranged->getDefaultValue());
            for (const auto& value : preset.values)
                if (ranged->getParameterID() == value.parameterId)
                    expected = ranged->convertFrom0to1 (ranged->convertTo0to1 (value.plainValue));

            EXPECT_FLOAT_EQ (plainValue (ranged->getParameterID().toRawUTF8()), expected)
                << preset.name << ": " << ranged->getParameterID();
        }

        // The controls follow the preset through their attachments.
        EXPECT_FLOAT_EQ ((float) editor->mixKnob.slider.getValue(), plainValue ("mix")) << preset.name;
        // The choice index plus one, so model index 0 shows as item ID 1.
        EXPECT_EQ (editor->modelChoice.box.getSelectedId(), (int) plainValue ("model") + 1) << preset.name;
        EXPECT_FALSE (editor->freezeToggle.button.getToggleState()) << preset.name;
    }
}

TEST_F (EditorPresetBoxTest, ChangingAParameterAfterwardsKeepsThePresetNameShown)
{
    // ID 4 picks factoryPresets[3], whose name the test expects below; moving the mix knob
    // afterwards must not clear or replace that text.
    editor->presetBox.setSelectedId (4, juce::sendNotificationSync);
    editor->mixKnob.slider.setValue (0.9, juce::sendNotificationSync);
    EXPECT_EQ (editor->presetBox.getText(), "Felt Wash");
    EXPECT_FLOAT_EQ (plainValue ("mix"), 0.9f);
}
} // namespace vellanor::testing
