// The settings file "sdt.dat": seven two-byte records, one per setting, each holding one decimal digit
// written two ways so that a damaged byte is noticed:
//   byte 0: kScrambleOffset + digit + kScrambleModulus * k,       k a random whole number 0..kScrambleFactor-1
//   byte 1: kScrambleOffset + digit * kScrambleFactor + j,        j a random whole number 0..kScrambleFactor-1
// Reading back, byte 0 gives (c - offset) mod modulus and byte 1 gives (c - offset) / factor; a record
// whose two readings differ reads as 0.
//
// With offset 37, modulus 11 and factor 8 the codes of every digit 0..9 and every draw stay within
// 37..123 ('%' to '{'), printable single-byte characters: byte 0 reaches 37 + 9 + 11 * 7 = 123 and
// byte 1 reaches 37 + 9 * 8 + 7 = 116.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quirvane {

inline constexpr int kScrambleOffset = 37;
inline constexpr int kScrambleModulus = 11;
inline constexpr int kScrambleFactor = 8;

inline constexpr const char* kSettingsFile = "sdt.dat";
inline constexpr int kSettingsRecords = 7;

// The value in decimal, padded on the left with "0" to digits characters (a longer number keeps its
// first digits characters), scrambled with random numbers in [0, 1) drawn from rnd: digits characters
// of the first way, then digits characters of the second way.
std::string ScrambleSetting(int32_t value, uint8_t digits, const std::function<double()>& rnd);

// The value of a scrambled text of 2 x digits characters, or 0 when its two readings disagree (or the
// text is shorter than 2 x digits).
int32_t UnscrambleSetting(std::string_view text, uint8_t digits);

}  // namespace quirvane
