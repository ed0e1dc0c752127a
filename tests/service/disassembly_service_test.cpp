// The disassembly service: what an input turns into (a listing, or an error
// of the right kind naming the file), the same listing from a file and from
// bytes already read, and runs that repeat on one loaded image.

#include <gtest/gtest.h>

#include <string>

#include "../common/temp_dir.h"
#include "definitions/run_definitions.h"
#include "engine/target_collection.h"
#include "service/disassembly_service.h"

namespace vorlix {
namespace {

using testing::TempDir;

// ldi r16,0x55; out 0x18,r16; rjmp .-4 (to the out); ret.
const std::string kHex = ":0800000005E508BBFECF0895E1\r\n:00000001FF\r\n";

RunRequest Request(const Definitions& definitions, Dialect dialect = dialectGnu) {
  RunRequest request;
  request.dialect = dialect;
  request.definitions = &definitions;
  request.versionText = "3.2.0";
  request.when = ListingTime{2024, 1, 2, 3, 4, 5};
  return request;
}

std::string Listing(DisassemblyService& service, const InputSource& source, const Definitions& lists) {
  std::string text;
  ListingWriter out(&text);
  EXPECT_TRUE(service.Load(source).ok());
  const Result<RunReport> run = service.Run(Request(lists), out);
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
                               "\"x.hex\" is no intel hex."},
                      // ... unless a later record keeps the bounds from reading.
                      LoadCase{"BadDataDigitThenNoRecord", ":0400000001G20304F5\r\nhello\r\n", ErrorKind::BadInput,
                               "\"x.hex\" is no intel hex."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServiceTest, BytesReadAlreadyGiveTheListingOfTheFile) {
  TempDir dir;
  const std::string path = dir.Write("x.hex", kHex);
  const Definitions lists;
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
  DefinitionSet lists;
  lists.CBlocksList = {"4,5,table"};  // the rjmp as data
  const Definitions blocks = ReadDefinitions(lists);
  const Definitions none;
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

// A stage between collection and printing: marks the rjmp as a block of
// its own, or stops the run.
class BlockStage : public RunStage {
 public:
  explicit BlockStage(bool fail) : fail_(fail) {}
  Outcome AfterCollect(CollectedRun& run) override {
    if (fail_) return Error::OutOfMemory();
    BlockDefinition block;
    block.marks = true;
    block.first = 4;
    block.last = 5;
    block.titleAt = 4;
    block.title = "found by a stage";
    Definitions added;
    added.blocks = {block};
    ApplyDefinitions(run.markers, run.imageEnd, added);
    run.definitions.blocks.push_back(block);
    return {};
  }

 private:
  bool fail_;
};

TEST(ServiceTest, StagesRunBetweenCollectionAndPrinting) {
  TempDir dir;
  const std::string path = dir.Write("x.hex", kHex);
  const Definitions none;
  DisassemblyService service;
  ASSERT_TRUE(service.Load(InputSource{path, std::nullopt}));
  BlockStage adds(false);
  RunRequest request = Request(none);
  request.stages = {&adds};
  std::string text;
  ListingWriter out(&text);
  ASSERT_TRUE(service.Run(request, out));
  EXPECT_NE(text.find("; found by a stage\r\n"), std::string::npos);
  EXPECT_EQ(text.find("\trjmp"), std::string::npos);  // written as data

  BlockStage fails(true);
  request.stages = {&fails};
  std::string stopped;
  ListingWriter stoppedOut(&stopped);
  const Result<RunReport> run = service.Run(request, stoppedOut);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error().kind, ErrorKind::OutOfMemory);
  EXPECT_TRUE(stopped.empty());
}

TEST(ServiceTest, RunWithoutAnImageIsAnInputError) {
  DisassemblyService service;
  std::string text;
  ListingWriter out(&text);
  const Definitions lists;
  const Result<RunReport> run = service.Run(Request(lists), out);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error().kind, ErrorKind::BadInput);
  EXPECT_TRUE(text.empty());
}

}  // namespace
}  // namespace vorlix
