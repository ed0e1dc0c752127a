// The disassembly service: what an input turns into (a listing, or an error
// of the right kind naming the file), the same listing from a file and from
// bytes already read, and runs that repeat on one loaded image.

#include <gtest/gtest.h>

#include <string>

#include "../common/temp_dir.h"
#include "definitions/definition_lists.h"
#include "service/disassembly_service.h"

namespace vorlix {
namespace {

using testing::TempDir;

// ldi r16,0x55; out 0x18,r16; rjmp .-4 (to the out); ret.
const std::string kHex = ":0800000005E508BBFECF0895E1\r\n:00000001FF\r\n";

RunRequest Request(const DefinitionSet& lists, Dialect dialect = dialectGnu) {
  RunRequest request;
  request.dialect = dialect;
  request.definitions = &lists;
  request.versionText = "3.2.0";
  request.when = ListingTime{2024, 1, 2, 3, 4, 5};
  return request;
}

std::string Listing(DisassemblyService& service, const InputSource& source, const DefinitionSet& lists) {
  std::string text;
  ListingWriter out(&text);
  const Result<RunReport> run = service.Disassemble(source, Request(lists), out);
  EXPECT_TRUE(run.ok());
  return text;
}

struct LoadCase {
  const char* name;
  std::string hex;    // written to x.hex; empty: no file at all
  ErrorKind kind;
  const char* text;   // InputText() for the input errors, the reason otherwise
};

class ServiceLoadTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ServiceLoadTest, RefusesWithTheKindAndTheFile) {
  const LoadCase& c = GetParam();
  TempDir dir;
  const std::string path = c.hex.empty() ? dir.File("x.hex") : dir.Write("x.hex", c.hex);
  DisassemblyService service;
  const Outcome outcome = service.Load(InputSource{path, std::nullopt});
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().kind, c.kind);
  EXPECT_EQ(outcome.error().file, path);
  EXPECT_EQ(c.kind == ErrorKind::File ? outcome.error().reason : outcome.error().InputText(), c.text);
  EXPECT_FALSE(service.loaded());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ServiceLoadTest,
    ::testing::Values(LoadCase{"Missing", "", ErrorKind::File, "No such file or directory"},
                      LoadCase{"NoRecords", "hello\r\n", ErrorKind::BadInput, "\"x.hex\" is no intel hex."},
                      LoadCase{"OnlyAnEndRecord", ":00000001FF\r\n", ErrorKind::BadInput, "\"x.hex\" is no intel hex."},
                      LoadCase{"BeyondTheLargestFlash", ":020000047FFF7C\r\n:0100000000FF\r\n:00000001FF\r\n",
                               ErrorKind::OutOfBounds,
                               "\"x.hex\": data at 0x7FFF0000 lies beyond the largest AVR flash (8 MiB)."},
                      // The bounds read; a data digit breaks only when the bytes are read.
                      LoadCase{"BadDataDigit", ":0400000001G20304F5\r\n:00000001FF\r\n", ErrorKind::BrokenInput,
                               "\"x.hex\" is no intel hex."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServiceTest, BytesReadAlreadyGiveTheListingOfTheFile) {
  TempDir dir;
  const std::string path = dir.Write("x.hex", kHex);
  const DefinitionSet lists;
  DisassemblyService fromFile;
  DisassemblyService fromBytes;
  const std::string expected = Listing(fromFile, InputSource{path, std::nullopt}, lists);
  EXPECT_NE(expected.find("\tout\tp18,r16"), std::string::npos);
  // The bytes win: the file is not read at all.
  EXPECT_EQ(Listing(fromBytes, InputSource{path + ".gone", kHex}, lists),
            [&] {
              std::string text = expected;
              const std::string name = "\"x.hex\"";
              text.replace(text.find(name), name.size(), "\"x.hex.gone\"");
              return text;
            }());
}

TEST(ServiceTest, RunsAgainOnOneLoadWithFreshMarkers) {
  TempDir dir;
  const std::string path = dir.Write("x.hex", kHex);
  DefinitionSet blocks;
  blocks.CBlocksList = {"4,5,table"};  // the rjmp as data
  const DefinitionSet none;
  DisassemblyService service;
  ASSERT_TRUE(service.Load(InputSource{path, std::nullopt}));
  std::string first, second, third;
  ListingWriter a(&first), b(&second), c(&third);
  ASSERT_TRUE(service.Run(Request(none), a));
  ASSERT_TRUE(service.Run(Request(blocks), b));
  ASSERT_TRUE(service.Run(Request(none), c));
  EXPECT_NE(second.find("; table"), std::string::npos);
  EXPECT_EQ(third, first);  // nothing of the block run stays behind
}

TEST(ServiceTest, RunWithoutAnImageIsAnInputError) {
  DisassemblyService service;
  std::string text;
  ListingWriter out(&text);
  const DefinitionSet lists;
  const Result<RunReport> run = service.Run(Request(lists), out);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error().kind, ErrorKind::BadInput);
  EXPECT_TRUE(text.empty());
}

}  // namespace
}  // namespace vorlix
