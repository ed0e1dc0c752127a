#pragma once

// The command line of vorlix-cli:
//   vorlix-cli [SWITCH] INPUT|- [-o FILE] [--format ihex|srec|elf|bin] [--base ADDR]
//              [--no-defs] [--defs-name NAME] [--save-defs] [--settings FILE] [--mcu NAME|auto]
//              [--analyse] [--relocatable] [--plain-numbers] [--addresses] [--lf]
//   vorlix-cli --assemble LISTING [-o HEX] [--verify ORIGINAL]
//   vorlix-cli --help | --version | --mcu list

#include <cstdint>
#include <string>
#include <vector>

#include "engine/settings.h"

namespace vorlix {

struct CliOptions {
  enum class Action { Disassemble, Assemble, Help, Version, ListMcus, UsageError };
  Action action = Action::Disassemble;
  std::string problem;       // what is wrong with the command line (UsageError)

  std::string hexFile;
  std::string dialectSwitch;  // "-atmel" .. "-gnu", or "" when none was given
  std::string outputFile;     // "" or "-": standard output
  std::string settingsFile;   // "": the settings file beside the program
  std::string defsName;       // "": definition files beside hexFile (none for "-")
  bool noDefinitions = false;
  // "": no MCU names; "auto": the MCU that the IO registers file's head
  // names; otherwise a name the MCU table knows (checked while parsing).
  std::string mcu;
  std::string format;         // "": told by the input; else "ihex", "srec", "elf" or "bin"
  std::uint32_t base = 0;     // byte address of a raw binary's first byte
  bool baseGiven = false;
  bool saveDefinitions = false;  // write the run's definitions beside the input
  bool analyse = false;          // tell code from data before the listing is written
  // Write the addresses the code computes with as expressions of labels
  // (implies analyse).
  bool relocatable = false;
  // The readable forms of the listing (the default stays as it is).
  bool plainNumbers = false;  // immediates as numbers unless the user named them
  bool addresses = false;     // each line's byte address and words as a comment
  bool lfLineEnds = false;    // LF line ends instead of CR LF

  // --assemble: the listing to assemble (Action::Assemble), and the image
  // to compare the result with ("" for none).
  std::string assembleListing;
  std::string verifyFile;
};

// The readable forms the switches ask for join those of the settings.
void ApplyReadableForms(const CliOptions& options, ListingForm& form);

// Reads the arguments after the program name.
CliOptions ParseCliArguments(const std::vector<std::string>& args);

inline constexpr const char* kMcuFromHead = "auto";

// The problem with an MCU name that the table does not know, with the
// closest names it does.
std::string UnknownMcuText(const std::string& name);

// "usage: ..." lines, and the longer text of --help.
std::string CliUsageText();
std::string CliHelpText();

}  // namespace vorlix
