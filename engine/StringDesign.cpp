#include "engine/StringWaveguide.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace vellanor
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// The blocker's response at the angle whose cosine and sine are given.
std::complex<double> dcBlockerResponseAt (double pole, double cosW, double sinW)
{
    const std::complex<double> z1 (cosW, -sinW);
    return (1.0 - z1) / (1.0 - pole * z1);
}

std::complex<double> dcBlockerResponse (double pole, double w)
{
    return dcBlockerResponseAt (pole, std::cos (w), std::sin (w));
}

double lowpassMagnitudeAt (double cosW, double c)
{
    return (1.0 - c) / std::sqrt (1.0 - 2.0 * c * cosW + c * c);
}
} // namespace

namespace
{
struct FilterDelays
{
    double sinW, cosW, loss, dc;
};

// The parts of the loop phase delay at w > 0 that do not depend on the all-pass coefficient.
FilterDelays filterDelays (double lossCoeff, double dcPole, double w)
{
    const double s = std::sin (w);
    const double co = std::cos (w);
    const auto h = dcBlockerResponseAt (dcPole, co, s);
    return { s, co, 2.0 * std::atan2 (lossCoeff * s, 1.0 - lossCoeff * co) / w, -std::atan2 (h.imag(), h.real()) / w };
}

double allpassDelay (double a, int stages, double w, double s, double co)
{
    return stages * (w - 2.0 * std::atan2 (a * s, 1.0 + a * co)) / w;
}
} // namespace

double StringWaveguide::loopPhaseDelay (double lossCoeff, double allpassCoeff, int stages, double w) const
{
    const double a = allpassCoeff;
    const double c = lossCoeff;
    if (w > 0.0)
    {
        const auto f = filterDelays (c, static_cast<double> (dcPoleTarget), w);
        return allpassDelay (a, stages, w, f.sinW, f.cosW) + f.loss + f.dc;
    }
    return stages * (1.0 - a) / (1.0 + a) + 2.0 * c / (1.0 - c) + 0.0;
}

double StringWaveguide::lossCoefficient (const StringDesign& d, double cosW0) const
{
    const double f = d.frequency;
    const double sr = sampleRate;
    if (d.frozen)
        return 0.0;

    const double p0 = -3.0 / (f * std::max (d.t60, 0.01));
    const double b = std::clamp (d.brightness, 0.0, 1.0);
    const double thf = std::max ((0.05 + 0.3 * b) * d.t60, 0.01);
    const double ratio = std::clamp (std::pow (10.0, -3.0 / (f * thf) - p0), 1e-6, 1.0);
    const double wh = twoPi * std::min (4.0 * f, 0.4 * sr) / sr;
    const double q = std::sqrt (ratio);

    const double cosWh = std::cos (wh);
    // The ratio of the magnitudes falls as c rises and equals q where (1 - q^2)(1 + c^2) =
    // 2 c (cosW0 - q^2 cosWh), whose root below 1 tells each step of the bisection which way
    // to go. Only steps whose midpoint lies near the root work the ratio out, so that the
    // coefficient is the one the bisection finds, to the bit. Near is a bound on the root's
    // rounding, worked out alongside it, plus the distance over which the worked-out ratio
    // could fall on the wrong side of q.
    constexpr double eps = 1.2e-16;
    const double q2 = q * q;
    const double numerator = cosW0 - q2 * cosWh;
    const double beta = numerator / (1.0 - q2);
    const double spread = std::sqrt (beta * beta - 1.0);
    double root = 1.0 / (beta + spread);
    const double betaError = std::abs (beta) * eps
                             * ((std::abs (cosW0) + 2.0 * q2 * std::abs (cosWh)) / std::abs (numerator)
                                + 1.0 / std::abs (1.0 - q2) + 1.0);
    double near = 1e-9 + 1e3 * ((betaError * root + eps * beta * beta * root * root) / spread + 4.0 * eps);
    if (! (std::isfinite (root) && std::isfinite (near)))
    {
        root = 0.0;
        near = HUGE_VAL;
    }
    double lo = 0.0, hi = 0.99999;
    for (int iteration = 0; iteration < 28; ++iteration)
    {
        const double c = 0.5 * hi + 0.5 * lo;
        const bool below = std::abs (c - root) < near
                               ? lowpassMagnitudeAt (cosWh, c) / lowpassMagnitudeAt (cosW0, c) > q
                               : c < root;
        if (below)
            lo = c;
        else
            hi = c;
    }
    return 0.5 * hi + 0.5 * lo;
}

