#include "cli/cli_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <string_view>

#include "app/version/version.h"
#include "common/error.h"
#include "common/file_error.h"
#include "common/text_file.h"
#include "definitions/definition_lists.h"
#include "definitions/definition_save.h"
#include "engine/settings.h"
#include "mcu/run_mcu.h"
#include "input/input_definitions.h"
#include "service/disassembly_service.h"

namespace vorlix {

namespace {

void Complain(std::string_view text) {
  std::string line = "vorlix-cli: ";
  line += text;
  line += '\n';
  std::fputs(line.c_str(), stderr);
}

int OutOfMemory() {
  Complain("Out of memory ... Free some and try again.");
  return kExitFailure;
}

// The messages of today's command line for each kind of error.
int Fail(const Error& error) {
  switch (error.kind) {
    case ErrorKind::OutOfMemory: return OutOfMemory();
    case ErrorKind::BadInput:
    case ErrorKind::BrokenInput:
    case ErrorKind::OutOfBounds: Complain(error.InputText()); break;
    case ErrorKind::File: Complain(error.file + ": " + error.reason); break;
  }
  return kExitFailure;
}

// Records with a wrong checksum are read all the same; the user hears of
// them (the exit status stays as it is).
void WarnOfChecksums(const std::string& inputName, const InputFacts& facts) {
  if (facts.badChecksums == 0) return;
  std::string text = "\"";
  text += FileNamePart(inputName);
  text += "\": warning: ";
  text += std::to_string(facts.badChecksums);
  text += facts.badChecksums == 1 ? " record with a wrong checksum, at line "
                                  : " records with a wrong checksum, first at line ";
  text += std::to_string(facts.firstBadChecksumLine);
  Complain(text);
}

// What the user hears of the MCU after the listing: an MCU that --mcu auto
// could not find (the run went without one) and an image beyond the chosen
// MCU's flash. Neither changes the exit status.
void WarnOfMcu(const CliOptions& options, const RunResult& result, const std::string& inputName,
               const std::string& definitionsBase) {
  if (result.mcuError) {
    std::string text = "--mcu ";
    text += options.mcu;
    text += ": ";
    if (*result.mcuError == mcu::McuError::HeadNamesNoMcu) {
      text += "the AVR_TYPE of \"" + definitionsBase + "." + std::string(ListExtension(ListKind::IORegs)) +
              "\" names no MCU that --mcu knows";
    } else {
      text += "no IO registers file beside \"" + inputName + "\"";
    }
    text += ", and the input names no MCU: the listing has no MCU names";
    Complain(text);
  }
  for (const std::string& warning : result.warnings) {
    std::string text = "\"";
    text += FileNamePart(inputName);
    text += "\": warning: ";
    text += warning;
    Complain(text);
  }
}

// The input (hex file, standard input, a definition file whether used or
// not, the settings file) that -o names, or "" when it names none of them.
// The user's committed lists, taken from the loaded lists for the run: the
// working copies (the desktop's editing form) go first, so that a large
// label file is held once while the run works on it.
DefinitionLists TakeUserLists(EditedDefinitions& lists) {
  for (const ListKind kind : kAllListKinds) {
    if (kind != ListKind::Header) EntryList().swap(lists.Working(kind));
  }
  DefinitionLists user = lists.committed();
  lists = EditedDefinitions();
  return user;
}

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
      if (SameFileOrName(output, name)) return name;
    }
  }
  return SameFile(output, settingsFile) ? settingsFile : "";
}

// What --mcu asks for: without it, an input that names the MCU it was
// built for selects that MCU (unless --no-defs).
mcu::McuRequest McuRequestOf(const CliOptions& options) {
  mcu::McuRequest request;
  if (options.mcu.empty()) {
    if (!options.noDefinitions) request.source = mcu::McuRequest::Source::FromInput;
  } else if (options.mcu == kMcuFromHead) {
    request.source = mcu::McuRequest::Source::FromHead;
  } else {
    request.source = mcu::McuRequest::Source::Named;
    request.name = options.mcu;
  }
  return request;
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

  // "-" stands for standard input, named in messages and in the listing
  // after --defs-name when given. Any input is read once (the input seam
  // holds a pipe or a FIFO in memory).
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

  if (options.saveDefinitions && definitionsBase.empty()) {
    Complain("--save-defs needs --defs-name NAME with standard input: its definition files go beside NAME.");
    return kExitUsage;
  }

  InputSource source(hexName);
  source.base = options.base;
  if (!options.format.empty()) source.format = FormatFromName(options.format);
  if (fromStandardInput) source.bytes = ReadStandardInputOnce(hexName, kLargestTextFile).text;

  DisassemblyService service;
  const Outcome loaded = service.Load(source);
  if (!loaded) return Fail(loaded.error());
  if (options.baseGiven && service.format() != InputFormat::RawBinary) {
    std::string text = "--base applies to a raw binary only, and \"";
    text += FileNamePart(hexName);
    text += "\" is read as ";
    text += FormatName(service.format());
    text += " (--format bin reads it as one).";
    Complain(text);
    return kExitUsage;
  }
  WarnOfChecksums(hexName, service.facts());

  EditedDefinitions lists;
  lists.ResetAll();
  LoadedDefinitionFiles userFiles;
  if (!options.noDefinitions && !definitionsBase.empty()) userFiles = LoadDefinitionFiles(lists, definitionsBase);
  for (const std::string& warning : userFiles.warnings) Complain(warning);

  RunOptions run;
  run.mcu = McuRequestOf(options);
  run.inputDefinitions = !options.noDefinitions;
  run.analyse = options.analyse;
  run.relocatable = options.relocatable;
  std::string dialectSwitch = options.dialectSwitch;
  ReadSettings(settingsFile, dialectSwitch, run.settings);
  ApplyReadableForms(options, run.settings.form);
  run.dialect = DialectFromSwitch(dialectSwitch);
  GetVersionText(run.versionText);
  run.when = ListingTimeNow();

  run.keepDefinitions = options.saveDefinitions;
  DefinitionLists user = TakeUserLists(lists);

  std::optional<RunResult> result;
  auto disassemble = [&](ListingWriter& listing) {
    Result<RunResult> done = service.DisassembleLoaded(run, std::move(user), listing);
    if (!done) return Fail(done.error());
    result = std::move(done.value());
    return kExitOk;
  };
  if (options.outputFile.empty() || options.outputFile == "-") {
    ListingWriter listing(STDOUT_FILENO, "standard output");
    if (const int status = disassemble(listing); status != kExitOk) return status;
  } else {
    // Written beside the output file and renamed over it once complete, so
    // a failed run leaves the previous file as it was.
    ReplacingFile output(options.outputFile);
    {
      ListingWriter listing(output.fd(), options.outputFile);
      if (const int status = disassemble(listing); status != kExitOk) return status;
    }
    output.Commit();
    if (!output.note().empty()) Complain(options.outputFile + ": " + output.note());
  }
  WarnOfMcu(options, *result, hexName, definitionsBase);
  // The definitions the listing was made with, for review and for later
  // runs (of this input or of the same program in another form).
  if (options.saveDefinitions) {
    const SaveReport saved = SaveDefinitionFiles(result->definitions, definitionsBase);
    for (const std::string& message : saved.messages) Complain(message);
    if (saved.refused) return kExitFailure;
  }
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
