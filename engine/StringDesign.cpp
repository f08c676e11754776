#include "engine/StringWaveguide.h"

#include <cmath>
#include <complex>

namespace vellanor
{
namespace
{
constexpr double twoPi = 6.283185307179586;

std::complex<double> dcBlockerResponse (double pole, double w)
{
    const std::complex<double> z1 = std::polar (1.0, -w);
    return (1.0 - z1) / (1.0 - pole * z1);
}

double lowpassMagnitude (double w, double c)
{
    return (1.0 - c) / std::sqrt (1.0 - 2.0 * c * std::cos (w) + c * c);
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
    const auto h = dcBlockerResponse (dcPole, w);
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
        const auto f = filterDelays (c, static_cast<double> (dcPole), w);
        return allpassDelay (a, stages, w, f.sinW, f.cosW) + f.loss + f.dc;
    }
    return stages * (1.0 - a) / (1.0 + a) + 2.0 * c / (1.0 - c) + 0.0;
}

void StringWaveguide::designLossFilter (const StringDesign& d, double& gainOut, double& coeffOut) const
{
    const double f = d.frequency;
    const double sr = sampleRate;
    const double w0 = twoPi * f / sr;
    const double m = std::abs (dcBlockerResponse (static_cast<double> (dcPole), w0));

    if (d.frozen)
    {
        gainOut = std::min (0.999999 / m, 0.9999999);
        coeffOut = 0.0;
        return;
    }

    const double p0 = -3.0 / (f * std::max (d.t60, 0.01));
    const double b = std::clamp (d.brightness, 0.0, 1.0);
    const double thf = std::max ((0.05 + 0.3 * b) * d.t60, 0.01);
    const double ratio = std::clamp (std::pow (10.0, -3.0 / (f * thf) - p0), 1e-6, 1.0);
    const double wh = twoPi * std::min (4.0 * f, 0.4 * sr) / sr;
    const double q = std::sqrt (ratio);

    double lo = 0.0, hi = 0.99999;
    for (int iteration = 0; iteration < 28; ++iteration)
    {
        const double c = 0.5 * hi + 0.5 * lo;
        const double r = lowpassMagnitude (wh, c) / lowpassMagnitude (w0, c);
        if (r > q)
            lo = c;
        else
            hi = c;
    }
    coeffOut = 0.5 * hi + 0.5 * lo;
    const double h0 = lowpassMagnitude (w0, coeffOut);
    gainOut = std::min (std::pow (10.0, p0) / (h0 * h0 * m), 0.99999);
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
            const auto f = filterDelays (fit.lossCoeff, static_cast<double> (dcPole), w);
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

void StringWaveguide::design (const StringDesign& d)
{
    targetStages = std::clamp (d.stages, 0, maxStages);
    double g = 0.0, c = 0.0;
    designLossFilter (d, g, c);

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
    loopGainTarget = g;
    allpassCoeffTarget = a;

    const double period = sampleRate / d.frequency;
    const double w0 = twoPi * d.frequency / sampleRate;
    delayLenTarget = static_cast<float> (std::max (period - 1.0 - loopPhaseDelay (c, a, targetStages, w0), 2.0));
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
        for (auto& stage : allpass)
            stage.coeff = static_cast<float> (a);
        activeStages = targetStages;
    }
}
} // namespace vellanor
