/*
 * Shared helpers for the engine tests: they build an engine ready to run from a parameter
 * snapshot, make repeatable stereo noise, feed buffers through the engine in fixed blocks, and
 * measure the output in frequency. makeEngine hands over the snapshot and one damper target for
 * all 88 keys, then calls prepare and reset. Each new Noise starts from the same state, so buffers
 * built with it repeat exactly. demodulate, magnitudeSpectrum and centsBetween turn rendered
 * output into levels, phases, spectra and pitch offsets.
 */
#pragma once

#include "engine/EngineParams.h"
#include "engine/ResonanceEngine.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

namespace vellanor::test
{
// A snapshot as the processor pulls it with every parameter at its default.
inline EngineParams pulledDefaults()
{
    EngineParams p;
    // The one field set here apart from EngineParams' own defaults.
    p.dampersTop = 65;
    return p;
}

inline std::unique_ptr<ResonanceEngine> makeEngine (double sampleRate, const EngineParams& p, float open = 1.0f)
{
    auto engine = std::make_unique<ResonanceEngine>();
    engine->setParameters (p);
    float targets[88];
    for (auto& t : targets)
        t = open;
    engine->setKeyOpen (targets);
    engine->prepare (sampleRate, 512);
    engine->reset();
    return engine;
}

// Deterministic white noise in -1..1.
struct Noise
{
    std::uint32_t state = 12345u;
    float next()
    {
        // Linear congruential step; unsigned arithmetic wraps modulo 2^32, so the sequence is the
        // same on every platform.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits, 0..16777215, divided by 2^23 give 0 up to just under 2; subtracting 1
        // gives -1 up to just under 1 (0 maps to -1, 8388608 maps to 0).
        return static_cast<float> (state >> 8) / 8388608.0f - 1.0f;
    }
};

struct StereoBuffer
{
    std::vector<float> left, right;
    explicit StereoBuffer (std::size_t n = 0) : left (n, 0.0f), right (n, 0.0f) {}
};

// Runs the whole input through the engine in blocks, as a host would.
inline StereoBuffer runEngine (ResonanceEngine& engine, const StereoBuffer& in, int blockSize = 512)
{
    StereoBuffer out (in.left.size());
    const auto total = static_cast<int> (in.left.size());
    for (int pos = 0; pos < total; pos += blockSize)
    {
        // The last block may be short: with 1000 samples and blocks of 512, the calls take 512 and
        // then 488.
        const int n = std::min (blockSize, total - pos);
        engine.process (in.left.data() + pos, in.right.data() + pos, out.left.data() + pos, out.right.data() + pos, n);
    }
    return out;
}

inline StereoBuffer noiseBurst (std::size_t length, std::size_t burstLength, float amplitude)
{
    StereoBuffer in (length);
    Noise noise;
    // A burst longer than the buffer stops at its end, and every sample after the burst stays zero
    // from the constructor.
    for (std::size_t i = 0; i < burstLength && i < length; ++i)
    {
        // Left and right take alternate values from the one generator.
        in.left[i] = amplitude * noise.next();
        in.right[i] = amplitude * noise.next();
    }
    return in;
}

// Hann-windowed complex amplitude of x at frequency f over [start, start + length).
inline std::complex<double> demodulate (const std::vector<float>& x, std::size_t start, std::size_t length, double f,
                                        double sampleRate)
{
    std::complex<double> acc = 0.0;
    double windowSum = 0.0;
    const double pi = 3.141592653589793;
    for (std::size_t i = 0; i < length; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * pi * static_cast<double> (i) / static_cast<double> (length - 1));
        const double t = static_cast<double> (start + i);
        // Phase is taken from the absolute sample index start + i, so results from windows at
        // different starts can be compared by their phase difference.
        acc += w * static_cast<double> (x[start + i]) * std::polar (1.0, -2.0 * pi * f * t / sampleRate);
        windowSum += w;
    }
    // Scaling by 2 over the window sum makes a steady sine of amplitude A at f come out with
    // magnitude near A.
    return 2.0 * acc / windowSum;
}

// Magnitude spectrum (Hann window) of a power-of-two-long stretch of x.
inline std::vector<double> magnitudeSpectrum (const std::vector<float>& x, std::size_t start, std::size_t length)
{
    const double pi = 3.141592653589793;
    std::vector<std::complex<double>> a (length);
    for (std::size_t i = 0; i < length; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * pi * static_cast<double> (i) / static_cast<double> (length));
        a[i] = w * static_cast<double> (x[start + i]);
    }
    // Bit-reversal reordering for an in-place radix-2 FFT, which needs length to be a power of
    // two; for length 8, i = 1 gives j = 4 and the two are swapped.
    for (std::size_t i = 1, j = 0; i < length; ++i)
    {
        std::size_t bit = length >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    // Each stage merges pairs of transforms of length len / 2, and w advances by one twiddle step
    // per butterfly.
    for (std::size_t len = 2; len <= length; len <<= 1)
    {
        const auto step = std::polar (1.0, -2.0 * pi / static_cast<double> (len));
        for (std::size_t i = 0; i < length; i += len)
        {
            std::complex<double> w = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k)
            {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
    // Only bins below Nyquist are kept. Bin i lies at i * rate / length Hz, and the magnitudes are
    // not normalised.
    std::vector<double> mag (length / 2);
    for (std::size_t i = 0; i < length / 2; ++i)
        mag[i] = std::abs (a[i]);
    return mag;
}

inline double centsBetween (double a, double b)
{
    // Positive when a is above b: 880 against 440 gives 1200.
    return 1200.0 * std::log2 (a / b);
}
} // namespace vellanor::test
