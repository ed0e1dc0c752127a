#pragma once

// Small formatters for the listing: uppercase hexadecimal with a minimum
// number of digits, and decimal. They append to a caller's string, so the
// hot loop of the listing reuses its buffers instead of allocating.

#include <cstdint>
#include <string>

namespace vorlix {

// The most hex digits PutHex writes.
inline constexpr int kMostHexDigits = 20;

// Writes the digits of AppendHex so that they end just before `end`, and
// returns where they begin (at most kMostHexDigits before `end`).
inline char* PutHex(char* end, std::int64_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::uint64_t v = value < 0 ? static_cast<std::uint32_t>(value) : static_cast<std::uint64_t>(value);
  char* first = end;
  do {
    *--first = kDigits[v & 0xF];
    v >>= 4;
  } while (v != 0);
  const int width = digits < 0 ? 0 : digits > kMostHexDigits ? kMostHexDigits : digits;
  const char* widest = end - width;
  while (first > widest) *--first = '0';
  return first;
}

// `value` in uppercase hex digits, zero-filled to at least `digits` digits
// and more when the value needs them; no prefix. Negative values are taken
// as their 32-bit two's complement.
inline void AppendHex(std::string& out, std::int64_t value, int digits) {
  char text[kMostHexDigits];
  const char* first = PutHex(text + sizeof text, value, digits);
  out.append(first, static_cast<std::size_t>(text + sizeof text - first));
}

inline void AppendDecimal(std::string& out, std::int64_t value) {
  std::uint64_t v = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  char text[21];
  char* first = text + sizeof text;
  do {
    *--first = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (value < 0) *--first = '-';
  out.append(first, static_cast<std::size_t>(text + sizeof text - first));
}

inline std::string Hex(std::int64_t value, int digits) {
  std::string out;
  AppendHex(out, value, digits);
  return out;
}

}  // namespace vorlix
