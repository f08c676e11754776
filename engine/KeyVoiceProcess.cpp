/*
 * Runs one key's strings for a block of samples. process brackets the sample work between
 * beginControlBlock and endControlBlock. beginControlBlock redesigns the strings once the damper
 * has moved far enough, wakes a sleeping key on loud input or an open damper, and glides the
 * strings. endControlBlock updates the meter level and puts the key to sleep after eight quiet
 * blocks in a row. sampleLoop is the per-sample loop every run method shares; the methods differ
 * only in how each string takes its step.
 */
#include "engine/KeyVoice.h"
#include "engine/KeyVoiceWideLanes.h"

#include <algorithm>
#include <cmath>

namespace vellanor
{
namespace
{
// How far the damper may drift from the opening the strings were designed for before a redesign;
// within it, the target itself is designed for.
constexpr float redesignThreshold = 0.01f;
constexpr float damperThreshold = 0.05f;
constexpr float sleepLevel = 1e-10f;
constexpr int quietBlocksToSleep = 8;
} // namespace

void KeyVoice::process (const float* boardIn, const float* couplingIn, float* pickupL, float* pickupR,
                        float panL, float panR, float* stringSum, int n, bool mayRedesign)
{
    // With lead 0, ahead is 1 - (1 - c)^0 = 0, so a redesign here designs for the current opening,
    // or for openTarget once that lies within 0.01 of it.
    if (beginControlBlock (mayRedesign, 0.0f, StringWaveguide::glideFactor (n, sampleRate), boardIn, couplingIn, n))
    {
        const int m = activeStrings();
        for (int s = 0; s < m; ++s)
            strings[s].noteWritten (n);
        runStringsInLanes (boardIn, couplingIn, pickupL, pickupR, panL, panR, stringSum, n, m, unaCordaFactor());
    }
    // Runs even when beginControlBlock declined, so an asleep key still has its meter decayed and
    // its damper moved.
    endControlBlock (n);
}

bool KeyVoice::beginControlBlock (bool mayRedesign, float lead, float glide, const float* boardIn,
                                  const float* couplingIn, int inputSamples)
{
    if (! tuned)
        return false;

    if (mayRedesign && std::abs (open - designedOpen) > redesignThreshold)
    {
        // Designed for where the damper will be half-way to the key's next chance to redesign,
        // or for where it comes to rest once that is as near as a redesign is fine: so the
        // design a damper settles on is the same however often its key could redesign.
        const float ahead = 1.0f - std::pow (1.0f - openCoeff, lead);
        const float halfWay = open + (openTarget - open) * ahead;
        designStrings (params, std::abs (openTarget - halfWay) <= redesignThreshold ? openTarget : halfWay);
    }

    if (asleep)
    {
        bool loud = false;
        // Stops scanning at the first sample that would wake the key.
        for (int i = 0; i < inputSamples && ! loud; ++i)
            loud = wakesAt (boardIn, couplingIn, i);
        // Stays asleep, running no strings, unless the input is loud or the damper is, or is
        // heading, open past 0.05.
        if (! (loud || openTarget > damperThreshold || open > damperThreshold))
            return false;
        wake();
    }

    const int m = activeStrings();
    for (int s = 0; s < m; ++s)
        strings[s].glideBy (glide);
    return true;
}

void KeyVoice::endControlBlock (int n)
{
    if (! tuned)
        return;

    if (asleep)
    {
        // Asleep, the damper moves in one linear step per block rather than per sample; the clamp
        // stops an overshoot when n * openCoeff exceeds 1.
        level = level * 0.9f;
        open = std::clamp (open + (static_cast<float> (n) * openCoeff) * (openTarget - open), 0.0f, 1.0f);
        return;
    }

    // The level decays by 0.94 per block but never below the block's mean of metered squares,
    // divided by n / 4 + 1 (33 for n = 128).
    level = std::max (level * 0.94f, meterSum / static_cast<float> (n / 4 + 1));
    meterSum = 0.0f;
    // Sleep needs the wake ramp finished, near silence, the damper both closed and staying closed,
    // and no freeze.
    if (wakeRamp >= 1.0f && level < sleepLevel && open < damperThreshold && openTarget < damperThreshold
        && ! params.freeze)
    {
        if (++quietBlocks >= quietBlocksToSleep)
        {
            asleep = true;
            quietBlocks = 0;
            const int m = activeStrings();
            for (int s = 0; s < m; ++s)
                strings[s].clearWritten();
        }
    }
    else
    {
        // Any block that is not quiet restarts the count, so sleep needs eight quiet blocks in a
        // row.
        quietBlocks = 0;
    }
}

namespace
{
// The sample loop of one key; step (s, e, pickup) runs string s for one sample.
// Samples [begin, end) of the buffers; the meter counts the samples whose index is a multiple of 4.
template <typename Step>
void sampleLoop (KeyVoice& voice, const float* boardIn, const float* couplingIn, float* pickupL, float* pickupR,
                 float panL, float panR, float* stringSum, int begin, int end, int m, float unaCordaFactor, Step&& step)
{
    float acc = 0.0f;
    // lastSum carries the final sample's string total into the next block, so unison coupling runs
    // on across block edges.
    float previousSum = voice.lastSum;
    for (int i = begin; i < end; ++i)
    {
        // One-pole glide of the damper, one step per sample.
        voice.open = voice.open + (voice.openTarget - voice.open) * voice.openCoeff;
        if (voice.wakeRamp < 1.0f)
            voice.wakeRamp = std::min (voice.wakeRamp + KeyVoice::wakeRampStep, 1.0f);
        const float w = voice.wakeRamp;
        const float h = (boardIn[i] * voice.exciteGain + couplingIn[i]) * w;

        float stringTotal = 0.0f;
        float pickupTotal = 0.0f;
        for (int s = 0; s < m; ++s)
        {
            // previousSum - lastOut[s] is the other strings' output from the last sample: with
            // outputs 0.1, 0.2 and 0.3, string 0 is fed 0.5 * unisonCoupling * w. The third string
            // takes the hammer input scaled by the una corda factor.
            const float e = (previousSum - voice.lastOut[s]) * voice.unisonCoupling * w
                            + (s == 2 ? h * unaCordaFactor : h);
            float pickup;
            const float out = step (s, e, pickup);
            voice.lastOut[s] = out;
            stringTotal += out;
            pickupTotal += pickup;
        }
        previousSum = stringTotal;
        addKeySample (pickupL, pickupR, stringSum, i, pickupTotal, stringTotal, panL, panR, acc);
    }
    voice.lastSum = previousSum;
    voice.updateLevel (acc, end - begin);
}
} // namespace

void KeyVoice::runStrings (const float* boardIn, const float* couplingIn, float* pickupL, float* pickupR,
                           float panL, float panR, float* stringSum, int n, int m, float unaCordaFactor)
{
    runStringsOver (boardIn, couplingIn, pickupL, pickupR, panL, panR, stringSum, 0, n, m, unaCordaFactor);
}

void KeyVoice::runStringsOver (const float* boardIn, const float* couplingIn, float* pickupL, float* pickupR,
                               float panL, float panR, float* stringSum, int begin, int end, int m,
                               float unaCordaFactor)
{
    sampleLoop (*this, boardIn, couplingIn, pickupL, pickupR, panL, panR, stringSum, begin, end, m, unaCordaFactor,
                [this] (int s, float e, float& pickup) { return strings[s].step (e, pickup); });
}

void KeyVoice::runHeldStringsOver (const float* boardIn, const float* couplingIn, float* pickupL, float* pickupR,
                                   float panL, float panR, float* stringSum, int begin, int end)
{
    const int m = activeStrings();
    // Falls back to the loop that works out its reads each sample unless held reads are on and the
    // lanes in use are not plain.
    if (! readsHeld || keyLanesInUse() == KeyLanes::plain)
        return runStringsOver (boardIn, couplingIn, pickupL, pickupR, panL, panR, stringSum, begin, end, m,
                               unaCordaFactor());
    // The held reads are worked out once and reused on later calls while heldReadsMade stays set.
    if (! heldReadsMade)
    {
        for (int s = 0; s < m; ++s)
            heldReads[s] = heldReadsOf (strings[s]);
        heldReadsMade = true;
    }
    sampleLoop (*this, boardIn, couplingIn, pickupL, pickupR, panL, panR, stringSum, begin, end, m, unaCordaFactor(),
                [this] (int s, float e, float& pickup) {
                    const auto& r = heldReads[s];
                    return strings[s].stepFixed (e, pickup, r.loop, r.first, r.second);
                });
}

void KeyVoice::runSingleString (const float* boardIn, const float* couplingIn, float* pickupL, float* pickupR,
                                float panL, float panR, float* stringSum, int n)
{
    auto& string = strings[0];
    auto still = [] (float current, float target, float coeff) {
        // A tap counts as still when one more glide step leaves it unchanged in float arithmetic.
        return target + (current - target) * coeff == current;
    };
    if (! (still (string.tapA, string.tapATarget, string.tapACoeff)
           && still (string.tapB, string.tapBTarget, string.tapBCoeff)))
    {
        // While either pickup tap is still gliding, the general loop runs one string with no una
        // corda scaling.
        runStrings (boardIn, couplingIn, pickupL, pickupR, panL, panR, stringSum, n, 1, 1.0f);
        return;
    }
    const auto first = StringWaveguide::fixedRead (string.tapA);
    // The second pickup read sits at least one slot past the first.
    const auto second = StringWaveguide::fixedRead (std::max (string.tapB - string.tapA, 1.0f));
    if (! string.readsStationary())
    {
        // Only the loop's read moves, as after a damper's redesign: the pickup reads stand still.
        sampleLoop (*this, boardIn, couplingIn, pickupL, pickupR, panL, panR, stringSum, 0, n, 1, 1.0f,
                    [&] (int, float e, float& pickup) {
                        auto& d = string.delayLen;
                        d = string.delayLenTarget + (d - string.delayLenTarget) * string.delayLenCoeff;
                        const float out = string.loopFilters (string.readDelay (d));
                        string.write (out + e);
                        pickup = string.readAt (first.offset, first.weights)
                                 - string.readAt (second.offset, second.weights);
                        return out;
                    });
        return;
    }
    // Every read stands still, so the loop's read is fixed too, once for the block.
    const auto loop = StringWaveguide::fixedRead (string.delayLen);
    sampleLoop (*this, boardIn, couplingIn, pickupL, pickupR, panL, panR, stringSum, 0, n, 1, 1.0f,
                [&] (int, float e, float& pickup) { return string.stepFixed (e, pickup, loop, first, second); });
}
} // namespace vellanor
