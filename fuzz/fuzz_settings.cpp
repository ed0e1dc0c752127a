// Settings files from anywhere: the input is read as the settings file, and
// each of its lines as a raw text and flag value.
//
// Checks: the first line of a key wins, so the file followed by itself reads
// the same; a mode given by a switch survives; the separator is never empty;
// a cleaned value keeps no "\t" escape; blanks around a raw value change
// nothing.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/text_file.h"
#include "engine/settings.h"
#include "scratch_file.h"

namespace {

using vorlix::ReadabilityGroup;
using vorlix::ReadabilitySettings;
using vorlix::fuzzing::Check;

bool SameGroup(const ReadabilityGroup& a, const ReadabilityGroup& b) {
  return a.Before == b.Before && a.Indent == b.Indent && a.After == b.After && a.PCafter == b.PCafter;
}

bool SameSettings(const ReadabilitySettings& a, const ReadabilitySettings& b) {
  return a.CommonSeparator == b.CommonSeparator && SameGroup(a.BranchGroup, b.BranchGroup) &&
         SameGroup(a.CallGroup, b.CallGroup) && SameGroup(a.JumpGroup, b.JumpGroup) &&
         SameGroup(a.RetGroup, b.RetGroup) && SameGroup(a.Skip1Group, b.Skip1Group) &&
         SameGroup(a.Skip2Group, b.Skip2Group);
}

ReadabilitySettings Read(vorlix::fuzzing::ScratchFile& file, std::string_view text, std::string& mode) {
  file.Write(text);
  ReadabilitySettings settings;
  settings.CallGroup.Before = "left from before";  // every group field is overwritten
  vorlix::ReadSettings(file.path(), mode, settings);
  Check(settings.CallGroup.Before != "left from before" || text.find("left from before") != std::string_view::npos);
  Check(!settings.CommonSeparator.empty());
  return settings;
}

void CheckValues(std::string_view raw) {
  const std::string value = vorlix::SettingValue(raw);
  Check(value.size() <= raw.size());
  Check(value.find("\\t") == std::string::npos);
  const std::string padded = " \t" + std::string(raw) + "\x01 ";
  Check(vorlix::SettingValue(padded) == value);
  Check(vorlix::SettingFlag(padded) == vorlix::SettingFlag(raw));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static vorlix::fuzzing::ScratchFile file;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  std::string mode;
  const ReadabilitySettings once = Read(file, input, mode);
  std::string modeTwice;
  const ReadabilitySettings twice = Read(file, std::string(input) + "\r\n" + std::string(input), modeTwice);
  Check(SameSettings(once, twice));
  Check(mode == modeTwice);

  std::string given = "-iar";
  Read(file, input, given);
  Check(given == "-iar");

  for (const std::string& line : vorlix::SplitLines(input)) {
    const std::size_t equals = line.find('=');
    CheckValues(equals == std::string::npos ? std::string_view(line) : std::string_view(line).substr(equals + 1));
  }
  return 0;
}
