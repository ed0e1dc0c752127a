#pragma once

#include <string_view>

namespace vorlix {

// Output dialect of a listing. A value outside 1..4 is written as Atmel.
enum Dialect : int {
  dialectAtmel = 0,
  dialectIccAvr = 1,
  dialectIccTiny = 2,
  dialectIar = 3,
  dialectGnu = 4,
};

constexpr int kDialectCount = 5;

// Any value outside 1..4 counts as Atmel.
constexpr Dialect NormalisedDialect(int value) {
  return value >= 1 && value <= 4 ? static_cast<Dialect>(value) : dialectAtmel;
}

// The dialect a switch text selects ("-atmel", "-iccavr", "-icctiny", "-iar",
// "-gnu"; case-sensitive, first match wins): -g GNU, -ia IAR, -icca ICCAVR,
// -icct ICCtiny, anything else Atmel.
constexpr Dialect DialectFromSwitch(std::string_view text) {
  if (text.size() < 2 || text[0] != '-') return dialectAtmel;
  if (text[1] == 'g') return dialectGnu;
  if (text.size() >= 3 && text.substr(1, 2) == "ia") return dialectIar;
  if (text.size() >= 5 && text.substr(1, 4) == "icca") return dialectIccAvr;
  if (text.size() >= 5 && text.substr(1, 4) == "icct") return dialectIccTiny;
  return dialectAtmel;
}

// The switch text of a dialect; "" for a value outside 0..4.
constexpr std::string_view SwitchFromDialect(int dialect) {
  switch (dialect) {
    case dialectAtmel: return "-atmel";
    case dialectIccAvr: return "-iccavr";
    case dialectIccTiny: return "-icctiny";
    case dialectIar: return "-iar";
    case dialectGnu: return "-gnu";
    default: return "";
  }
}

}  // namespace vorlix
