// Golden listings: the engine run in-process on every image of cases/ (with
// the definition files beside it and, where there is one, the settings
// file CASE.ini), as the command line runs it, with a fixed date and
// version; compared byte for byte with expected/CASE.DIALECT.lst.
// With VORLIX_REBASE_GOLDEN=1 the expected listings are rewritten instead.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "common/text_file.h"
#include "definitions/definition_lists.h"
#include "engine/settings.h"
#include "service/disassembly_service.h"

namespace vorlix {
namespace {

const std::string kGoldenDir = std::string(VORLIX_SOURCE_DIR) + "/tests/golden/";

constexpr const char* kDialectNames[] = {"atmel", "iccavr", "icctiny", "iar", "gnu"};

struct GoldenCase {
  std::string name;  // hex file name without ".hex"
  Dialect dialect;
};

void PrintTo(const GoldenCase& c, std::ostream* out) { *out << c.name << " in " << kDialectNames[c.dialect]; }

std::vector<GoldenCase> AllCases() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kGoldenDir + "cases")) {
    if (entry.path().extension() == ".hex") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  std::vector<GoldenCase> cases;
  for (const std::string& name : names) {
    for (int d = 0; d < kDialectCount; ++d) cases.push_back({name, static_cast<Dialect>(d)});
  }
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<GoldenCase>& info) {
  return info.param.name + "_" + kDialectNames[info.param.dialect];
}

// The definition files beside the input, the settings file, and the one
// run of every front end with the command line's defaults (the input's own
// MCU, the input's symbols).
std::string Disassemble(const GoldenCase& c) {
  const std::string hexFile = kGoldenDir + "cases/" + c.name + ".hex";
  EditedDefinitions lists;
  lists.ResetAll();
  for (const ListKind kind : kAllListKinds) {
    const std::string name = hexFile + "." + std::string(ListExtension(kind));
    if (FileExists(name)) lists.Load(kind, name, name);
  }
  RunOptions options;
  std::string dialectSwitch(SwitchFromDialect(c.dialect));
  ReadSettings(kGoldenDir + "cases/" + c.name + ".ini", dialectSwitch, options.settings);
  options.dialect = DialectFromSwitch(dialectSwitch);
  options.mcu.source = mcu::McuRequest::Source::FromInput;
  options.versionText = "3.2.0";
  options.when = ListingTime{2024, 5, 17, 14, 3, 9};

  std::string text;
  ListingWriter listing(&text);
  DisassemblyService service;
  const Result<RunResult> run = service.Disassemble(InputSource{hexFile, std::nullopt}, options, lists.committed(), listing);
  if (!run) return run.error().kind == ErrorKind::OutOfMemory ? "out of memory" : "no listing: " + run.error().reason;
  return text;
}

// The first differing lines, with their numbers, for the failure message.
std::string Difference(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> want = SplitLines(expected);
  const std::vector<std::string> got = SplitLines(actual);
  std::string report;
  int shown = 0;
  for (std::size_t i = 0; i < std::max(want.size(), got.size()) && shown < 12; ++i) {
    const std::string* w = i < want.size() ? &want[i] : nullptr;
    const std::string* g = i < got.size() ? &got[i] : nullptr;
    if (w != nullptr && g != nullptr && *w == *g) continue;
    report += "line " + std::to_string(i + 1) + ":\n  - " + (w ? *w : "<none>") + "\n  + " + (g ? *g : "<none>") + "\n";
    ++shown;
  }
  if (report.empty()) report = "line ends differ\n";
  return report;
}

class GoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenTest, ListingMatches) {
  const GoldenCase& c = GetParam();
  const std::string expectedFile = kGoldenDir + "expected/" + c.name + "." + kDialectNames[c.dialect] + ".lst";
  const std::string actual = Disassemble(c);
  const char* rebase = std::getenv("VORLIX_REBASE_GOLDEN");
  if (rebase != nullptr && std::string(rebase) == "1") {
    if (!FileExists(expectedFile) || ReadWholeFile(expectedFile) != actual) {
      WriteFileAtomically(expectedFile, actual);
      std::printf("rewrote %s\n", expectedFile.c_str());
    }
    return;
  }
  ASSERT_TRUE(FileExists(expectedFile)) << expectedFile << " is missing (run tests/golden/rebase)";
  const std::string expected = ReadWholeFile(expectedFile);
  EXPECT_TRUE(expected == actual) << expectedFile << " differs:\n" << Difference(expected, actual);
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenTest, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace vorlix
