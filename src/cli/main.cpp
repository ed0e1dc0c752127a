// vorlix-cli: disassembles an Intel HEX flash image from the command line.

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "app/version/version.h"
#include "cli/assemble.h"
#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "common/text_file.h"
#include "mcu/mcu_table.h"

namespace {

// Directory of the running program, with its trailing "/"; "" when the
// system cannot tell it.
std::string ProgramDirectory(const char* argv0) {
  // readlink does not add a terminating NUL, so the string is built from the length n it returns.
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  // On Linux, /proc/self/exe names the running program even when argv[0] is a bare name found
  // through PATH.
  if (n > 0) return vorlix::DirectoryPart(std::string(path, static_cast<size_t>(n)));
  // Falls back to argv[0]'s directory part, or "" when there is no argv[0].
  return argv0 != nullptr ? vorlix::DirectoryPart(argv0) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  using vorlix::CliOptions;
  // Skips the program name when there is one; with argc 0 the list is empty.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const CliOptions options = vorlix::ParseCliArguments(args);
  switch (options.action) {
    case CliOptions::Action::Help:
      std::fputs(vorlix::CliHelpText().c_str(), stdout);
      // A failed write to standard output shows up at fflush and turns into exit status 1.
      return std::fflush(stdout) == 0 ? vorlix::kExitOk : vorlix::kExitFailure;
    case CliOptions::Action::Version: {
      std::string version;
      vorlix::GetVersionText(version);
      std::printf("vorlix-cli %s\n", version.c_str());
      return std::fflush(stdout) == 0 ? vorlix::kExitOk : vorlix::kExitFailure;
    }
    case CliOptions::Action::ListMcus: {
      std::string names;
      for (const auto name : vorlix::mcu::McuNames()) {
        names += name;
        names += '\n';
      }
      std::fputs(names.c_str(), stdout);
      return std::fflush(stdout) == 0 ? vorlix::kExitOk : vorlix::kExitFailure;
    }
    case CliOptions::Action::UsageError:
      // The problem comes first, then the usage lines, and the exit status is 2.
      std::fprintf(stderr, "vorlix-cli: %s\n%s", options.problem.c_str(),
                   vorlix::CliUsageText().c_str());
      return vorlix::kExitUsage;
    case CliOptions::Action::Assemble:
      return vorlix::RunAssemble(options);
    case CliOptions::Action::Disassemble:
      break;
  }
  // Only Disassemble gets here; RunCli looks for vorlix.ini in this directory.
  return vorlix::RunCli(options, ProgramDirectory(argc > 0 ? argv[0] : nullptr));
}
