// A run that cannot get its tables gives up cleanly, with OutOfMemory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

#include "address_space.h"
#include "input/input.h"
#include "service/disassembly_service.h"

namespace vorlix {
namespace {

using testing_support::AddressSpaceInUse;
using testing_support::kAddressSanitizer;

// In a child process: a run over a 64 MiB image with little more address
// space left than the image holds already; the collection needs next to
// nothing, the listing's tables do not fit. Exits with 0 when the run gave
// up as it should.
void SecondPassWithoutRoomAndExit() {
  constexpr std::int32_t kImageEnd = 64 << 20;
  LoadedInput input;
  input.flash = ErasedFlash(kImageEnd);
  if (!input.flash) std::_Exit(2);
  for (std::int32_t i = 0; i < kImageEnd; ++i) input.flash[i] = 0;
  input.imageEnd = kImageEnd;
  DisassemblyService service;
  if (!service.Adopt(std::move(input), "big.hex")) std::_Exit(2);
  const int fd = ::open("/dev/null", O_WRONLY);
  ListingWriter out(fd, "/dev/null");
  RunRequest request;
  request.dialect = dialectGnu;
  request.versionText = "3.2.0";
  const std::int64_t limit = AddressSpaceInUse() + (1 << 20);
  const rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
  if (::setrlimit(RLIMIT_AS, &r) != 0) std::_Exit(4);
  const Result<RunReport> run = service.Run(request, out);
  std::_Exit(!run.ok() && run.error().kind == ErrorKind::OutOfMemory ? 0 : 1);
}

TEST(OutOfMemoryTest, SecondPassGivesUpCleanly) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer reserves the address space";
  // A fresh process: memory that earlier tests freed must not serve the tables.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(SecondPassWithoutRoomAndExit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vorlix
