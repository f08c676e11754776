#pragma once

#include <cstddef>
#include <cstdint>

namespace vellanor
{
// True when the bytes up to the first zero byte (or the end) are well-formed
// UTF-8: no stray or missing continuation bytes, no overlong forms, no
// surrogates and nothing above U+10FFFF. JUCE's decoder is more lenient, and a
// lenient reading of a damaged state does not survive being saved again.
inline bool isStrictUtf8 (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);

    for (std::size_t i = 0; i < size;)
    {
        const auto lead = bytes[i];

        if (lead == 0)
            return true;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        std::size_t extra = 0;
        std::uint32_t smallest = 0;

        if ((lead & 0xe0) == 0xc0)      { extra = 1; smallest = 0x80; }
        else if ((lead & 0xf0) == 0xe0) { extra = 2; smallest = 0x800; }
        else if ((lead & 0xf8) == 0xf0) { extra = 3; smallest = 0x10000; }
        else                            return false;

        if (size - i <= extra)
            return false;

        auto codePoint = static_cast<std::uint32_t> (lead & (0x3f >> extra));

        for (std::size_t k = 1; k <= extra; ++k)
        {
            const auto next = bytes[i + k];

            if ((next & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += extra + 1;
    }

    return true;
}
} // namespace vellanor
