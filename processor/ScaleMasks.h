#pragma once

#include <array>
#include <cstdint>

namespace vellanor
{
// Pitch-class masks of the scales after "All Strings", in the scale parameter's
// item order; bit n is the pitch n semitones above the root.
constexpr int numScaleMasks = 21;
extern const std::array<std::uint16_t, numScaleMasks> scaleMasks;

// 88 key values, 1 where the key's pitch belongs to the scale (every key for
// "All Strings"), from the raw values of scaleType and scaleRoot.
void fillScaleMask (std::array<float, 88>& mask, float scaleTypeValue, float scaleRootValue);
} // namespace vellanor
