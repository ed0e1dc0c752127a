// How vorlix-cli -o (and the window's Save as) treats the file it replaces:
// never an input, any legal name, what the user set on the target kept,
// nothing left behind when a signal ends the save.

// GCC 12 sees an overlap that cannot happen in the string concatenations
// of the expected messages below (a known false positive of -Wrestrict
// once std::string's insert is inlined).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "common/text_file.h"
#include "workflow_fixture.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;

const std::string kCli = VORLIX_BINARY_DIR "/bin/vorlix-cli";
const std::string kFirmware = VORLIX_SOURCE_DIR "/examples/uart_m328p.hex";

bool RunningAsRoot() { return ::geteuid() == 0; }

// Names in the directory (and one level below) that a save left behind.
std::vector<std::string> Leftovers(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.path().filename().string().find("vorlix-tmp") != std::string::npos) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

struct SaveCase {
  const char* name;
  // A bash script: $CLI, $HEX (firmware with a label file beside it), $DIR
  // (a fresh directory, open to all) and $SETTINGS are set; $AS_USER runs a
  // command as an ordinary user (nobody) when the test runs as root.
  const char* script;
  int status;
  const char* error;  // what standard error holds ("" nothing)
  const char* check;  // a bash condition on the files afterwards
};

const std::string kName250(250, 'n');

