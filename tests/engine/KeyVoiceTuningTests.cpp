/*
 * Tests how KeyVoice::retune turns EngineParams into string designs. tunedVoice prepares and
 * retunes a voice, and the tests read back what retune leaves behind: cachedFrequency per string,
 * exciteGain, unisonCoupling, openCoeff, stage counts and loop gains. Frequencies are compared in
 * cents against 12-tone equal temperament, with key 48 at 440 Hz. The free functions
 * temperamentOffset, decayCurve and inharmonicityCurve are also checked directly against fixed
 * values.
 */
#include "EngineTestSupport.h"

#include "engine/KeyVoice.h"
#include "engine/Temperament.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using vellanor::EngineParams;
using vellanor::KeyVoice;
using vellanor::test::centsBetween;
using vellanor::test::pulledDefaults;

namespace
{
// Returns a voice already designed for p, at 48 kHz unless a rate is given, built in the same
// prepare-then-retune order as VoiceRig.
std::unique_ptr<KeyVoice> tunedVoice (int key, const EngineParams& p, double rate = 48000.0)
{
    auto voice = std::make_unique<KeyVoice>();
    voice->prepare (key, rate);
    voice->retune (p);
    return voice;
}

// Reads string 0's cached frequency, which is where the tests measure pitch.
double firstStringFrequency (const KeyVoice& v) { return v.strings[0].cachedFrequency; }

double equalTempered (int key) { return 440.0 * std::pow (2.0, (key - 48) / 12.0); }
} // namespace

// Key 48 lands exactly on masterTune for temperaments 0 to 4 and stretch 0, 1 and 2. The check
// uses EXPECT_EQ, so not even rounding error is allowed.
TEST (KeyVoiceTuning, ReferenceKeyIsAlwaysAtMasterTune)
{
    for (int temperament = 0; temperament < 5; ++temperament)
        for (float stretch : { 0.0f, 1.0f, 2.0f })
        {
            auto p = pulledDefaults();
            p.temperament = temperament;
            p.stretch = stretch;
            p.masterTune = 432.5f;
            EXPECT_EQ (firstStringFrequency (*tunedVoice (48, p)), 432.5);
        }
}

TEST (KeyVoiceTuning, TemperamentOffsetsByPitchClass)
{
    auto p = pulledDefaults();
    p.stretch = 0.0f;
    p.temperament = 1;
    // Temperament 1 raises key 39 by 11.7 cents: 261.63·2^(11.7/1200) ≈ 263.40 Hz.
    EXPECT_NEAR (firstStringFrequency (*tunedVoice (39, p)), 440.0 * std::pow (2.0, -9.0 / 12.0 + 11.7 / 1200.0), 1e-9);
    EXPECT_NEAR (firstStringFrequency (*tunedVoice (39, p)), 263.40, 0.01);
    p.temperament = 3;
    // Temperament 3 puts key 47 exactly 17.1 cents below equal temperament.
    EXPECT_NEAR (centsBetween (firstStringFrequency (*tunedVoice (47, p)), equalTempered (47)), -17.1, 1e-9); // G#4
    p.temperament = 7;
    // Temperament 7 leaves key 39 at its equal-tempered pitch.
    EXPECT_NEAR (firstStringFrequency (*tunedVoice (39, p)), equalTempered (39), 1e-9);
    EXPECT_EQ (vellanor::temperamentOffset (2, 4), -3.4);
}

// With the default stretch, each model has a fixed deviation at key 0 and key 87, larger on the
// upright (model true). Setting stretch to 2 doubles each deviation to within 0.02 cents, so
// stretch scales the curve linearly.
TEST (KeyVoiceTuning, StretchByModel)
{
    struct Case { bool upright; int key; double cents; };
    for (const auto& c : { Case { false, 87, 33.08 }, Case { false, 0, -2.61 }, Case { true, 87, 62.65 },
                           Case { true, 0, -9.90 } })
    {
        auto p = pulledDefaults();
        p.model = c.upright;
        EXPECT_NEAR (centsBetween (firstStringFrequency (*tunedVoice (c.key, p)), equalTempered (c.key)), c.cents, 0.01)
            << c.upright << " " << c.key;
        p.stretch = 2.0f;
        EXPECT_NEAR (centsBetween (firstStringFrequency (*tunedVoice (c.key, p)), equalTempered (c.key)), 2.0 * c.cents,
                     0.02);
    }
}

