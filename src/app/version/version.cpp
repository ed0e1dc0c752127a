/*
 * Gives the program's version from four build-time macros, which must all be defined or none is
 * used. GetVersionText formats major.minor.release only when ReadVersionInfo succeeds.
 */
#include "app/version/version.h"

namespace vorlix {

bool ReadVersionInfo(TVersionInfo& info) {
  // Resetting first makes a build without a version report all zeros.
  info = TVersionInfo{};
#if defined(VORLIX_VERSION_MAJOR) && defined(VORLIX_VERSION_MINOR) && \
    defined(VORLIX_VERSION_RELEASE) && defined(VORLIX_VERSION_BUILD)
  info.major = VORLIX_VERSION_MAJOR;
  info.minor = VORLIX_VERSION_MINOR;
  info.release = VORLIX_VERSION_RELEASE;
  info.build = VORLIX_VERSION_BUILD;
  return true;
#else
  return false;
#endif
}

std::string VersionText(const TVersionInfo& info) {
  return std::to_string(info.major) + "." + std::to_string(info.minor) + "." +
         std::to_string(info.release);
}

void GetVersionText(std::string& text) {
  TVersionInfo info;
  if (ReadVersionInfo(info)) text = VersionText(info);
}

}  // namespace vorlix
