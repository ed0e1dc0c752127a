#pragma once

// The open-and-disassemble workflow of the desktop for one freshly opened
// hex file, answered from the command line: definition files beside the hex
// file are used, the listing goes to standard output or a file.

#include <string>

#include "cli/cli_options.h"

namespace vorlix {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Runs a Disassemble action. `programDir` is the directory of the program
// (with its trailing "/"), where vorlix.ini is looked for. Messages go to
// standard error; the result is the exit status.
int RunCli(const CliOptions& options, const std::string& programDir);

}  // namespace vorlix
