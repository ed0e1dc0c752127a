#include "definitions/definition_save.h"

#include <gtest/gtest.h>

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

DefinitionSet DefaultRun() {
  DefinitionLists lists;
  lists.ResetAll();
  return lists.committed();
}

// A save that finds the set locked waits, and gives up after its time with
// a message that says why; nothing is written. Once the lock is free, it
// saves.
TEST(DefinitionSave, WaitsForTheLockThenGivesUpWritingNothing) {
  TempDir dir;
  const std::string base = dir / "prog.hex";
  const DefinitionSet run = DefaultRun();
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
  DefinitionSet run = DefaultRun();
  run.LabelsList.push_back(std::string(kLargestTextFile, 'x') + ",L0001");
  testing::ExpectFileError(DefinitionFileName(base, ListKind::Labels), [&] { SaveDefinitionFiles(run, base); });
  for (const ListKind kind : kAllListKinds) EXPECT_FALSE(FileExists(DefinitionFileName(base, kind)));
}

DefinitionFileParts Parts(ListKind kind, const std::string& text) { return SplitDefinitionFile(kind, SplitLines(text)); }

// The merge, written and read again, keeps what the file said.
TEST(DefinitionSave, MergedFileReadsBackWithEveryEntry) {
  const DefinitionSet run = DefaultRun();
  // A head without its rule line: the entry that sorts to the front and
  // looks like a head line stays an entry, under a fresh head.
  const DefinitionFileParts labels = Parts(ListKind::Labels, "/# a\r\n/#\r\n/#\r\n/#\r\nz,L0001\r\n/# b,L0002\r\n/eof/\r\n");
  const DefinitionFileParts merged = Parts(ListKind::Labels, MergedDefinitionText(ListKind::Labels, &labels, run));
  EXPECT_EQ(merged.entries, (EntryList{"/# b,L0002", "/@0,L0000", "z,L0001"}));

  // An IO head that names no MCU gives way to the run's MCU; one that
  // names an MCU stays line for line, blanks included.
  DefinitionSet withMcu = run;
  withMcu.MCUList = {"AVR_TYPE=ATtiny85", "FLASH_SIZE=8KB", "SRAM_START=0x60"};
  const DefinitionFileParts plain = Parts(ListKind::IORegs, DefinitionFileText({"LED"}, &run.MCUList));
  EXPECT_EQ(Parts(ListKind::IORegs, MergedDefinitionText(ListKind::IORegs, &plain, withMcu)).mcuHead, withMcu.MCUList);
  const std::string userHead = "/# x\r\nAVR_TYPE=ATmega8  \r\nFLASH_SIZE=8KB; SRAM_START=0x60\r\n/# ---\r\nLED\r\n/eof/\r\n";
  const DefinitionFileParts user = Parts(ListKind::IORegs, userHead);
  const DefinitionFileParts kept = Parts(ListKind::IORegs, MergedDefinitionText(ListKind::IORegs, &user, withMcu));
  EXPECT_EQ(kept.head, user.head);
  EXPECT_EQ(kept.entries.front(), "LED");
  EXPECT_EQ(kept.entries.size(), 64u);
}

}  // namespace
}  // namespace vorlix
