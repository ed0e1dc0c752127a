#include "common/text_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/file_error.h"
#include "temp_dir.h"

namespace vorlix {
namespace {

using Lines = std::vector<std::string>;

// Names of the entries of a directory.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(SplitLinesTest, EndsLinesAtCrLfLfOrCr) {
  struct Case {
    std::string text;
    Lines lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"\r\n", {""}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\r\nb", {"a", "", "b"}},   // LF, then CR LF
      {"a\r\r\nb", {"a", "", "b"}},   // CR, then CR LF
      {"a\n\rb", {"a", "", "b"}},     // LF, then CR
      {"a\n\n", {"a", ""}},
      {std::string("x\0\x1A\xFFy", 5), {std::string("x\0\x1A\xFFy", 5)}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << "text: " << c.text;
}

TEST(TextFileTest, ReadsBytesAndLinesAsWritten) {
  testing::TempDir dir;
  const char raw[] = "one\r\ntwo\0\xFE\nthree";
  const std::string bytes(raw, sizeof raw - 1);
  const std::string file = dir.Write("f.txt", bytes);
  EXPECT_EQ(ReadWholeFile(file), bytes);
  EXPECT_EQ(ReadLines(file), (Lines{"one", std::string("two\0\xFE", 5), "three"}));
  EXPECT_EQ(ReadWholeFile(dir.Write("empty", "")), "");
}

TEST(TextFileTest, ReadErrorsNameTheFileAndTheReason) {
  testing::TempDir dir;
  const std::string missing = dir.File("missing.txt");
  try {
    ReadWholeFile(missing);
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.file(), missing);
    EXPECT_EQ(e.reason(), "No such file or directory");
    EXPECT_EQ(std::string(e.what()), missing + ": No such file or directory");
  }
  try {
    ReadLines(dir.path());
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.file(), dir.path());
    EXPECT_EQ(e.reason(), "Is a directory");
  }
}

TEST(TextFileTest, FileExistsOnlyForFiles) {
  testing::TempDir dir;
  EXPECT_TRUE(FileExists(dir.Write("f", "x")));
  EXPECT_FALSE(FileExists(dir.path()));
  EXPECT_FALSE(FileExists(dir.File("missing")));
  EXPECT_FALSE(FileExists(""));
}

TEST(TextFileTest, SplitsPathsAtTheLastSlash) {
  struct Case {
    const char* path;
    const char* directory;
    const char* name;
  };
  const Case cases[] = {
      {"/a/b/c.hex", "/a/b/", "c.hex"},
      {"c.hex", "", "c.hex"},
      {"/c.hex", "/", "c.hex"},
      {"a/b/", "a/b/", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectoryPart(c.path), c.directory) << c.path;
    EXPECT_EQ(FileNamePart(c.path), c.name) << c.path;
  }
}

TEST(WriteFileAtomicallyTest, CreatesAndReplacesLeavingNoTemporaryFile) {
  testing::TempDir dir;
  const std::string file = dir.File("out.asm");
  const mode_t mask = ::umask(022);
  WriteFileAtomically(file, "first\r\n");
  ::umask(mask);
  EXPECT_EQ(ReadWholeFile(file), "first\r\n");
  EXPECT_EQ(ModeOf(file), 0644u);

  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  const std::string second(100000, 'x');
  WriteFileAtomically(file, second);
  EXPECT_EQ(ReadWholeFile(file), second);
  EXPECT_EQ(ModeOf(file), 0640u) << "the rights of the replaced file stay";

  WriteFileAtomically(file, "");
  EXPECT_EQ(ReadWholeFile(file), "");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"out.asm"});
}

TEST(WriteFileAtomicallyTest, MissingDirectoryFailsNamingTheFile) {
  testing::TempDir dir;
  const std::string file = dir.File("no/such/dir/out.asm");
  try {
    WriteFileAtomically(file, "text");
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.file(), file);
    EXPECT_EQ(e.reason(), "No such file or directory");
  }
  EXPECT_TRUE(Entries(dir.path()).empty());
}

// In a child process: allows files of at most 1000 bytes, so the write
// fails half way, and exits with 0 when that failure came as a FileError
// naming `file`.
void WriteTooLargeAndExit(const std::string& file) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{1000, 1000};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(2);
  try {
    WriteFileAtomically(file, std::string(5000, 'n'));
  } catch (const FileError& e) {
    std::_Exit(e.file() == file ? 0 : 3);
  }
  std::_Exit(1);
}

TEST(WriteFileAtomicallyTest, FailedWriteKeepsThePreviousFile) {
  testing::TempDir dir;
  const std::string old(800, 'o');
  const std::string file = dir.Write("defs.vrlx_cbl", old);
  EXPECT_EXIT(WriteTooLargeAndExit(file), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadWholeFile(file), old);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"defs.vrlx_cbl"});
}

}  // namespace
}  // namespace vorlix