TEST (KeyVoiceTuning, DecayCurveAndInharmonicity)
{
    // decayCurve matches geometric interpolation between 22 at key 0, 15 at key 24 and 8 at key
    // 48. Key 12 gives √(22·15) ≈ 18.17 and key 36 gives √(15·8). The curve holds at 1.2 from key
    // 87 up, as key 200 shows.
    EXPECT_NEAR (vellanor::decayCurve (0), 22.0, 1e-12);
    EXPECT_NEAR (vellanor::decayCurve (12), 18.17, 0.01);
    EXPECT_NEAR (vellanor::decayCurve (36), std::sqrt (15.0 * 8.0), 1e-9);
    EXPECT_NEAR (vellanor::decayCurve (48), 8.0, 1e-12);
    EXPECT_NEAR (vellanor::decayCurve (87), 1.2, 1e-12);
    EXPECT_NEAR (vellanor::decayCurve (200), 1.2, 1e-12);
    // Inharmonicity rises from bass to treble and is higher for the upright in both ranges.
    EXPECT_NEAR (vellanor::inharmonicityCurve (false, 0), 7.9e-5, 0.1e-5);
    EXPECT_NEAR (vellanor::inharmonicityCurve (false, 87), 0.01, 1e-5);
    EXPECT_NEAR (vellanor::inharmonicityCurve (true, 0), 4.0e-4, 0.1e-4);
    EXPECT_NEAR (vellanor::inharmonicityCurve (true, 87), 0.016, 0.0005);
}

TEST (KeyVoiceTuning, ExcitationCouplingAndDamperDecay)
{
    const auto p = pulledDefaults();
    auto v = tunedVoice (48, p);
    EXPECT_NEAR (v->exciteGain, 0.004, 0.0005);
    // At key 48 the coupling comes from an 8 s decay at 440 Hz: 1 − 10^(−3/3520) ≈ 0.00196, and
    // times 0.15 that is about 2.94e-4.
    const double coupling = (1.0 - std::pow (10.0, -3.0 / (8.0 * 440.0))) * 0.15;
    EXPECT_NEAR (v->unisonCoupling, coupling, 1e-9);
    EXPECT_NEAR (v->unisonCoupling, 3e-4, 0.5e-4);
    // openCoeff is a one-pole coefficient with an 80 ms time constant at the 48 kHz rate.
    EXPECT_FLOAT_EQ (v->openCoeff, 1.0f - std::exp (static_cast<float> (-1.0 / (0.08f * 48000.0))));

    // The decay time the damper leaves shows in the coupling, which is derived from it.
    auto tFromCoupling = [] (const KeyVoice& voice) {
        // Inverts the coupling formula to recover the decay time T that the design used.
        return -3.0 / (440.0 * std::log10 (1.0 - voice.unisonCoupling / 0.15));
    };
    // A closed damper gives 0.4·0.15^(48/87) ≈ 0.140 s. An opening of 0.5 gives the geometric mean
    // of that and the full 8 s, √(0.140·8) ≈ 1.06 s. An opening of −3 falls back to the closed
    // value.
    v->designStrings (p, 0.0f);
    EXPECT_NEAR (tFromCoupling (*v), 0.140, 0.001);
    EXPECT_EQ (v->designedOpen, 0.0f);
    v->designStrings (p, 0.5f);
    EXPECT_NEAR (tFromCoupling (*v), std::sqrt (0.4 * std::pow (0.15, 48.0 / 87.0) * 8.0), 0.001);
    EXPECT_NEAR (tFromCoupling (*v), 1.06, 0.01);
    v->designStrings (p, -3.0f);
    EXPECT_NEAR (tFromCoupling (*v), 0.140, 0.001);

    // Felt 1 and decayScale 2 stretch the key-48 decay to 0.6·2·8 = 9.6 s.
    auto felted = p;
    felted.felt = 1.0f;
    felted.decayScale = 2.0f;
    auto f = tunedVoice (48, felted);
    EXPECT_NEAR (-3.0 / (440.0 * std::log10 (1.0 - f->unisonCoupling / 0.15)), 0.6 * 2.0 * 8.0, 0.01);
}