double StringWaveguide::dispersionCost (const DispersionFit& fit, double a) const
{
    double weightSum = 0.0, mean = 0.0, spread = 0.0;
    for (int index = 0; index < fit.count; ++index)
    {
        const double k = index + 1;
        const auto& partial = fit.partials[index];
        // The same sum as loopPhaseDelay, with the coefficient-free parts taken from the fit.
        const auto& f = fit.filters[index];
        const double tau = partial.w > 0.0 ? allpassDelay (a, fit.stages, partial.w, f.sinW, f.cosW) + f.loss + f.dc
                                           : fit.string->loopPhaseDelay (fit.lossCoeff, a, fit.stages, partial.w);
        const double r = partial.D - tau;
        weightSum += 1.0 / k;
        const double deviation = r - mean;
        const double newMean = mean + deviation / (k * weightSum);
        spread += (deviation / k) * (r - newMean);
        mean = newMean;
    }
    return spread / weightSum;
}

double StringWaveguide::designDispersion (const StringDesign& d, int stages) const
{
    const double f = d.frequency;
    const double B = d.inharmonicity;
    const double sr = sampleRate;
    if (stages <= 0 || B < 1e-7)
        return -0.0001;

    DispersionFit fit;
    fit.string = this;
    fit.lossCoeff = 0.1;
    fit.stages = stages;
    const double sB = std::sqrt (1.0 + B);
    for (int k = 1; k <= 12; ++k)
    {
        const double fk = k * f * std::sqrt (1.0 + B * k * k);
        const double scaled = fk / sB;
        if (scaled > 0.45 * sr)
            break;
        const double w = twoPi * scaled / sr;
        if (w > 0.0)
        {
            const auto f = filterDelays (fit.lossCoeff, static_cast<double> (dcPoleTarget), w);
            fit.filters[fit.count] = { f.sinW, f.cosW, f.loss, f.dc };
        }
        fit.partials[fit.count++] = { w, k * sr * sB / fk };
    }
    if (fit.count < 3)
        return -0.0001;

    constexpr double r = 0.6180339887498949;
    double lo = -0.98, hi = -0.0001;
    double x1 = hi - r * (hi - lo);
    double x2 = lo + r * (hi - lo);
    double f1 = dispersionCost (fit, x1);
    double f2 = dispersionCost (fit, x2);
    for (int iteration = 0; iteration < 60; ++iteration)
    {
        if (f1 >= f2)
        {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + r * (hi - lo);
            f2 = dispersionCost (fit, x2);
        }
        else
        {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - r * (hi - lo);
            f1 = dispersionCost (fit, x1);
        }
    }
    return (lo + hi) / 2.0;
}

namespace
{
// What the loop does to its fundamental besides the loop gain: magnitude and group delay.
struct LoopResponse
{
    double magnitude, groupDelay;
};

// The four-point read of the loop, with the weights the per-sample step uses: s(i) .. s(i + 3)
// lie i .. i + 3 samples back, around the loop.
LoopResponse readResponse (float delay, double cosW, double sinW)
{
    // A tuning that is not a number designs nothing usable; it must not reach the integer cast.
    if (! std::isfinite (delay))
        return { 1.0, 0.0 };

    const auto i = static_cast<std::int64_t> (delay);
    const auto weights = lagrangeWeights (delay - static_cast<float> (i));
    const double h[4] = { weights.newer, weights.zero, weights.older, weights.older2 };
    const std::complex<double> later (cosW, -sinW);
    std::complex<double> sum = 0.0, moment = 0.0, shift = 1.0 / later;
    for (int k = 0; k < 4; ++k, shift *= later)
    {
        const auto term = h[k] * shift;
        sum += term;
        moment += (k - 1.0) * term;
    }
    return { std::abs (sum), static_cast<double> (i) + 1.0 + (moment / sum).real() };
}

double onePoleGroupDelay (double pole, double cosW)
{
    return (pole * cosW - pole * pole) / (1.0 - 2.0 * pole * cosW + pole * pole);
}

// The loop's lowest mode lies far below the fundamental, where the DC blocker's phase lead
// cancels the loop delay D. It sees none of the loss that the read and the loss sections give
// the fundamental, and the blocker's own group delay there makes each of its loops last longer.
struct LowMode
{
    double blockerMagnitude, groupDelay;
};

// Near DC the blocker is about jw / ((1 - pole) + jw): its magnitude at the mode is cos theta,
// where theta, the mode's phase around the loop, solves theta tan theta = (1 - pole) D.
double modePhaseFor (double kappa)
{
    double theta = std::sqrt (kappa / (1.0 + kappa / 3.0));
    for (int iteration = 0; iteration < 2; ++iteration)
    {
        const double t = std::tan (theta);
        theta -= (theta * t - kappa) / (t + theta * (1.0 + t * t));
    }
    return theta;
}

LowMode lowMode (double pole, double loopDelay)
{
    double w = modePhaseFor ((1.0 - pole) * loopDelay) / loopDelay;
    double blockerDelay = 0.0;
    for (int iteration = 0; iteration < 2; ++iteration)
    {
        const double lead = std::arg (dcBlockerResponse (pole, w)) - w * loopDelay;
        blockerDelay = 0.5 + onePoleGroupDelay (pole, std::cos (w));
        w = std::max (w + lead / (blockerDelay + loopDelay), 0.5 * w);
    }
    return { std::abs (dcBlockerResponse (pole, w)), loopDelay + blockerDelay };
}

constexpr double frozenLoss = 0.999999;
} // namespace

