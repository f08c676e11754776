#include "EngineTestSupport.h"

#include "engine/KeyVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

using namespace vellanor;
using namespace vellanor::test;

namespace
{
constexpr double twoPi = 6.283185307179586;

// The first string of a key, designed as the key designs it and then left on its own.
StringWaveguide keyString (int key, double rate)
{
    KeyVoice voice;
    voice.prepare (key, rate);
    voice.retune (pulledDefaults());
    return voice.strings[0];
}

std::vector<float> impulseResponse (StringWaveguide& s, double seconds, double rate, bool strike = true)
{
    std::vector<float> out (static_cast<std::size_t> (seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        float pickup;
        out[i] = s.step (strike && i == 0 ? 1.0f : 0.0f, pickup);
    }
    return out;
}

struct Fundamental
{
    double t60;       // from a straight line through its level in dB
    double offsetHz;  // from the phase advance between two windows
};

// Tracks the fundamental f through windows of at least twenty periods between t1 and t2.
Fundamental measureFundamental (const std::vector<float>& out, double f, double rate, double t1, double t2)
{
    const auto length = static_cast<std::size_t> (std::max (0.05, 20.0 / f) * rate);
    constexpr int points = 16;
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (int j = 0; j < points; ++j)
    {
        const double t = t1 + (t2 - t1) * j / (points - 1);
        const double level = 20.0 * std::log10 (std::abs (demodulate (out, static_cast<std::size_t> (t * rate), length, f, rate)));
        sx += t;
        sy += level;
        sxx += t * t;
        sxy += t * level;
    }
    const double slope = (points * sxy - sx * sy) / (points * sxx - sx * sx);
    const auto start = static_cast<std::size_t> (t1 * rate);
    const auto a = demodulate (out, start, length, f, rate);
    const auto b = demodulate (out, start + length / 2, length, f, rate);
    return { -60.0 / slope, std::arg (b / a) / (twoPi * static_cast<double> (length / 2) / rate) };
}

constexpr double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
} // namespace

class KeyStringDecay : public ::testing::TestWithParam<std::tuple<double, int>>
{
};

// Struck and left alone, a key's string dies away in its designed decay time at its
// designed pitch, whatever the sample rate: the top octave too, where a period lasts ten samples.
TEST_P (KeyStringDecay, FundamentalDecaysInItsDesignedTimeAtItsPitch)
{
    const auto [rate, key] = GetParam();
    auto s = keyString (key, rate);
    const double f = s.cachedFrequency;
    const double designed = decayCurve (key);
    const auto out = impulseResponse (s, 0.95 * designed, rate);
    const auto measured = measureFundamental (out, f, rate, 0.1 * designed, 0.8 * designed);
    EXPECT_NEAR (measured.t60, designed, 0.03 * designed);
    EXPECT_LT (std::abs (centsBetween (f + measured.offsetHz, f)), 0.5);
}

INSTANTIATE_TEST_SUITE_P (KeysAndRates, KeyStringDecay,
                          ::testing::Combine (::testing::ValuesIn (rates), ::testing::Values (0, 30, 48, 60, 72, 80, 84, 87)));

class FrozenKeyString : public ::testing::TestWithParam<std::tuple<double, int>>
{
};

// Frozen, a string keeps its fundamental and no part of its sound grows, at the top of the
// keyboard as at the bottom. It rings unfrozen first and glides into its frozen design, as
// when freeze is switched on, so that its smoothed delay comes to rest where it will.
TEST_P (FrozenKeyString, HoldsItsFundamentalAndNothingGrows)
{
    const auto [rate, key] = GetParam();
    KeyVoice voice;
    voice.prepare (key, rate);
    auto p = pulledDefaults();
    voice.retune (p);
    auto& s = voice.strings[0];
    const double f = s.cachedFrequency;
    float pickup;
    s.step (1.0f, pickup);
    for (int i = 0; i < static_cast<int> (0.2 * rate); ++i)
        s.step (0.0f, pickup);
    p.freeze = true;
    voice.designStrings (p, 1.0f);
    for (int i = 0; i < static_cast<int> (0.3 * rate); i += 64)
    {
        s.glide (64);
        for (int j = 0; j < 64; ++j)
            s.step (0.0f, pickup);
    }

    constexpr double seconds = 30.0;
    const auto out = impulseResponse (s, seconds, rate, false);
    const auto length = static_cast<std::size_t> (std::max (0.05, 20.0 / f) * rate);
    const double early = std::abs (demodulate (out, static_cast<std::size_t> (rate), length, f, rate));
    const double late = std::abs (demodulate (out, out.size() - length - 1, length, f, rate));
    EXPECT_LT (20.0 * std::log10 (early / late), 3.0);

    const auto window = static_cast<std::size_t> (2.0 * rate);
    double previous = 1e300;
    for (std::size_t start = window; start + window <= out.size(); start += window)
    {
        double energy = 0.0;
        for (std::size_t i = start; i < start + window; ++i)
            energy += static_cast<double> (out[i]) * out[i];
        EXPECT_LE (energy, previous * 1.001) << "from " << start / rate << " s";
        previous = energy;
    }
}

INSTANTIATE_TEST_SUITE_P (KeysAndRates, FrozenKeyString,
                          ::testing::Combine (::testing::ValuesIn (rates), ::testing::Values (0, 48, 80, 83, 86, 87)));
