#include "engine/Tanh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using vellanor::tanhOf;
using vellanor::tanhOne;

namespace
{
std::uint32_t bitsOf (float x)
{
    std::uint32_t u;
    std::memcpy (&u, &x, sizeof u);
    return u;
}

float fromBits (std::uint32_t u)
{
    float x;
    std::memcpy (&x, &u, sizeof x);
    return x;
}

// Distance in representable floats, for finite values of one sign.
std::int64_t floatsApart (float a, float b)
{
    return std::llabs (static_cast<std::int64_t> (bitsOf (std::fabs (a))) - static_cast<std::int64_t> (bitsOf (std::fabs (b))));
}

// Bit patterns spread over every float: both signs, tiny to huge, infinities and NaNs.
std::vector<float> spreadOverAllFloats()
{
    std::vector<float> values;
    for (std::uint64_t u = 0; u <= 0xffffffffull; u += 4099)
        values.push_back (fromBits (static_cast<std::uint32_t> (u)));
    return values;
}
} // namespace

TEST (Tanh, SpecialValues)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case { float x, expected; };
    for (const auto& c : { Case { 0.0f, 0.0f }, Case { -0.0f, -0.0f }, Case { inf, 1.0f }, Case { -inf, -1.0f },
                           Case { 40.0f, 1.0f }, Case { -1e30f, -1.0f }, Case { 1e-20f, 1e-20f }, Case { -3e-8f, -3e-8f } })
    {
        SCOPED_TRACE (c.x);
        EXPECT_EQ (bitsOf (tanhOne (c.x)), bitsOf (c.expected));
    }
    EXPECT_TRUE (std::isnan (tanhOne (std::numeric_limits<float>::quiet_NaN())));
}

// Within one float of the double-precision tangent over the whole range (an exhaustive run
// over all 2^32 floats agrees), and the eight-at-a-time path gives the same bits.
TEST (Tanh, WithinOneFloatOfTheExactValueAndTheSameOnEveryPath)
{
    const auto values = spreadOverAllFloats();
    for (const float x : values)
    {
        const float y = tanhOne (x);
        if (std::isnan (x))
        {
            ASSERT_TRUE (std::isnan (y)) << bitsOf (x);
            continue;
        }
        ASSERT_LE (floatsApart (y, static_cast<float> (std::tanh (static_cast<double> (x)))), 1) << bitsOf (x);
        ASSERT_EQ (std::signbit (y), std::signbit (x)) << bitsOf (x);
    }

    // Lengths that leave a tail after whole groups of eight, in place and into another buffer.
    for (const int n : { 64, 61, 7 })
    {
        SCOPED_TRACE (n);
        for (std::size_t start = 0; start + 64 <= values.size(); start += 64)
        {
            float inPlace[64], copied[64];
            std::memcpy (inPlace, values.data() + start, sizeof inPlace);
            tanhOf (values.data() + start, copied, n);
            tanhOf (inPlace, inPlace, n);
            for (int i = 0; i < n; ++i)
            {
                const float one = tanhOne (values[start + static_cast<std::size_t> (i)]);
                if (std::isnan (one))
                    continue;
                ASSERT_EQ (bitsOf (copied[i]), bitsOf (one)) << bitsOf (values[start + static_cast<std::size_t> (i)]);
                ASSERT_EQ (bitsOf (inPlace[i]), bitsOf (one));
            }
        }
    }
}
