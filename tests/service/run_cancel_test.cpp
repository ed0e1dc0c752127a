// What a run tells beside its listing and how it stops on request: the
// references its analysis found (calls, jumps, branches, the words of code
// pointer tables), and a cancel flag that ends it soon wherever it is.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analysis.h"
#include "input/input.h"
#include "service/disassembly_service.h"

namespace vorlix {
namespace {

// A switch as avr-gcc makes it (tests/ui/data/switch_table.S): at byte 0x02
// a brcs to 0x06, at 0x0C an rjmp to the table jump at 0x16, the table of
// the cases' word addresses at 0x0E..0x13 (cases at 0x22, 0x24, 0x26), and
// one more word that names the first case at 0x14.
const char* const kSwitchHex = VORLIX_SOURCE_DIR "/tests/ui/data/switch_table.hex";

// Random bytes over `size` bytes: noise the analysis and the listing take
// long over.
LoadedInput Noise(std::int32_t size) {
  LoadedInput input;
  input.flash = ErasedFlash(size);
  std::uint32_t seed = 12345;
  for (std::int32_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    input.flash[i] = static_cast<std::uint8_t>(seed >> 16);
  }
  input.imageEnd = size;
  return input;
}

RunOptions Options(bool analyse) {
  RunOptions options;
  options.dialect = dialectGnu;
  options.analyse = analyse;
  options.versionText = "3.2.0";
  return options;
}

bool Has(const std::vector<RunReference>& references, std::int32_t from, std::int32_t to, RunReferenceKind kind) {
  for (const RunReference& r : references) {
    if (r.from == from && r.to == to && r.kind == kind) return true;
  }
  return false;
}

TEST(RunReferences, TheAnalysisGivesCallsJumpsBranchesAndCodePointers) {
  DisassemblyService service;
  std::string text;
  ListingWriter out(&text);
  const DefinitionLists none;
  const Result<RunResult> analysed = service.Disassemble(InputSource{kSwitchHex, std::nullopt}, Options(true), none, out);
  ASSERT_TRUE(analysed.ok()) << analysed.error().reason;
  const std::vector<RunReference>& references = analysed.value().references;
  EXPECT_TRUE(Has(references, 0x02, 0x06, RunReferenceKind::Branch));
  EXPECT_TRUE(Has(references, 0x0C, 0x16, RunReferenceKind::Jump));
  // Each word of the table; the check against 3 cases ends it before the
  // fourth word, which names a case too but is no pointer of the switch.
  EXPECT_TRUE(Has(references, 0x0E, 0x22, RunReferenceKind::PointsTo));
  EXPECT_TRUE(Has(references, 0x10, 0x24, RunReferenceKind::PointsTo));
  EXPECT_TRUE(Has(references, 0x12, 0x26, RunReferenceKind::PointsTo));
  EXPECT_FALSE(Has(references, 0x14, 0x22, RunReferenceKind::PointsTo));
  EXPECT_TRUE(std::is_sorted(references.begin(), references.end(), [](const RunReference& a, const RunReference& b) {
    return a.to != b.to ? a.to < b.to : a.from < b.from;
  }));

  // A plain run traces nothing: it has none.
  std::string plainText;
  ListingWriter plainOut(&plainText);
  const Result<RunResult> plain = service.DisassembleLoaded(Options(false), none, plainOut);
  ASSERT_TRUE(plain.ok());
  EXPECT_TRUE(plain.value().references.empty());
}

TEST(RunCancel, AFlagSetBeforehandEndsPlainAndAnalysedRuns) {
  DisassemblyService service;
  ASSERT_TRUE(service.Load(InputSource{kSwitchHex, std::nullopt}));
  const DefinitionLists none;
  std::atomic<bool> cancel{true};
  for (const bool analyse : {false, true}) {
    RunOptions options = Options(analyse);
    options.cancel = &cancel;
    std::string text;
    ListingWriter out(ListingWriter::Buffered{}, &text);
    const Result<RunResult> run = service.DisassembleLoaded(options, none, out);
    ASSERT_FALSE(run.ok()) << analyse;
    EXPECT_TRUE(WasCancelled(run.error())) << analyse;
  }
  // Not set, the same run goes to its end; and an error of the input is no
  // cancel.
  cancel = false;
  RunOptions options = Options(true);
  options.cancel = &cancel;
  std::string text;
  ListingWriter out(ListingWriter::Buffered{}, &text);
  EXPECT_TRUE(service.DisassembleLoaded(options, none, out).ok());
  EXPECT_FALSE(WasCancelled(Error::BadInput("x.hex", " is no intel hex.")));
}

// The flag set while the listing is written: the writer stops at its next
// chunk, long before the listing's end.
TEST(RunCancel, TheListingStopsAtTheNextChunk) {
  DisassemblyService service;
  ASSERT_TRUE(service.Adopt(Noise(1 << 20), "noise.hex"));
  const DefinitionLists none;
  std::string whole;
  {
    ListingWriter out(ListingWriter::Buffered{}, &whole);
    ASSERT_TRUE(service.DisassembleLoaded(Options(false), none, out).ok());
  }
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  std::atomic<bool> cancel{false};
  std::size_t read = 0;
  // The reader cancels once the first chunk has come, and reads on to the
  // end so that the writer never waits.
  std::thread reader([&] {
    char buffer[1 << 16];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
      if (n < 0) break;
      read += static_cast<std::size_t>(n);
      cancel = true;
    }
  });
  RunOptions options = Options(false);
  options.cancel = &cancel;
  Result<RunResult> run = Error::OutOfMemory();
  {
    ListingWriter out(pipeEnds[1], "pipe");
    run = service.DisassembleLoaded(options, none, out);
  }
  ::close(pipeEnds[1]);
  reader.join();
  ::close(pipeEnds[0]);
  ASSERT_FALSE(run.ok());
  EXPECT_TRUE(WasCancelled(run.error()));
  EXPECT_GT(read, 0u);
  EXPECT_LT(read, whole.size() / 4) << "of " << whole.size() << " bytes";
}

// The analysis' loops look at the flag: set, it throws instead of going on
// over the whole image.
TEST(RunCancel, TheAnalysisThrowsWhenTheFlagIsSet) {
  const LoadedInput noise = Noise(1 << 16);
  analysis::AnalysisInput input;
  input.flash = noise.flash.get();
  input.imageEnd = noise.imageEnd;
  input.flashSize = noise.imageEnd;
  std::atomic<bool> cancel{true};
  input.cancel = &cancel;
  EXPECT_THROW(analysis::Analyse(input), analysis::Cancelled);
  cancel = false;
  EXPECT_FALSE(analysis::Analyse(input).bytes.empty());
}

}  // namespace
}  // namespace vorlix