float StringWaveguide::restingBlockerPole (double rate)
{
    return static_cast<float> (std::exp (-4.39822971502571 / rate));
}

void StringWaveguide::Fundamental::readFrom (float delay)
{
    const auto read = readResponse (delay, cosW, sinW);
    readMagnitude = read.magnitude;
    readGroupDelay = read.groupDelay;
}

double StringWaveguide::closingDelay (double period, double delayButBlocker, const Fundamental& at) const
{
    // loopPhaseDelay's sum, with the part that does not move with the pole given.
    const auto h = dcBlockerResponseAt (static_cast<double> (dcPoleTarget), at.cosW, at.sinW);
    return std::max (period - 1.0 - (delayButBlocker + -std::atan2 (h.imag(), h.real()) / at.w), 2.0);
}

double StringWaveguide::loopGroupDelay (double lossCoeff, double allpassCoeff, const Fundamental& at) const
{
    const double cosW = at.cosW;
    const double a = allpassCoeff;
    return at.readGroupDelay + targetStages * (1.0 - a * a) / (1.0 + 2.0 * a * cosW + a * a)
           + 2.0 * onePoleGroupDelay (lossCoeff, cosW) + 0.5
           + onePoleGroupDelay (static_cast<double> (dcPoleTarget), cosW);
}

double StringWaveguide::fundamentalLoopGain (const StringDesign& d, double lossCoeff, double allpassCoeff,
                                             const Fundamental& at) const
{
    const double period = sampleRate / d.frequency;
    const double pole = dcPoleTarget;
    const LoopResponse read { at.readMagnitude, at.readGroupDelay };
    if (d.frozen)
    {
        // The blocker's gain rises towards 2 / (1 + pole) above the fundamental and the read's
        // falls: so no partial of a frozen loop outgrows the loss it has at the fundamental.
        return std::min (frozenLoss / (read.magnitude * 2.0 / (1.0 + pole)), 1.05);
    }
    // The envelope decays per loop by the loop's magnitude, but a loop lasts its group delay,
    // not the period that its phase delay closes.
    const double perLoop = std::pow (10.0, -3.0 / (d.frequency * std::max (d.t60, 0.01))
                                               * loopGroupDelay (lossCoeff, allpassCoeff, at) / period);
    const double sections = lowpassMagnitudeAt (at.cosW, lossCoeff);
    const double blocker = std::abs (dcBlockerResponseAt (pole, at.cosW, at.sinW));
    return std::min (perLoop / (read.magnitude * sections * sections * blocker), 1.05);
}

