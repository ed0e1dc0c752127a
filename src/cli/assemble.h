#pragma once

// vorlix-cli --assemble: a listing back to Intel HEX through the installed
// assembler (avr-as, avr-ld and avr-objcopy for the GNU dialect, avra for
// the Atmel dialect), holding only the bytes the listing's lines produce,
// and optionally compared with the image it was made from.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_options.h"
#include "engine/dialect.h"

namespace vorlix {

// The bytes an assembler made of a listing, by byte address, and the
// listing line (1-based) that produced each; line 0 where nothing was
// produced (a gap, or the fill of an origin directive).
struct AssembledImage {
  std::vector<std::uint8_t> bytes;
  std::vector<std::int32_t> lines;

  bool Has(std::int64_t address) const {
    return address >= 0 && address < static_cast<std::int64_t>(lines.size()) && lines[address] != 0;
  }
  void Produce(std::int64_t address, std::int32_t line);  // grows as needed
};

// The dialect that the line naming the assembler in the listing's head
// gives; none when the head has no such line.
std::optional<Dialect> ListingDialect(std::string_view listing);

// Which listing line produced which byte address, from avr-as's listing
// (-al) of `source` (the listing's lines): the code section only, without
// the fill of ".org".
void ReadGnuAssemblerListing(std::string_view asListing, const std::vector<std::string>& source,
                             AssembledImage& image);

// The same from avra's list file (-l), whose code lines give word
// addresses.
void ReadAvraListing(std::string_view avraListing, AssembledImage& image);

// Intel HEX of the produced bytes only: 16 bytes a record at most, a
// linear base record where the upper address changes, CR LF line ends.
std::string IntelHexOf(const AssembledImage& image);

// An image that starts or ends at an odd address shares a word with a
// byte it does not hold; a listing whose data lines count whole words
// (Atmel) gives that byte as erased flash (0xFF). Such a byte, the other
// half of the original's first or last word, is left out of the image.
void DropWordPadding(AssembledImage& image, std::int64_t start, std::int64_t end);

// The byte ranges [first, second) whose data an Intel HEX text holds (data
// records, placed by the segment and linear base records).
using ByteRanges = std::vector<std::pair<std::int64_t, std::int64_t>>;
ByteRanges IntelHexRanges(std::string_view text);

// An original with gaps inside [start, end) is listed with the erased
// flash (0xFF) of its gaps; such bytes in a gap are left out of the image,
// so that it holds only what the original holds. A byte other than 0xFF
// in a gap stays: it differs from the original.
void DropGapFill(AssembledImage& image, const ByteRanges& held, std::int64_t start, std::int64_t end);

// The first place where the assembled bytes and the original's
// [start, end) disagree: a byte that differs, one the listing does not
// produce, or one it produces outside the original.
struct ByteDifference {
  std::int64_t address = 0;
  int original = -1;   // -1: the original holds none there
  int assembled = -1;  // -1: the listing produces none there
  std::int32_t line = 0;
  std::int64_t count = 0;  // how many bytes differ in all
};
// `held`: the ranges the original holds (none given: all of [start, end)).
std::optional<ByteDifference> FirstDifference(const std::uint8_t* flash, std::int64_t start, std::int64_t end,
                                              const AssembledImage& image, const ByteRanges& held = {});

// Runs an Assemble action; messages go to standard error, the result is
// the exit status.
int RunAssemble(const CliOptions& options);

}  // namespace vorlix
