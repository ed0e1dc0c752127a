#include "cli/assemble.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "cli/cli_run.h"
#include "common/error.h"
#include "common/file_error.h"
#include "common/text_file.h"
#include "engine/dialects.h"
#include "input/elf_loader.h"
#include "input/input_format.h"
#include "input/intel_hex_reader.h"
#include "input/srecord_loader.h"
#include "service/disassembly_service.h"

namespace vorlix {

namespace {

// The code from byte 0 on, as the listing's origin places it; the RAM
// section far away, where the code never reaches. Plain avr-ld with this
// script puts nothing of its own between the listing's lines.
constexpr std::string_view kFlatLinkerScript =
    "OUTPUT_ARCH(avr:6)\n"
    "SECTIONS\n"
    "{\n"
    "  .text 0 : { *(.text) }\n"
    "  .data 0x800000 : { *(.data) *(.bss) }\n"
    "}\n";

// The head of a listing ends before this many lines at the latest.
constexpr int kHeadLines = 16;
// Lines of an assembler's messages shown when it fails.
constexpr int kShownMessages = 20;

void Complain(std::string_view text) {
  std::string line = "vorlix-cli: ";
  line += text;
  line += '\n';
  std::fputs(line.c_str(), stderr);
}

std::string Quoted(std::string_view name) {
  std::string text;
  text.reserve(name.size() + 2);
  text += '"';
  text += name;
  text += '"';
  return text;
}

std::string Hex(std::int64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string_view WithoutCr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool IsHexDigit(char c) { return HexDigitValue(c) >= 0; }

// A private directory under $TMPDIR (or /tmp), removed with all in it.
class PrivateDirectory {
 public:
  PrivateDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = (base != nullptr && *base != '\0' ? std::string(base) : std::string("/tmp")) +
                          "/vorlix-assemble-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw FileError::FromErrno(pattern);
    // The tools run inside it: their paths must not depend on where.
    path_ = std::filesystem::absolute(pattern).string();
  }
  ~PrivateDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct ToolRun {
  int startError = 0;  // errno of a tool that could not be started
  int status = -1;     // its exit status; -1 when a signal ended it
  std::string messages;
};

// Runs a tool by name (found on PATH) with its arguments as they are, no
// shell between; in `directory`, standard input empty, standard output and
// error into `log`.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& directory, const std::string& log) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  ToolRun run;
  // The child tells through this pipe why exec failed; a successful exec
  // closes it unwritten.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw FileError::FromErrno(args[0]);
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    errno = error;
    throw FileError::FromErrno(args[0]);
  }
  if (child == 0) {
    ::close(report[0]);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in >= 0 && out >= 0 && ::chdir(directory.c_str()) == 0 && ::dup2(in, STDIN_FILENO) >= 0 &&
        ::dup2(out, STDOUT_FILENO) >= 0 && ::dup2(out, STDERR_FILENO) >= 0) {
      ::execvp(argv[0], argv.data());
    }
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  int error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof error)) {
    run.startError = error;
    return run;
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (FileExists(log)) run.messages = ReadWholeFile(log, std::size_t{1} << 20);
  return run;
}

// Why a tool failed, as the user should hear it.
std::string ToolFailure(const std::string& tool, const ToolRun& run, std::string_view package) {
  if (run.startError == ENOENT) {
    return tool + " is not installed (Debian package " + std::string(package) + ")";
  }
  if (run.startError != 0) return tool + " could not be started: " + std::strerror(run.startError);
  std::string text = tool + (run.status < 0 ? " was ended by a signal" : " failed");
  const std::vector<std::string> lines = SplitLines(run.messages);
  int shown = 0;
  for (const std::string& line : lines) {
    if (Trimmed(line).empty()) continue;
    if (shown == kShownMessages) {
      text += "\n  ...";
      break;
    }
    text += "\n  ";
    text += WithoutCr(line);
    ++shown;
  }
  return text;
}

