#pragma once

#include <cstdint>

namespace vellanor
{
// Offsets in cents from equal temperament by pitch class (C = 0 .. B = 11, A = 0)
// for temperaments 1 Werckmeister III, 2 Kirnberger III, 3 1/4-comma Meantone.
extern const double temperamentCents[3][12];

// Offset of a pitch class under a temperament choice; 0 for Equal or unknown choices.
double temperamentOffset (std::int32_t temperament, int pitchClass);
} // namespace vellanor
