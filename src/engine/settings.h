#pragma once

// Readability settings: separator line, six readability groups and the
// default output mode, read from the settings file before every run.

#include <string>
#include <string_view>

namespace vorlix {

struct ReadabilityGroup {  // TOutputForReadability
  std::string Before;
  std::string Indent;
  std::string After;
  bool PCafter = false;
};

inline void ClearGroup(ReadabilityGroup& g) { g = ReadabilityGroup{}; }
inline void CopyGroup(ReadabilityGroup& target, const ReadabilityGroup& source) { target = source; }
inline bool GroupIsEmpty(const ReadabilityGroup& g) {
  return g.Before.empty() && g.Indent.empty() && g.After.empty();
}

inline constexpr std::string_view kDefaultSeparator = ";---------------------------------------";

// Readable forms of the listing, for a reader rather than for the files
// and tools that rely on the default form: all off gives the default
// listing byte for byte. The command line's switches and the desktop's
// menu set them; the settings file may too (ListingPlainNumbers,
// ListingAddresses, ListingLfLineEnds).
struct ListingForm {
  // Immediates as numbers ("0x05"): no constant names but those the user
  // defined, and define lines only for those.
  bool plainNumbers = false;
  // Each code and data line ends with its byte address and its bytes as a
  // comment, as avr-objdump shows them ("; 7e00: 0f ef").
  bool addresses = false;
  // Lines end with LF instead of CR LF.
  bool lfLineEnds = false;
};

struct ReadabilitySettings {
  std::string CommonSeparator{kDefaultSeparator};
  ReadabilityGroup BranchGroup, CallGroup, JumpGroup, RetGroup, Skip1Group, Skip2Group;
  ListingForm form;
};

std::string SettingValue(std::string_view raw);
bool SettingFlag(std::string_view raw);

// Reads the settings file into `settings`. A missing file changes nothing.
// When `outputMode` is empty it receives the raw DefaultOutputMode value.
// Throws FileError when the file exists but cannot be read.
void ReadSettings(const std::string& fileName, std::string& outputMode,
                  ReadabilitySettings& settings);

// The settings file of a program: its path with the file name's extension
// replaced by "ini", or ".ini" appended when the name has none
// (build/bin/vorlix gives build/bin/vorlix.ini).
std::string SettingsFileNameFor(const std::string& programPath);

}  // namespace vorlix
