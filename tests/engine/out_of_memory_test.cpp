// A run that cannot get its tables gives up cleanly: OutOfMemory, imageEnd 0.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

#include "address_space.h"
#include "definitions/definition_lists.h"
#include "engine/disassembly_run.h"
#include "engine/flash_image.h"

namespace vorlix {
namespace {

using testing_support::AddressSpaceInUse;
using testing_support::kAddressSanitizer;

// In a child process: pass 0 over a 64 MiB image, then pass 1 with too
// little address space left for its tables; exits with 0 when pass 1 gave
// up as it should.
void SecondPassWithoutRoomAndExit() {
  constexpr std::int32_t kImageEnd = 64 << 20;
  FlashImage image;
  if (!image.Allocate(kImageEnd)) std::_Exit(2);
  for (std::int32_t i = 0; i < kImageEnd; ++i) image.flash()[i] = 0;
  DefinitionLists lists;
  lists.ResetAll();
  const int fd = ::open("/dev/null", O_WRONLY);
  ListingWriter out(fd, "/dev/null");
  Disassembler engine;
  std::int32_t start = 0;
  std::int32_t end = kImageEnd;
  Dialect dialect = dialectGnu;
  const ListingTime when{};
  if (engine.DisassemblyRun(image.flash(), image.markers(), start, end, "big.hex", out, dialect,
                            lists.committed(), "3.2.0", 0, when) != RunResult::Ok) {
    std::_Exit(3);
  }
  const std::int64_t limit = AddressSpaceInUse() + (1 << 20);
  const rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
  if (::setrlimit(RLIMIT_AS, &r) != 0) std::_Exit(4);
  const RunResult result = engine.DisassemblyRun(image.flash(), image.markers(), start, end, "big.hex", out,
                                                 dialect, lists.committed(), "3.2.0", 1, when);
  std::_Exit(result == RunResult::OutOfMemory && end == 0 ? 0 : 1);
}

TEST(OutOfMemoryTest, SecondPassGivesUpCleanly) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer reserves the address space";
  // A fresh process: memory that earlier tests freed must not serve the tables.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(SecondPassWithoutRoomAndExit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vorlix
