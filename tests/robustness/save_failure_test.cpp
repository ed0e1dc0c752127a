// Nothing lost on failure: saving a listing (vorlix-cli -o, the window's
// Save) or a definition file into a folder that does not exist, through a
// path that runs into a regular file, or onto a full disk (a file size
// limit on the saving process) reports the file and the reason, and leaves
// the folder exactly as it was: the previous file intact, no temporary file
// behind.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "child_process.h"
#include "common/file_error.h"
#include "workflow_fixture.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;

const std::string kCli = VORLIX_BINARY_DIR "/bin/vorlix-cli";
const std::string kPrevious = "the previous file\r\n";

// A file size limit below the size of anything the savers write.
constexpr rlim_t kFullDisk = 16;

struct FailureCase {
  const char* name;
  const char* target;  // relative to the test directory
  int error;           // errno the system reports
  rlim_t fileSizeLimit;
  // The previous file has a second name, so it is written in place.
  bool hardLinked = false;
};

const FailureCase kFailures[] = {
    {"MissingFolder", "missing/saved", ENOENT, RLIM_INFINITY},
    {"FolderIsAFile", "previous/saved", ENOTDIR, RLIM_INFINITY},
    {"FullDisk", "previous", EFBIG, kFullDisk},
    {"FullDiskHardLinked", "previous", EFBIG, kFullDisk, true},
};

// Every file below the directory with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files[entry.path().string()] = ReadWholeFile(entry.path().string());
  }
  return files;
}

class SaveFailureTest : public WorkflowTest, public ::testing::WithParamInterface<FailureCase> {
 protected:
  void SetUp() override {
    WorkflowTest::SetUp();
    WriteBeside("", HexRecord(0, 0, std::string("\x08\x95\xFF\xCF", 4)) + kEndRecord);  // ret; rjmp .-2
    WriteFileAtomically(dir_.File("previous"), kPrevious);
    if (GetParam().hardLinked) {
      ASSERT_EQ(::link(dir_.File("previous").c_str(), dir_.File("other name").c_str()), 0);
    }
    target_ = dir_.File(GetParam().target);
    before_ = Snapshot(dir_.path());
  }

  // The directory holds what it held before the save.
  void ExpectNothingLost() const { EXPECT_EQ(Snapshot(dir_.path()), before_); }

  std::string Reason() const { return std::strerror(GetParam().error); }

  std::string target_;
  std::map<std::string, std::string> before_;
};

TEST_P(SaveFailureTest, CliListing) {
  const ChildResult result = RunProgram({kCli, "-gnu", HexPath(), "-o", target_}, GetParam().fileSizeLimit);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "vorlix-cli: " + target_ + ": " + Reason() + "\n");
  EXPECT_EQ(result.out, "");
  ExpectNothingLost();
}

TEST_P(SaveFailureTest, WindowListing) {
  const ChildResult result = RunInChild(GetParam().fileSizeLimit, [&] {
    ScriptedDesktop desktop;
    EditedDefinitions definitions;
    definitions.ResetAll();
    DisassemblyService engine;
    MainWindow window(desktop, definitions, engine);
    desktop.loadView(";listing\n;<eof>");
    window.ListingFileName = target_;
    desktop.answers = {Answer::Ok};
    window.MenuFile1Save1Click();
    if (desktop.questions.size() != 1) return std::string("questions asked: ") + std::to_string(desktop.questions.size());
    return desktop.questions[0].text + (desktop.viewModified() ? "|modified" : "|saved");
  });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "\"" + target_ + "\":\r\n" + Reason() + ".|modified");
  ExpectNothingLost();
}

TEST_P(SaveFailureTest, DefinitionFile) {
  for (const ListKind kind : kAllListKinds) {
    SCOPED_TRACE(std::string(ListExtension(kind)));
    const ChildResult result = RunInChild(GetParam().fileSizeLimit, [&] {
      EditedDefinitions lists;
      lists.ResetAll();
      lists.SetModified(kind, true);
      try {
        lists.Save(kind, target_);
      } catch (const FileError& error) {
        return error.file() + "|" + error.reason() + (lists.Modified(kind) ? "|modified" : "|saved");
      }
      return std::string("no error");
    });
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, target_ + "|" + Reason() + "|modified");
    ExpectNothingLost();
  }
}

INSTANTIATE_TEST_SUITE_P(Robustness, SaveFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// The same savers with room to write replace the previous file, so the
// failures above come from the folder and the disk, not from the savers.
using SaveTest = WorkflowTest;

TEST_F(SaveTest, SaversReplaceThePreviousFileWhenTheyCan) {
  WriteBeside("", HexRecord(0, 0, std::string("\x08\x95", 2)) + kEndRecord);
  const std::string target = dir_.File("previous");
  WriteFileAtomically(target, kPrevious);
  const ChildResult cli = RunProgram({kCli, "-gnu", HexPath(), "-o", target});
  EXPECT_EQ(cli.status, 0) << cli.err;
  EXPECT_NE(ReadWholeFile(target).find(";<eof>\r\n"), std::string::npos);

  WriteFileAtomically(target, kPrevious);
  EditedDefinitions lists;
  lists.ResetAll();
  lists.Save(ListKind::Konsts, target);
  EXPECT_NE(ReadWholeFile(target).find("/kFF\r\n/eof/\r\n"), std::string::npos);
  // No temporary file stays behind: the hex file and the saved file.
  EXPECT_EQ(Snapshot(dir_.path()).size(), 2u);
}

// A save through a link writes the file the link names and keeps the link;
// a save to a pipe (such as -o /dev/stdout) writes into the pipe instead of
// putting a regular file in its place.
TEST_F(SaveTest, SaversWriteThroughLinksAndIntoPipes) {
  WriteBeside("", HexRecord(0, 0, std::string("\x08\x95", 2)) + kEndRecord);
  const std::string file = dir_.File("listing.s");
  const std::string link = dir_.File("link.s");
  WriteFileAtomically(file, kPrevious);
  ASSERT_EQ(::symlink("listing.s", link.c_str()), 0);
  const ChildResult viaLink = RunProgram({kCli, "-gnu", HexPath(), "-o", link});
  EXPECT_EQ(viaLink.status, 0) << viaLink.err;
  struct stat st {};
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(ReadWholeFile(file).find(";<eof>\r\n"), std::string::npos);

  // A pipe behind a link, as /dev/stdout is: the listing arrives through
  // it. The shell reads the pipe meanwhile; opening the pipe for reading and
  // writing at the end lets the reader finish even when nothing came.
  const std::string fifo = dir_.File("fifo");
  const std::string fifoLink = dir_.File("stdout");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("fifo", fifoLink.c_str()), 0);
  const std::string script = "cat \"$1\" & \"$2\" -gnu \"$3\" -o \"$4\"; s=$?; : 3<>\"$1\"; wait; exit $s";
  const ChildResult viaPipe = RunProgram({"/bin/sh", "-c", script, "sh", fifo, kCli, HexPath(), fifoLink});
  EXPECT_EQ(viaPipe.status, 0) << viaPipe.err;
  EXPECT_NE(viaPipe.out.find(";<eof>\r\n"), std::string::npos);
  ASSERT_EQ(::lstat(fifoLink.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
}  // namespace vorlix::testing
