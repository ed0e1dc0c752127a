// A save written in place (the target has a second name) onto a file system
// that fills up: the old file keeps every byte, through both its names, and
// the error names the file. A small tmpfs, mounted in a mount namespace of
// a child process, is the full disk.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "child_process.h"
#include "common/file_error.h"
#include "common/text_file.h"
#include "definitions/definition_lists.h"
#include "workflow_fixture.h"

namespace vorlix::testing {
namespace {

constexpr std::size_t kKiB = 1024;
const std::string kOld = "the previous content, 41 bytes of it.\r\n";

struct FullDiskCase {
  const char* name;
  std::size_t newSize;   // bytes the save writes
  std::size_t freeRoom;  // bytes free before the save begins
  bool fits;             // the new content can replace the old
};

// The saver's own complete copy of the output takes newSize; the target
// then needs room for newSize - kOld.size() more.
const FullDiskCase kFullDiskCases[] = {
    {"RoomForTheCopyOnly", 300 * kKiB, 400 * kKiB, false},
    {"NoRoomAtAll", 300 * kKiB, 8 * kKiB, false},
    {"RoomForBoth", 300 * kKiB, 700 * kKiB, true},
};

class FullDiskTest : public WorkflowTest, public ::testing::WithParamInterface<FullDiskCase> {};

// A save of `bytes` to a target.
using Saver = std::function<void(const std::string& target, const std::string& bytes)>;

// In the child: a 2 MiB tmpfs over `folder`, the old file with two names,
// the rest filled up to `freeRoom`; then the save of `bytes`. Says how it
// ended and what each name of the target holds.
std::string SaveOntoSmallDisk(const std::string& folder, const FullDiskCase& c, const Saver& save,
                              const std::string& bytes) {
  if (::unshare(CLONE_NEWNS) != 0) return std::string("skip: unshare: ") + std::strerror(errno);
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("vorlix-test", folder.c_str(), "tmpfs", 0, "size=2m") != 0) {
    return std::string("skip: mount: ") + std::strerror(errno);
  }
  const std::string target = folder + "/target";
  WriteFileAtomically(target, kOld);
  if (::link(target.c_str(), (folder + "/second name").c_str()) != 0) return "link failed";
  struct statvfs fs {};
  ::statvfs(folder.c_str(), &fs);
  const std::size_t free = fs.f_bavail * fs.f_frsize;
  WriteFileAtomically(folder + "/filler", std::string(free > c.freeRoom ? free - c.freeRoom : 0, 'f'));
  std::string result;
  try {
    save(target, bytes);
    result = "saved";
  } catch (const FileError& error) {
    result = error.file() == target ? error.reason() : error.what();
  }
  const std::string viaTarget = ReadWholeFile(target);
  const std::string viaSecond = ReadWholeFile(folder + "/second name");
  result += viaTarget == viaSecond ? "|same" : "|names differ";
  result += viaTarget == kOld ? "|old" : viaTarget == bytes ? "|new" : "|mixed";
  return result;
}

TEST_P(FullDiskTest, OldContentStaysUnlessTheNewFits) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  const FullDiskCase& c = GetParam();
  const std::string folder = dir_.File("small");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // A listing and a definition file take the same road when written in
  // place; both are checked, the definition file as the text it writes.
  const EntryList header{std::string(c.newSize - 200, 'n')};
  const struct {
    const char* what;
    Saver save;
    std::string bytes;
  } savers[] = {
      {"listing", [](const std::string& target, const std::string& bytes) { WriteFileAtomically(target, bytes); },
       std::string(c.newSize, 'n')},
      {"definition file", [&](const std::string& target, const std::string&) { WriteDefinitionFile(header, target, nullptr); },
       DefinitionFileText(header, nullptr)},
  };
  for (const auto& saver : savers) {
    SCOPED_TRACE(saver.what);
    const ChildResult run =
        RunInChild(RLIM_INFINITY, [&] { return SaveOntoSmallDisk(folder, c, saver.save, saver.bytes); });
    if (run.out.rfind("skip:", 0) == 0) GTEST_SKIP() << run.out;
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.fits ? "saved|same|new" : std::string(std::strerror(ENOSPC)) + "|same|old");
  }
}

INSTANTIATE_TEST_SUITE_P(Robustness, FullDiskTest, ::testing::ValuesIn(kFullDiskCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorlix::testing
