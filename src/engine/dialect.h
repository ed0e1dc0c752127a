#pragma once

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

}  // namespace vorlix
