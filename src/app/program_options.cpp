/*
 * Answers the desktop program's --help and --version before any window opens. DesktopProgramAnswer
 * searches the arguments after the program path for either option and returns the fixed usage text
 * or a one-line version text; it returns nothing for every other command line.
 */
#include "app/program_options.h"

#include <algorithm>

#include "app/version/version.h"

namespace vorlix {

namespace {

// Returned unchanged for --help. The dialect switches and FILE it lists are not checked here.
constexpr const char* kHelp =
    "Usage: vorlix [-atmel|-iccavr|-icctiny|-iar|-gnu] [FILE]\n"
    "       vorlix FILE [-atmel|-iccavr|-icctiny|-iar|-gnu]\n"
    "       vorlix --help | --version\n"
    "\n"
    "Opens the Vorlix window and shows FILE disassembled into assembler source\n"
    "that assembles again. FILE is an Intel HEX file, Motorola S-records, an AVR\n"
    "ELF file or a raw binary flash dump (*.bin). Without FILE the Open dialog\n"
    "is shown.\n"
    "\n"
    "  -atmel, -iccavr, -icctiny, -iar, -gnu\n"
    "              the assembler dialect of the listing; without one, the\n"
    "              DefaultOutputMode of vorlix.ini beside the program, else Atmel\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Definition files beside FILE (FILE.vrlx_cbl, .vrlx_qdw, .vrlx_lbl, .vrlx_hdr,\n"
    ".vrlx_ior, .vrlx_kon, .vrlx_off) steer the listing; the window offers to use\n"
    "them. vorlix-cli makes the same listings without a window (vorlix-cli --help).\n";

}  // namespace

// The search starts after args[0], the program's path, so a program file named like an option asks
// for nothing. With an empty vector the search starts at begin() and finds nothing.
std::optional<std::string> DesktopProgramAnswer(const std::vector<std::string>& args) {
  // Any position counts, as with other programs: "vorlix -gnu --help" helps.
  const auto has = [&](const char* option) { return std::find(args.begin() + (args.empty() ? 0 : 1), args.end(), option) != args.end(); };
  // Help is checked first, so "vorlix --version --help" prints the help.
  if (has("--help")) return std::string(kHelp);
  if (has("--version")) {
    std::string version;
    // GetVersionText leaves the string empty when the build gave no version, and the answer is
    // then "vorlix \n".
    GetVersionText(version);
    return "vorlix " + version + "\n";
  }
  return std::nullopt;
}

}  // namespace vorlix
