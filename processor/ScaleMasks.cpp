#include "processor/ScaleMasks.h"

#include <cstddef>

namespace vellanor
{
const std::array<std::uint16_t, numScaleMasks> scaleMasks {
    0x0AB5, // Major (Ionian)
    0x05AD, // Natural Minor
    0x09AD, // Harmonic Minor
    0x0AAD, // Melodic Minor
    0x06AD, // Dorian
    0x05AB, // Phrygian
    0x0AD5, // Lydian
    0x06B5, // Mixolydian
    0x056B, // Locrian
    0x0295, // Major Pentatonic
    0x04A9, // Minor Pentatonic
    0x04E9, // Blues
    0x0555, // Whole Tone
    0x0B6D, // Diminished (W-H)
    0x06DB, // Diminished (H-W)
    0x06D5, // Lydian Dominant
    0x055B, // Altered
    0x0EB5, // Bebop Dominant
    0x0BB5, // Bebop Major
    0x06BD, // Bebop Minor
    0x0091, // Major Triad
};

void fillScaleMask (std::array<float, 88>& mask, float scaleTypeValue, float scaleRootValue)
{
    const int t = static_cast<int> (scaleTypeValue) - 1;

    if (t < 0 || t >= numScaleMasks)
    {
        mask.fill (1.0f);
        return;
    }

    const int root = static_cast<int> (scaleRootValue);
    const unsigned bits = scaleMasks[(std::size_t) t];

    for (int k = 0; k < 88; ++k)
    {
        // k + 21 is the key's MIDI note, whose remainder by 12 is its pitch class.
        const int interval = ((k + 21 - root) % 12 + 12) % 12;
        mask[(std::size_t) k] = ((bits >> interval) & 1u) != 0 ? 1.0f : 0.0f;
    }
}
} // namespace vellanor
