/*
 * Maps input formats to their --format names and back, and tells a file's format from its first
 * bytes, else from its name. DetectFormat takes the first test that fits: the ELF magic, then the
 * shape of the first non-blank line, then the name's ending. Both name lookups walk the same name
 * table.
 */
#include "input/input_format.h"

#include <array>
#include <utility>

#include "common/text_file.h"
#include "input/elf_loader.h"
#include "input/input_contents.h"

namespace vorlix {

namespace {

// Matching is exact and case-sensitive, so "IHEX" gives no format.
constexpr std::array<std::pair<InputFormat, std::string_view>, 4> kNames = {{
    {InputFormat::IntelHex, "ihex"},
    {InputFormat::SRecord, "srec"},
    {InputFormat::Elf, "elf"},
    {InputFormat::RawBinary, "bin"},
}};

// The endings are kept lowercase because EndsWithAnyCase lowers only the name's letters.
constexpr std::array<std::pair<std::string_view, InputFormat>, 9> kEndings = {{
    {".bin", InputFormat::RawBinary},
    {".hex", InputFormat::IntelHex},
    {".ihx", InputFormat::IntelHex},
    {".ihex", InputFormat::IntelHex},
    {".srec", InputFormat::SRecord},
    {".s19", InputFormat::SRecord},
    {".s28", InputFormat::SRecord},
    {".s37", InputFormat::SRecord},
    {".elf", InputFormat::Elf},
}};

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The first line that holds more than blanks, up to its end or the end of
// the head.
std::string_view FirstLine(std::string_view head) {
  const std::size_t start = head.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  head.remove_prefix(start);
  // The line stops at CR, LF or Ctrl+Z, or at the end of the head when none comes.
  return head.substr(0, head.find_first_of("\r\n\x1A"));
}

// `prefix` characters, then at least `digits` hex digits up to the line's
// end (blanks after them aside).
bool RecordShaped(std::string_view line, std::size_t prefix, std::size_t digits) {
  // Trailing blanks are left out before counting. For ":00000001FF  ", end is 11, which meets 1 +
  // 10.
  const std::size_t end = line.find_last_not_of(" \t") + 1;
  if (end < prefix + digits) return false;
  for (std::size_t i = prefix; i < end; ++i) {
    if (!IsHexDigit(line[i])) return false;
  }
  return true;
}

bool EndsWithAnyCase(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  name.remove_prefix(name.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    // Only ASCII capitals are lowered. Other bytes must match as they are.
    const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
    if (c != ending[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<InputFormat> FormatFromName(std::string_view name) {
  for (const auto& [format, text] : kNames) {
    if (text == name) return format;
  }
  return std::nullopt;
}

std::string_view FormatName(InputFormat format) {
  for (const auto& [f, text] : kNames) {
    if (f == format) return text;
  }
  // A value missing from the table gives an empty name.
  return "";
}

std::optional<InputFormat> DetectFormat(std::string_view head, const std::string& path) {
  if (HasElfMagic(head)) return InputFormat::Elf;
  const std::string_view line = FirstLine(head);
  // The shortest records: ":" and an end record's ten digits, "S9030000FC".
  if (line.starts_with(':') && RecordShaped(line, 1, 10)) return InputFormat::IntelHex;
  if (line.size() >= 2 && line[0] == 'S' && line[1] >= '0' && line[1] <= '9' && RecordShaped(line, 2, 8)) {
    return InputFormat::SRecord;
  }
  // The name is looked at only when the contents decide nothing. A "x.bin" whose first line is
  // ":00000001FF" counts as Intel HEX.
  const std::string name = FileNamePart(path);
  for (const auto& [ending, format] : kEndings) {
    if (EndsWithAnyCase(name, ending)) return format;
  }
  return std::nullopt;
}

Error UnknownFormatError(const std::string& path) {
  return MakeInputError(path,
                        "unknown input format: no ELF file, no Intel HEX or S-record lines, and no name "
                        "ending in .bin for a raw binary (--format ihex|srec|elf|bin chooses one)");
}

}  // namespace vorlix
