// The disassembly service: what an input turns into (a listing, or an error
// of the right kind naming the file), the same listing from a file and from
// bytes already read, and runs that repeat on one loaded image.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../common/temp_dir.h"
#include "definitions/run_definitions.h"
#include "definitions/definition_lists.h"
#include "engine/target_collection.h"
#include "service/disassembly_service.h"
#include "service/enrich_steps.h"

namespace vorlix {
namespace {

using testing::TempDir;

// ldi r16,0x55; out 0x18,r16; rjmp .-4 (to the out); ret.
const std::string kHex = ":0800000005E508BBFECF0895E1\r\n:00000001FF\r\n";

RunRequest Request(const RunDefinitions& definitions, Dialect dialect = dialectGnu) {
  RunRequest request;
  request.dialect = dialect;
  request.definitions = &definitions;
  request.versionText = "3.2.0";
  request.when = ListingTime{2024, 1, 2, 3, 4, 5};
  return request;
}

std::string Listing(DisassemblyService& service, const InputSource& source, const RunDefinitions& lists) {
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
  const RunDefinitions lists;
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
  DefinitionLists lists;
  lists.CBlocksList = {"4,5,table"};  // the rjmp as data
  const RunDefinitions blocks = ReadDefinitions(lists);
  const RunDefinitions none;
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

bool HasLabel(const LargeVector<LabelDefinition>& labels, const std::string& name) {
  return std::any_of(labels.begin(), labels.end(), [&](const LabelDefinition& l) { return l.name == name; });
}

// The analysis learns what the user says is data from the typed
// definitions: their blocks and quick words stay data, their code labels
// are entries, and what it adds leaves the user's addresses and names alone.
TEST(EnrichStepsTest, TheAnalysisTakesTheUsersDataFromTheDefinitions) {
  // ldi r16,0x55; out 0x18,r16; rjmp .-4; ret; then a word nothing reaches.
  const std::vector<std::uint8_t> bytes = {0x05, 0xE5, 0x08, 0xBB, 0xFE, 0xCF, 0x08, 0x95, 0x12, 0x34, 0xFF, 0xFF, 0xFF};
  const StepImage image{bytes.data(), 0, 10, std::nullopt};
  EditedDefinitions lists;
  lists.ResetAll();
  DefinitionLists set = lists.committed();
  const RunDefinitions none = ReadDefinitions(set);
  const AnalysisContribution alone = AnalyseImage(image, none, std::nullopt, nullptr);
  EXPECT_EQ(alone.found.bytes[4], analysis::kCode);
  // The entries begin with room for the run's own.
  ASSERT_EQ(alone.entries.blocks.size(), none.blocks.size() + 1);  // the word nothing reaches
  EXPECT_EQ(alone.entries.blocks.back().first, 8);
  EXPECT_TRUE(HasLabel(alone.entries.labels, "tab_0008"));

  set.CBlocksList.push_back("4,5,mine");       // the rjmp as data
  set.LabelsList.push_back("tab_0006,L0000");  // the name the analysis gives its block
  const RunDefinitions user = ReadDefinitions(set);
  AnalysisContribution found = AnalyseImage(image, user, std::nullopt, nullptr);
  EXPECT_EQ(found.found.bytes[0], analysis::kCode);
  EXPECT_EQ(found.found.bytes[4], analysis::kUserData);
  EXPECT_EQ(found.found.bytes[5], analysis::kUserData);
  // The code ends before the user's block: the ret and the word after it
  // are the analysis' block, its label numbered where the user has the name.
  ASSERT_EQ(found.entries.blocks.size(), user.blocks.size() + 1);
  EXPECT_EQ(found.entries.blocks.back().first, 6);
  EXPECT_EQ(found.entries.blocks.back().last, 9);
  EXPECT_TRUE(HasLabel(found.entries.labels, "tab_0006_2"));

  // A quick word over the last word: data of the user's, outside the block.
  set.QuickDWsList.push_back("4");
  const RunDefinitions withWord = ReadDefinitions(set);
  const AnalysisContribution word = AnalyseImage(image, withWord, std::nullopt, nullptr);
  EXPECT_EQ(word.found.bytes[8], analysis::kUserData);
  EXPECT_EQ(word.found.bytes[9], analysis::kUserData);
  ASSERT_EQ(word.entries.blocks.size(), withWord.blocks.size() + 1);
  EXPECT_EQ(word.entries.blocks.back().last, 7);

  RunDefinitions run = user;
  AddToRun(found, run);
  ASSERT_EQ(run.blocks.size(), user.blocks.size() + 1);
  EXPECT_EQ(run.blocks.front().title, user.blocks.front().title);  // the user's come first
  EXPECT_EQ(run.blocks.back().title, "table");
  EXPECT_TRUE(run.stringsAsText);
}

// A run keeps the definitions it was made with only when asked; the
// listing is the same either way.
TEST(ServiceTest, KeepsTheDefinitionsOnlyWhenAsked) {
  TempDir dir;
  const std::string path = dir.Write("x.hex", kHex);
  EditedDefinitions lists;
  lists.ResetAll();
  DefinitionLists user = lists.committed();
  user.LabelsList.push_back("loop,L0001");
  DisassemblyService service;
  ASSERT_TRUE(service.Load(InputSource{path, std::nullopt}));
  RunOptions options;
  options.analyse = true;
  std::string kept, dropped;
  ListingWriter a(&kept), b(&dropped);
  const Result<RunResult> withLists = service.DisassembleLoaded(options, user, a);
  options.keepDefinitions = false;
  const Result<RunResult> without = service.DisassembleLoaded(options, std::move(user), b);
  ASSERT_TRUE(withLists.ok());
  ASSERT_TRUE(without.ok());
  EXPECT_EQ(kept, dropped);
  EXPECT_NE(kept.find("loop:"), std::string::npos);
  const RunResult& k = withLists.value();
  ASSERT_TRUE(k.beforeAnalysis.has_value());
  EXPECT_GT(k.definitions.LabelsList.size(), k.beforeAnalysis->LabelsList.size());  // the analysis' labels
  EXPECT_TRUE(without.value().definitions.LabelsList.empty());
  EXPECT_FALSE(without.value().beforeAnalysis.has_value());
  EXPECT_EQ(without.value().references.size(), k.references.size());
}

TEST(ServiceTest, RunWithoutAnImageIsAnInputError) {
  DisassemblyService service;
  std::string text;
  ListingWriter out(&text);
  const RunDefinitions lists;
  const Result<RunReport> run = service.Run(Request(lists), out);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error().kind, ErrorKind::BadInput);
  EXPECT_TRUE(text.empty());
}

}  // namespace
}  // namespace vorlix
