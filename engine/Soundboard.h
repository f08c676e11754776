#pragma once

#include <cstddef>
#include <vector>

namespace vellanor
{
// Schroeder all-pass with a delay of delaySamples + 1 samples.
struct AllpassDelay
{
    std::vector<float> buffer;
    std::size_t mask = 0;
    std::size_t writeIndex = 0;
    float gain = 0.55f;
    float delaySamples = 100.0f;

    void setDelay (double samples, float newGain);

    float process (float x) noexcept
    {
        const auto d = static_cast<std::size_t> (delaySamples);
        const float v = buffer[(writeIndex - d - 1) & mask] - gain * x;
        buffer[writeIndex] = x + gain * v;
        writeIndex = (writeIndex + 1) & mask;
        return v;
    }
};

// Injection of the input into the strings and radiation of the string sum as the body.
struct Soundboard
{
    double sampleRate = 48000.0;
    float hpPole = 0.995f;
    float hpX = 0.0f;
    float hpY = 0.0f;
    float lpCoeff = 0.0f;
    float lpState = 0.0f;
    AllpassDelay radiateAllpass[3];
    AllpassDelay injectAllpass[2];
    float bodyLpCoeff = 0.0f;
    float bodyLpState = 0.0f;

    void prepare (double newSampleRate);
    void inject (float* block, int n) noexcept;
    void radiate (float* block, int n) noexcept;
    void clear() noexcept;
};
} // namespace vellanor
