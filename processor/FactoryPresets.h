#pragma once

#include <array>
#include <vector>

namespace vellanor
{
class VellanorProcessor;

// A named setting of some parameters on top of the defaults.
struct FactoryPreset
{
    struct Value
    {
        const char* parameterId;
        float plainValue;
    };

    const char* name;
    std::vector<Value> values; // applied in this order
};

constexpr int numFactoryPresets = 12;

// Row i is the preset box's item id i + 1.
extern const std::array<FactoryPreset, numFactoryPresets> factoryPresets;

// Every parameter back to its default (no gestures), then the row's values, one
// change gesture each, so hosts record them. Ids outside 1..12 do nothing.
void applyFactoryPreset (VellanorProcessor& processor, int presetId);
} // namespace vellanor