TEST (KeyVoiceTuning, StringsDetuneAndEcoDesignsOneString)
{
    auto p = pulledDefaults();
    struct Case { int key; int strings; };
    // Keys 5, 20 and 60 carry 1, 2 and 3 strings.
    for (const auto& c : { Case { 5, 1 }, Case { 20, 2 }, Case { 60, 3 } })
    {
        auto v = tunedVoice (c.key, p);
        EXPECT_EQ (v->numStrings, c.strings);
        // String 1 sits t cents above string 0 and string 2 sits 0.8·t below it. For key 60, t =
        // 1.2·(0.4 + 0.6·60/87) ≈ 0.977 cents.
        const double t = 1.2f * (0.4 + c.key * 0.6 / 87.0);
        if (c.strings > 1)
        {
            EXPECT_NEAR (centsBetween (v->strings[1].cachedFrequency, v->strings[0].cachedFrequency), t, 1e-6);
        }
        if (c.strings > 2)
        {
            EXPECT_NEAR (centsBetween (v->strings[2].cachedFrequency, v->strings[0].cachedFrequency), -0.8 * t, 1e-6);
        }
        if (c.strings == 1)
        {
            // A single string has nothing to couple to, so unisonCoupling is exactly 0.
            EXPECT_EQ (v->unisonCoupling, 0.0f);
        }
    }
    // With no unison detune, all three strings share one frequency exactly.
    p.unisonDetune = 0.0f;
    auto unison = tunedVoice (60, p);
    EXPECT_EQ (unison->strings[1].cachedFrequency, unison->strings[0].cachedFrequency);
    EXPECT_EQ (unison->strings[2].cachedFrequency, unison->strings[0].cachedFrequency);

    struct Stages { int key, normal, eco; };
    // Dispersion stages fall from 8 to 1 as the key rises. Eco halves each count, but not below 1.
    for (const auto& s : { Stages { 0, 8, 4 }, Stages { 12, 6, 3 }, Stages { 24, 4, 2 }, Stages { 48, 2, 1 },
                           Stages { 70, 1, 1 } })
    {
        auto normal = pulledDefaults();
        EXPECT_EQ (tunedVoice (s.key, normal)->strings[0].targetStages, s.normal) << s.key;
        normal.eco = true;
        auto eco = tunedVoice (s.key, normal);
        EXPECT_EQ (eco->strings[0].targetStages, s.eco) << s.key;
        EXPECT_EQ (eco->unisonCoupling, 0.0f);
        if (eco->numStrings > 1)
        {
            // In eco mode, string 1 of a multi-string key is never designed.
            EXPECT_FALSE (eco->strings[1].dispersionCached); // never designed
        }
    }
}

// Switching eco on zeroes strings 1 and 2 and leaves string 0. A second retune with eco still on
// keeps string 1's refilled delay, so the clearing happens only on the switch.
TEST (KeyVoiceTuning, SwitchingEcoOnClearsTheSilencedStringsOnce)
{
    auto p = pulledDefaults();
    auto v = tunedVoice (60, p);
    std::fill (v->strings[1].delay.begin(), v->strings[1].delay.end(), 0.5f);
    std::fill (v->strings[2].delay.begin(), v->strings[2].delay.end(), 0.5f);
    std::fill (v->strings[0].delay.begin(), v->strings[0].delay.end(), 0.5f);
    p.eco = true;
    v->retune (p);
    EXPECT_EQ (v->strings[1].delay[10], 0.0f);
    EXPECT_EQ (v->strings[2].delay[10], 0.0f);
    EXPECT_EQ (v->strings[0].delay[10], 0.5f);

    std::fill (v->strings[1].delay.begin(), v->strings[1].delay.end(), 0.5f);
    v->retune (p);
    EXPECT_EQ (v->strings[1].delay[10], 0.5f);
}

// scaleLoopGain multiplies both the double target and the float current gain of each string by the
// same factor.
TEST (KeyVoiceTuning, ScaleLoopGainScalesCurrentAndTarget)
{
    auto v = tunedVoice (30, pulledDefaults());
    const double target = v->strings[2].loopGainTarget;
    const float current = v->strings[2].loopGain;
    v->scaleLoopGain (0.995f);
    EXPECT_DOUBLE_EQ (v->strings[2].loopGainTarget, target * 0.995f);
    EXPECT_FLOAT_EQ (v->strings[2].loopGain, current * 0.995f);
}
