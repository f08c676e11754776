/*
 * Delays the mono input by a gliding fractional amount, read with four-point Lagrange
 * interpolation from a power-of-two ring buffer.
 */
#include "engine/PreDelay.h"
#include "engine/Interpolation.h"

namespace vellanor
{
float PreDelay::process (float x) noexcept
{
    buffer[writeIndex] = x;
    writeIndex = (writeIndex + 1) & mask;
    delay = (delay - delayTarget) * coeff + delayTarget;
    // Under one sample of delay, or NaN, the input passes straight through.
    if (! (delay >= 1.0f))
        return x;

    const auto i = static_cast<std::size_t> (delay);
    const float f = delay - static_cast<float> (i);
    const std::size_t b = (writeIndex - i - 1) & mask;
    return lagrange4 (buffer[(b + 1) & mask], buffer[b], buffer[(b - 1) & mask], buffer[(b - 2) & mask], f);
}
} // namespace vellanor
