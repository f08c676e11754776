#pragma once

#include <cstddef>
#include <vector>

namespace vellanor
{
// Fractional, gliding delay of the mono input.
struct PreDelay
{
    std::vector<float> buffer;
    std::size_t mask = 0;
    std::size_t writeIndex = 0;
    float delay = 0.0f;
    float delayTarget = 0.0f;
    float coeff = 0.0f;

    float process (float x) noexcept;
};
} // namespace vellanor
