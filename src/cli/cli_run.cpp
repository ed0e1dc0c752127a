#include "cli/cli_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <string_view>

#include "app/version/version.h"
#include "common/file_error.h"
#include "common/text_file.h"
#include "definitions/definition_lists.h"
#include "engine/disassembly_run.h"
#include "engine/flash_image.h"
#include "engine/settings.h"
#include "hexfile/intel_hex_reader.h"

namespace vorlix {

namespace {

void Complain(std::string_view text) {
  std::string line = "vorlix-cli: ";
  line += text;
  line += '\n';
  std::fputs(line.c_str(), stderr);
}

int NoIntelHex(const std::string& hexFile) {
  std::string text = "\"";
  text += FileNamePart(hexFile);
  text += "\" is no intel hex.";
  Complain(text);
  return kExitFailure;
}

// "x.hex": data at 0x7FFF0000 lies beyond the largest AVR flash (8 MiB).
int BeyondFlash(const std::string& hexFile, std::int64_t address) {
  char text[64];
  std::snprintf(text, sizeof text, "data at 0x%04llX lies beyond the largest AVR flash (%lld MiB).",
                static_cast<unsigned long long>(address), static_cast<long long>(kLargestFlashBytes >> 20));
  std::string line = "\"";
  line += FileNamePart(hexFile);
  line += "\": ";
  line += text;
  Complain(line);
  return kExitFailure;
}

int OutOfMemory() {
  Complain("Out of memory ... Free some and try again.");
  return kExitFailure;
}

// The two passes; false when the run gave up for lack of memory.
bool Disassemble(Disassembler& engine, FlashImage& image, std::int32_t& imageStart,
                 std::int32_t& imageEnd, const std::string& hexFile, Dialect dialect,
                 const DefinitionSet& lists, ListingWriter& listing) {
  std::string version;
  GetVersionText(version);
  const ListingTime when = ListingTimeNow();
  for (int pass = 0; pass <= 1; ++pass) {
    const RunResult result =
        engine.DisassemblyRun(image.flash(), image.markers(), imageStart, imageEnd, hexFile,
                              listing, dialect, lists, version, pass, when);
    if (result == RunResult::OutOfMemory) return false;
    if (imageEnd <= 0) break;
  }
  return true;
}

// The input (hex file, standard input, a definition file whether used or
// not, the settings file) that -o names, or "" when it names none of them.
std::string InputThatIsTheOutput(const CliOptions& options, const std::string& definitionsBase,
                                 const std::string& settingsFile) {
  const std::string& output = options.outputFile;
  if (output.empty() || output == "-") return "";
  if (options.hexFile == "-") {
    struct stat in {}, out {};
    if (::fstat(STDIN_FILENO, &in) == 0 && S_ISREG(in.st_mode) && ::stat(output.c_str(), &out) == 0 &&
        in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
      return "standard input";
    }
  } else if (SameFile(output, options.hexFile)) {
    return options.hexFile;
  }
  if (!definitionsBase.empty()) {
    for (const ListKind kind : kAllListKinds) {
      const std::string name = definitionsBase + "." + std::string(ListExtension(kind));
      if (SameFile(output, name)) return name;
    }
  }
  return SameFile(output, settingsFile) ? settingsFile : "";
}

int Run(const CliOptions& options, const std::string& programDir) {
  const std::string& hexFile = options.hexFile;

  // An explicitly named settings file must exist; the one beside the
  // program is optional.
  std::string settingsFile = options.settingsFile;
  if (settingsFile.empty()) {
    settingsFile = SettingsFileNameFor(programDir + "vorlix");
  } else {
    struct stat st {};
    if (::stat(settingsFile.c_str(), &st) != 0) throw FileError::FromErrno(settingsFile);
    if (S_ISDIR(st.st_mode)) throw FileError(settingsFile, "Is a directory");
  }

  // The input is read once: a pipe, a FIFO or standard input could not be
  // read again for the fill. "-" stands for standard input, named in
  // messages and in the listing after --defs-name when given.
  const bool fromStandardInput = hexFile == "-";
  const std::string hexName =
      fromStandardInput ? (options.defsName.empty() ? std::string("standard input") : options.defsName) : hexFile;
  // The definition files beside the hex file, or beside the name that
  // --defs-name gives; standard input without that name has none.
  const std::string definitionsBase = !options.defsName.empty() ? options.defsName
                                      : fromStandardInput       ? std::string()
                                                                : hexFile;
  if (const std::string input = InputThatIsTheOutput(options, definitionsBase, settingsFile); !input.empty()) {
    Complain("\"" + options.outputFile + "\" is the same file as the input \"" + input +
             "\"; the listing is not written over it.");
    return kExitFailure;
  }

  const InputOnce input = fromStandardInput ? ReadStandardInputOnce(hexName, kLargestTextFile)
                                            : ReadInputOnce(hexFile, kLargestTextFile);
  auto readHex = [&](std::uint8_t* buffer, std::int32_t& start, std::int32_t& end, bool measure) {
    return input.held ? ReadHexText(input.text, buffer, start, end, measure)
                      : ReadHexFile(hexFile, buffer, start, end, measure);
  };

  std::int32_t imageStart = 0;
  std::int32_t imageEnd = 0;
  const HexReadResult measured = readHex(nullptr, imageStart, imageEnd, true);
  if (measured.beyondFlash) return BeyondFlash(hexName, measured.address);
  if (imageStart == kNoImageStart || imageEnd == 0 || imageStart > imageEnd) {
    return NoIntelHex(hexName);
  }
  if (imageEnd % 2 != 0) ++imageEnd;
  FlashImage image;
  if (!image.Allocate(imageEnd)) return OutOfMemory();

  DefinitionLists lists;
  lists.ResetAll();
  if (!options.noDefinitions && !definitionsBase.empty()) {
    for (const ListKind kind : kAllListKinds) {
      const std::string name = definitionsBase + "." + std::string(ListExtension(kind));
      if (FileExists(name)) lists.Load(kind, name, name);
    }
  }

  Disassembler engine;
  std::string dialectSwitch = options.dialectSwitch;
  ReadSettings(settingsFile, dialectSwitch, engine.settings);

  readHex(image.flash(), imageStart, imageEnd, false);
  if (imageEnd == 0) return NoIntelHex(hexName);
  const Dialect dialect = DialectFromSwitch(dialectSwitch);

  if (options.outputFile.empty() || options.outputFile == "-") {
    ListingWriter listing(STDOUT_FILENO, "standard output");
    if (!Disassemble(engine, image, imageStart, imageEnd, hexName, dialect, lists.committed(),
                     listing)) {
      return OutOfMemory();
    }
    listing.Flush();
    return kExitOk;
  }

  // Written beside the output file and renamed over it once complete, so a
  // failed run leaves the previous file as it was.
  ReplacingFile output(options.outputFile);
  {
    ListingWriter listing(output.fd(), options.outputFile);
    if (!Disassemble(engine, image, imageStart, imageEnd, hexName, dialect, lists.committed(),
                     listing)) {
      return OutOfMemory();
    }
    listing.Flush();
  }
  output.Commit();
  if (!output.note().empty()) Complain(options.outputFile + ": " + output.note());
  return kExitOk;
}

}  // namespace

int RunCli(const CliOptions& options, const std::string& programDir) {
  try {
    return Run(options, programDir);
  } catch (const FileError& error) {
    Complain(error.what());
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
  return kExitFailure;
}

}  // namespace vorlix