// The bytes of an Intel HEX file the tools wrote, at their addresses.
void ReadToolHex(const std::string& file, AssembledImage& image) {
  std::int32_t start = kNoImageStart, end = 0;
  ReadHexFile(file, nullptr, start, end, true);
  if (end <= 0) return;  // nothing assembled
  std::vector<std::uint8_t> flash(static_cast<std::size_t>(end) + 3);
  ReadHexFile(file, flash.data(), start, end, false);
  if (end <= 0) throw FileError(file, "the assembler wrote no readable Intel HEX");
  flash.resize(static_cast<std::size_t>(end));
  image.bytes = std::move(flash);
}

// Assembles `listing` (an absolute path) in the GNU dialect.
std::optional<std::string> AssembleGnu(const std::string& listing, const std::vector<std::string>& source,
                                       const PrivateDirectory& dir, AssembledImage& image) {
  WriteFileAtomically(dir.File("flat.ld"), kFlatLinkerScript);
  const std::string log = dir.File("tool.log");
  // avr-as lists at most a few rows of bytes for one source line unless
  // told otherwise; a long string line must show every byte it made, or
  // its tail would count as made by no line.
  const std::vector<std::vector<std::string>> steps = {
      {"avr-as", "-mmcu=avr6", "--listing-cont-lines=1000000", "-al=" + dir.File("listing.lst"), "-o", dir.File("listing.o"), listing},
      {"avr-ld", "-T", dir.File("flat.ld"), "-o", dir.File("listing.elf"), dir.File("listing.o")},
      {"avr-objcopy", "-O", "ihex", "-j", ".text", dir.File("listing.elf"), dir.File("listing.hex")},
  };
  for (const auto& step : steps) {
    const ToolRun run = RunTool(step, dir.path(), log);
    if (run.startError != 0 || run.status != 0) return ToolFailure(step[0], run, "binutils-avr");
  }
  ReadToolHex(dir.File("listing.hex"), image);
  ReadGnuAssemblerListing(ReadWholeFile(dir.File("listing.lst")), source, image);
  return std::nullopt;
}

// Assembles `listing` (an absolute path) in the Atmel dialect. avra
// writes only what the lines produce: an origin leaves no fill.
std::optional<std::string> AssembleAtmel(const std::string& listing, const PrivateDirectory& dir,
                                         AssembledImage& image) {
  const std::vector<std::string> step = {"avra",         "-l", dir.File("listing.lst"), "-o",
                                         dir.File("listing.hex"), "-e", dir.File("listing.eep.hex"),
                                         "-d",           dir.File("listing.obj"), "--max_errors", "20", listing};
  const ToolRun run = RunTool(step, dir.path(), dir.File("tool.log"));
  if (run.startError != 0 || run.status != 0 || !FileExists(dir.File("listing.hex"))) {
    return ToolFailure("avra", run, "avra");
  }
  ReadToolHex(dir.File("listing.hex"), image);
  ReadAvraListing(ReadWholeFile(dir.File("listing.lst")), image);
  return std::nullopt;
}

std::string InputErrorText(const Error& error) {
  switch (error.kind) {
    case ErrorKind::OutOfMemory: return "Out of memory ... Free some and try again.";
    case ErrorKind::File: return error.file + ": " + error.reason;
    default: return error.InputText();
  }
}

// Which bytes of [start, end) the ranges hold; all of them without ranges.
std::vector<bool> HeldBytes(const ByteRanges& held, std::int64_t start, std::int64_t end) {
  std::vector<bool> holds(static_cast<std::size_t>(std::max<std::int64_t>(end - start, 0)), held.empty());
  for (const auto& [from, to] : held) {
    for (std::int64_t a = std::max(from, start); a < std::min(to, end); ++a) holds[static_cast<std::size_t>(a - start)] = true;
  }
  return holds;
}

