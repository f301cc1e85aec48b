// The working values of the sixteen-digit procedure and its 38 powers of ten.
//
// A working value has the precision of the x87 extended format: a 64-bit significand with its
// top bit set, and a binary exponent, here unbiased and counted for the significand read as an
// integer (the x87 biased exponent E of the same value is exponent + 16383 + 63).
//
// The table holds 10^n and 10^-n for the exponents n of kPowerOfTenExponents: the factors that
// scale a binary64 magnitude into [0.1, 1) in at most three multiplications (n mod 8, then
// 8 × (n / 8 mod 8), then 64 × (n / 64)). Each entry is the value with a 64-bit significand
// nearest to the exact power; 10^1 to 10^27 are exact, every reciprocal is rounded. The test
// tests/number_text_test.cpp derives all 38 entries again with exact integer arithmetic.
#ifndef TOKTXT_NUMTEXT_POWERS_OF_TEN_H_
#define TOKTXT_NUMTEXT_POWERS_OF_TEN_H_

#include <cstdint>

namespace toktxt {

// The value significand × 2^exponent, with 2^63 <= significand < 2^64.
struct ExtendedValue {
  std::uint64_t significand;
  int exponent;
};

inline constexpr int kPowerOfTenCount = 19;

// Rows 0..6 are the factors for n mod 8 (1 to 7), rows 7..13 those for 8 × (n / 8 mod 8)
// (8 to 56), rows 14..18 those for 64 × (n / 64) (64 to 320).
inline constexpr int kPowerOfTenExponents[kPowerOfTenCount] = {
    1, 2, 3, 4, 5, 6, 7, 8, 16, 24, 32, 40, 48, 56, 64, 128, 192, 256, 320};

inline constexpr ExtendedValue kPowersOfTen[kPowerOfTenCount] = {
    {0xA000000000000000, -60},   // 10^1
    {0xC800000000000000, -57},   // 10^2
    {0xFA00000000000000, -54},   // 10^3
    {0x9C40000000000000, -50},   // 10^4
    {0xC350000000000000, -47},   // 10^5
    {0xF424000000000000, -44},   // 10^6
    {0x9896800000000000, -40},   // 10^7
    {0xBEBC200000000000, -37},   // 10^8
    {0x8E1BC9BF04000000, -10},   // 10^16
    {0xD3C21BCECCEDA100, 16},    // 10^24
    {0x9DC5ADA82B70B59E, 43},    // 10^32
    {0xEB194F8E1AE525FD, 69},    // 10^40
    {0xAF298D050E4395D7, 96},    // 10^48
    {0x82818F1281ED44A0, 123},   // 10^56
    {0xC2781F49FFCFA6D5, 149},   // 10^64
    {0x93BA47C980E98CE0, 362},   // 10^128
    {0xE070F78D3927556B, 574},   // 10^192
    {0xAA7EEBFB9DF9DE8E, 787},   // 10^256
    {0x81842F29F2CCE376, 1000},  // 10^320
};

inline constexpr ExtendedValue kReciprocalPowersOfTen[kPowerOfTenCount] = {
    {0xCCCCCCCCCCCCCCCD, -67},    // 10^-1
    {0xA3D70A3D70A3D70A, -70},    // 10^-2
    {0x83126E978D4FDF3B, -73},    // 10^-3
    {0xD1B71758E219652C, -77},    // 10^-4
    {0xA7C5AC471B478423, -80},    // 10^-5
    {0x8637BD05AF6C69B6, -83},    // 10^-6
    {0xD6BF94D5E57A42BC, -87},    // 10^-7
    {0xABCC77118461CEFD, -90},    // 10^-8
    {0xE69594BEC44DE15B, -117},   // 10^-16
    {0x9ABE14CD44753B53, -143},   // 10^-24
    {0xCFB11EAD453994BA, -170},   // 10^-32
    {0x8B61313BBABCE2C6, -196},   // 10^-40
    {0xBB127C53B17EC159, -223},   // 10^-48
    {0xFB158592BE068D2F, -250},   // 10^-56
    {0xA87FEA27A539E9A5, -276},   // 10^-64
    {0xDDD0467C64BCE4A1, -489},   // 10^-128
    {0x91FF83775423CC06, -701},   // 10^-192
    {0xC0314325637A193A, -914},   // 10^-256
    {0xFD00B897478238D1, -1127},  // 10^-320
};

}  // namespace toktxt

#endif  // TOKTXT_NUMTEXT_POWERS_OF_TEN_H_
