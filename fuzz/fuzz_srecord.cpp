// Loads any input as Motorola S-records. Besides the loader's invariants,
// the same text with every line ended by a lone LF, held in memory, must
// load alike: line ends are found the same way whichever form they take,
// wherever the pieces of a file are cut, and whether the text is read from
// a file or from memory.

#include <cstdint>
#include <string>
#include <string_view>

#include "input/srecord_loader.h"
#include "input_checks.h"
#include "plain_lines.h"

namespace {

using vorlix::fuzzing::Check;

bool SameLoad(const vorlix::LoadResult& a, const vorlix::LoadResult& b) {
  if (a.ok() != b.ok()) return false;
  if (!a) return a.error().kind == b.error().kind && a.error().reason == b.error().reason;
  const auto& x = a.value();
  const auto& y = b.value();
  if (x.segments.size() != y.segments.size() || x.entry != y.entry || x.badChecksums != y.badChecksums ||
      x.firstBadChecksumLine != y.firstBadChecksumLine) {
    return false;
  }
  for (std::size_t i = 0; i < x.segments.size(); ++i) {
    if (x.segments[i].address != y.segments[i].address || x.segments[i].bytes != y.segments[i].bytes) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static vorlix::fuzzing::ScratchFile input;
  input.Write(data, size);
  const vorlix::LoadResult result = vorlix::LoadSRecords(vorlix::InputOnce{input.path(), false, {}});
  vorlix::fuzzing::CheckLoadResult(result);
  // The plain form, held in memory as an input read once.
  const vorlix::InputOnce plain{"plain", true,
                                vorlix::fuzzing::PlainLines(std::string_view(reinterpret_cast<const char*>(data), size))};
  Check(SameLoad(result, vorlix::LoadSRecords(plain)));
  return 0;
}
