#include "engine/StringWaveguide.h"

#include <cmath>

namespace vellanor
{
void StringWaveguide::prepare (double newSampleRate, double lowestFrequency)
{
    sampleRate = newSampleRate;
    const double needed = std::ceil (sampleRate / lowestFrequency) + 16.0;
    std::size_t length = 8;
    while (static_cast<double> (length) < needed)
        length *= 2;
    delay.assign (length, 0.0f);
    mask = length - 1;
    writeIndex = 0;
    dcPole = dcPoleTarget = restingBlockerPole (sampleRate);
    const auto smoothing = static_cast<float> (std::exp (-20.0 / sampleRate));
    delayLenCoeff = tapACoeff = tapBCoeff = smoothing;
    dispersionCached = false;
    delayLen = delayLenTarget = tapA = tapATarget = tapB = tapBTarget = 0.0f;
    clear();
}

void StringWaveguide::clear()
{
    slotsWritten = delay.size();
    clearWritten();
}

void StringWaveguide::clearWritten()
{
    // The written slots are the ones just behind the write index, perhaps wrapping past the start.
    const auto count = std::min<std::uint64_t> (slotsWritten, delay.size());
    const auto start = (writeIndex - count) & mask;
    const auto firstPart = std::min<std::uint64_t> (count, delay.size() - start);
    std::fill_n (delay.begin() + static_cast<std::ptrdiff_t> (start), firstPart, 0.0f);
    std::fill_n (delay.begin(), count - firstPart, 0.0f);
    slotsWritten = 0;
    lossStateA = lossStateB = 0.0f;
    dcX = dcY = 0.0f;
    for (auto& stage : allpass)
        stage.state = 0.0f;
}

void StringWaveguide::glide (int n)
{
    glideBy (glideFactor (n, sampleRate));
}

void StringWaveguide::glideBy (float b)
{
    // The per-sample smoothing of the read delay can come to rest short of its target, where
    // a step no longer moves it; the loop's gain and tuning are designed for the target itself.
    if (delayLen != delayLenTarget && delayLenTarget + (delayLen - delayLenTarget) * delayLenCoeff == delayLen)
        delayLen = delayLenTarget;

    const float toward = 1.0f - b;
    loopGain = loopGain + (static_cast<float> (loopGainTarget) - loopGain) * toward;
    // A blocker pole that jumped would ring the loop's lowest mode; it moves with the gain it was designed with.
    dcPole = dcPole + (dcPoleTarget - dcPole) * toward;
    lossCoeffA = lossCoeffA + (static_cast<float> (lossCoeffTarget) - lossCoeffA) * toward;
    lossCoeffB = lossCoeffA;
    const float c = allpass[0].coeff;
    const float glided = c + (static_cast<float> (allpassCoeffTarget) - c) * toward;
    for (auto& stage : allpass)
        stage.coeff = glided;

    if (activeStages != targetStages)
    {
        for (int j = activeStages; j < targetStages; ++j)
            allpass[j].state = 0.0f;
        activeStages = targetStages;
    }
}
} // namespace vellanor
