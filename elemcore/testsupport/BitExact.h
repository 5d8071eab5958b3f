#pragma once
// Bit-exact comparison of doubles: a value that went through an archive, a
// text form or a copy must come back with every bit, and EXPECT_EQ on
// doubles would let -0.0 pass for 0.0 and fail every NaN.
#include <cstdint>
#include <cstring>

namespace testsupport {

/// The IEEE 754 bits of `value`, to compare with EXPECT_EQ.
inline std::uint64_t Bits(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace testsupport
