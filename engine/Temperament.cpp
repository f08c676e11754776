/*
 * Looks up a cent offset per pitch class for temperaments 1 to 3; any other temperament or pitch
 * class gives 0.
 */
#include "engine/Temperament.h"

namespace vellanor
{
const double temperamentCents[3][12] = {
    { 11.7, 7.8, 3.9, 5.9, 2.0, 9.8, 3.9, 7.8, 9.8, 0.0, 7.8, 3.9 },
    { 10.3, 0.5, 3.4, 4.4, -3.4, 8.1, 0.5, 6.8, 2.4, 0.0, 8.1, -1.5 },
    { 10.3, -13.7, 3.4, 20.5, -3.4, 13.7, -10.3, 6.8, -17.1, 0.0, 17.1, -6.8 },
};

double temperamentOffset (std::int32_t temperament, int pitchClass)
{
    if (temperament < 1 || temperament > 3 || pitchClass < 0 || pitchClass > 11)
        return 0.0;
    // For example, temperament 2 with pitch class 4 returns -3.4.
    return temperamentCents[temperament - 1][pitchClass];
}
} // namespace vellanor
