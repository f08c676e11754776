#pragma once

namespace vellanor
{
// Four-point Lagrange interpolation through abscissae -1, 0, 1, 2 at fraction f:
// sNewer is one sample newer than s0, sOlder and sOlder2 one and two older.
inline float lagrange4 (float sNewer, float s0, float sOlder, float sOlder2, float f) noexcept
{
    constexpr float sixth = 1.0f / 6.0f;
    const float fm1 = f - 1.0f;
    const float fp1 = f + 1.0f;
    const float fm2 = f - 2.0f;
    const float cNewer = -(fm1 * f * fm2) * sixth;
    const float c0 = fm1 * fp1 * fm2 * 0.5f;
    const float cOlder = -(fp1 * f * fm2) * 0.5f;
    const float cOlder2 = fp1 * f * fm1 * sixth;
    return sNewer * cNewer + s0 * c0 + sOlder * cOlder + sOlder2 * cOlder2;
}
} // namespace vellanor
