// Nothing lost on failure: saving a listing (vorlix-cli -o, the window's
// Save) or a definition file into a folder that does not exist, through a
// path that runs into a regular file, or onto a full disk (a file size
// limit on the saving process) reports the file and the reason, and leaves
// the folder exactly as it was: the previous file intact, no temporary file
// behind.

#include <gtest/gtest.h>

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
};

const FailureCase kFailures[] = {
    {"MissingFolder", "missing/saved", ENOENT, RLIM_INFINITY},
    {"FolderIsAFile", "previous/saved", ENOTDIR, RLIM_INFINITY},
    {"FullDisk", "previous", EFBIG, kFullDisk},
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
    DefinitionLists definitions;
    definitions.ResetAll();
    Disassembler engine;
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
      DefinitionLists lists;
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
  DefinitionLists lists;
  lists.ResetAll();
  lists.Save(ListKind::Konsts, target);
  EXPECT_NE(ReadWholeFile(target).find("/kFF\r\n/eof/\r\n"), std::string::npos);
  // No temporary file stays behind: the hex file and the saved file.
  EXPECT_EQ(Snapshot(dir_.path()).size(), 2u);
}

}  // namespace
}  // namespace vorlix::testing
