/*
 * Checks which input format is picked from a file's first bytes and its path, and that format
 * names round-trip. Each DetectCase row gives a head, a path and the expected format, or nullopt
 * for none. The rows show that content decides first: the ELF magic, or a well-formed hex record
 * or S-record. A head that only starts like a record falls back to the extension, and a path
 * matching nothing gives nullopt.
 */
#include "input/input_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace vorlix {
namespace {

// `rule` names the row in test output. `head` is a std::string built with an explicit length where
// it holds binary bytes, so its exact size is kept.
struct DetectCase {
  const char* rule;
  std::string head;
  const char* path;
  std::optional<InputFormat> format;
};

// Lets gtest name a failing parameter by its rule instead of dumping the struct's bytes.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.rule; }

const DetectCase kDetectCases[] = {
    {"the ELF magic, whatever the name", std::string("\x7F" "ELF\x01\x01", 6), "prog.hex", InputFormat::Elf},
    {"an Intel HEX record", ":100000000C9434000C943E000C943E000C943E0082\r\n", "prog.dat", InputFormat::IntelHex},
    {"an end record alone", ":00000001FF", "x", InputFormat::IntelHex},
    {"an S-record after blank lines", "\r\n\r\nS00600004844521B\r\nS1130000", "dump.bin", InputFormat::SRecord},
    {"the shortest S-record", "S9030000FC  \n", "x", InputFormat::SRecord},
    {"code that begins with ':' is no hex record", std::string("\x3A\xC0\x18\x95", 4), "dump.bin",
     InputFormat::RawBinary},
    {"nor with 'S' and a digit", "S1\x0C\x94", "dump.BIN", InputFormat::RawBinary},
    {"a broken hex record: the name decides", ":10000G\r\n", "prog.hex", InputFormat::IntelHex},
    {"a broken S-record", "S1zz\r\n", "prog.s19", InputFormat::SRecord},
    {"other S-record names", "", "prog.S37", InputFormat::SRecord},
    {"an empty ELF name", "", "prog.elf", InputFormat::Elf},
    {"the name's directory does not count", "junk", "dir.bin/prog", std::nullopt},
    {"text of something else", "hello\r\n", "notes.txt", std::nullopt},
    {"nothing at all", "", "", std::nullopt},
};

class DetectFormatTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectFormatTest, FromContentThenName) {
  // Streaming the rule after the check names the failing row even when PrintTo is not used.
  EXPECT_EQ(DetectFormat(GetParam().head, GetParam().path), GetParam().format) << GetParam().rule;
}

INSTANTIATE_TEST_SUITE_P(Cases, DetectFormatTest, ::testing::ValuesIn(kDetectCases));

TEST(InputFormatTest, NamesOfFormatOption) {
  // Every enumerator must come back from FormatFromName(FormatName(f)).
  for (const InputFormat f : {InputFormat::IntelHex, InputFormat::SRecord, InputFormat::Elf, InputFormat::RawBinary}) {
    EXPECT_EQ(FormatFromName(FormatName(f)), f);
  }
  // Strings other than the names FormatName gives, here "hex" and "BIN", are refused with nullopt.
  EXPECT_EQ(FormatFromName("hex"), std::nullopt);
  EXPECT_EQ(FormatFromName("BIN"), std::nullopt);
}

}  // namespace
}  // namespace vorlix