const SaveCase kSaveCases[] = {
    // An output that is an input is refused, the input untouched.
    {"OntoTheHexFile", "cp \"$HEX\" \"$DIR/keep\"; $CLI \"$HEX\" -o \"$HEX\"", 1,
     "\" is the same file as the input \"", "cmp -s \"$HEX\" \"$DIR/keep\""},
    {"OntoADefinitionFile", "cp \"$HEX.vrlx_lbl\" \"$DIR/keep\"; $CLI \"$HEX\" -o \"$HEX.vrlx_lbl\"", 1,
     "a.hex.vrlx_lbl\"; the listing is not written over it.", "cmp -s \"$HEX.vrlx_lbl\" \"$DIR/keep\""},
    {"OntoAnUnusedDefinitionFile", "cp \"$HEX.vrlx_lbl\" \"$DIR/keep\"; $CLI --no-defs \"$HEX\" -o \"$HEX.vrlx_lbl\"", 1,
     "is the same file as the input", "cmp -s \"$HEX.vrlx_lbl\" \"$DIR/keep\""},
    // A definition file that this run would write, not there yet: nothing
    // is written, neither the listing nor any definition file.
    {"OntoADefinitionFileNotYetThere", "$CLI \"$HEX\" --save-defs -o \"$HEX.vrlx_kon\"", 1,
     "a.hex.vrlx_kon\"; the listing is not written over it.",
     "[ ! -e \"$HEX.vrlx_kon\" ] && [ ! -e \"$HEX.vrlx_cbl\" ]"},
    {"OntoADefinitionFileThroughALinkedFolder",
     "mkdir \"$DIR/sub\"; ln -s .. \"$DIR/sub/up\"; $CLI \"$HEX\" --save-defs -o \"$DIR/sub/up/./a.hex.vrlx_qdw\"", 1,
     "is the same file as the input", "[ ! -e \"$HEX.vrlx_qdw\" ] && [ ! -e \"$HEX.vrlx_cbl\" ]"},
    {"OntoAHardLinkOfTheHexFile", "ln \"$HEX\" \"$DIR/other\"; $CLI \"$HEX\" -o \"$DIR/other\"", 1,
     "is the same file as the input", "[ \"$(stat -c %i \"$HEX\")\" = \"$(stat -c %i \"$DIR/other\")\" ]"},
    {"OntoTheSettingsFile", "$CLI \"$HEX\" -o \"$SETTINGS\"", 1, "is the same file as the input",
     "[ ! -s \"$SETTINGS\" ]"},
    {"OntoStandardInput", "cp \"$HEX\" \"$DIR/b.hex\"; $CLI - -o \"$DIR/b.hex\" < \"$DIR/b.hex\"", 1,
     "is the same file as the input \"standard input\"", "cmp -s \"$HEX\" \"$DIR/b.hex\""},
    // Output where the user points: the open descriptor that a name under
    // /dev or /proc stands for, whatever it is; nothing created there.
    {"DevStdoutIntoAPipe", "$CLI \"$HEX\" -o /dev/stdout | cat > \"$DIR/piped\"", 0, "",
     "grep -q '<eof>' \"$DIR/piped\""},
    {"ProcSelfFdOfAnOpenFile", "$CLI \"$HEX\" -o /proc/self/fd/5 5> \"$DIR/five\"", 0, "",
     "grep -q '<eof>' \"$DIR/five\""},
    {"DevStdoutADeletedFile",
     "(exec > \"$DIR/del.s\"; rm \"$DIR/del.s\"; $CLI \"$HEX\" -o /dev/stdout; s=$?; "
     "grep -q '<eof>' /proc/self/fd/1 && exit $s)", 0, "",
     "[ -z \"$(ls \"$DIR\" | grep del)\" ]"},
    {"NothingCreatedUnderDev", "$CLI \"$HEX\" -o /dev/vorlix-no-such-device", 1,
     "/dev/vorlix-no-such-device: No such file or directory", "[ ! -e /dev/vorlix-no-such-device ]"},
    // Any legal name; a leftover of a save killed outright is reused.
    {"NameOf250Bytes", "$CLI \"$HEX\" -o \"$DIR/$LONG\"", 0, "", "grep -q '<eof>' \"$DIR/$LONG\""},
    {"LeftoverOfAKilledSave", "echo junk > \"$DIR/.out.vorlix-tmp\"; $CLI \"$HEX\" -o \"$DIR/out\"", 0, "",
     "grep -q '<eof>' \"$DIR/out\""},
    // What the user set on the target.
    {"DanglingLinkCreatesItsTarget", "ln -s new.asm \"$DIR/link.asm\"; $CLI \"$HEX\" -o \"$DIR/link.asm\"", 0, "",
     "[ -L \"$DIR/link.asm\" ] && grep -q '<eof>' \"$DIR/new.asm\""},
    {"LinkKeptAndItsFileReplaced",
     "echo old > \"$DIR/real\"; chmod 0640 \"$DIR/real\"; ln -s real \"$DIR/link\"; $CLI \"$HEX\" -o \"$DIR/link\"", 0,
     "", "[ -L \"$DIR/link\" ] && grep -q '<eof>' \"$DIR/real\" && [ $(stat -c %a \"$DIR/real\") = 640 ]"},
    {"ReadOnlyTargetRefused", "echo old > \"$DIR/ro\"; chmod 0444 \"$DIR/ro\"; $AS_USER $CLI \"$HEX\" -o \"$DIR/ro\"",
     1, "ro: Permission denied", "[ \"$(cat \"$DIR/ro\")\" = old ]"},
    {"HardLinksKept", "echo old > \"$DIR/t1\"; ln \"$DIR/t1\" \"$DIR/t2\"; $CLI \"$HEX\" -o \"$DIR/t1\"", 0, "",
     "grep -q '<eof>' \"$DIR/t2\" && [ $(stat -c %h \"$DIR/t1\") = 2 ]"},
    {"ReadOnlyFolderWritableTarget",
     "mkdir \"$DIR/ro\"; echo old > \"$DIR/ro/t\"; chmod 0666 \"$DIR/ro/t\"; chmod 0555 \"$DIR/ro\"; "
     "$AS_USER $CLI \"$HEX\" -o \"$DIR/ro/t\"",
     0, "ro/t: the folder takes no temporary file: written in place once complete\n",
     "grep -q '<eof>' \"$DIR/ro/t\""},
};

