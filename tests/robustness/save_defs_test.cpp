// --save-defs never loses what the user wrote: every user entry survives
// every combination of --no-defs, --mcu, --analyse and ELF input; files of
// an unusual layout keep every entry or are left byte for byte; two saves
// at once lose neither one's entries; -o never names a definition file.

// GCC 12 sees an overlap that cannot happen in the string concatenations
// below (a known false positive of -Wrestrict).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "common/text_file.h"
#include "definitions/definition_lists.h"
#include "definitions/definition_save.h"
#include "workflow_fixture.h"

extern char** environ;

namespace vorlix::testing {
namespace {

const std::string kCli = VORLIX_BINARY_DIR "/bin/vorlix-cli";
const std::string kFirmware = VORLIX_SOURCE_DIR "/examples/uart_m328p.hex";
const std::string kElf = VORLIX_SOURCE_DIR "/tests/input/data/prog.elf";

// IO registers of an ATmega328P with the user's names: a long one, a
// one-character one and a disabled one among the defaults.
std::string UserIORegs() {
  std::vector<std::string> entries;
  for (int i = 0; i < 0x100 - 32; ++i) entries.push_back(DefaultIORegEntry(i, 0x100));
  entries[5] = "LED_PORT";
  entries[6] = "Q";
  entries[7] = "/OFF_IO";
  return DefinitionFile(entries, "AVR_TYPE=ATmega328P", "FLASH_SIZE=32KB; SRAM_START=0x100");
}

// The user's files; every kind holds entries that a careless save drops.
std::map<ListKind, std::string> UserFiles() {
  return {
      {ListKind::CBlocks, DefinitionFile({"/0,0,", "0x0100,0x010F,user table", "/0x0200,0x020F,off block"})},
      {ListKind::QuickDWs, DefinitionFile({"/0", "0x0090"})},
      {ListKind::Header, DefinitionFile({"user header with blanks   ", "", "last line"})},
      {ListKind::Labels, DefinitionFile({"/@0,L0000", "/off_label,L0002", "main_loop,L0000", "x,L0004"})},
      {ListKind::IORegs, UserIORegs()},
      {ListKind::Konsts, DefinitionFile({"Z", "/OFF_K", "TWO"})},
      {ListKind::Offsets, DefinitionFile({"Y", "/OFF_O"})},
  };
}

bool IsPositionalDefault(ListKind kind, std::size_t i, const std::string& entry) {
  const int p = static_cast<int>(i);
  return entry.empty() || (kind == ListKind::IORegs && (entry == DefaultIORegEntry(p, 0x60) || entry == DefaultIORegEntry(p, 0x200))) ||
         (kind == ListKind::Konsts && entry == DefaultKonstEntry(p)) ||
         (kind == ListKind::Offsets && entry == DefaultOffsetEntry(p));
}

// What of the old file the new one lost: each entry the user wrote, in
// its position for the positional lists; the header line by line; a head
// that names an MCU line by line.
std::vector<std::string> Lost(ListKind kind, const std::string& before, const std::string& after) {
  const UserFile oldFile = ParseDefinitionFile(kind, SplitLines(before));
  const UserFile nowFile = ParseDefinitionFile(kind, SplitLines(after));
  const EntryList old = oldFile.Texts();
  const EntryList now = nowFile.Texts();
  std::vector<std::string> lost;
  if (IsPositionalList(kind)) {
    for (std::size_t i = 0; i < old.size(); ++i) {
      if (IsPositionalDefault(kind, i, old[i])) continue;
      if (i >= now.size() || now[i] != old[i]) lost.push_back(old[i]);
    }
  } else if (kind == ListKind::Header) {
    if (now != old) lost.push_back("the header's lines");
  } else {
    const std::multiset<std::string> have(now.begin(), now.end());
    for (const std::string& entry : old) {
      if (have.count(entry) == 0) lost.push_back(entry);
    }
  }
  if (kind == ListKind::IORegs && oldFile.head.size() == 4 && nowFile.head != oldFile.head) lost.push_back("the MCU head");
  // The head's lines of the user's own, blanks included.
  for (const std::string& line : oldFile.head) {
    const bool programs = line.rfind("/# This file", 0) == 0 || line == "/#" || line.rfind("/# ---", 0) == 0 ||
                          line.find('=') != std::string::npos;
    if (!programs && std::find(nowFile.head.begin(), nowFile.head.end(), line) == nowFile.head.end()) {
      lost.push_back("head line \"" + line + "\"");
    }
  }
  return lost;
}

struct CombinationCase {
  const char* name;
  bool elf;
  std::vector<std::string> options;
};

const CombinationCase kCombinations[] = {
    {"Plain", false, {}},
    {"NoDefs", false, {"--no-defs"}},
    {"McuNamed", false, {"--mcu", "attiny85"}},
    {"McuAuto", false, {"--mcu", "auto"}},
    {"Analyse", false, {"--analyse"}},
    {"NoDefsMcuAnalyse", false, {"--no-defs", "--mcu", "attiny85", "--analyse"}},
    {"Elf", true, {}},
    {"ElfNoDefs", true, {"--no-defs"}},
    {"ElfMcuAnalyse", true, {"--mcu", "attiny85", "--analyse"}},
    {"ElfNoDefsAnalyseRelocatable", true, {"--no-defs", "--relocatable"}},
};

class SaveDefsCombinationTest : public WorkflowTest, public ::testing::WithParamInterface<CombinationCase> {};

TEST_P(SaveDefsCombinationTest, EveryUserEntrySurvives) {
  const CombinationCase& c = GetParam();
  const std::string input = dir_.File(c.elf ? "prog.elf" : "a.hex");
  WriteFileAtomically(input, ReadWholeFile(c.elf ? kElf : kFirmware));
  const std::map<ListKind, std::string> files = UserFiles();
  for (const auto& [kind, text] : files) WriteFileAtomically(DefinitionFileName(input, kind), text);

  std::vector<std::string> argv{kCli, "-gnu", input, "-o", dir_.File("out.s"), "--save-defs"};
  argv.insert(argv.end(), c.options.begin(), c.options.end());
  for (int save = 0; save < 2; ++save) {  // a second save finds the first one's files
    const ChildResult run = RunProgram(argv);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& [kind, text] : files) {
      SCOPED_TRACE(std::string(ListExtension(kind)));
      EXPECT_EQ(Lost(kind, text, ReadWholeFile(DefinitionFileName(input, kind))), std::vector<std::string>{});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Robustness, SaveDefsCombinationTest, ::testing::ValuesIn(kCombinations),
                         [](const auto& info) { return std::string(info.param.name); });

// Labels that no assembler takes are listed under safe names, but the file
// keeps the user's entries as they are: the safe names are not written
// beside them, and no entry is written twice (one the file held twice
// included), however often the file is saved.
TEST_F(WorkflowTest, SavedLabelsKeepTheUsersNamesOnce) {
  const std::string input = dir_.File("a.hex");
  WriteFileAtomically(input, ReadWholeFile(kFirmware));
  const std::string labels = DefinitionFileName(input, ListKind::Labels);
  WriteFileAtomically(labels, DefinitionFile({"/@0,L0000", "1abc,L0002", "a-b,L0004", "ok,L0006", "ok,L0006",
                                              "with space,L0008", "x+1,C0012"}));
  for (int save = 0; save < 2; ++save) {
    SCOPED_TRACE("save " + std::to_string(save + 1));
    const ChildResult run = RunProgram({kCli, "-gnu", input, "-o", dir_.File("out.s"), "--save-defs"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("a-b"), std::string::npos) << "no warning for the renamed label";
    EXPECT_EQ(ReadUserFile(ListKind::Labels, labels).Texts(),
              (EntryList{"/@0,L0000", "1abc,L0002", "a-b,L0004", "ok,L0006", "with space,L0008", "x+1,C0012"}));
  }
}

// Files of an unusual layout: every entry is kept, and the run names the
// file and the line; a file whose meaning a rewrite cannot keep is left
// byte for byte, and the run fails.
struct LayoutCase {
  const char* name;
  ListKind kind;
  std::string text;
  int status;
  std::string error;  // standard error holds this, after the file's name
  bool unchanged;     // the file keeps every byte
  bool clean = true;  // written again, it reads without a word
};

std::string IORegsBeyondTheHead() {
  std::string text = "/# banner\r\nAVR_TYPE=<unknown>\r\nFLASH_SIZE=8KB; SRAM_START=0x60\r\n/# ---\r\n";
  for (int i = 0; i < 100; ++i) text += "R" + std::to_string(i) + "\r\n";
  return text + "/eof/\r\n";
}

const LayoutCase kLayouts[] = {
    {"LabelsWithoutEnd", ListKind::Labels, "/# h\r\n/#\r\n/#\r\n/# ---\r\nfirst,L0001\r\nlast,L0002\r\n", 0,
     "\": warning: line 6: no end line \"/eof/\"; the last line is read as an entry\n", false},
    {"EntriesOnly", ListKind::QuickDWs, "0x0010\r\n0x0020\r\n", 0,
     "\": warning: line 1: no head; every line is read as an entry\n", false},
    {"IORegsBeyondTheHead", ListKind::IORegs, IORegsBeyondTheHead(), 0,
     "\": warning: line 69: 100 entries where the list has 64 positions (by its SRAM_START=0x60); the rest are "
     "kept, not used\n",
     false, false},
    // A head of the user's without its rule line keeps every line.
    {"HeadWithoutItsRuleLine", ListKind::Header, "/# my notes   \r\n/#\r\nline one\r\n/eof/\r\n", 0,
     "\": warning: line 2: a head of 2 lines where 4 are usual\n", false, false},
    {"TextAfterTheEnd", ListKind::Labels, "/# h\r\n/#\r\n/#\r\n/# ---\r\na,L0001\r\n/eof/\r\nlate,L0002\r\n", 1,
     "\": not rewritten, so that no entry is lost; line 7: text after the end line \"/eof/\" (line 6)\n", true},
};

class SaveDefsLayoutTest : public WorkflowTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(SaveDefsLayoutTest, KeepsEveryEntryAndSaysWhere) {
  const LayoutCase& c = GetParam();
  const std::string input = dir_.File("a.hex");
  WriteFileAtomically(input, ReadWholeFile(kFirmware));
  const std::string file = DefinitionFileName(input, c.kind);
  WriteFileAtomically(file, c.text);
  const ChildResult run = RunProgram({kCli, "-gnu", input, "-o", dir_.File("out.s"), "--save-defs"});
  EXPECT_EQ(run.status, c.status);
  EXPECT_NE(run.err.find("\"" + file + c.error), std::string::npos) << run.err;
  const std::string after = ReadWholeFile(file);
  if (c.unchanged) {
    EXPECT_EQ(after, c.text);
  } else {
    EXPECT_EQ(Lost(c.kind, c.text, after), std::vector<std::string>{});
    // Written in the usual layout, the file reads again without a word.
    if (c.clean) {
      EXPECT_EQ(ParseDefinitionFile(c.kind, SplitLines(after)).problems, std::vector<std::string>{});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Robustness, SaveDefsLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// --save-defs onto a full disk (a file size limit on the run) while the
// user's labels file has a second name, so it is written in place: it
// keeps every byte under both names, the run fails naming it, and every
// other file of the set holds its old text or a complete new one.
TEST_F(WorkflowTest, SaveDefsOntoAFullDiskKeepsTheLinkedLabelsFile) {
  const std::string input = dir_.File("a.hex");
  WriteFileAtomically(input, ReadWholeFile(kFirmware));
  std::map<ListKind, std::string> files = UserFiles();
  std::vector<std::string> labels{"/@0,L0000", "/off_label,L0002", "main_loop,L0000"};
  for (int i = 0; i < 400; ++i) labels.push_back("user_label_" + std::to_string(10000 + i) + std::string(30, 'x') + ",L0004");
  files[ListKind::Labels] = DefinitionFile(labels);
  for (const auto& [kind, text] : files) WriteFileAtomically(DefinitionFileName(input, kind), text);
  const std::string labelsFile = DefinitionFileName(input, ListKind::Labels);
  const std::string secondName = dir_.File("labels second name");
  ASSERT_EQ(::link(labelsFile.c_str(), secondName.c_str()), 0);
  constexpr rlim_t kRoom = 8 << 10;  // the other files fit, the labels do not
  ASSERT_GT(files[ListKind::Labels].size(), kRoom);

  // The listing goes to standard output, a pipe the limit does not touch.
  const ChildResult run = RunProgram({kCli, "-gnu", input, "--save-defs"}, kRoom);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(labelsFile + ": "), std::string::npos) << run.err;
  EXPECT_EQ(ReadWholeFile(labelsFile), files[ListKind::Labels]);
  EXPECT_EQ(ReadWholeFile(secondName), files[ListKind::Labels]);
  for (const auto& [kind, text] : files) {
    SCOPED_TRACE(std::string(ListExtension(kind)));
    const std::string now = ReadWholeFile(DefinitionFileName(input, kind));
    EXPECT_EQ(Lost(kind, text, now), std::vector<std::string>{});
    EXPECT_TRUE(ParseDefinitionFile(kind, SplitLines(now)).rewritable);
  }
}

// A save that would write a labels file beyond what a later run reads (the
// user's file just below the limit, the ELF's symbols on top) is refused
// before anything is written: no file of the set changes or appears.
TEST_F(WorkflowTest, SaveDefsBeyondTheReadLimitWritesNothing) {
  const std::string input = dir_.File("prog.elf");
  WriteFileAtomically(input, ReadWholeFile(kElf));
  std::string text = DefinitionFile({"/@0,L0000"});
  text.resize(text.size() - std::string("/eof/\r\n").size());
  const std::string entryTail = std::string(1000, 'x') + ",D0FFF\r\n";
  for (int i = 0; text.size() + 7 + entryTail.size() + 7 < kLargestTextFile - 40; ++i) {
    text += "u" + std::to_string(100000 + i) + entryTail;
  }
  // The last entry brings the file to 20 bytes below the limit.
  const std::size_t room = kLargestTextFile - 20 - text.size() - std::string("/eof/\r\n").size();
  text += "v" + std::string(room - std::string("v,D0FFF\r\n").size(), 'x') + ",D0FFF\r\n/eof/\r\n";
  ASSERT_EQ(text.size(), kLargestTextFile - 20);
  const std::string labelsFile = DefinitionFileName(input, ListKind::Labels);
  WriteFileAtomically(labelsFile, text);

  const ChildResult run = RunProgram({kCli, "-gnu", input, "-o", dir_.File("out.s"), "--save-defs"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(labelsFile + ": File too large ("), std::string::npos) << run.err.substr(0, 400);
  EXPECT_EQ(ReadWholeFile(labelsFile, SIZE_MAX), text);
  for (const ListKind kind : kAllListKinds) {
    if (kind != ListKind::Labels) {
      EXPECT_FALSE(FileExists(DefinitionFileName(input, kind)));
    }
  }
}

// A definition file loaded from the desktop's menu says what departs from
// the usual layout, as the files beside the input do, and keeps every entry.
TEST_F(WorkflowTest, MenuLoadedFileWarnsOfItsLayout) {
  WriteBeside("", ReadWholeFile(kFirmware));
  ASSERT_EQ(Open(), Outcome::Listing);
  const std::string odd = dir_.File("odd.vrlx_lbl");
  WriteFileAtomically(odd, "/# h\r\n/#\r\n/#\r\n/# ---\r\nfirst,L0001\r\nlast,L0002\r\n");
  desktop_.openAnswers = {odd};
  window_.LoadLabelsClick();
  EXPECT_EQ(window_.DefinitionWarnings,
            std::vector<std::string>{"\"" + odd + "\": warning: line 6: no end line \"/eof/\"; the last line is read as an entry"});
  const EntryList& labels = definitions_.committed().LabelsList;
  EXPECT_NE(std::find(labels.begin(), labels.end(), "last,L0002"), labels.end());
}

// Starts the command line with standard output and error thrown away.
pid_t Spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int ExitStatus(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// An analysing save and a plain one, the second started 0 to 20 ms after
// the first: whichever ends last finds the other's entries and keeps them.
using SaveDefsConcurrencyTest = WorkflowTest;

TEST_F(SaveDefsConcurrencyTest, ConcurrentSavesLoseNoEntry) {
  // rcall .+4; rjmp .-2; nop; ret; a string and a table the analysis finds.
  const std::string program =
      HexRecord(0, 0, std::string("\x02\xD0\xFF\xCF\x00\x00\x08\x95Hello, world!\0\0\0", 24)) + kEndRecord;
  const std::string reference = dir_.File("reference.hex");
  WriteFileAtomically(reference, program);
  ASSERT_EQ(RunProgram({kCli, "--analyse", "--save-defs", reference}).status, 0);
  std::map<ListKind, std::string> analysed;
  for (const ListKind kind : kAllListKinds) analysed[kind] = ReadWholeFile(DefinitionFileName(reference, kind));
  ASSERT_NE(analysed[ListKind::Labels].find("fn_0003,L0003"), std::string::npos) << "the analysis found nothing";

  constexpr int kPairs = 200;
  int lossy = 0;
  for (int pair = 0; pair < kPairs; ++pair) {
    const std::string input = dir_.File("p" + std::to_string(pair) + ".hex");
    WriteFileAtomically(input, program);
    const pid_t first = Spawn({kCli, "--analyse", "--save-defs", input});
    std::this_thread::sleep_for(std::chrono::milliseconds(pair % 21));
    const pid_t second = Spawn({kCli, "--save-defs", input});
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    const int firstStatus = ExitStatus(first);
    const int secondStatus = ExitStatus(second);
    ASSERT_EQ(firstStatus, 0) << "pair " << pair;
    ASSERT_EQ(secondStatus, 0) << "pair " << pair;
    bool lost = false;
    for (const auto& [kind, text] : analysed) {
      const std::vector<std::string> missing = Lost(kind, text, ReadWholeFile(DefinitionFileName(input, kind)));
      if (!missing.empty()) {
        lost = true;
        ADD_FAILURE() << "pair " << pair << " lost " << missing.size() << " entries of "
                      << ListExtension(kind) << ", first " << missing.front();
      }
    }
    lossy += lost ? 1 : 0;
  }
  EXPECT_EQ(lossy, 0) << "of " << kPairs << " pairs";
}

}  // namespace
}  // namespace vorlix::testing
