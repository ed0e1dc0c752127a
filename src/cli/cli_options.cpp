/*
 * Turns the program's argument list into one CliOptions value that names the action to run and the
 * settings for it, and supplies the usage and help texts. ParseCliArguments walks the arguments
 * once: plain switches set fields directly, value options go through a local lambda that accepts
 * separate, attached, long and "=" spellings, and an argument not starting with '-' (or any
 * argument after "--") becomes the single input name. A usage error is itself a CliOptions value
 * carrying the problem text, so each failure returns at once. Only after the walk does a given
 * --assemble or --verify switch to the stricter assembly checks.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "mcu/mcu_table.h"
#include "definitions/definition_lists.h"
#include "input/input_format.h"
#include "input/intel_hex_reader.h"

namespace vorlix {

namespace {

// The five dialect switches; repeating the same one is accepted, but two different ones are a
// usage error.
constexpr std::array<std::string_view, 5> kDialectSwitches = {"-atmel", "-iccavr", "-icctiny",
                                                              "-iar", "-gnu"};

// Starts from a fresh CliOptions, so everything parsed so far is dropped and only the UsageError
// action and the problem text remain; callers return it immediately.
CliOptions UsageError(std::string problem) {
  CliOptions options;
  options.action = CliOptions::Action::UsageError;
  options.problem = std::move(problem);
  return options;
}

bool IsDialectSwitch(std::string_view arg) {
  return std::find(kDialectSwitches.begin(), kDialectSwitches.end(), arg) != kDialectSwitches.end();
}

// The switches of the readable forms: 1 when `arg` is one of them.
int TakeReadableForm(std::string_view arg, CliOptions& options) {
  // Returns 1 when taken and 0 otherwise, so the caller can go on to its other checks; giving a
  // switch twice just sets true again.
  if (arg == "--plain-numbers") {
    options.plainNumbers = true;
  } else if (arg == "--addresses") {
    options.addresses = true;
  } else if (arg == "--lf") {
    options.lfLineEnds = true;
  } else {
    return 0;
  }
  return 1;
}

// --assemble LISTING [-o HEX] [--verify ORIGINAL] takes none of the
// disassembler's input or options.
CliOptions AssembleOptions(CliOptions options) {
  // ParseCliArguments comes here when either --assemble or --verify was given, so an empty listing
  // means --verify stood alone.
  if (options.assembleListing.empty()) return UsageError("--verify needs --assemble LISTING");
  // hexFile here holds a bare argument, e.g. "--assemble a.asm b.hex" puts b.hex there and is
  // refused.
  if (!options.hexFile.empty()) {
    return UsageError("--assemble takes the listing as its value, and no INPUT ('" + options.hexFile + "')");
  }
  // Any disassembler switch, even a readable form, is refused; --relocatable is caught through
  // analyse, which it also sets, while -o passes because outputFile is not among these fields.
  if (!options.dialectSwitch.empty() || options.noDefinitions ||
      options.saveDefinitions || options.analyse || !options.settingsFile.empty() || !options.defsName.empty() ||
      !options.mcu.empty() || !options.format.empty() || options.baseGiven || options.plainNumbers ||
      options.addresses || options.lfLineEnds) {
    return UsageError("--assemble takes only -o HEX and --verify ORIGINAL: the listing's head names its dialect");
  }
  // Only here does the action become Assemble; outputFile, assembleListing and verifyFile carry on
  // unchanged.
  options.action = CliOptions::Action::Assemble;
  return options;
}

}  // namespace

// Parsing stops at the first error or at --help, --version or --mcu list, so later arguments are
// not looked at: "x.hex --help --bogus" gives help.
CliOptions ParseCliArguments(const std::vector<std::string>& args) {
  CliOptions options;
  // After "--", every argument, even one starting with '-', is taken as the input name.
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];

    // An option with a value: "-o FILE", "-oFILE", "--output FILE",
    // "--output=FILE", "--settings FILE", "--settings=FILE".
    auto takeValue = [&](std::string_view shortName, std::string_view longName, std::string& target,
                         std::string_view what = "a file name") -> int {  // 1 taken, 0 not this option, -1 error
      std::string_view name;
      std::string value;
      bool hasValue = false;
      // Short forms are tried first: "-o" exactly, then attached, so "-oout.asm" gives "out.asm";
      // an empty shortName skips both, so "--assemble" has no short or attached form.
      if (!shortName.empty() && arg == shortName) {
        name = shortName;
      } else if (!shortName.empty() && arg.size() > shortName.size() && arg.starts_with(shortName)) {
        name = shortName;
        value = arg.substr(shortName.size());
        hasValue = true;
      } else if (arg == longName) {
        name = longName;
      } else if (arg.starts_with(std::string(longName) + "=")) {
        name = longName;
        // The value follows the '=', e.g. "--settings=my.ini" gives "my.ini"; "--output=" gives an
        // empty value, refused below.
        value = arg.substr(longName.size() + 1);
        hasValue = true;
      } else {
        return 0;
      }
      if (!hasValue) {
        // The separate form consumes the next argument by advancing the outer index, whatever it
        // looks like: "-o --lf" names an output file "--lf".
        if (i + 1 >= args.size()) {
          options = UsageError("option " + std::string(name) + " needs " + std::string(what));
          return -1;
        }
        value = args[++i];
      }
      // An empty value, attached or separate, fails with the same message as a missing one.
      if (value.empty()) {
        options = UsageError("option " + std::string(name) + " needs " + std::string(what));
        return -1;
      }
      // An already non-empty target counts as the option given twice; this relies on an empty
      // string meaning unset.
      if (!target.empty()) {
        options = UsageError("option " + std::string(name) + " given twice");
        return -1;
      }
      target = value;
      return 1;
    };

    // A lone "-" has size 1, so it skips this branch and becomes the input name.
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        optionsEnded = true;
        continue;
      }
      if (arg == "--help" || arg == "-h") {
        CliOptions help;
        help.action = CliOptions::Action::Help;
        return help;
      }
      if (arg == "--version") {
        CliOptions version;
        version.action = CliOptions::Action::Version;
        return version;
      }
      if (arg == "--no-defs") {
        options.noDefinitions = true;
        continue;
      }
      if (arg == "--save-defs") {
        options.saveDefinitions = true;
        continue;
      }
      // Both spellings set the same flag.
      if (arg == "--analyse" || arg == "--analyze") {
        options.analyse = true;
        continue;
      }
      // --relocatable implies --analyse.
      if (arg == "--relocatable") {
        options.relocatable = true;
        options.analyse = true;
        continue;
      }
      // Readable forms are checked before dialect switches and value options.
      if (const int readable = TakeReadableForm(arg, options); readable > 0) continue;
      if (IsDialectSwitch(arg)) {
        // The stored switch is compared with the new one, so "-gnu -gnu" passes and "-gnu -iar"
        // fails.
        if (!options.dialectSwitch.empty() && options.dialectSwitch != arg) {
          return UsageError("two dialect switches: " + options.dialectSwitch + " and " + arg);
        }
        options.dialectSwitch = arg;
        continue;
      }
      // Because "-o" has an attached form, any longer argument starting with "-o" that reached
      // here is taken as -o: "-output" gives the value "utput".
      const int output = takeValue("-o", "--output", options.outputFile);
      if (output < 0) return options;
      if (output > 0) continue;
      const int assemble = takeValue("", "--assemble", options.assembleListing, "a listing");
      if (assemble < 0) return options;
      if (assemble > 0) continue;
      const int verify = takeValue("", "--verify", options.verifyFile, "the original image");
      if (verify < 0) return options;
      if (verify > 0) continue;
      const int settings = takeValue("", "--settings", options.settingsFile);
      if (settings < 0) return options;
      if (settings > 0) continue;
      const int defsName = takeValue("", "--defs-name", options.defsName);
      if (defsName < 0) return options;
      if (defsName > 0) continue;
      const int mcu = takeValue("", "--mcu", options.mcu, "an MCU name");
      if (mcu < 0) return options;
      if (mcu > 0) {
        // "list" ends parsing at once with the ListMcus action; every other option is dropped.
        if (options.mcu == "list") {
          CliOptions list;
          list.action = CliOptions::Action::ListMcus;
          return list;
        }
        // The kMcuFromHead value is stored as given, without a table lookup.
        if (options.mcu == kMcuFromHead) continue;
        const auto known = mcu::FindMcu(options.mcu);
        if (!known) {
          return UsageError(UnknownMcuText(options.mcu));
        }
        // A known MCU is stored under the table's own name, so the spelling given on the command
        // line is replaced by the name FindMcu returns.
        options.mcu = std::string(known->name());
        continue;
      }
      const int format = takeValue("", "--format", options.format, "a format: ihex, srec, elf or bin");
      if (format < 0) return options;
      if (format > 0) {
        // Only the name is checked here; the string itself stays in options.format.
        if (!FormatFromName(options.format)) {
          return UsageError("unknown format '" + options.format + "' (ihex, srec, elf or bin)");
        }
        continue;
      }
      // A fresh local each pass, so takeValue never sees an earlier --base value; baseGiven does
      // the given-twice check instead.
      std::string base;
      const int baseTaken = takeValue("", "--base", base, "a byte address");
      if (baseTaken < 0) return options;
      if (baseTaken > 0) {
        if (options.baseGiven) return UsageError("option --base given twice");
        const std::optional<std::int32_t> value = ReadNumber(base);
        // Accepted values run from 0 up to, but not including, kLargestFlashBytes; a value
        // ReadNumber cannot read also fails here.
        if (!value || *value < 0 || *value >= kLargestFlashBytes) {
          return UsageError("--base '" + base + "' is no byte address below 8 MiB (0x800000)");
        }
        options.base = static_cast<std::uint32_t>(*value);
        options.baseGiven = true;
        continue;
      }
      // Any other argument starting with '-' that no check above took.
      return UsageError("unknown option '" + arg + "'");
    }

    // Only one input name is allowed; a second bare argument fails even when equal to the first.
    if (!options.hexFile.empty()) {
      return UsageError("more than one hex file: '" + options.hexFile + "' and '" + arg + "'");
    }
    // An empty argument skips the dash branch (its size is not above 1) and is refused here, also
    // after "--".
    if (arg.empty()) return UsageError("empty hex file name");
    options.hexFile = arg;
  }
  // Either value sends the options to AssembleOptions, so a stray --verify is reported there
  // rather than as a missing input.
  if (!options.assembleListing.empty() || !options.verifyFile.empty()) return AssembleOptions(std::move(options));
  // Without assembly an input name is required; "-" counts as one.
  if (options.hexFile.empty()) return UsageError("no hex file given");
  return options;
}

// Each switch can only turn a form on: the OR keeps a form already set in `form` even when the
// option is off.
void ApplyReadableForms(const CliOptions& options, ListingForm& form) {
  form.plainNumbers = form.plainNumbers || options.plainNumbers;
  form.addresses = form.addresses || options.addresses;
  form.lfLineEnds = form.lfLineEnds || options.lfLineEnds;
}

// Each closest name is appended after a single space, then the hint about --mcu list.
std::string UnknownMcuText(const std::string& name) {
  std::string problem = "unknown MCU '" + name + "'; closest:";
  for (const auto closest : mcu::ClosestMcuNames(name)) {
    problem += ' ';
    problem += closest;
  }
  problem += " (--mcu list shows all)";
  return problem;
}

// Each switch that ParseCliArguments accepts should appear here; the third line lists the assembly
// form with its only permitted options.
std::string CliUsageText() {
  return "usage: vorlix-cli [-atmel|-iccavr|-icctiny|-iar|-gnu] INPUT|- [-o FILE]\n"
         "                  [--format ihex|srec|elf|bin] [--base ADDR] [--no-defs]\n"
         "                  [--defs-name NAME] [--save-defs] [--settings FILE] [--mcu NAME|auto]\n"
         "                  [--analyse] [--relocatable] [--plain-numbers] [--addresses] [--lf]\n"
         "       vorlix-cli --assemble LISTING [-o HEX] [--verify ORIGINAL]\n"
         "       vorlix-cli --help | --version | --mcu list\n";
}

// The help is the usage text, a blank line and one entry per switch; --analyze, which the parser
// also accepts, is listed only under its --analyse spelling.
std::string CliHelpText() {
  return CliUsageText() +
         "\n"
         "Disassembles the AVR flash image in INPUT into assembler source and writes the\n"
         "listing (8-bit text, CR LF line ends) to standard output. INPUT is an Intel HEX\n"
         "file, a Motorola S-record file, an ELF file as avr-gcc links it, or a raw\n"
         "binary flash dump; its content tells which, else a name ending in .bin tells\n"
         "a raw binary. INPUT - reads standard input. A pipe, a FIFO or standard input is\n"
         "read once, at most 64 MiB of it; a FIFO that no program writes to within 5\n"
         "seconds is an error. Data at or beyond 8 MiB, the largest AVR flash, is refused.\n"
         "\n"
         "  -atmel, -iccavr, -icctiny, -iar, -gnu\n"
         "                    the assembler dialect of the listing; without one, the\n"
         "                    settings file's DefaultOutputMode decides, else Atmel\n"
         "  -o FILE           write the listing to FILE instead (replaced only when the\n"
         "                    whole listing is written); -o - is standard output\n"
         "  --format FORMAT   read INPUT as ihex (Intel HEX), srec (Motorola S-records),\n"
         "                    elf (a linked AVR program) or bin (raw binary)\n"
         "  --base ADDR       the byte address of a raw binary's first byte (default 0)\n"
         "  --no-defs         use no definitions: neither the definition files beside\n"
         "                    INPUT (INPUT.vrlx_cbl, .vrlx_qdw, .vrlx_hdr, .vrlx_lbl,\n"
         "                    .vrlx_ior, .vrlx_kon, .vrlx_off) nor an ELF file's symbols\n"
         "  --defs-name NAME  use the definition files beside NAME instead (NAME.vrlx_cbl\n"
         "                    and so on); with HEXFILE -, NAME also names the input in\n"
         "                    messages and in the listing; without it, - has none\n"
         "  --save-defs       write the definitions the run used (the files' and an ELF\n"
         "                    file's symbols) beside INPUT, or beside --defs-name NAME,\n"
         "                    as definition files; the entries of files already\n"
         "                    there are kept, and the run's new entries join them\n"
         "  --analyse         tell code from data first: follow the code from the reset\n"
         "                    entry, the interrupt vectors, the input's entry and the\n"
         "                    user's code labels (through calls, jumps, branches, skips,\n"
         "                    and the jump tables and code pointers that Z reads), and\n"
         "                    mark what no path reaches as constant blocks: strings,\n"
         "                    tables, code pointers, erased flash and the RAM\n"
         "                    initialiser. The blocks, their labels and the labels of\n"
         "                    the code entries found join the definitions of the run\n"
         "                    (the user's entries win; --save-defs writes them); each\n"
         "                    label line names who calls or jumps to it\n"
         "  --relocatable     --analyse, and write every number that the analysis shows\n"
         "                    to be an address as an expression of a label: ldi pairs\n"
         "                    that reach lpm, icall, ijmp or a memory access (also\n"
         "                    through a call), code pointer tables, code pointers in\n"
         "                    the RAM initialiser and flash pointer tables; so the\n"
         "                    listing can be edited, code inserted, and assembled\n"
         "                    again. A number that only looks like an address keeps\n"
         "                    its value and the comment \"; address?\"\n"
         "  --plain-numbers   write immediates as numbers: no constant names but those\n"
         "                    the user defined (INPUT.vrlx_kon)\n"
         "  --addresses       end each code and data line with its byte address and its\n"
         "                    bytes as a comment, as avr-objdump shows them\n"
         "  --lf              end the listing's lines with LF instead of CR LF\n"
         "  --settings FILE   read the readability settings from FILE instead of\n"
         "                    vorlix.ini beside the program\n"
         "  --mcu NAME        name the IO registers, their bits and the interrupt\n"
         "                    vectors after avr-libc's MCU NAME (avr-gcc's spelling,\n"
         "                    any case: atmega328p, ATtiny85) and take its flash size\n"
         "                    and SRAM start, for this run only; the names and the MCU\n"
         "                    head of HEXFILE.vrlx_ior win over the MCU's\n"
         "  --mcu auto        the same for the MCU that the AVR_TYPE of HEXFILE.vrlx_ior\n"
         "                    names, else the MCU an avr-gcc ELF file was built for;\n"
         "                    without --mcu (and without --no-defs) such an ELF file\n"
         "                    selects its MCU unless that AVR_TYPE names a known one\n"
         "  --mcu list        print the MCU names that --mcu knows and exit\n"
         "  --assemble LISTING\n"
         "                    assemble a listing of the GNU dialect (avr-as, avr-ld,\n"
         "                    avr-objcopy: Debian package binutils-avr) or the Atmel\n"
         "                    dialect (avra), as its head names it, and write Intel HEX\n"
         "                    holding only the bytes its lines produce (a bootloader\n"
         "                    stays at its address, nothing is filled below it) to\n"
         "                    standard output or -o HEX\n"
         "  --verify ORIGINAL compare the assembled bytes with ORIGINAL (any input\n"
         "                    format above, - for standard input); on a difference\n"
         "                    name the first differing address and the listing line\n"
         "                    that produced it, write no HEX and exit 1. The erased\n"
         "                    flash (0xFF) that the listing holds where ORIGINAL has\n"
         "                    a gap is left out of the HEX\n"
         "  -h, --help        show this help and exit\n"
         "  --version         show the version and exit\n"
         "\n"
         "A raw binary's erased flash (0xFF) at its end is left out, and the listing's\n"
         "header says how many bytes. Records with a wrong checksum are read; a warning\n"
         "on standard error and in the listing's header counts them.\n"
         "\n"
         "SOURCE_DATE_EPOCH, when set, fixes the date and time in the listing (UTC).\n"
         "Exit status: 0 success, 1 failure, 2 wrong usage.\n";
}

}  // namespace vorlix
