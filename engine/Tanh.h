#pragma once

namespace vellanor
{
// The hyperbolic tangent of the output stage, worked out in double precision and rounded to
// float (within one unit in the last place, nearly always the nearest float). tanhOf runs the
// same operations in the same order as tanhOne, eight values at a time where the processor
// has 512-bit lanes, so that both give the same bits.
float tanhOne (float x) noexcept;

// y[i] = tanh (x[i]) for i < n; y may be x.
void tanhOf (const float* x, float* y, int n) noexcept;
} // namespace vellanor
