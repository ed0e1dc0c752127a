// The MCU of the one run every front end makes: which MCU a request finds
// for each kind of input, that an MCU not found is no error, and the
// warning for an image that lies beyond the chosen MCU's flash.

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "../common/temp_dir.h"
#include "definitions/definition_lists.h"
#include "service/disassembly_service.h"

namespace vorlix {
namespace {

using testing::TempDir;
using Source = mcu::McuRequest::Source;

const std::string kData = std::string(VORLIX_SOURCE_DIR) + "/tests/input/data/";

// An ELF file built for the ATmega328P, and the same program as Intel HEX.
const std::string kElf = kData + "prog.elf";
const std::string kHex = kData + "prog.hex";

struct McuCase {
  const char* name;
  const std::string* input;
  Source source;
  const char* mcuName;  // "" when the run goes without an MCU
  std::optional<mcu::McuError> error;
};

const McuCase kMcuCases[] = {
    {"ElfOwnMcuByDefault", &kElf, Source::FromInput, "atmega328p", std::nullopt},
    {"HexHasNoMcuOfItsOwn", &kHex, Source::FromInput, "", std::nullopt},
    // Without an IO registers head, "from the head" falls back to the input.
    {"HeadMissingElfFallsBack", &kElf, Source::FromHead, "atmega328p", std::nullopt},
    {"HeadMissingHexRunsWithout", &kHex, Source::FromHead, "", mcu::McuError::NoIORegsDefinitions},
    {"NamedWinsOverTheElf", &kElf, Source::Named, "atmega2560", std::nullopt},
    {"NoneIgnoresTheElf", &kElf, Source::None, "", std::nullopt},
};

// The AVR type in the listing's head, in lower case.
std::string HeadType(const std::string& listing) {
  const std::size_t at = listing.find("\r\n; AVR_TYPE=");
  if (at == std::string::npos) return "(none)";
  std::string type = listing.substr(at + 13, listing.find("\r\n", at + 2) - at - 13);
  for (char& ch : type) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return type;
}

class RunMcuTest : public ::testing::TestWithParam<McuCase> {};

TEST_P(RunMcuTest, ChoosesOrSaysWhyNot) {
  const McuCase& c = GetParam();
  EditedDefinitions lists;
  lists.ResetAll();
  RunOptions options;
  options.mcu.source = c.source;
  if (c.source == Source::Named) options.mcu.name = c.mcuName;
  std::string text;
  ListingWriter out(&text);
  DisassemblyService service;
  const Result<RunResult> run = service.Disassemble(InputSource(*c.input), options, lists.committed(), out);
  ASSERT_TRUE(run.ok()) << run.error().reason;
  const RunResult& result = run.value();
  EXPECT_EQ(result.mcu ? std::string(result.mcu->name()) : std::string(), c.mcuName);
  EXPECT_EQ(result.mcuError, c.error);
  EXPECT_TRUE(result.warnings.empty());
  // The listing is whole either way, and its head names the MCU chosen.
  EXPECT_EQ(text.substr(text.size() - 8), ";<eof>\r\n");
  EXPECT_EQ(HeadType(text), *c.mcuName != '\0' ? std::string(c.mcuName) : "<unknown>");
}

INSTANTIATE_TEST_SUITE_P(Inputs, RunMcuTest, ::testing::ValuesIn(kMcuCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A bootloader's last word (rjmp .-2) at 0x7E00: within the ATmega328P's
// 32 KB, beyond the ATmega8's 8 KB.
TEST(RunMcuWarningTest, AnImageBeyondTheFlashIsSaidInTheResultAndTheHeader) {
  TempDir dir;
  const std::string hex = dir.Write("boot.hex", ":027E0000FFCFB2\r\n:00000001FF\r\n");
  EditedDefinitions lists;
  lists.ResetAll();
  const auto run = [&](const char* mcuName, std::string& text) {
    RunOptions options;
    options.mcu = {Source::Named, mcuName};
    ListingWriter out(&text);
    DisassemblyService service;
    return service.Disassemble(InputSource(hex), options, lists.committed(), out);
  };
  const std::string warning = "the image ends at 0x7E02, beyond the 8 KB flash of atmega8";
  std::string small, large;
  const Result<RunResult> beyond = run("ATmega8", small);
  ASSERT_TRUE(beyond.ok());
  EXPECT_EQ(beyond.value().warnings, std::vector<std::string>{warning});
  EXPECT_NE(small.find("\r\n; warning: " + warning + "\r\n"), std::string::npos);
  EXPECT_LT(small.find("; warning: "), small.find(";-"));  // in the header

  const Result<RunResult> within = run("atmega328p", large);
  ASSERT_TRUE(within.ok());
  EXPECT_TRUE(within.value().warnings.empty());
  EXPECT_EQ(large.find("; warning: "), std::string::npos);
}

}  // namespace
}  // namespace vorlix

