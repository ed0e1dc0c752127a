#include "definitions/definition_save.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "common/file_error.h"
#include "common/text_file.h"
#include "test_files.h"

namespace vorlix {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

DefinitionLists DefaultRun() {
  EditedDefinitions lists;
  lists.ResetAll();
  return lists.committed();
}

// A save that finds the set locked waits, and gives up after its time with
// a message that says why; nothing is written. Once the lock is free, it
// saves.
TEST(DefinitionSave, WaitsForTheLockThenGivesUpWritingNothing) {
  TempDir dir;
  const std::string base = dir / "prog.hex";
  const DefinitionLists run = DefaultRun();
  std::optional<DefinitionsLock> earlier;
  earlier.emplace(base, 0ms);
  try {
    SaveDefinitionFiles(run, base, 200ms);
    ADD_FAILURE() << "saved while locked";
  } catch (const FileError& error) {
    EXPECT_EQ(error.file(), base);
    EXPECT_EQ(error.reason(), "another save of its definition files is still running (waited 0.2 seconds); they were not written");
  }
  EXPECT_FALSE(FileExists(DefinitionFileName(base, ListKind::CBlocks)));

  std::thread release([&] {
    std::this_thread::sleep_for(100ms);
    earlier.reset();
  });
  EXPECT_NO_THROW(SaveDefinitionFiles(run, base, 10s));
  release.join();
  for (const ListKind kind : kAllListKinds) EXPECT_TRUE(FileExists(DefinitionFileName(base, kind)));
}

// One file of the set beyond what a later run reads: no file is written,
// not even those before it in the set's order.
TEST(DefinitionSave, SetWithAFileTooLargeWritesNone) {
  TempDir dir;
  const std::string base = dir / "prog.hex";
  DefinitionLists run = DefaultRun();
  run.LabelsList.push_back(std::string(kLargestTextFile, 'x') + ",L0001");
  testing::ExpectFileError(DefinitionFileName(base, ListKind::Labels), [&] { SaveDefinitionFiles(run, base); });
  for (const ListKind kind : kAllListKinds) EXPECT_FALSE(FileExists(DefinitionFileName(base, kind)));
}

UserFile Parts(ListKind kind, const std::string& text) { return ParseDefinitionFile(kind, SplitLines(text)); }

std::string MergedText(ListKind kind, const UserFile& file, const DefinitionLists& run) {
  return Serialize(Merge(kind, file, run));
}

// The merge, written and read again, keeps what the file said.
TEST(DefinitionSave, MergedFileReadsBackWithEveryEntry) {
  const DefinitionLists run = DefaultRun();
  // A head without its rule line: the entry that sorts to the front and
  // looks like a head line stays an entry, under a fresh head.
  const UserFile labels = Parts(ListKind::Labels, "/# a\r\n/#\r\n/#\r\n/#\r\nz,L0001\r\n/# b,L0002\r\n/eof/\r\n");
  const UserFile merged = Parts(ListKind::Labels, MergedText(ListKind::Labels, labels, run));
  EXPECT_EQ(merged.Texts(), (EntryList{"/# b,L0002", "/@0,L0000", "z,L0001"}));

  // An IO head that names no MCU gives way to the run's MCU; one that
  // names an MCU stays line for line, blanks included.
  DefinitionLists withMcu = run;
  withMcu.MCUList = {"AVR_TYPE=ATtiny85", "FLASH_SIZE=8KB", "SRAM_START=0x60"};
  const UserFile plain = Parts(ListKind::IORegs, DefinitionFileText({"LED"}, &run.MCUList));
  EXPECT_EQ(Parts(ListKind::IORegs, MergedText(ListKind::IORegs, plain, withMcu)).mcuHead, withMcu.MCUList);
  const std::string userHead = "/# x\r\nAVR_TYPE=ATmega8  \r\nFLASH_SIZE=8KB; SRAM_START=0x60\r\n/# ---\r\nLED\r\n/eof/\r\n";
  const UserFile user = Parts(ListKind::IORegs, userHead);
  const UserFile kept = Parts(ListKind::IORegs, MergedText(ListKind::IORegs, user, withMcu));
  EXPECT_EQ(kept.head, user.head);
  EXPECT_EQ(kept.entries.front().text, "LED");
  EXPECT_EQ(kept.entries.size(), 64u);
}

// The user's entry wins over the run's, whatever it looks like: a
// one-character name, a disabled name, a disabled label or block. The
// user's entries keep their lines; the run's that join have none.
struct UserWinsCase {
  const char* name;
  ListKind kind;
  EntryList fileEntries;
  EntryList DefinitionLists::*runList;
  EntryList runEntries;  // the run's list begins with these
  EntryList merged;      // the merged list begins with these
  std::vector<std::size_t> lines;
};

const UserWinsCase kUserWinsCases[] = {
    {"OneCharacterAndDisabledConstants", ListKind::Konsts, {"Q", "/OFF_K", "/k02"}, &DefinitionLists::KonstsList,
     {"RUN0", "RUN1", "RUN2"}, {"Q", "/OFF_K", "RUN2"}, {5, 6, 0}},
    {"OneCharacterAndDisabledIoNames", ListKind::IORegs, {"Q", "/LED_PORT"}, &DefinitionLists::IORegsList,
     {"PINB", "ADCH", "PORTB"}, {"Q", "/LED_PORT", "PORTB"}, {5, 6, 0}},
    {"DisabledLabelStaysDisabled", ListKind::Labels, {"/main,L0001", "x,L0002"}, &DefinitionLists::LabelsList,
     {"main,L0001", "y,L0002", "z,L0003"}, {"/@0,L0000", "/main,L0001", "x,L0002", "z,L0003"}, {0, 5, 6, 0}},
    {"DisabledBlockStaysDisabled", ListKind::CBlocks, {"/0x10,0x1F,t"}, &DefinitionLists::CBlocksList,
     {"0x10,0x1F,t", "0x20,0x2F,u"}, {"/0,0,", "/0x10,0x1F,t", "0x20,0x2F,u"}, {0, 5, 0}},
};

class MergeUserWinsTest : public ::testing::TestWithParam<UserWinsCase> {};

TEST_P(MergeUserWinsTest, KeepsTheUsersEntryWithItsLine) {
  const UserWinsCase& c = GetParam();
  DefinitionLists run = DefaultRun();
  EntryList& list = run.*c.runList;
  if (IsSortedList(c.kind)) {
    list.insert(list.end(), c.runEntries.begin(), c.runEntries.end());
    SortEntries(list);
  } else {
    std::copy(c.runEntries.begin(), c.runEntries.end(), list.begin());
  }
  const UserFile merged = Merge(c.kind, Parts(c.kind, testing::DefinitionFileBytes(c.fileEntries)), run);
  ASSERT_GE(merged.entries.size(), c.merged.size());
  for (std::size_t i = 0; i < c.merged.size(); ++i) {
    EXPECT_EQ(merged.entries[i], (UserEntry{c.merged[i], c.lines[i]})) << "entry " << i;
  }
  // Written and read again, the merge says the same.
  EXPECT_EQ(Parts(c.kind, Serialize(merged)).Texts(), merged.Texts());
}

INSTANTIATE_TEST_SUITE_P(DefinitionSave, MergeUserWinsTest, ::testing::ValuesIn(kUserWinsCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorlix
