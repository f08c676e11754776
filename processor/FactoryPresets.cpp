/*
 * Holds the twelve named presets as lists of plain parameter values and applies one by its 1-based
 * id. Applying first returns every ranged parameter of the processor to its default, then sets the
 * row's values in their listed order, each inside its own change gesture. A row with no values,
 * like the first, therefore restores the defaults alone.
 */
#include "processor/FactoryPresets.h"

#include "processor/VellanorProcessor.h"

namespace vellanor
{
// Row i is preset id i + 1. Values are in each parameter's own plain units (wetHiCut 2000 means
// 2000 Hz), not 0..1 proportions.
const std::array<FactoryPreset, numFactoryPresets> factoryPresets { {
    { "Concert Grand", {} },
    { "Saloon Upright",
      { { "model", 1.0f }, { "unisonDetune", 8.0f }, { "brightness", 0.45f }, { "felt", 0.2f },
        { "pickupDrive", 2.5f }, { "mix", 0.4f } } },
    { "Cathedral Strings",
      { { "decayScale", 4.0f }, { "coupling", 1.0f }, { "stereoWidth", 1.0f }, { "mix", 0.45f },
        { "brightness", 0.6f } } },
    { "Felt Wash",
      { { "felt", 1.0f }, { "brightness", 0.3f }, { "decayScale", 2.0f }, { "mix", 0.5f }, { "blend", 0.4f } } },
    { "Glass Harp",
      { { "brightness", 1.0f }, { "stretch", 2.0f }, { "unisonDetune", 0.3f }, { "pickupPos", 0.5f },
        { "blend", 1.0f }, { "mix", 0.5f } } },
    { "Una Corda Veil",
      { { "unaCorda", 1.0f }, { "felt", 0.5f }, { "brightness", 0.35f }, { "mix", 0.45f } } },
    { "Pedal Player",
      { { "redamp", 0.3f }, { "halfPedal", 0.7f }, { "mix", 0.4f }, { "decayScale", 1.5f } } },
    { "Prepared Piano",
      { { "pickupPos", 0.03f }, { "pickupDrive", 6.0f }, { "blend", 1.0f }, { "unisonDetune", 5.0f },
        { "brightness", 0.9f }, { "mix", 0.5f } } },
    { "Subtle Glue",
      { { "mix", 0.15f }, { "decayScale", 0.5f }, { "brightness", 0.5f }, { "stereoWidth", 0.5f } } },
    { "Vocal Under-Glow",
      { { "wetHiCut", 2000.0f }, { "wetLoCut", 120.0f }, { "decayScale", 1.5f }, { "brightness", 0.6f },
        { "duck", 0.3f }, { "mix", 0.35f } } },
    { "Silver Sheen",
      { { "brightness", 0.95f }, { "blend", 1.0f }, { "pickupPos", 0.06f }, { "decayScale", 2.0f },
        { "unisonDetune", 0.5f }, { "wetLoCut", 250.0f }, { "mix", 0.4f } } },
    { "Frozen Cavern",
      { { "freezeInput", 0.6f }, { "coupling", 0.8f }, { "decayScale", 3.0f }, { "stereoWidth", 1.0f },
        { "mix", 0.6f }, { "brightness", 0.55f } } },
} };

void applyFactoryPreset (VellanorProcessor& processor, int presetId)
{
    // Ids are 1-based, so 0 and anything above the count return before any parameter is touched.
    if (presetId < 1 || presetId > numFactoryPresets)
        return;

    // The reset runs first, so a parameter the row does not name falls back to its default instead
    // of keeping the previous preset's value.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

    for (const auto& value : factoryPresets[(size_t) (presetId - 1)].values)
    {
        // An id that the layout does not hold gives nullptr; that entry is skipped and the rest of
        // the row still applies.
        auto* parameter = processor.apvts.getParameter (value.parameterId);

        if (parameter == nullptr)
            continue;

        parameter->beginChangeGesture();
        // The plain value goes through the parameter's range to the host's proportion: pickupPos
        // 0.03, the bottom of 0.03..0.5, becomes 0.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value.plainValue));
        parameter->endChangeGesture();
    }
}
} // namespace vellanor