// The ranges the original holds data for; the whole image where the
// format has no gaps (a raw binary) or they cannot be told.
ByteRanges OriginalRanges(InputFormat format, const InputOnce& input, std::int64_t start, std::int64_t end) {
  ByteRanges ranges;
  auto fromSegments = [&ranges](const LoadResult& loaded) {
    if (!loaded) return;
    for (const ImageSegment& segment : loaded.value().segments) {
      ranges.emplace_back(segment.address, segment.address + static_cast<std::int64_t>(segment.bytes.size()));
    }
  };
  switch (format) {
    case InputFormat::IntelHex: ranges = IntelHexRanges(input.text); break;
    case InputFormat::SRecord: fromSegments(LoadSRecords(input)); break;
    case InputFormat::Elf: fromSegments(LoadElf(input)); break;
    case InputFormat::RawBinary: break;
  }
  if (ranges.empty()) ranges.emplace_back(start, end);
  return ranges;
}

std::string ByteText(int value) { return value < 0 ? std::string("none") : "0x" + Hex(value, 2); }

int Assemble(const CliOptions& options) {
  const std::string& listingFile = options.assembleListing;
  if (!options.outputFile.empty() && options.outputFile != "-" && !options.verifyFile.empty() &&
      SameFile(options.outputFile, options.verifyFile)) {
    Complain(Quoted(options.outputFile) + " is the original to compare with; the HEX file is not written over it.");
    return kExitFailure;
  }
  if (!options.outputFile.empty() && options.outputFile != "-" && SameFile(options.outputFile, listingFile)) {
    Complain(Quoted(options.outputFile) + " is the listing; the HEX file is not written over it.");
    return kExitFailure;
  }

  const std::string text = ReadWholeFile(listingFile, kLargestTextFile);
  const std::optional<Dialect> dialect = ListingDialect(text);
  if (!dialect) {
    Complain(Quoted(listingFile) + ": no line naming the assembler (\"; for GNU assembler\", "
             "\"; for Atmel AVR assembler\") in the head of the listing.");
    return kExitFailure;
  }
  if (*dialect != dialectGnu && *dialect != dialectAtmel) {
    std::string name(Tokens(*dialect).dialectLine.substr(6));  // after "; for "
    Complain(Quoted(listingFile) + " is written for " + name +
             ": no assembler for this dialect here (only the GNU and Atmel dialects assemble).");
    return kExitFailure;
  }

  // "-": the original comes from standard input.
  const std::string originalName = options.verifyFile == "-" ? std::string("standard input") : options.verifyFile;
  // The original first: a file that does not read is told before any tool
  // runs. It is read once (it may be a pipe), for its image and its ranges.
  DisassemblyService original;
  ByteRanges held;
  if (!options.verifyFile.empty()) {
    const std::string& name = originalName;
    InputOnce input = options.verifyFile == "-" ? ReadStandardInputOnce(name, kLargestTextFile)
                                        : ReadInputOnce(name, kLargestTextFile);
    if (!input.held) {
      input.text = ReadWholeFile(name, kLargestTextFile);
      input.held = true;
    }
    const Outcome loaded = original.Load(InputSource(name, input.text));
    if (!loaded) {
      Complain(InputErrorText(loaded.error()));
      return kExitFailure;
    }
    held = OriginalRanges(original.format(), input, original.imageStart(), original.imageEnd());
  }

  const std::string absolute = std::filesystem::absolute(listingFile).string();
  PrivateDirectory dir;
  AssembledImage image;
  const std::vector<std::string> source = SplitLines(text);
  const std::optional<std::string> failure =
      *dialect == dialectGnu ? AssembleGnu(absolute, source, dir, image) : AssembleAtmel(absolute, dir, image);
  if (failure) {
    Complain(Quoted(listingFile) + ": " + *failure);
    return kExitFailure;
  }
  image.lines.resize(std::max(image.lines.size(), image.bytes.size()), 0);
  image.bytes.resize(image.lines.size(), 0xFF);

  if (!options.verifyFile.empty()) {
    DropWordPadding(image, original.imageStart(), original.imageEnd());
    DropGapFill(image, held, original.imageStart(), original.imageEnd());
    const std::optional<ByteDifference> difference =
        FirstDifference(original.flash(), original.imageStart(), original.imageEnd(), image, held);
    if (difference) {
      std::string message = Quoted(listingFile) + " does not assemble to " + Quoted(originalName) + ": " +
                            std::to_string(difference->count) + (difference->count == 1 ? " byte differs" : " bytes differ") +
                            ", first at 0x" + Hex(difference->address, 4) + " (original " +
                            ByteText(difference->original) + ", assembled " + ByteText(difference->assembled) + ")";
      if (difference->line > 0) {
        message += ", from line " + std::to_string(difference->line) + ": " +
                   std::string(Trimmed(source[static_cast<std::size_t>(difference->line - 1)]));
      }
      Complain(message + "; no HEX file written.");
      return kExitFailure;
    }
  }

  const std::string hex = IntelHexOf(image);
  if (options.outputFile.empty() || options.outputFile == "-") {
    if (std::fwrite(hex.data(), 1, hex.size(), stdout) != hex.size() || std::fflush(stdout) != 0) {
      Complain("standard output: " + std::string(std::strerror(errno)));
      return kExitFailure;
    }
  } else {
    WriteFileAtomically(options.outputFile, hex);
  }
  if (!options.verifyFile.empty()) {
    std::int64_t count = 0;
    for (const std::int32_t line : image.lines) count += line != 0 ? 1 : 0;
    Complain(Quoted(listingFile) + " assembles to the " + std::to_string(count) + " bytes of " +
             Quoted(originalName) + ".");
  }
  return kExitOk;
}

}  // namespace

