// The wide loop built with sixteen-lane vectors, as the 512-bit build has them, but with the
// baseline's instructions, so that it runs on any processor: its lane moves must give the plain
// loop's bits wherever the 512-bit instructions themselves cannot be run.
#define VELLANOR_LANE_WIDTH 16
#define VELLANOR_WIDE_KEYS 4
#define VELLANOR_WIDE_RUN runWideKeysInSixteenLanes
#include "engine/WideKeysBuild.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using vellanor::KeyVoice;

// Four keys of one shape (string count and all-pass stages alike) from first on.
std::vector<int> fourAlike (const vellanor::EngineParams& p, int first)
{
    std::vector<int> keys;
    int stages = -1, strings = -1;
    for (int k = first; k < 88 && keys.size() < 4; ++k)
    {
        KeyVoice voice;
        voice.prepare (k, 48000.0);
        voice.retune (p);
        bool even = true;
        for (int s = 1; s < voice.numStrings; ++s)
            even = even && voice.strings[s].activeStages == voice.strings[0].activeStages;
        if (! even || (! keys.empty() && (voice.numStrings != strings || voice.strings[0].activeStages != stages)))
            continue;
        strings = voice.numStrings;
        stages = voice.strings[0].activeStages;
        keys.push_back (k);
    }
    return keys;
}
} // namespace

TEST (WideLayout, SixteenLanePartsGiveThePlainLoopsBits)
{
    // Middle keys read sixteen samples ahead; the top keys' short loops four at a time. Loops
    // that glide (as after a damper's redesign) read sixteen ahead sample by sample, crossing
    // whole samples on the way; one key of such a group holds its reads still.
    struct Case
    {
        int first;
        bool loopsGlide;
    };
    for (const auto& c : { Case { 36, false }, Case { 80, false }, Case { 36, true }, Case { 8, true }, Case { 0, true } })
    {
        const int first = c.first;
        SCOPED_TRACE (first);
        SCOPED_TRACE (c.loopsGlide);
        auto p = vellanor::test::pulledDefaults();
        p.unaCorda = 0.8f;
        const auto chosen = fourAlike (p, first);
        ASSERT_EQ (chosen.size(), 4u);
        std::vector<std::unique_ptr<KeyVoice>> plain, wide;
        std::vector<KeyVoice*> group;
        float panL[88], panR[88];
        for (int k = 0; k < 88; ++k)
        {
            panL[k] = 0.3f + 0.005f * static_cast<float> (k);
            panR[k] = 1.0f - panL[k];
        }
        for (const int k : chosen)
        {
            auto voice = std::make_unique<KeyVoice>();
            voice->prepare (k, 48000.0);
            voice->retune (p);
            voice->openTarget = k == chosen[1] ? 0.2f : voice->open; // one damper moving
            if (k == chosen[2])
                voice->wakeRamp = 0.0f; // one key just woken
            for (int s = 0; s < voice->numStrings; ++s)
            {
                ASSERT_TRUE (voice->strings[s].readsStationary());
                voice->strings[s].writeIndex = voice->strings[s].mask - static_cast<std::uint64_t> (5 * k % 61);
                if (c.loopsGlide && k != chosen[3])
                    voice->strings[s].delayLen += (s == 1 ? -2.6f : 3.7f) + 0.3f * static_cast<float> (k % 4);
            }
            wide.push_back (std::make_unique<KeyVoice> (*voice));
            group.push_back (wide.back().get());
            plain.push_back (std::move (voice));
        }
        const int m = plain[0]->activeStrings();
        const int stages = plain[0]->strings[0].activeStages;

        vellanor::test::Noise noise;
        for (int block = 0; block < 60; ++block)
        {
            float board[64], coupling[64];
            for (int i = 0; i < 64; ++i)
            {
                board[i] = block < 10 ? noise.next() : 0.0f;
                coupling[i] = 1e-3f * noise.next();
            }
            float outA[3][64] = {}, outB[3][64] = {};
            for (auto& voice : plain)
                voice->runStrings (board, coupling, outA[0], outA[1], panL[voice->key], panR[voice->key], outA[2], 64, m,
                                   voice->unaCordaFactor());
            vellanor::runWideKeysInSixteenLanes (group.data(), 4, m, stages, c.loopsGlide,
                                                 { board, coupling, outB[0], outB[1], outB[2], panL, panR, 64 });
            ASSERT_EQ (std::memcmp (outA, outB, sizeof (outA)), 0) << block;
        }
        for (std::size_t k = 0; k < 4; ++k)
        {
            EXPECT_EQ (std::memcmp (&plain[k]->lastSum, &wide[k]->lastSum, sizeof (float)), 0);
            EXPECT_EQ (std::memcmp (&plain[k]->level, &wide[k]->level, sizeof (float)), 0);
            for (int s = 0; s < m; ++s)
            {
                EXPECT_TRUE (plain[k]->strings[s].delay == wide[k]->strings[s].delay);
                EXPECT_EQ (std::memcmp (&plain[k]->strings[s].delayLen, &wide[k]->strings[s].delayLen, sizeof (float)),
                           0);
            }
        }
    }
}
