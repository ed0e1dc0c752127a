/*
 * ListingTimeNow gives the listing's time stamp. When SOURCE_DATE_EPOCH holds a valid count of
 * seconds, that time is used, converted as UTC. Otherwise the current local time is used. If the
 * conversion fails, a value-initialized ListingTime is returned.
 */
#include <cstdlib>
#include <ctime>
#include <optional>

#include "engine/disassembly_run.h"

namespace vorlix {

namespace {

// SOURCE_DATE_EPOCH as seconds: decimal digits only, and a date whose year
// the banner's four digits can hold.
std::optional<std::time_t> SourceDateEpoch() {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (text == nullptr || *text == '\0') return std::nullopt;
  // 9999-12-31 23:59:59 UTC.
  constexpr long long kLastSecond = 253402300799LL;
  long long seconds = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    seconds = seconds * 10 + (*c - '0');
    // This check runs after each digit, so the running value never goes far past the limit and
    // cannot overflow a long long.
    if (seconds > kLastSecond) return std::nullopt;
  }
  return static_cast<std::time_t>(seconds);
}

ListingTime FromTm(const std::tm& tm) {
  return ListingTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour,        tm.tm_min,     tm.tm_sec};
}

}  // namespace

ListingTime ListingTimeNow() {
  std::tm tm{};
  if (const std::optional<std::time_t> epoch = SourceDateEpoch()) {
    if (::gmtime_r(&*epoch, &tm) != nullptr) return FromTm(tm);
  }
  const std::time_t now = std::time(nullptr);
  if (::localtime_r(&now, &tm) != nullptr) return FromTm(tm);
  return ListingTime{};
}

}  // namespace vorlix
