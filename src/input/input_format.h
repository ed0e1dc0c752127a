#pragma once

// The input formats and how a file's format is told: by its first bytes,
// else by its name.

#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace vorlix {

enum class InputFormat { IntelHex, SRecord, Elf, RawBinary };

// The names --format takes: "ihex", "srec", "elf", "bin".
std::optional<InputFormat> FormatFromName(std::string_view name);
std::string_view FormatName(InputFormat format);

// How many of a file's first bytes DetectFormat looks at.
inline constexpr std::size_t kFormatHeadBytes = 4096;

// The format of a file from its first bytes (`head`, up to
// kFormatHeadBytes of them) and its name: the ELF magic; a first line
// (blank lines aside) that is an Intel HEX record (":" and hex digits) or
// an S-record ("S", a record digit and hex digits); else the name's ending:
// ".bin" for a raw binary, ".hex", ".ihx" or ".ihex" for Intel HEX,
// ".srec", ".s19", ".s28" or ".s37" for S-records, ".elf" for ELF (letter
// case aside). Nothing when none of these fits.
std::optional<InputFormat> DetectFormat(std::string_view head, const std::string& path);

// The error for a file whose format DetectFormat cannot tell.
Error UnknownFormatError(const std::string& path);

}  // namespace vorlix
