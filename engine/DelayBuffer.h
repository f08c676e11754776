#pragma once

#include <cstddef>
#include <vector>

namespace vellanor
{
// Sizes a zeroed power-of-two delay buffer of at least 8 and at least `needed` slots.
inline void sizeDelayBuffer (std::vector<float>& buffer, std::size_t& mask, std::size_t& writeIndex, std::size_t needed)
{
    std::size_t length = 8;
    while (length < needed)
        length *= 2;
    buffer.assign (length, 0.0f);
    mask = length - 1;
    writeIndex = 0;
}
} // namespace vellanor