void AssembledImage::Produce(std::int64_t address, std::int32_t line) {
  if (address < 0 || address >= kLargestFlashBytes) return;
  if (address >= static_cast<std::int64_t>(lines.size())) lines.resize(static_cast<std::size_t>(address) + 1, 0);
  if (lines[static_cast<std::size_t>(address)] == 0) lines[static_cast<std::size_t>(address)] = line;
}

void DropWordPadding(AssembledImage& image, std::int64_t start, std::int64_t end) {
  for (const std::int64_t a : {start - 1, end}) {
    const bool otherHalfInOriginal = (a ^ 1) >= start && (a ^ 1) < end;
    if (otherHalfInOriginal && image.Has(a) && image.bytes[static_cast<std::size_t>(a)] == 0xFF) {
      image.lines[static_cast<std::size_t>(a)] = 0;
    }
  }
}

ByteRanges IntelHexRanges(std::string_view text) {
  ByteRanges ranges;
  std::int64_t base = 0;
  for (const std::string& raw : SplitLines(text)) {
    const std::string_view line = Trimmed(raw);
    if (line.size() < 11 || line[0] != ':') continue;
    int position = 2;  // 1-based, after the colon
    const int count = ReadHexByte(line, position);
    const int high = ReadHexByte(line, position);
    const int low = ReadHexByte(line, position);
    const int kind = ReadHexByte(line, position);
    if (count < 0 || high < 0 || low < 0 || kind < 0) continue;
    if (kind == 0 && count > 0) {
      const std::int64_t from = base + (high << 8 | low);
      if (!ranges.empty() && ranges.back().second == from) {
        ranges.back().second += count;
      } else {
        ranges.emplace_back(from, from + count);
      }
    } else if ((kind == 2 || kind == 4) && count == 2) {
      const int b1 = ReadHexByte(line, position);
      const int b2 = ReadHexByte(line, position);
      if (b1 < 0 || b2 < 0) continue;
      base = std::int64_t{b1 << 8 | b2} << (kind == 2 ? 4 : 16);
    } else if (kind == 1) {
      break;
    }
  }
  return ranges;
}

void DropGapFill(AssembledImage& image, const ByteRanges& held, std::int64_t start, std::int64_t end) {
  const std::vector<bool> inOriginal = HeldBytes(held, start, end);
  for (std::int64_t a = start; a < end; ++a) {
    if (!inOriginal[static_cast<std::size_t>(a - start)] && image.Has(a) &&
        image.bytes[static_cast<std::size_t>(a)] == 0xFF) {
      image.lines[static_cast<std::size_t>(a)] = 0;
    }
  }
}

