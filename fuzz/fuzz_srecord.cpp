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

// A message without the file name in front of it.
std::string_view Reason(const std::string& message) { return std::string_view(message).substr(message.find("\": ")); }

bool SameLoad(const vorlix::LoadResult& a, const vorlix::LoadResult& b) {
  if (a.index() != b.index()) return false;
  if (const auto* error = std::get_if<vorlix::InputError>(&a)) {
    return Reason(error->message) == Reason(std::get<vorlix::InputError>(b).message);
  }
  const auto& x = std::get<vorlix::InputContents>(a);
  const auto& y = std::get<vorlix::InputContents>(b);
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
