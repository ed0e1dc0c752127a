#include "input/srecord_loader.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "input/input_file_reading.h"

namespace vorlix {

namespace {

// The longest record: "S", its type, and 256 bytes as hex digits (count,
// address, data, checksum). Blanks after it are let through, but a line
// much longer than that is no record.
constexpr std::size_t kLongestLine = 1024;

// Address bytes of each record type; 0 for the reserved type 4.
constexpr std::array<int, 10> kAddressBytes = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string_view TrimBlanksAtEnd(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

std::string LineText(int number, std::string_view text) {
  return "line " + std::to_string(number) + ": " + std::string(text);
}

}  // namespace

bool LooksLikeSRecord(std::string_view line) {
  return line.size() >= 2 && line[0] == 'S' && line[1] >= '0' && line[1] <= '9';
}

LoadResult LoadSRecords(const InputOnce& input) {
  const std::string& path = input.path;
  TextLines lines(input, kLongestLine);
  InputContents loaded;
  // The data records go into pages first: a file of many small records,
  // in any order, takes memory for the addresses it writes, not for each
  // record.
  PagedImage image;
  auto done = [&]() -> LoadResult {
    if (image.Empty()) return MakeInputError(path, "no data records (S1, S2 or S3)");
    loaded.segments = image.TakeSegments();
    return std::move(loaded);
  };
  std::array<std::uint8_t, 256> bytes{};
  std::string_view line;
  while (lines.Next(line)) {
    const int number = lines.Number();
    auto fail = [&](std::string_view text) { return MakeInputError(path, LineText(number, text)); };
    if (lines.WasCut()) return fail("too long for an S-record");
    line = TrimBlanksAtEnd(line);
    if (line.empty()) continue;
    if (!LooksLikeSRecord(line)) return fail("not an S-record");
    const int type = line[1] - '0';
    if (kAddressBytes[type] == 0) return fail("S4 is a reserved record type");

    const std::string_view digits = line.substr(2);
    for (std::size_t i = 0; i < digits.size(); ++i) {
      if (Digit(digits[i]) < 0) return fail("bad hex digit at column " + std::to_string(i + 3));
    }
    if (digits.size() % 2 != 0) return fail("odd number of hex digits");
    const std::size_t held = digits.size() / 2;
    if (held == 0) return fail("no byte count");
    if (held > bytes.size()) return fail("too long for an S-record");
    int sum = 0;
    for (std::size_t i = 0; i < held; ++i) {
      bytes[i] = static_cast<std::uint8_t>(Digit(digits[2 * i]) * 16 + Digit(digits[2 * i + 1]));
      sum += bytes[i];
    }
    const std::size_t count = bytes[0];
    if (count != held - 1) {
      return fail("the byte count says " + std::to_string(count) + " bytes, the record holds " +
                  std::to_string(held - 1));
    }
    const int addressBytes = kAddressBytes[type];
    if (count < static_cast<std::size_t>(addressBytes) + 1) return fail("too short for its address");
    // The checksum makes the count, address and data bytes sum to 0xFF.
    if ((sum & 0xFF) != 0xFF && loaded.badChecksums++ == 0) loaded.firstBadChecksumLine = number;

    std::uint64_t address = 0;
    for (int i = 1; i <= addressBytes; ++i) address = address * 256 + bytes[static_cast<std::size_t>(i)];
    const std::size_t dataBytes = count - addressBytes - 1;
    switch (type) {
      case 1:
      case 2:
      case 3:
        if (dataBytes == 0) break;
        if (address + dataBytes > kFlashAddressEnd) {
          return BeyondFlashError(path, address > kFlashAddressEnd ? address : kFlashAddressEnd);
        }
        image.Write(static_cast<std::uint32_t>(address), bytes.data() + 1 + addressBytes, dataBytes);
        break;
      case 7:
      case 8:
      case 9:
        loaded.entry = static_cast<std::uint32_t>(address);
        return done();
      default:  // S0 header, S5 and S6 record counts
        break;
    }
  }
  return done();
}

}  // namespace vorlix