namespace vorlix {
namespace {

// Reads what a save wrote into one end of a pipe or a socket.
std::string Drained(int fd) {
  std::string bytes;
  char piece[4096];
  for (ssize_t n; (n = ::read(fd, piece, sizeof piece)) > 0;) bytes.append(piece, static_cast<std::size_t>(n));
  ::close(fd);
  return bytes;
}

// A name that stands for an open descriptor writes into that descriptor,
// whatever it is, and puts nothing in its place.
TEST(ReplacingFileTest, DescriptorNamesWriteIntoTheOpenDescriptor) {
  const auto pipeEnds = [](int ends[2]) { return ::pipe(ends); };
  const auto socketEnds = [](int ends[2]) { return ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends); };
  const struct {
    const char* prefix;
    int (*open)(int[2]);
  } cases[] = {
      {"/dev/fd/", pipeEnds}, {"/proc/self/fd/", pipeEnds}, {"/dev/fd/", socketEnds}, {"/proc/self/fd/", socketEnds},
  };
  for (const auto& c : cases) {
    int ends[2];
    ASSERT_EQ(c.open(ends), 0);
    const std::string name = c.prefix + std::to_string(ends[1]);
    SCOPED_TRACE(name);
    {
      ReplacingFile file(name);
      file.Write("listing\r\n");
      file.Commit();
    }
    ::close(ends[1]);
    EXPECT_EQ(Drained(ends[0]), "listing\r\n");
  }
  // A descriptor that is not open is an error, not a file.
  EXPECT_THROW(ReplacingFile("/dev/fd/999"), FileError);
}

// A file whose only name is gone (standard output redirected to a file
// deleted meanwhile) is written through the descriptor: no file named
// "... (deleted)" appears.
TEST(ReplacingFileTest, DeletedFileBehindADescriptorIsWrittenAsItIs) {
  testing::TempDir dir;
  const std::string name = dir.File("deleted.s");
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::unlink(name.c_str()), 0);
  ReplacingFile file("/proc/self/fd/" + std::to_string(fd));
  file.Write("listing");
  file.Commit();
  char back[8] = {};
  EXPECT_EQ(::pread(fd, back, 7, 0), 7);
  EXPECT_STREQ(back, "listing");
  ::close(fd);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

// However it is spelt: directly, through "..", or through a link to the
// folder.
TEST(ReplacingFileTest, NothingIsCreatedUnderDev) {
  testing::TempDir dir;
  ASSERT_EQ(::symlink("/dev", dir.File("devices").c_str()), 0);
  const std::string leaf = "vorlix-test-" + std::to_string(::getpid());
  std::string climb;  // as many ".." as the directory is deep
  for (std::size_t i = 1; i < dir.path().size(); ++i) {
    if (dir.path()[i] == '/') climb += "../";
  }
  for (const std::string& name :
       {"/dev/" + leaf, dir.File("devices/" + leaf), dir.path() + "/../" + climb + "dev/" + leaf}) {
    SCOPED_TRACE(name);
    try {
      ReplacingFile file(name);
      ADD_FAILURE() << "opened " << name;
    } catch (const FileError& error) {
      EXPECT_EQ(error.file(), name);
      EXPECT_EQ(error.reason(), "No such file or directory");
    }
    EXPECT_FALSE(std::filesystem::exists("/dev/" + leaf));
  }
}

// A FIFO that no program reads: a clear error once the wait is over; with
// a reader, the bytes arrive.
TEST(ReplacingFileTest, FifoWithoutAReaderEndsAfterTheWait) {
  testing::TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  try {
    ReplacingFile file(fifo, std::chrono::milliseconds(200));
    ADD_FAILURE() << "opened a FIFO nobody reads";
  } catch (const FileError& error) {
    EXPECT_EQ(error.reason(), "nothing is reading from it (waited 0.2 seconds)");
  }
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    ReplacingFile file(fifo, std::chrono::milliseconds(200));
    file.Write("listing");
    file.Commit();
  }
  ::fcntl(reader, F_SETFL, 0);
  EXPECT_EQ(Drained(reader), "listing");
}

}  // namespace
}  // namespace vorlix

namespace vorlix {
namespace {

// A journal that holds no finished copy of this very file (cut short before
// its end, or left for a file replaced since) puts nothing back: the file
// stays as it is and the stale journal goes.
TEST(RecoverInterruptedSaveTest, StaleJournalsAreRemovedAndTheFileStays) {
  struct Case {
    const char* name;
    std::string journal;
  };
  const Case cases[] = {
      {"cut short before its end", "the old conte"},
      {"empty", ""},
      // A trailer that is whole but names inode 1 of device 0.
      {"for another file", std::string("old") + std::string("VRLXJRN1", 8) + std::string(8, '\0') +
                               std::string("\x01\0\0\0\0\0\0\0", 8) + std::string("\x03\0\0\0\0\0\0\0", 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const std::string target = dir.Write("names.vrlx_lbl", "the new content");
    const std::string journal = dir.Write(".names.vrlx_lbl.vorlix-journal", c.journal);
    EXPECT_FALSE(RecoverInterruptedSave(target));
    EXPECT_EQ(ReadWholeFile(target), "the new content");
    EXPECT_FALSE(std::filesystem::exists(journal));
  }
}

}  // namespace
}  // namespace vorlix
