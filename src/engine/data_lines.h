#pragma once

// Texts of the data lines: constant bytes, data words and the line at an
// odd flash address. No line end and no leading TAB (the listing adds them).

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/dialect.h"

namespace vorlix {

inline constexpr int kDataLineBytes = 8;

// b itself when it is 0x20..0x7F, else ".".
char PrintableChar(std::uint8_t b);

// TAB, the bytes as 0xNN joined by ",", five blanks for each byte short of
// eight, TAB, "; " and the bytes as characters between double quotes.
void AppendByteList(std::string& out, const std::uint8_t* bytes, int count);

// The byte data directive and the byte list (count 1..8).
void AppendDataBytesLine(std::string& out, Dialect dialect, const std::uint8_t* bytes, int count);

// The word data directive, TAB, "0x" and four hex digits.
void AppendDataWordLine(std::string& out, std::uint16_t value, Dialect dialect);

// The line at an odd flash address.
std::string_view AlignLine(Dialect dialect);
// The same, for the byte at that address: an assembler that can fill with
// a value is told the byte, so that it is not lost (when it is not 0).
void AppendAlignLine(std::string& out, Dialect dialect, std::uint8_t byte);

// The bytes as text in the dialect's string directive: printable
// characters between double quotes, the rest escaped (GNU) or as 0xNN items
// beside the quoted parts (Atmel). A last byte 0 is the directive's own
// where it has one (.asciz). False, and nothing appended, for a dialect
// without a string directive.
bool AppendTextLine(std::string& out, Dialect dialect, const std::uint8_t* bytes, int count);

std::string DataBytesLine(Dialect dialect, const std::uint8_t* bytes, int count);
std::string DataWordLine(std::uint16_t value, Dialect dialect);

}  // namespace vorlix