std::optional<Dialect> ListingDialect(std::string_view listing) {
  int number = 0;
  while (!listing.empty() && number < kHeadLines) {
    const std::size_t end = listing.find('\n');
    const std::string_view line = WithoutCr(listing.substr(0, end));
    for (int d = 0; d < kDialectCount; ++d) {
      if (line == Tokens(d).dialectLine) return static_cast<Dialect>(d);
    }
    if (end == std::string_view::npos) break;
    listing.remove_prefix(end + 1);
    ++number;
  }
  return std::nullopt;
}

// avr-as's listing rows: "  NN AAAA BBBB BBBB <tab>source" for the first
// row of a line, "  NN      BBBB BBBB" for the rows that go on with its
// bytes; page heads and lines without bytes in between.
void ReadGnuAssemblerListing(std::string_view asListing, const std::vector<std::string>& source,
                             AssembledImage& image) {
  bool inCode = true;
  bool skip = false;  // the current line's bytes are not the listing's content
  std::int32_t lineNumber = 0;
  std::int64_t next = 0;
  for (const std::string& raw : SplitLines(asListing)) {
    std::string_view row = WithoutCr(raw);
    std::size_t i = 0;
    while (i < row.size() && row[i] == ' ') ++i;
    const std::size_t digits = i;
    while (i < row.size() && row[i] >= '0' && row[i] <= '9') ++i;
    if (i == digits || i >= row.size() || row[i] != ' ') continue;
    const std::int32_t number = std::atoi(std::string(row.substr(digits, i - digits)).c_str());
    ++i;
    bool continued = false;
    if (number != lineNumber) {
      lineNumber = number;
      const std::string_view text =
          number >= 1 && number <= static_cast<std::int32_t>(source.size()) ? Trimmed(source[number - 1]) : "";
      if (text.starts_with(".data") || text.starts_with(".bss") || text.starts_with(".section")) inCode = false;
      if (text.starts_with(".text")) inCode = true;
      skip = !inCode || text.starts_with(".org");
    } else {
      continued = true;
    }
    // The address, where this row has one.
    if (i < row.size() && IsHexDigit(row[i])) {
      std::size_t a = i;
      while (a < row.size() && IsHexDigit(row[a])) ++a;
      if (a < row.size() && row[a] == ' ') {
        next = std::strtoll(std::string(row.substr(i, a - i)).c_str(), nullptr, 16);
        i = a + 1;
      } else {
        continue;
      }
    } else if (!continued) {
      continue;  // a line without bytes
    } else {
      while (i < row.size() && row[i] == ' ') ++i;
    }
    // The bytes: groups of hex digits, one space apart.
    while (i < row.size() && IsHexDigit(row[i])) {
      std::size_t g = i;
      while (g < row.size() && IsHexDigit(row[g])) ++g;
      for (std::size_t b = i; b + 1 < g; b += 2) {
        if (!skip) image.Produce(next, lineNumber);
        ++next;
      }
      i = g;
      if (i + 1 < row.size() && row[i] == ' ' && IsHexDigit(row[i + 1])) ++i;
      else break;
    }
  }
}

