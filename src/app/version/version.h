#pragma once

// The program's own version: four numbers set by the build, and the version
// text (major.minor.release) shown in the listing banner and the windows.

#include <cstdint>
#include <string>

namespace vorlix {

struct TVersionInfo {
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::uint16_t release = 0;
  std::uint16_t build = 0;
};

// Fills `info` with the program's file version. False (and all zeros) when
// the build gave the program no version.
bool ReadVersionInfo(TVersionInfo& info);

// "major.minor.release" in decimal; the build number is left out.
std::string VersionText(const TVersionInfo& info);

// Sets `text` to the program's version text; leaves it unchanged when the
// program has no version.
void GetVersionText(std::string& text);

}  // namespace vorlix