class SaveRulesTest : public WorkflowTest, public ::testing::WithParamInterface<SaveCase> {
 protected:
  void SetUp() override {
    WorkflowTest::SetUp();
    ::chmod(dir_.path().c_str(), 0777);  // for the ordinary user of $AS_USER
    hex_ = dir_.File("a.hex");
    WriteFileAtomically(hex_, ReadWholeFile(kFirmware));
    WriteFileAtomically(hex_ + ".vrlx_lbl", DefinitionFile({"main_loop,L0000"}));
    settings_ = dir_.File("empty.ini");
    WriteFileAtomically(settings_, "");
  }

  ChildResult Bash(const std::string& script) const {
    const std::string asUser =
        RunningAsRoot() ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
    const std::string vars = "CLI='" + kCli + " --settings " + settings_ + "'; HEX='" + hex_ + "'; DIR='" +
                             dir_.path() + "'; SETTINGS='" + settings_ + "'; LONG='" + kName250 + "'; AS_USER='" +
                             asUser + "'; ";
    return RunProgram({"/bin/bash", "-c", vars + script});
  }

  std::string hex_;
  std::string settings_;
};

TEST_P(SaveRulesTest, SaveEndsInTheRightFileOrACleanError) {
  const SaveCase& c = GetParam();
  const ChildResult run = Bash(c.script);
  EXPECT_EQ(run.status, c.status) << run.err;
  if (*c.error == '\0') {
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
  }
  const ChildResult check = Bash(c.check);
  EXPECT_EQ(check.status, 0) << "after the save: " << c.check;
  ::chmod(dir_.File("ro").c_str(), 0777);
  EXPECT_EQ(Leftovers(dir_.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Saves, SaveRulesTest, ::testing::ValuesIn(kSaveCases),
                         [](const ::testing::TestParamInfo<SaveCase>& info) { return info.param.name; });

// The root's side of the rules: a read-only target is written, and the
// owner, group and mode of a replaced file stay.
TEST_F(SaveRulesTest, RootKeepsOwnerGroupAndModeAndMayWriteReadOnly) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root";
  const std::string target = dir_.File("owned");
  WriteFileAtomically(target, "old\n");
  ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  const ChildResult run = RunProgram({kCli, "--settings", settings_, hex_, "-o", target});
  ASSERT_EQ(run.status, 0) << run.err;
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_NE(ReadWholeFile(target).find(";<eof>"), std::string::npos);
}

// The window's Save as refuses the hex file as the listing's name.
TEST_F(SaveRulesTest, WindowSaveAsRefusesTheHexFile) {
  WriteBeside("", HexRecord(0, 0, std::string("\x08\x95\xFF\xCF", 4)) + kEndRecord);
  ASSERT_EQ(Open(), Outcome::Listing);
  const std::string before = ReadWholeFile(HexPath());
  desktop_.questions.clear();
  desktop_.saveAnswers.push_back(HexPath());
  window_.MenuFile1SaveAs1Click();
  ASSERT_EQ(desktop_.questions.size(), 1u);
  EXPECT_EQ(desktop_.questions[0].text, "\"" + HexPath() + "\" is the same file as the input \"" + HexPath() +
                                            "\";\r\nthe listing is not written over it.");
  EXPECT_EQ(ReadWholeFile(HexPath()), before);
}

// A large image, so that a save is still writing when the signal comes.
std::string LargeHex() {
  std::string hex;
  std::uint32_t state = 1;
  for (int base = 0; base < 32; ++base) {
    hex += HexRecord(4, 0, std::string{'\0', static_cast<char>(base)});
    for (int address = 0; address < 0x10000; address += 32) {
      std::string bytes(32, '\0');
      for (char& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<char>(state >> 24);
      }
      hex += HexRecord(0, address, bytes);
    }
  }
  return hex + kEndRecord;
}

struct SignalCase {
  const char* name;
  int signal;
  rlim_t fileSizeLimit;  // SIGXFSZ comes from the system, at this size
};

class InterruptedSaveTest : public WorkflowTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(InterruptedSaveTest, TemporaryFileRemovedAndTheSignalReported) {
  const SignalCase& c = GetParam();
  WriteBeside("", LargeHex());
  const std::string target = dir_.File("out.s");
  WriteFileAtomically(target, "previous\n");
  const std::string temp = TemporaryNameFor(target);

  // On a busy machine the save may now and then finish between seeing it
  // write and the signal; that run shows nothing, so it is run again.
  int status = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int devNull = ::open("/dev/null", O_RDWR);
      ::dup2(devNull, 0);
      ::dup2(devNull, 1);
      ::dup2(devNull, 2);
      if (c.fileSizeLimit != RLIM_INFINITY) {
        const rlimit limit{c.fileSizeLimit, c.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      ::execl(kCli.c_str(), kCli.c_str(), "-gnu", "--no-defs", HexPath().c_str(), "-o", target.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (c.fileSizeLimit == RLIM_INFINITY) {
      // Sent while the listing is being written into the temporary file.
      struct stat st {};
      auto writing = [&] { return ::stat(temp.c_str(), &st) == 0 && st.st_size > 0; };
      for (int i = 0; i < 6000 && !writing(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EXPECT_TRUE(writing()) << "the save never started";
      ::kill(pid, c.signal);
    }
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const bool finishedFirst = c.fileSizeLimit == RLIM_INFINITY && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!finishedFirst) break;
    WriteFileAtomically(target, "previous\n");
  }
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), c.signal);
  EXPECT_FALSE(FileExists(temp));
  EXPECT_EQ(ReadWholeFile(target), "previous\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedSaveTest,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT, RLIM_INFINITY},
                                           SignalCase{"SIGTERM", SIGTERM, RLIM_INFINITY},
                                           SignalCase{"SIGHUP", SIGHUP, RLIM_INFINITY},
                                           SignalCase{"SIGXFSZ", SIGXFSZ, 64 * 1024}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

// A listing written in place (the target has a second name), ended by
// SIGTERM at points spread over the run: both names show either the old
// file or the whole new listing, never a mix.
using InPlaceSaveTest = WorkflowTest;

TEST_F(InPlaceSaveTest, InterruptedSaveLeavesOldOrNew) {
  WriteBeside("", LargeHex());
  ::setenv("SOURCE_DATE_EPOCH", "0", 1);
  const std::string reference = dir_.File("reference.s");
  ASSERT_EQ(RunProgram({kCli, "-gnu", "--no-defs", HexPath(), "-o", reference}).status, 0);
  const std::string complete = ReadWholeFile(reference);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(RunProgram({kCli, "-gnu", "--no-defs", HexPath(), "-o", reference}).status, 0);
  const auto runTime = std::chrono::steady_clock::now() - started;

  const std::string target = dir_.File("out.s");
  const std::string second = dir_.File("second name.s");
  int sawOld = 0, sawNew = 0;
  for (int trial = 0; trial < 8; ++trial) {
    WriteFileAtomically(target, "previous\n");
    ::unlink(second.c_str());
    ASSERT_EQ(::link(target.c_str(), second.c_str()), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int devNull = ::open("/dev/null", O_RDWR);
      ::dup2(devNull, 1);
      ::dup2(devNull, 2);
      ::execl(kCli.c_str(), kCli.c_str(), "-gnu", "--no-defs", HexPath().c_str(), "-o", target.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    std::this_thread::sleep_for(runTime * (trial + 1) / 7);
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const std::string after = ReadWholeFile(target);
    EXPECT_EQ(ReadWholeFile(second), after);
    EXPECT_TRUE(after == "previous\n" || after == complete) << "trial " << trial << ": " << after.size() << " bytes";
    sawOld += after == "previous\n" ? 1 : 0;
    sawNew += after == complete ? 1 : 0;
  }
  ::unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_GT(sawOld, 0) << "no trial ended before the save";
}

}  // namespace
}  // namespace vorlix::testing
