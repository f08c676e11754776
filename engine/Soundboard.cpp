/*
 * Colours the input on its way into the strings and the string sum on its way out as the body.
 * inject high-passes at 25 Hz, adds a 1500 Hz low-passed copy, then diffuses through two
 * all-passes; radiate diffuses through three, with gains 0.55, 0.50 and 0.45, then low-passes at 6
 * kHz. prepare sets every coefficient and delay for the rate and then clears the state.
 */
#include "engine/Soundboard.h"
#include "engine/DelayBuffer.h"

#include <algorithm>
#include <cmath>

namespace vellanor
{
namespace
{
constexpr double twoPi = 6.283185307179586;
}

void AllpassDelay::setDelay (double samples, float newGain)
{
    // Rounded, as process reads at a whole-sample offset; the buffer is asked for 12 samples
    // beyond that delay.
    delaySamples = static_cast<float> (std::round (samples));
    sizeDelayBuffer (buffer, mask, writeIndex, static_cast<std::size_t> (delaySamples) + 12);
    gain = newGain;
}

void Soundboard::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    hpPole = static_cast<float> (std::exp (-twoPi * 25.0 / sampleRate));
    lpCoeff = static_cast<float> (std::exp (-twoPi * 1500.0 / sampleRate));
    injectAllpass[0].setDelay (sampleRate * 0.0017, 0.45f);
    injectAllpass[1].setDelay (sampleRate * 0.0031, 0.45f);
    static constexpr double radiateMs[3] = { 5.3, 8.9, 12.1 };
    for (int i = 0; i < 3; ++i)
        radiateAllpass[i].setDelay (radiateMs[i] * 0.001 * sampleRate, static_cast<float> (0.55 - 0.05 * i));
    bodyLpCoeff = static_cast<float> (std::exp (-twoPi * 6000.0 / sampleRate));
    clear();
}

void Soundboard::inject (float* block, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float x = block[i];
        hpY = hpPole * hpY + (x - hpX);
        hpX = x;
        lpState = lpCoeff * lpState + (1.0f - lpCoeff) * hpY;
        // Three parts low-passed to one part high-passed, so the band above 1500 Hz stays at a
        // quarter level.
        const float m = 0.75f * lpState + 0.25f * hpY;
        block[i] = injectAllpass[1].process (injectAllpass[0].process (m));
    }
}

void Soundboard::radiate (float* block, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float y = radiateAllpass[2].process (radiateAllpass[1].process (radiateAllpass[0].process (block[i])));
        bodyLpState = bodyLpCoeff * bodyLpState + (1.0f - bodyLpCoeff) * y;
        block[i] = bodyLpState;
    }
}

void Soundboard::clear() noexcept
{
    hpX = hpY = lpState = bodyLpState = 0.0f;
    for (auto& allpass : injectAllpass)
        std::fill (allpass.buffer.begin(), allpass.buffer.end(), 0.0f);
    for (auto& allpass : radiateAllpass)
        std::fill (allpass.buffer.begin(), allpass.buffer.end(), 0.0f);
}
} // namespace vellanor
