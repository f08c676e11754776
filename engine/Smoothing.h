#pragma once

namespace vellanor
{
// One-pole glide of a control value towards its target.
struct Smoother
{
    float current = 0.0f;
    float target = 0.0f;
    float coeff = 0.0f;

    float step() noexcept
    {
        current = (current - target) * coeff + target;
        return current;
    }
};

// One-pole low-pass; the output is the new state.
struct OnePole
{
    float coeff = 0.0f;
    float state = 0.0f;

    float step (float x) noexcept
    {
        state = coeff * state + (1.0f - coeff) * x;
        return state;
    }
};
} // namespace vellanor