// avra's list file: four lines of its own, then one row per source line.
// A row "C:WWWWWW hhhh hhhh <tab>source" is a line that produced words at
// word address W; a row "C:WWWWWW hhhhhhhh" without source holds the bytes
// of the line before it (data).
void ReadAvraListing(std::string_view avraListing, AssembledImage& image) {
  const std::vector<std::string> rows = SplitLines(avraListing);
  std::size_t first = 0;
  while (first < rows.size() && !rows[first].starts_with("AVRA ")) ++first;
  first += 3;  // its line and two empty ones
  std::int32_t lineNumber = 0;
  for (std::size_t r = first; r < rows.size(); ++r) {
    const std::string_view row = WithoutCr(rows[r]);
    if (row.starts_with("Used memory blocks:")) break;
    if (!row.starts_with("C:")) {
      ++lineNumber;
      continue;
    }
    std::size_t i = 2;
    std::size_t a = i;
    while (a < row.size() && IsHexDigit(row[a])) ++a;
    std::int64_t address = std::strtoll(std::string(row.substr(i, a - i)).c_str(), nullptr, 16) * 2;
    i = a;
    std::int64_t bytes = 0;
    while (i < row.size()) {
      while (i < row.size() && row[i] == ' ') ++i;
      std::size_t g = i;
      while (g < row.size() && IsHexDigit(row[g])) ++g;
      if (g == i || (g < row.size() && row[g] != ' ')) break;
      bytes += static_cast<std::int64_t>(g - i) / 2;
      i = g;
    }
    // What follows the words: the source line itself, or nothing (and
    // perhaps avra's note) when the words belong to the line before.
    std::string_view rest = row.substr(std::min(i, row.size()));
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    const bool ownLine = !rest.empty() && !rest.starts_with("; zero byte added");
    if (ownLine) ++lineNumber;
    for (std::int64_t b = 0; b < bytes; ++b) image.Produce(address + b, lineNumber);
  }
}

std::string IntelHexOf(const AssembledImage& image) {
  std::string hex;
  auto record = [&hex](std::int64_t offset, int kind, const std::uint8_t* data, int count) {
    std::uint8_t sum = static_cast<std::uint8_t>(count + (offset >> 8) + offset + kind);
    hex += ':' + Hex(count, 2) + Hex(offset & 0xFFFF, 4) + Hex(kind, 2);
    for (int k = 0; k < count; ++k) {
      hex += Hex(data[k], 2);
      sum = static_cast<std::uint8_t>(sum + data[k]);
    }
    hex += Hex(static_cast<std::uint8_t>(-sum), 2) + "\r\n";
  };
  std::int64_t upper = 0;
  const std::int64_t size = static_cast<std::int64_t>(image.lines.size());
  std::int64_t a = 0;
  while (a < size) {
    if (!image.Has(a)) {
      ++a;
      continue;
    }
    // A record: up to 16 produced bytes in a row, not across a 64 KiB line.
    std::int64_t end = a;
    while (end < size && end - a < 16 && image.Has(end) && (end == a || (end & 0xFFFF) != 0)) ++end;
    if ((a >> 16) != upper) {
      upper = a >> 16;
      const std::uint8_t base[2] = {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)};
      record(0, 4, base, 2);
    }
    record(a & 0xFFFF, 0, image.bytes.data() + a, static_cast<int>(end - a));
    a = end;
  }
  record(0, 1, nullptr, 0);
  return hex;
}

std::optional<ByteDifference> FirstDifference(const std::uint8_t* flash, std::int64_t start, std::int64_t end,
                                              const AssembledImage& image, const ByteRanges& held) {
  const std::vector<bool> holds = HeldBytes(held, start, end);
  std::optional<ByteDifference> first;
  std::int64_t count = 0;
  const std::int64_t last = std::max<std::int64_t>(end, static_cast<std::int64_t>(image.lines.size()));
  for (std::int64_t a = 0; a < last; ++a) {
    const bool inOriginal = a >= start && a < end && holds[static_cast<std::size_t>(a - start)];
    const int want = inOriginal ? flash[a] : -1;
    const int got = image.Has(a) ? image.bytes[static_cast<std::size_t>(a)] : -1;
    if (want == got) continue;
    ++count;
    if (!first) first = ByteDifference{a, want, got, image.Has(a) ? image.lines[static_cast<std::size_t>(a)] : 0, 0};
  }
  if (first) first->count = count;
  return first;
}

int RunAssemble(const CliOptions& options) {
  try {
    return Assemble(options);
  } catch (const FileError& error) {
    Complain(error.what());
  } catch (const std::bad_alloc&) {
    Complain("Out of memory ... Free some and try again.");
  }
  return kExitFailure;
}

}  // namespace vorlix
