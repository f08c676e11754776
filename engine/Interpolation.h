#pragma once

namespace vellanor
{
// Weights of the four-point Lagrange interpolation through abscissae -1, 0, 1, 2 at fraction f.
struct LagrangeWeights
{
    float newer, zero, older, older2;
};

inline LagrangeWeights lagrangeWeights (float f) noexcept
{
    constexpr float sixth = 1.0f / 6.0f;
    const float fm1 = f - 1.0f;
    const float fp1 = f + 1.0f;
    const float fm2 = f - 2.0f;
    return { -(fm1 * f * fm2) * sixth, fm1 * fp1 * fm2 * 0.5f, -(fp1 * f * fm2) * 0.5f, fp1 * f * fm1 * sixth };
}

// sNewer is one sample newer than s0, sOlder and sOlder2 one and two older.
inline float lagrange4 (float sNewer, float s0, float sOlder, float sOlder2, const LagrangeWeights& w) noexcept
{
    return sNewer * w.newer + s0 * w.zero + sOlder * w.older + sOlder2 * w.older2;
}

inline float lagrange4 (float sNewer, float s0, float sOlder, float sOlder2, float f) noexcept
{
    return lagrange4 (sNewer, s0, sOlder, sOlder2, lagrangeWeights (f));
}
} // namespace vellanor