float StringWaveguide::blockerPoleFor (double gain, double fundamentalLoss, double fundamentalDelay, double loopDelay,
                                       double unisonGain, double w0) const
{
    // The corner stays a quarter of the fundamental or more below it, where it hardly moves
    // the fundamental's phase (so the read delay stays within the line).
    const double lowestPole = std::max (0.9, 1.0 - 0.25 * w0);
    // The lowest mode, with the key's other strings feeding it in phase, may die away no
    // slower than the fundamental: per second, not per loop.
    const double perSample = std::log (fundamentalLoss) / fundamentalDelay;
    const double loopGainThere = gain * (1.0 + std::max (unisonGain, 0.0));
    double pole = restingBlockerPole (sampleRate);
    for (int iteration = 0; iteration < 8; ++iteration)
    {
        const auto mode = lowMode (pole, loopDelay);
        const double allowed = std::exp (perSample * mode.groupDelay) / loopGainThere;
        if (mode.blockerMagnitude <= allowed || pole <= lowestPole)
            break;
        // The corner that the near-DC form of the blocker asks for, scaled by how far that
        // form is off at the corner tried, with a little to spare.
        auto kappaFor = [] (double magnitude) {
            const double theta = std::acos (std::clamp (magnitude, -1.0, 1.0 - 1e-15));
            return theta * std::tan (theta);
        };
        const double wanted = std::max (1.0 - 1.02 * (1.0 - allowed), 0.01);
        pole = std::max (1.0 - (1.0 - pole) * kappaFor (wanted) / kappaFor (mode.blockerMagnitude), lowestPole);
    }
    return static_cast<float> (pole);
}

void StringWaveguide::design (const StringDesign& d)
{
    // Every design starts from the resting blocker, so that it depends on its input alone.
    dcPoleTarget = restingBlockerPole (sampleRate);
    targetStages = std::clamp (d.stages, 0, maxStages);
    const double w0 = twoPi * d.frequency / sampleRate;
    Fundamental at { w0, std::cos (w0), std::sin (w0) };
    const double c = lossCoefficient (d, at.cosW);

    double a;
    if (dispersionCached && cachedFrequency == d.frequency && cachedInharmonicity == d.inharmonicity
        && cachedStages == targetStages)
    {
        a = cachedAllpassCoeff;
    }
    else
    {
        a = designDispersion (d, targetStages);
        cachedAllpassCoeff = a;
        cachedFrequency = d.frequency;
        cachedInharmonicity = d.inharmonicity;
        cachedStages = targetStages;
        dispersionCached = true;
    }

    lossCoeffTarget = c;
    allpassCoeffTarget = a;

    const double period = sampleRate / d.frequency;
    // The loss the design gives the fundamental includes that of the read, which the loop
    // gain makes up; where that would let the loop's lowest mode outlast the fundamental,
    // the DC blocker's corner rises until it holds that mode down.
    const double delayButBlocker = allpassDelay (a, targetStages, at.w, at.sinW, at.cosW)
                                   + 2.0 * std::atan2 (c * at.sinW, 1.0 - c * at.cosW) / at.w;
    delayLenTarget = static_cast<float> (closingDelay (period, delayButBlocker, at));
    at.readFrom (delayLenTarget);
    double g = fundamentalLoopGain (d, c, a, at);
    const double fundamentalLoss = d.frozen ? frozenLoss : g * loopMagnitudeWithoutGain (c, at);
    const double loopDelay = delayLenTarget + 1.0 + targetStages * (1.0 - a) / (1.0 + a) + 2.0 * c / (1.0 - c);
    const float pole = blockerPoleFor (g, fundamentalLoss, loopGroupDelay (c, a, at), loopDelay, d.unisonGain, w0);
    if (pole != dcPoleTarget)
    {
        dcPoleTarget = pole;
        delayLenTarget = static_cast<float> (closingDelay (period, delayButBlocker, at));
        at.readFrom (delayLenTarget);
        g = fundamentalLoopGain (d, c, a, at);
    }
    loopGainTarget = g;

    tapBTarget = static_cast<float> (period);
    const double x = period * pickupPos * 0.5;
    tapATarget = static_cast<float> (x > period / 2.0 ? period / 2.0 : std::max (x, 1.5));

    if (delayLen <= 2.01f)
    {
        delayLen = delayLenTarget;
        lossCoeffA = lossCoeffB = static_cast<float> (c);
        tapA = tapATarget;
        tapB = static_cast<float> (period);
        loopGain = static_cast<float> (g);
        dcPole = dcPoleTarget;
        for (auto& stage : allpass)
            stage.coeff = static_cast<float> (a);
        activeStages = targetStages;
    }
}

double StringWaveguide::loopMagnitudeWithoutGain (double lossCoeff, const Fundamental& at) const
{
    const double sections = lowpassMagnitudeAt (at.cosW, lossCoeff);
    return at.readMagnitude * sections * sections
           * std::abs (dcBlockerResponseAt (static_cast<double> (dcPoleTarget), at.cosW, at.sinW));
}
} // namespace vellanor
