#pragma once

#include <cstdint>

namespace vellanor
{
// The per-block parameter snapshot handed from the processor to the engine, in
// engine units (linear gains, seconds, 0-based key index). Plain data, copied whole.
struct EngineParams
{
    bool model = false;           // false Grand, true Upright
    float masterTune = 440.0f;    // Hz of key 48 (A4)
    float stretch = 1.0f;
    std::int32_t temperament = 0;
    float unisonDetune = 1.2f;    // cents
    float decayScale = 1.0f;
    float brightness = 0.7f;
    float redamp = 0.08f;         // seconds
    float halfPedal = 0.5f;
    bool freeze = false;
    float freezeInput = 0.0f;
    float pickupPos = 0.12f;
    float pickupDrive = 1.0f;
    float blend = 0.7f;
    float unaCorda = 0.0f;
    float felt = 0.0f;
    float coupling = 0.3f;
    float stereoWidth = 0.8f;
    std::int32_t dampersTop = 66; // a pulled snapshot holds the 0-based key index
    float inputGain = 1.0f;
    float mix = 0.35f;
    float outputGain = 1.0f;
    bool eco = false;
    float predelay = 0.0f;        // seconds
    float duck = 0.0f;
    float wetLoCut = 20.0f;       // Hz
    float wetHiCut = 20000.0f;    // Hz
};
} // namespace vellanor
