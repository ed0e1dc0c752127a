// Inputs of every format through the service: what they state beyond their
// bytes shows in the listing's header and, as labels, in its body; which
// format an input is; the input's symbols join the run's definitions only
// when the request wants them.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "../common/temp_dir.h"
#include "definitions/definition_lists.h"
#include "definitions/run_definitions.h"
#include "service/disassembly_service.h"

namespace vorlix {
namespace {

using testing::TempDir;

// VORLIX_SOURCE_DIR comes from the build, so the ELF test below reads its prog.elf from the source
// tree rather than from a temporary directory.
const std::string kData = std::string(VORLIX_SOURCE_DIR) + "/tests/input/data/";

// ldi r16,0x55; out 0x18,r16; rjmp .-4 (to the out); ret.
const std::string kCode = ":0800000005E508BBFECF0895E1\r\n";
const std::string kEnd = ":00000001FF\r\n";

// Each call builds a fresh EditedDefinitions, resets it and returns its committed lists by value,
// so no run sees what another added.
DefinitionLists DefaultLists() {
  EditedDefinitions lists;
  lists.ResetAll();
  return lists.committed();
}

// Each call uses a new service. On failure it returns "error: " plus the error's InputText, so a
// test can compare the error as a string. The format is written only on success, and inputSymbols
// becomes inputDefinitions.
std::string Listing(const InputSource& source, bool inputSymbols = true, InputFormat* format = nullptr) {
  DisassemblyService service;
  RunOptions options;
  options.dialect = dialectGnu;
  options.inputDefinitions = inputSymbols;
  options.versionText = "3.2.0";
  std::string text;
  ListingWriter out(&text);
  const Result<RunResult> run = service.Disassemble(source, options, DefaultLists(), out);
  if (!run) return "error: " + run.error().InputText();
  if (format != nullptr) *format = run.value().format;
  return text;
}

// The header lines between the one naming the assembler and the separator.
std::vector<std::string> Notes(const std::string& listing) {
  // If the assembler line is missing, "(no header)" is returned, so the comparison fails and shows
  // the cause.
  std::vector<std::string> notes;
  std::size_t at = listing.find("; for GNU assembler\r\n");
  if (at == std::string::npos) return {"(no header)"};
  // Skips that line's CRLF. Each later CRLF-ended line is collected until one begins with ";-", so
  // a plain hex file gives an empty vector.
  at = listing.find("\r\n", at) + 2;
  while (at < listing.size() && listing.compare(at, 2, ";-") != 0) {
    const std::size_t end = listing.find("\r\n", at);
    notes.push_back(listing.substr(at, end - at));
    at = end + 2;
  }
  return notes;
}

struct NotesCase {
  const char* rule;
  const char* name;
  std::string bytes;
  InputFormat format;
  std::vector<std::string> notes;
  const char* label;  // a line the body must hold, or ""
};

// gtest then names a failing case by its rule instead of dumping its bytes.
void PrintTo(const NotesCase& c, std::ostream* os) { *os << c.rule; }

// The start record sets CS:IP 0000:0004. That is byte 4 (the rjmp), word L0002, hence "entry:"
// with "was L0002". In the checksum case, the data record ends in 00 instead of E1 and the end
// record in 00 instead of FF, which makes two. In the dump, 12 bytes end in four 0xFF.
const NotesCase kNotesCases[] = {
    {"a plain hex file has none", "a.hex", kCode + kEnd, InputFormat::IntelHex, {}, ""},
    {"a start record's entry, labelled inside the image", "a.hex", kCode + ":0400000300000004F5\r\n" + kEnd,
     InputFormat::IntelHex, {"; entry address 0x0004"}, "\r\nentry:\t; was L0002\r\n"},
    {"wrong checksums are counted", "a.hex", ":0800000005E508BBFECF089500\r\n" + kEnd.substr(0, 9) + "00\r\n",
     InputFormat::IntelHex, {"; warning: 2 records with a wrong checksum, first at line 1"}, ""},
    {"an S-record start at the image start gets no label", "a.s19",
     "S10B000005E508BBFECF0895DD\r\nS9030000FC\r\n", InputFormat::SRecord, {"; entry address 0x0000"}, ""},
    {"a dump's erased end", "a.bin", std::string("\x05\xE5\x08\xBB\xFE\xCF\x08\x95\xFF\xFF\xFF\xFF", 12),
     InputFormat::RawBinary, {"; 4 bytes of erased flash (0xFF) at the end of the input left out"}, ""},
};

class InputNotesTest : public ::testing::TestWithParam<NotesCase> {};

TEST_P(InputNotesTest, StandInTheHeaderAndTheBody) {
  const NotesCase& c = GetParam();
  TempDir dir;
  // No case expects Elf, so a match shows that Listing wrote the format.
  InputFormat format = InputFormat::Elf;
  const std::string listing = Listing(InputSource(dir.Write(c.name, c.bytes)), true, &format);
  EXPECT_EQ(format, c.format) << c.rule;
  EXPECT_EQ(Notes(listing), c.notes) << listing.substr(0, 400);
  if (*c.label != '\0') {
    EXPECT_NE(listing.find(c.label), std::string::npos) << listing;
  }
  // "\r\nentry:" must appear exactly where the case's label is, and nowhere when the case has
  // none.
  EXPECT_EQ(listing.find("\r\nentry:"), *c.label != '\0' ? listing.find(c.label) : std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, InputNotesTest, ::testing::ValuesIn(kNotesCases));

// The same file is listed with and without input symbols. Its labels and names appear only in the
// first listing.
TEST(InputFormatsTest, AnElfFilesSymbolsOnlyWhenWanted) {
  const std::string with = Listing(InputSource(kData + "prog.elf"));
  const std::string without = Listing(InputSource(kData + "prog.elf"), false);
  for (const char* line : {"\r\nmain:\t; was L005D\r\n", "\r\nput:\t; was L0056\r\n", "\r\n; greeting\r\n",
                           "\r\n; \"table\" was D0100\r\n"}) {
    EXPECT_NE(with.find(line), std::string::npos) << line;
    EXPECT_EQ(without.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(Notes(with), std::vector<std::string>{"; entry address 0x0000"});
}

// A given format skips detection: forced ELF refuses hex text, and forced raw binary with base
// 0x100 lists the text's bytes from .org 0x0100.
TEST(InputFormatsTest, TheFormatGivenWinsOverWhatTheInputLooksLike) {
  TempDir dir;
  InputSource source(dir.Write("a.hex", kCode + kEnd));
  source.format = InputFormat::Elf;
  EXPECT_EQ(Listing(source), "error: \"a.hex\": not an ELF file.");
  source.format = InputFormat::RawBinary;
  source.base = 0x100;
  EXPECT_NE(Listing(source).find("\t.org\t0x0100\r\n"), std::string::npos);
}

// The second check has no file name to go by, only bytes given in memory.
TEST(InputFormatsTest, AnUnknownInputNamesTheFormatsTried) {
  TempDir dir;
  EXPECT_EQ(Listing(InputSource(dir.Write("notes.txt", "hello\r\n"))),
            "error: \"notes.txt\": unknown input format: no ELF file, no Intel HEX or S-record lines, and no "
            "name ending in .bin for a raw binary (--format ihex|srec|elf|bin chooses one).");
  // Bytes already read are told apart the same way.
  EXPECT_NE(Listing(InputSource("standard input", "S10B000005E508BBFECF0895DD\r\n")).find("\tldi\tr16,"),
            std::string::npos);
}

}  // namespace
}  // namespace vorlix
