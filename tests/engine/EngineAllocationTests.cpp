/*
 * Checks, for each sample rate, that a prepared engine allocates nothing on its audio path. The
 * engine is put through a scripted sequence of retunes, open and closed dampers, odd block sizes,
 * silence, eco and freeze modes and a NaN input. The AllocationCounter is created only after the
 * engine and buffers exist, so their own setup allocations are not counted.
 */
#include "EngineTestSupport.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vellanor::test;
using vellanor::testing::AllocationCounter;

// Every situation the audio path meets after preparation runs without a heap allocation.
TEST (EngineAllocation, AudioPathAllocatesNothingAfterPrepare)
{
    if (! vellanor::testing::allocationCountingAvailable())
        GTEST_SKIP() << "allocation counting unavailable in this build";

    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        auto p = pulledDefaults();
        auto engine = makeEngine (rate, p);
        auto in = noiseBurst (2048, 1024, 0.5f);
        StereoBuffer out (2048);
        float open[88], closed[88];
        std::fill (std::begin (open), std::end (open), 1.0f);
        std::fill (std::begin (closed), std::end (closed), 0.0f);

        AllocationCounter counter;
        // Parameters and dampers are set once, then the 2048-sample buffers are processed in whole
        // chunks of n. With n = 100, 20 chunks cover 2000 samples and the last 48 are skipped;
        // with n = 37, 55 chunks cover 2035.
        auto block = [&] (const vellanor::EngineParams& params, const float* keys, int n = 512) {
            engine->setParameters (params);
            engine->setKeyOpen (keys);
            for (int pos = 0; pos + n <= 2048; pos += n)
                engine->process (in.left.data() + pos, in.right.data() + pos, out.left.data() + pos,
                                 out.right.data() + pos, n);
        };
        for (int i = 0; i < 3; ++i)
            block (p, open); // preparation's sweep and ringing strings
        for (int i = 0; i < 12; ++i)
        {
            p.masterTune = 440.0f + static_cast<float> (i); // retune storm
            p.decayScale = 1.0f + 0.1f * static_cast<float> (i);
            block (p, open, 100);
        }
        std::fill (in.left.begin(), in.left.end(), 0.0f);
        std::fill (in.right.begin(), in.right.end(), 0.0f);
        for (int i = 0; i < 60; ++i)
            block (p, closed); // dampers fall, voices sleep
        in.left[7] = 0.5f;
        // At 192 kHz the voices are not required to be asleep yet after the 60 closed blocks.
        EXPECT_TRUE (engine->voices[0].asleep || rate > 96000.0);
        block (p, open); // wake
        p.eco = true;
        block (p, open);
        p.eco = false;
        block (p, open, 37);
        p.freeze = true;
        block (p, open);
        in.right[9] = std::numeric_limits<float>::quiet_NaN();
        block (p, open);
        EXPECT_EQ (counter.allocations(), 0u);
        EXPECT_TRUE (engine->voices[3].tuned);
    }
}
