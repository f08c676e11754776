#pragma once

#include "engine/EngineParams.h"
#include "engine/KeyVoice.h"

namespace vellanor
{
// Gain of the bridge coupling from the string sum back into every string. A frozen loop
// loses a millionth per period, far less than the bridge feeds back, so the coupling
// rests while freeze is on and until the last frozen key has been retuned.
inline float bridgeCouplingScale (const EngineParams& params, const KeyVoice* voices, int count) noexcept
{
    bool frozen = params.freeze;
    for (int k = 0; k < count && ! frozen; ++k)
        frozen = voices[k].params.freeze;
    return frozen ? 0.0f : static_cast<float> (params.coupling * (0.015 / 88.0));
}
} // namespace vellanor
