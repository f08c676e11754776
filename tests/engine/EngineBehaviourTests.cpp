#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using vellanor::ResonanceEngine;
using namespace vellanor::test;

namespace
{
struct Peak
{
    double frequency;
    double magnitude;
};

// The strongest spectral peaks, each refined by parabolic interpolation of the log magnitude.
std::vector<Peak> strongestPeaks (const std::vector<double>& mag, double binHz, double minHz, std::size_t count)
{
    std::vector<Peak> peaks;
    for (std::size_t i = 2; i + 2 < mag.size(); ++i)
    {
        if (static_cast<double> (i) * binHz < minHz || mag[i] <= mag[i - 1] || mag[i] < mag[i + 1])
            continue;
        const double a = std::log (mag[i - 1]), b = std::log (mag[i]), c = std::log (mag[i + 1]);
        const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
        peaks.push_back ({ (static_cast<double> (i) + offset) * binHz, mag[i] });
    }
    std::sort (peaks.begin(), peaks.end(), [] (const Peak& x, const Peak& y) { return x.magnitude > y.magnitude; });
    peaks.resize (std::min (count, peaks.size()));
    return peaks;
}
} // namespace

// Fed a burst with every damper lifted, the engine's tail rings on the tuned strings.
TEST (EngineBehaviour, DefaultTailRingsOnTheTunedKeyFundamentals)
{
    constexpr double rate = 48000.0;
    auto engine = makeEngine (rate, pulledDefaults());
    const auto out = runEngine (*engine, noiseBurst (static_cast<std::size_t> (2.0 * rate), 2400, 0.5f));

    std::vector<double> designed;
    for (const auto& voice : engine->voices)
        for (int s = 0; s < voice.numStrings; ++s)
            designed.push_back (rate / static_cast<double> (voice.strings[s].tapBTarget));

    constexpr std::size_t length = 65536;
    std::vector<float> mono (out.left.size());
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = out.left[i] + out.right[i];
    const double binHz = rate / static_cast<double> (length);
    const auto peaks = strongestPeaks (magnitudeSpectrum (mono, 24000, length), binHz, 25.0, 12);
    ASSERT_EQ (peaks.size(), 12u);
    for (const auto& peak : peaks)
    {
        double nearest = 1e9;
        for (double f : designed)
            nearest = std::min (nearest, std::abs (centsBetween (peak.frequency, f)));
        const double tolerance = std::max (3.0, std::abs (centsBetween (peak.frequency + 0.25 * binHz, peak.frequency)));
        EXPECT_LT (nearest, tolerance) << peak.frequency << " Hz";
    }
    EXPECT_GT (peaks[0].magnitude, 0.0);
}

TEST (EngineBehaviour, ClosedDampersLetTheTailDieAndEveryVoiceSleep)
{
    constexpr double rate = 48000.0;
    auto engine = makeEngine (rate, pulledDefaults(), 0.0f);
    const auto out = runEngine (*engine, noiseBurst (static_cast<std::size_t> (2.5 * rate), 2400, 0.5f));
    float early = 0.0f, late = 0.0f;
    for (std::size_t i = 2400; i < 4800; ++i)
        early = std::max (early, std::abs (out.left[i]));
    for (std::size_t i = static_cast<std::size_t> (2.0 * rate); i < out.left.size(); ++i)
        late = std::max ({ late, std::abs (out.left[i]), std::abs (out.right[i]) });
    EXPECT_GT (early, 1e-3f);
    EXPECT_LT (late, 1e-5f);
    for (int k = 0; k < 88; ++k)
        EXPECT_TRUE (engine->voices[k].asleep) << k;
}

// Renders about three seconds of bursts of noise over a quieter noise floor with the dampers
// where dampers (sample position, keys' open) puts them before each 256-sample call.
template <typename Dampers>
StereoBuffer renderUnderDampers (int redesignWindow, Dampers&& dampers)
{
    auto p = pulledDefaults();
    p.mix = 1.0f;
    auto engine = makeEngine (48000.0, p, 0.0f);
    engine->redesignWindow = redesignWindow;
    StereoBuffer in (576 * 256), out (in.left.size());
    Noise noise;
    for (std::size_t i = 0; i < in.left.size(); ++i)
        in.left[i] = in.right[i] = (i % 24000 < 2400 ? 0.5f : 0.01f) * noise.next();
    float open[88];
    for (int pos = 0; pos < static_cast<int> (in.left.size()); pos += 256)
    {
        dampers (pos, open);
        engine->setKeyOpen (open);
        engine->process (in.left.data() + pos, in.right.data() + pos, out.left.data() + pos, out.right.data() + pos,
                         256);
    }
    return out;
}

// The largest level difference of two renders' 20 ms windows from sample `from` on, in dB.
double worstWindowDifference (const StereoBuffer& x, const StereoBuffer& y, std::size_t from)
{
    constexpr std::size_t window = 960;
    double worst = 0.0;
    for (std::size_t start = from; start + window <= x.left.size(); start += window)
    {
        double a = 0.0, b = 0.0;
        for (std::size_t i = start; i < start + window; ++i)
        {
            a += static_cast<double> (x.left[i]) * x.left[i];
            b += static_cast<double> (y.left[i]) * y.left[i];
        }
        worst = std::max (worst, std::abs (10.0 * std::log10 (b / a)));
    }
    return worst;
}

// With the lower keys' dampers following a pedal swept up and down twice a second, the sound
// keeps within a fraction of a decibel (in every 20 ms) of an engine that redesigns every
// moving key on every grid block, although the engine redesigns each key far less often.
TEST (EngineBehaviour, DampingFollowsASweptPedalAsIfEveryBlockRedesigned)
{
    auto sweep = [] (int pos, float* open) {
        const auto lift = static_cast<float> (0.5 - 0.5 * std::cos (2.0 * 3.141592653589793 * 2.0 * pos / 48000.0));
        for (int k = 0; k < 88; ++k)
            open[k] = k > 65 ? 1.0f : lift;
    };
    const auto everyBlock = renderUnderDampers (88, sweep);
    const auto engineDefault = renderUnderDampers (ResonanceEngine().redesignWindow, sweep);
    EXPECT_LT (worstWindowDifference (everyBlock, engineDefault, 9600), 0.3);
}

// Dampers that lift at once and then stay (a pedal pressed, fully or half way, and held) come
// to rest on the same sound whether their keys redesigned on every grid block or less often:
// once the dampers stand still, no 20 ms window differs by more than a twentieth of a decibel.
class DamperAtRest : public ::testing::TestWithParam<float>
{
};

TEST_P (DamperAtRest, SoundsAsIfEveryBlockRedesigned)
{
    const float held = GetParam();
    auto pressed = [held] (int, float* open) { std::fill (open, open + 88, held); };
    const auto everyBlock = renderUnderDampers (88, pressed);
    const auto engineDefault = renderUnderDampers (ResonanceEngine().redesignWindow, pressed);
    EXPECT_LT (worstWindowDifference (everyBlock, engineDefault, 48000), 0.05);
}

INSTANTIATE_TEST_SUITE_P (EngineBehaviour, DamperAtRest, ::testing::Values (1.0f, 0.4f));
