#include "EngineTestSupport.h"

#include "engine/KeyVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <tuple>

using namespace vellanor;
using namespace vellanor::test;

namespace
{
double toDb (double energy) { return 10.0 * std::log10 (std::max (energy, 1e-300)); }

// Energy per window of a damped key's string sum after a strong impulse into its soundboard input.
// Windows of at least four periods of the fundamental, so that its waveform does not show.
std::vector<double> dampedKeyWindows (int key, double rate, bool eco, double& windowSeconds, std::size_t count)
{
    KeyVoice voice;
    voice.prepare (key, rate);
    voice.openTarget = voice.open = 0.0f;
    auto p = pulledDefaults();
    p.eco = eco;
    voice.retune (p);
    windowSeconds = std::max (0.01, 4.0 * static_cast<double> (voice.strings[0].tapBTarget) / rate);
    const auto window = static_cast<std::size_t> (windowSeconds * rate);

    constexpr int n = 64;
    float board[n], coupling[n] = {}, left[n], right[n], sum[n];
    std::vector<double> energy (count, 0.0);
    for (std::size_t pos = 0; pos < window * count; pos += n)
    {
        for (int i = 0; i < n; ++i)
            board[i] = pos + static_cast<std::size_t> (i) == 0 ? 1.0e6f : 0.0f;
        std::fill (left, left + n, 0.0f);
        std::fill (right, right + n, 0.0f);
        std::fill (sum, sum + n, 0.0f);
        voice.process (board, coupling, left, right, 1.0f, 0.0f, sum, n, true);
        for (int i = 0; i < n; ++i)
            if (const auto w = (pos + static_cast<std::size_t> (i)) / window; w < count)
                energy[w] += static_cast<double> (sum[i]) * sum[i];
    }
    return energy;
}
} // namespace

class DampedKey : public ::testing::TestWithParam<std::tuple<double, int, bool>>
{
};

// A damped key, struck, dies away at the pace of its damped strings and does not come back:
// no slow mode of its loops (the one the DC blocker makes far below the fundamental, fed in
// phase by the key's other strings) outlasts the damping.
TEST_P (DampedKey, DiesAwayAtItsDampedPaceWithoutComingBack)
{
    const auto [rate, key, eco] = GetParam();
    const double damped = 0.4 * std::pow (0.15, key / 87.0); // the dampers' decay time at this key
    double window = 0.0;
    const auto windows = dampedKeyWindows (key, rate, eco, window, 80);

    // From 30 ms on, a straight line through the level in dB while it is above the floor.
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    int points = 0;
    const auto first = static_cast<std::size_t> (std::ceil (0.03 / window));
    const double start = toDb (windows[first]);
    for (std::size_t w = first; w < windows.size() && toDb (windows[w]) > start - 120.0; ++w)
    {
        const double t = window * static_cast<double> (w), level = toDb (windows[w]);
        sx += t;
        sy += level;
        sxx += t * t;
        sxy += t * level;
        ++points;
        if (w > first)
        {
            EXPECT_LT (level, toDb (windows[w - 1]) + 1.0) << "window " << w;
        }
    }
    ASSERT_GE (points, 4);
    const double dbPerSecond = -(points * sxy - sx * sy) / (points * sxx - sx * sx);
    // The in-phase unison coupling lets a three-string key ring up to a third longer than one string.
    EXPECT_GT (dbPerSecond, 0.6 * 60.0 / damped) << "designed " << 60.0 / damped << " dB/s";
    RecordProperty ("dbPerSecond", std::to_string (dbPerSecond));
    std::cout << "decay " << dbPerSecond << " dB/s, strings designed for " << 60.0 / damped << " dB/s\n";
}

INSTANTIATE_TEST_SUITE_P (KeysRatesEco, DampedKey,
                          ::testing::Combine (::testing::Values (44100.0, 48000.0), ::testing::Values (5, 20, 30, 45, 60, 65),
                                              ::testing::Bool()));

namespace
{
// Energy between 20 and 1200 Hz (where the damped keys' fundamentals lie) of 8192-sample
// windows every 0.1 s from `from` seconds on, in dB.
std::vector<double> dampedBandLevels (const StereoBuffer& out, double rate, double from)
{
    constexpr std::size_t length = 8192;
    std::vector<float> mono (out.left.size());
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (out.left[i] + out.right[i]);
    std::vector<double> levels;
    const double binHz = rate / static_cast<double> (length);
    for (auto start = static_cast<std::size_t> (from * rate); start + length <= mono.size();
         start += static_cast<std::size_t> (0.1 * rate))
    {
        const auto magnitude = magnitudeSpectrum (mono, start, length);
        double energy = 0.0;
        for (std::size_t b = 0; b < magnitude.size(); ++b)
            if (static_cast<double> (b) * binHz >= 20.0 && static_cast<double> (b) * binHz <= 1200.0)
                energy += magnitude[b] * magnitude[b];
        levels.push_back (toDb (energy / (static_cast<double> (length) * length)));
    }
    return levels;
}

StereoBuffer renderWithDampersDownBelow (double rate, int firstRingingKey, double inputSeconds, double tailSeconds)
{
    auto engine = makeEngine (rate, pulledDefaults());
    float open[88];
    for (int k = 0; k < 88; ++k)
        open[k] = k < firstRingingKey ? 0.0f : 1.0f;
    engine->setKeyOpen (open);
    const auto total = static_cast<std::size_t> ((inputSeconds + tailSeconds) * rate);
    return runEngine (*engine, noiseBurst (total, static_cast<std::size_t> (inputSeconds * rate), 0.1f));
}
} // namespace

class PedalUp : public ::testing::TestWithParam<double>
{
};

// With the pedal up, what is left between 20 and 1200 Hz once the input stops does not come
// from the damped keys: with every damper down it is gone within half a second. It comes from
// the strings above the dampers, whose loops each hold a slow mode tens of hertz up, made by the
// DC blocker inside the loop; those modes of 22 keys beat against each other. They now die away
// with the strings' fundamentals instead of lingering after them.
TEST_P (PedalUp, NothingLingersBelowTheUndampedStrings)
{
    const double rate = GetParam();
    constexpr double input = 2.0, tail = 3.5;

    const auto allDamped = dampedBandLevels (renderWithDampersDownBelow (rate, 88, input, tail), rate, input - 0.3);
    const double during = allDamped.front();
    for (std::size_t w = 8; w < allDamped.size(); ++w) // windows starting 0.5 s after the input
        EXPECT_LT (allDamped[w], during - 80.0) << "all dampers down, window " << w;

    const auto pedalUp = dampedBandLevels (renderWithDampersDownBelow (rate, 66, input, tail), rate, input);
    const double atStop = pedalUp.front();
    double lowest = atStop;
    for (std::size_t w = 1; w <= 30 && w < pedalUp.size(); ++w) // up to 3 s after the input
    {
        if (pedalUp[w] > atStop - 40.0)
        {
            EXPECT_LT (pedalUp[w], lowest + 8.0) << "pedal up: swells back, window " << w;
        }
        if (w >= 10)
        {
            EXPECT_LT (pedalUp[w], atStop - 18.0) << "pedal up: lingers, window " << w;
        }
        lowest = std::min (lowest, pedalUp[w]);
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, PedalUp, ::testing::Values (44100.0, 48000.0));
