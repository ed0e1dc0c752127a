#pragma once

// The desktop program's own options: --help and --version print and end
// the program before any window opens. Everything else on its command line
// is the dialect switch and the file of the main window.

#include <optional>
#include <string>
#include <vector>

namespace vorlix {

// What the program prints to standard output and exits with status 0, when
// `args` (the program's path, then its arguments) ask for help or the
// version; nothing otherwise.
std::optional<std::string> DesktopProgramAnswer(const std::vector<std::string>& args);

}  // namespace vorlix
