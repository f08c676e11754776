#include "engine/KeyVoice.h"
#include "engine/Temperament.h"

#include <algorithm>
#include <cmath>

namespace vellanor
{
double inharmonicityCurve (bool upright, double x)
{
    if (upright)
        return std::pow (10.0, 0.01839080459770115 * x - 3.4 + 0.25 * std::exp (-0.0625 * (x - 28.0) * (x - 28.0)));
    return std::pow (10.0, 0.02413793103448276 * x - 4.1 + 0.25 * std::exp (-0.0625 * (x - 26.0) * (x - 26.0)));
}

double decayCurve (double k)
{
    static constexpr double knotKeys[] = { 0.0, 24.0, 48.0, 72.0, 87.0 };
    static constexpr double knotTimes[] = { 22.0, 15.0, 8.0, 3.0, 1.2 };
    const double u = std::clamp (k, 0.0, 87.0);
    const int segment = u <= 24.0 ? 0 : u <= 48.0 ? 1 : u <= 72.0 ? 2 : 3;
    const double k0 = knotKeys[segment], k1 = knotKeys[segment + 1];
    const double t0 = knotTimes[segment], t1 = knotTimes[segment + 1];
    return std::exp (std::log (t0) + std::log (t1 / t0) * (u - k0) / (k1 - k0));
}

namespace
{
double stretchCents (bool upright, int k)
{
    double cents = 0.0;
    if (k == 48)
        return cents;
    const int direction = k > 48 ? 1 : -1;
    for (int o = 48; o != k; o += direction)
    {
        const int t = std::clamp (k < 48 ? o - 12 : o, 0, 87);
        const double b = inharmonicityCurve (upright, t);
        cents += direction * 50.0 * std::log2 ((4.0 * b + 1.0) / (b + 1.0));
    }
    return cents;
}

int stageCount (int k, bool eco)
{
    if (eco)
        return k < 12 ? 4 : k < 24 ? 3 : k < 48 ? 2 : 1;
    return k < 12 ? 8 : k < 24 ? 6 : k < 48 ? 4 : k < 70 ? 2 : 1;
}
} // namespace

void KeyVoice::prepare (int keyIndex, double newSampleRate)
{
    sampleRate = newSampleRate;
    key = keyIndex;
    numStrings = keyIndex < 8 ? 1 : keyIndex < 26 ? 2 : 3;
    basis.valid = false;
    for (int s = 0; s < numStrings; ++s)
        strings[s].prepare (sampleRate, 25.0);
    clear();
}

void KeyVoice::clear()
{
    for (int s = 0; s < numStrings; ++s)
        strings[s].clear();
    settleLostDamper();
    level = 0.0f;
    asleep = false;
    lastSum = 0.0f;
    lastOut[0] = lastOut[1] = lastOut[2] = 0.0f;
    wakeRamp = 1.0f;
}

void KeyVoice::settleLostDamper()
{
    // The damper keeps its place through a clear, a preparation and a retune,
    // but a position that is not a number (a glide run with a NaN re-damp
    // time) is no place: the glide would never leave it, and the design would
    // take it as the strings' lift, so the key would stay NaN for good.
    if (! std::isfinite (open))
        open = openTarget;
}

void KeyVoice::retune (const EngineParams& p)
{
    if (p.eco && ! params.eco)
        for (int s = 1; s < numStrings; ++s)
            strings[s].clear();

    params = p;
    tuned = true;
    const float redampTime = std::max (p.redamp, 0.005f);
    openCoeff = 1.0f - std::exp (static_cast<float> (-1.0 / (redampTime * sampleRate)));
    settleLostDamper();
    designStrings (p, open);
}

void KeyVoice::restart (const EngineParams& p)
{
    clear();
    quietBlocks = 0;
    meterSum = 0.0f;
    open = std::clamp (openTarget, 0.0f, 1.0f);
    // A string whose loop is this short takes its next design at once instead of gliding to it.
    for (auto& string : strings)
        string.delayLen = 0.0f;
    retune (p);
}

bool KeyVoice::KeyBasis::servesFor (const EngineParams& p) const noexcept
{
    return valid && from.model == p.model && from.masterTune == p.masterTune && from.stretch == p.stretch
           && from.temperament == p.temperament && from.unisonDetune == p.unisonDetune
           && from.decayScale == p.decayScale && from.brightness == p.brightness && from.felt == p.felt
           && from.unaCorda == p.unaCorda && from.eco == p.eco;
}

void KeyVoice::workOutBasis (const EngineParams& p)
{
    const int k = key;
    const int pitchClass = ((k + 21) % 12 + 12) % 12;
    const double tc = temperamentOffset (p.temperament, pitchClass);

    double stretch = 0.0;
    if (k != 48 && p.stretch > 0.0f)
        stretch = stretchCents (p.model, k) * p.stretch;

    const double f0 = p.masterTune
                      * std::pow (2.0, (k - 48) * 0.08333333333333333 + (stretch + tc) * 0.0008333333333333334);

    double t = decayCurve (k);
    if (p.model)
        t = 0.6 * t;
    t = (1.0 - 0.4 * p.felt) * (p.decayScale * t);

    const float unaCordaShare = 1.0f - 0.25f * p.unaCorda;
    exciteGain = static_cast<float> ((1.0 - std::pow (10.0, -3.0 / (t * f0))) * unaCordaShare
                                     * (1.4 + k * 0.013793103448275862));

    auto& b = basis;
    b.f0 = f0;
    b.t = t;
    b.logT = std::log (t);
    b.logDamped = std::log (0.4 * std::pow (0.15, k * 0.011494252873563218));
    b.stages = stageCount (k, p.eco);
    b.brightness = std::clamp ((1.0 - 0.5 * p.felt) * p.brightness, 0.0, 1.0);
    b.strings = p.eco ? 1 : numStrings;
    const double detune = p.unisonDetune * (0.4 + k * 0.006896551724137931);
    static constexpr double offsets[3] = { 0.0, 0.0008333333333333334, -0.0006666666666666668 };
    for (int s = 0; s < b.strings; ++s)
        b.frequencies[s] = f0 * std::pow (2.0, offsets[s] * detune);
    b.inharmonicity = inharmonicityCurve (p.model, k);
    b.exciteGain = exciteGain;
    b.from = p;
    b.valid = true;
}

void KeyVoice::designStrings (const EngineParams& p, float lift)
{
    // What does not depend on the damper is worked out once per set of parameters: a moving
    // damper redesigns its key many times a second.
    if (! basis.servesFor (p))
        workOutBasis (p);
    const auto& b = basis;
    exciteGain = b.exciteGain;

    const double g = std::clamp (static_cast<double> (lift), 0.0, 1.0);
    const double tFinal = std::exp (g * b.logT + (1.0 - g) * b.logDamped);
    const int n = b.strings;

    // A frozen loop holds its energy at its own loss; coupling would feed it more than that.
    if (n < 2 || p.freeze)
        unisonCoupling = 0.0f;
    else
        unisonCoupling = static_cast<float> (
            std::clamp ((1.0 - std::pow (10.0, -3.0 / (tFinal * b.f0))) * 0.3 / std::max (n - 1, 1), 0.0, 0.05));

    for (int s = 0; s < n; ++s)
    {
        StringDesign d;
        d.unisonGain = (n - 1) * static_cast<double> (unisonCoupling);
        d.frequency = b.frequencies[s];
        d.inharmonicity = b.inharmonicity;
        d.t60 = tFinal;
        d.brightness = b.brightness;
        d.stages = b.stages;
        d.frozen = p.freeze;
        strings[s].pickupPos = p.pickupPos;
        strings[s].design (d);
    }

    designedOpen = lift;
}

void KeyVoice::scaleLoopGain (float factor)
{
    for (int s = 0; s < numStrings; ++s)
    {
        strings[s].loopGainTarget = strings[s].loopGainTarget * factor;
        strings[s].loopGain = strings[s].loopGain * factor;
    }
}
} // namespace vellanor
