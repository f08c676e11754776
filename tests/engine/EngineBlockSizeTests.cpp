#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

using vellanor::EngineParams;
using vellanor::ResonanceEngine;
using namespace vellanor::test;

namespace
{
constexpr double rate = 48000.0;

// What the host hands the engine from a given sample on: a snapshot and the damper targets.
struct Change
{
    int at;
    std::function<void (EngineParams&, float*)> apply;
};

struct Timeline
{
    const char* name;
    EngineParams start;
    float startOpen;
    std::vector<Change> changes; // in time order
};

// Noise bursts with silence between them, long enough for damped keys to fall asleep and
// wake again on the next burst.
StereoBuffer burstsAndRests (int length)
{
    StereoBuffer in (static_cast<std::size_t> (length));
    Noise noise;
    for (int i = 0; i < length; ++i)
    {
        const int inPeriod = i % 96000;
        const float tail = inPeriod < 30000 ? 0.02f * std::exp (-inPeriod / 8000.0f) : 0.0f;
        const float amplitude = inPeriod < 3000 ? 0.5f : tail;
        in.left[static_cast<std::size_t> (i)] = amplitude * noise.next();
        in.right[static_cast<std::size_t> (i)] = amplitude * noise.next();
    }
    return in;
}

// Renders the timeline with blocks from nextBlock, cut where the timeline changes (as a host
// cuts its blocks at automation points).
StereoBuffer render (const Timeline& t, const StereoBuffer& in, const std::function<int()>& nextBlock)
{
    auto p = t.start;
    float open[88];
    std::fill (std::begin (open), std::end (open), t.startOpen);
    auto engine = makeEngine (rate, p, t.startOpen);
    StereoBuffer out (in.left.size());
    const auto total = static_cast<int> (in.left.size());
    std::size_t next = 0;
    for (int pos = 0; pos < total;)
    {
        while (next < t.changes.size() && t.changes[next].at <= pos)
            t.changes[next++].apply (p, open);
        int n = std::min (nextBlock(), total - pos);
        if (next < t.changes.size())
            n = std::min (n, t.changes[next].at - pos);
        engine->setParameters (p);
        engine->setKeyOpen (open);
        engine->process (in.left.data() + pos, in.right.data() + pos, out.left.data() + pos, out.right.data() + pos, n);
        pos += n;
    }
    return out;
}

Timeline pedalWorkout()
{
    auto p = pulledDefaults();
    p.coupling = 1.0f;
    Timeline t { "pedal, coupling 1, tuning and cuts automated", p, 0.0f, {} };
    for (int step = 0; step < 90; ++step)
    {
        // A sustain pedal moving in steps, the lower keys' dampers following it.
        const float lift = 0.5f - 0.5f * std::cos (static_cast<float> (step) * 0.35f);
        t.changes.push_back ({ step * 4608, [lift] (EngineParams&, float* open) {
                                  for (int k = 0; k < 88; ++k)
                                      open[k] = k > 65 ? 1.0f : lift;
                              } });
    }
    t.changes.push_back ({ 48128, [] (EngineParams& q, float*) { q.masterTune = 442.0f; } });
    t.changes.push_back ({ 96256, [] (EngineParams& q, float*) { q.wetLoCut = 180.0f; q.wetHiCut = 4000.0f; } });
    t.changes.push_back ({ 150016, [] (EngineParams& q, float*) { q.mix = 0.8f; q.decayScale = 0.6f; } });
    t.changes.push_back ({ 250368, [] (EngineParams& q, float*) { q.eco = true; q.predelay = 0.03f; } });
    t.changes.push_back ({ 300032, [] (EngineParams& q, float*) { q.eco = false; q.stereoWidth = 0.2f; } });
    std::sort (t.changes.begin(), t.changes.end(), [] (const Change& a, const Change& b) { return a.at < b.at; });
    return t;
}

Timeline dampedKeysAndFreeze()
{
    auto p = pulledDefaults();
    p.unisonDetune = 0.0f;
    p.duck = 0.6f;
    Timeline t { "pedal up, ducking, then freeze", p, 0.0f, {} };
    t.changes.push_back ({ 0, [] (EngineParams&, float* open) {
                              for (int k = 0; k < 88; ++k)
                                  open[k] = k > 65 ? 1.0f : 0.0f;
                          } });
    t.changes.push_back ({ 200192, [] (EngineParams& q, float*) { q.freeze = true; q.freezeInput = 0.2f; } });
    t.changes.push_back ({ 280064, [] (EngineParams& q, float*) { q.freeze = false; q.redamp = 0.3f; } });
    return t;
}

class BlockSizeInvariance : public ::testing::TestWithParam<Timeline (*)()>
{
};

Timeline shifted (Timeline t, int samples)
{
    for (auto& change : t.changes)
        change.at += samples;
    return t;
}

void expectSameBits (const StereoBuffer& a, const StereoBuffer& b)
{
    for (std::size_t i = 0; i < a.left.size(); ++i)
    {
        ASSERT_EQ (std::memcmp (&a.left[i], &b.left[i], sizeof (float)), 0) << i;
        ASSERT_EQ (std::memcmp (&a.right[i], &b.right[i], sizeof (float)), 0) << i;
    }
}

std::function<int()> randomBlocks (std::uint32_t seed)
{
    auto random = std::make_shared<std::mt19937> (seed);
    return [random] {
        std::uniform_int_distribution<int> size (0, 8192), small (0, 70), pick (0, 3);
        return pick (*random) == 0 ? size (*random) : small (*random);
    };
}
} // namespace

// However the host cuts its blocks (here from 0 to 8192 samples, against steady 512-sample
// blocks), the same input and the same parameter timeline give the same output, bit for bit.
TEST_P (BlockSizeInvariance, RandomBlocksRenderWhatSteadyBlocksRender)
{
    const auto timeline = GetParam()();
    SCOPED_TRACE (timeline.name);
    const auto in = burstsAndRests (static_cast<int> (7.5 * rate));
    const auto steady = render (timeline, in, [] { return 512; });
    const auto ragged = render (timeline, in, randomBlocks (20261216u));
    expectSameBits (steady, ragged);

    double peak = 0.0;
    for (float x : steady.left)
        peak = std::max (peak, static_cast<double> (std::abs (x)));
    EXPECT_GT (peak, 0.05);
}

// A snapshot or damper target handed over between grid points (every 64 samples) takes effect
// at the next one, the same however the blocks around it are cut.
TEST_P (BlockSizeInvariance, ChangesBetweenGridPointsTakeEffectAtTheNextOne)
{
    const auto timeline = GetParam()();
    SCOPED_TRACE (timeline.name);
    const auto in = burstsAndRests (static_cast<int> (4.0 * rate));
    const auto between = render (shifted (timeline, 37), in, randomBlocks (7u));
    const auto atGridPoint = render (shifted (timeline, 64), in, randomBlocks (8u));
    expectSameBits (between, atGridPoint);
}

INSTANTIATE_TEST_SUITE_P (Engine, BlockSizeInvariance, ::testing::Values (&pedalWorkout, &dampedKeysAndFreeze));
