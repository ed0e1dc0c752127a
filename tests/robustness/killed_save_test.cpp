// A save written in place (the target has a second name) that is killed
// outright, at any point, leaves the old content or the new one under both
// names, byte for byte, once the next run has opened the file: never a mix
// of the two.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <string>

#include "../common/temp_dir.h"
#include "child_process.h"
#include "common/text_file.h"
#include "workflow_fixture.h"

namespace vorlix::testing {
namespace {

using Clock = std::chrono::steady_clock;

// `size` bytes that differ from line to line, so that a piece of one
// content in the other shows.
std::string Content(char tag, std::size_t size) {
  std::string text;
  text.reserve(size + 64);
  for (std::size_t line = 0; text.size() < size; ++line) {
    text += tag;
    text += std::to_string(line);
    text += '\n';
  }
  text.resize(size);
  return text;
}

// Starts a child that saves `bytes` to `path`, which is written in place.
pid_t StartSave(const std::string& path, const std::string& bytes) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    try {
      ReplacingFile file(path);
      file.Write(bytes);
      file.Commit();
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// What the next run says on standard error when it opens `path`.
std::string RecoverInChild(const std::string& path) {
  return child_detail::Fork(RLIM_INFINITY, SIZE_MAX, [&](int, int err) {
           ::dup2(err, 2);
           RecoverInterruptedSave(path);
           ::_exit(0);
         }).err;
}

TEST(KilledSaveTest, EveryKillLeavesTheOldOrTheNewContentUnderBothNames) {
  TempDir dir;
  const std::string target = dir.File("defs.vrlx_lbl");
  const std::string other = dir.File("second name");
  // The new content is longer than the old, and then shorter, so that a
  // kill also lands while the length is being set.
  const std::string oldText = Content('o', 12 << 20);
  const std::string newText = Content('n', 20 << 20);
  dir.Write("defs.vrlx_lbl", oldText);
  ASSERT_EQ(::link(target.c_str(), other.c_str()), 0);

  // How long one whole save takes here; the kills spread over it.
  auto start = Clock::now();
  ASSERT_EQ(WaitFor(StartSave(target, newText)), 0);
  const auto whole = Clock::now() - start;
  ASSERT_EQ(ReadWholeFile(other), newText);

  constexpr int kTrials = 40;
  int recoveries = 0, olds = 0, news = 0;
  std::string note;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("kill " + std::to_string(trial));
    const std::string& before = trial % 2 == 0 ? newText : oldText;
    const std::string& after = trial % 2 == 0 ? oldText : newText;
    {
      ReplacingFile reset(target);  // itself written in place, and complete
      reset.Write(before);
      reset.Commit();
    }
    const pid_t pid = StartSave(target, after);
    std::this_thread::sleep_for(whole * trial / (kTrials - 4));
    ::kill(pid, SIGKILL);
    WaitFor(pid);

    const std::string said = RecoverInChild(target);
    if (!said.empty()) {
      ++recoveries;
      note = said;
    }
    const std::string content = ReadWholeFile(target);
    ASSERT_TRUE(content == before || content == after)
        << "a mix of " << content.size() << " bytes, starting " << content.substr(0, 16);
    ASSERT_EQ(ReadWholeFile(other), content);
    (content == after ? news : olds) += 1;
    // Nothing is left for a later run to put back.
    EXPECT_FALSE(RecoverInterruptedSave(target));
    EXPECT_FALSE(std::filesystem::exists(dir.File(".defs.vrlx_lbl.vorlix-journal")));
  }
  // The kills landed before, during and after the save.
  EXPECT_GT(recoveries, 0);
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
  EXPECT_EQ(note, std::string(program_invocation_short_name) + ": " + target +
                      ": a save was cut short; its previous content is put back\n");
}

// A save into the hex file itself cut short: the desktop that opens it
// next puts the old content back and says so in its status line, where
// the user looks, and lists the old content.
TEST_F(WorkflowTest, RecoveryNoteReachesTheDesktopsStatusLine) {
  const std::string firmware = ReadWholeFile(VORLIX_SOURCE_DIR "/examples/uart_m328p.hex");
  const std::string hex = HexPath();
  const std::string journal = dir_.File(".test.hex.vorlix-journal");
  WriteFileAtomically(hex, firmware);
  ASSERT_EQ(::link(hex.c_str(), dir_.File("second name").c_str()), 0);  // so the save writes in place
  const std::string newText = Content('n', 20 << 20);

  // The save is killed as soon as it has begun to change the file in place
  // (its journal is kept, the file has grown), however slow the machine is
  // today.
  bool cutShort = false;
  for (int trial = 0; trial < 40 && !cutShort; ++trial) {
    {
      ReplacingFile reset(hex);
      reset.Write(firmware);
      reset.Commit();
    }
    const pid_t pid = StartSave(hex, newText);
    int status = 0;
    while ((!std::filesystem::exists(journal) || std::filesystem::file_size(hex) == firmware.size()) &&
           ::waitpid(pid, &status, WNOHANG) == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    ::kill(pid, SIGKILL);
    WaitFor(pid);
    cutShort = std::filesystem::exists(journal);
  }
  ASSERT_TRUE(cutShort) << "no kill landed while the file was written";

  ASSERT_EQ(Open(), Outcome::Listing);
  EXPECT_EQ(ReadWholeFile(hex), firmware);
  EXPECT_NE(desktop_.lastStatus().find(hex + ": a save was cut short; its previous content is put back"),
            std::string::npos)
      << desktop_.lastStatus();
  EXPECT_FALSE(std::filesystem::exists(journal));
}

}  // namespace
}  // namespace vorlix::testing
