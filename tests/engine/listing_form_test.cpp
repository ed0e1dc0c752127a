// The readable forms of the listing: plain numbers, addresses with bytes,
// LF line ends. Each changes only what it says; together they survive the
// code section formed in chunks; the settings file can ask for them.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "definitions/definition_lists.h"
#include "engine/disassembly_run.h"
#include "engine/listing_layout.h"
#include "engine/settings.h"
#include "engine/target_collection.h"

namespace vorlix {
namespace {

struct Image {
  std::vector<std::uint8_t> flash;
  std::int32_t start = 0;
};

std::string Print(const Image& image, Dialect dialect, const ListingForm& form,
                  const std::vector<std::string>& konsts = {}, const PrintOptions& options = {},
                  ChunkReport* report = nullptr) {
  std::vector<std::uint8_t> flash = image.flash;
  const auto end = static_cast<std::int32_t>(flash.size());
  // The run makes the end even; flash and markers reach 3 bytes past it.
  flash.resize(static_cast<std::size_t>(((end + 1) & ~1) + 3), 0xFF);
  std::vector<std::uint8_t> markers(flash.size(), 0);
  EditedDefinitions lists;
  lists.ResetAll();
  DefinitionLists set = lists.committed();
  if (!konsts.empty()) set.KonstsList = konsts;
  const RunDefinitions definitions = ReadDefinitions(set);
  const RunFrame frame = MakeRunFrame({flash.data(), markers.data(), image.start, end}, dialect, definitions);
  UsageTables usage;
  CollectRun(frame, {}, usage);
  ListingHeader header;
  header.inputName = "form.hex";
  header.versionText = "3.2.0";
  ReadabilitySettings settings;
  settings.form = form;
  std::string text;
  ListingWriter out(&text);
  const ChunkReport printed = PrintListing(frame, usage, header, settings, out, options);
  if (report != nullptr) *report = printed;
  return text;
}

Image Words(std::int32_t start, const std::vector<std::uint16_t>& words) {
  Image image;
  image.flash.assign(static_cast<std::size_t>(start), 0xFF);
  image.start = start;
  for (const std::uint16_t w : words) {
    image.flash.push_back(static_cast<std::uint8_t>(w & 0xFF));
    image.flash.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  return image;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ldi r16,0x41; ldi r17,0x05; cpi r17,0x41; rjmp .-2
const Image kSmall = Words(0, {0xE401, 0xE015, 0x3411, 0xCFFF});

TEST(PlainNumbers, KeepOnlyTheUsersConstantNames) {
  // The constants file names 0x41 only.
  std::vector<std::string> konsts(256);
  for (int v = 0; v < 256; ++v) konsts[static_cast<std::size_t>(v)] = v == 0x41 ? "LETTER_A" : "";
  for (const Dialect dialect : {dialectAtmel, dialectGnu, dialectIar}) {
    SCOPED_TRACE(dialect);
    const std::string named = Print(kSmall, dialect, {}, konsts);
    const std::string plain = Print(kSmall, dialect, {.plainNumbers = true}, konsts);
    EXPECT_TRUE(Has(named, "\tldi\tr17,k05\r\n"));
    EXPECT_TRUE(Has(named, "k05"));
    EXPECT_TRUE(Has(plain, "\tldi\tr16,LETTER_A\r\n")) << plain;
    EXPECT_TRUE(Has(plain, "\tldi\tr17,0x05\r\n")) << plain;
    EXPECT_TRUE(Has(plain, "\tcpi\tr17,LETTER_A\r\n")) << plain;
    EXPECT_FALSE(Has(plain, "k05")) << "no define line for a constant the user did not name";
    EXPECT_TRUE(Has(plain, "LETTER_A")) ;
    // The define line of the user's name stays.
    const std::size_t define = plain.find("LETTER_A");
    EXPECT_LT(define, plain.find("\tldi"));
  }
  EXPECT_FALSE(Has(Print(kSmall, dialectGnu, {.plainNumbers = true}), "LETTER_A"));
}

TEST(Addresses, EndEveryCodeAndDataLineWithItsAddressAndBytes) {
  // A two-word call above 64 KiB, an undecodable word written as data, and
  // an odd start (the alignment line holds one byte).
  Image image = Words(0x1FFFC, {0x940E, 0x0000, 0xFFFF, 0x0000});
  const std::string gnu = Print(image, dialectGnu, {.addresses = true});
  EXPECT_TRUE(Has(gnu, "\tcall\t0x0000\t; what is this?\t; 1fffc: 0e 94 00 00\r\n")) << gnu;
  EXPECT_TRUE(Has(gnu, "; pc=0x10000(0x20000)\t; 20000: ff ff\r\n")) << gnu;
  EXPECT_TRUE(Has(gnu, "\tnop\t; 20002: 00 00\r\n")) << gnu;
  // Nothing else changes: without the comments the listing is the default.
  const std::string stripped = std::regex_replace(gnu, std::regex("\t; [0-9a-f]+:( [0-9a-f]{2})+\r\n"), "\r\n");
  EXPECT_EQ(stripped, Print(image, dialectGnu, {}));

  Image odd = Words(0x10, {0x0000, 0x0000});
  odd.flash.erase(odd.flash.begin() + 0x10);  // a start at 0x11
  odd.start = 0x11;
  EXPECT_TRUE(Has(Print(odd, dialectGnu, {.addresses = true}), "\t.balign 2\t; 11: 00\r\n"));
  // Atmel pads the odd start with the byte below it, on a line of its own.
  EXPECT_TRUE(Has(Print(odd, dialectAtmel, {.addresses = true}), "\t; \"..\"\t; 10: ff 00\r\n"))
      << Print(odd, dialectAtmel, {.addresses = true});
}

TEST(LfLineEnds, ChangeNothingButTheLineEnds) {
  std::string crlf = Print(kSmall, dialectAtmel, {});
  const std::string lf = Print(kSmall, dialectAtmel, {.lfLineEnds = true});
  EXPECT_EQ(lf.find('\r'), std::string::npos);
  for (std::size_t at; (at = crlf.find("\r\n")) != std::string::npos;) crlf.erase(at, 1);
  EXPECT_EQ(lf, crlf);
}

TEST(ListingForms, AreTheSameWhenTheCodeSectionIsFormedInChunks) {
  Image image;
  image.flash.resize(std::size_t{600} << 10);
  std::mt19937 random(7);
  for (std::uint8_t& byte : image.flash) byte = static_cast<std::uint8_t>(random());
  PrintOptions onePart;
  onePart.chunksFrom = 0;
  PrintOptions chunks;
  chunks.chunksFrom = 1;
  chunks.chunkBytes = std::int64_t{64} << 10;
  const ListingForm all{.plainNumbers = true, .addresses = true, .lfLineEnds = true};
  const std::string whole = Print(image, dialectGnu, all, {}, onePart);
  EXPECT_EQ(whole.find('\r'), std::string::npos);
  EXPECT_TRUE(Has(whole, "\t; 95ffe: "));
  ChunkReport report;
  EXPECT_EQ(Print(image, dialectGnu, all, {}, chunks, &report), whole);
  EXPECT_GT(report.chunks, 1);
}

class ListingFormSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("vorlix-form-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  ListingForm Read(const std::string& text) {
    const std::string file = (dir_ / "vorlix.ini").string();
    std::ofstream(file, std::ios::binary) << text;
    ReadabilitySettings settings;
    settings.form = {true, true, true};  // a file read replaces what was there
    std::string mode;
    ReadSettings(file, mode, settings);
    return settings.form;
  }
  std::filesystem::path dir_;
};

TEST_F(ListingFormSettingsTest, KeysOfTheSettingsFileSetEachForm) {
  const ListingForm none = Read("DefaultOutputMode=-gnu\r\n");
  EXPECT_FALSE(none.plainNumbers || none.addresses || none.lfLineEnds);
  const ListingForm plain = Read("ListingPlainNumbers=yes\r\n");
  EXPECT_TRUE(plain.plainNumbers);
  EXPECT_FALSE(plain.addresses || plain.lfLineEnds);
  const ListingForm others = Read("listingaddresses=1\r\nListingLfLineEnds=YES\r\nListingPlainNumbers=no\r\n");
  EXPECT_FALSE(others.plainNumbers);
  EXPECT_TRUE(others.addresses);
  EXPECT_TRUE(others.lfLineEnds);
}

}  // namespace
}  // namespace vorlix
