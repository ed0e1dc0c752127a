// vorlix-bench: generates its images, runs vorlix-cli (and avr-objdump, and
// the desktop program when it is given) on them and prints the figures as
// Markdown tables. It writes only below its work directory.
//
//   vorlix-bench --cli PROGRAM --work DIR [--objdump PROGRAM]
//                [--desktop PROGRAM] [--firmware HEXFILE] [--runs N]
//                [--only objdump|heavy|memory|scaling|analysis|desktop|inputs]

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_images.h"
#include "bench_inputs.h"
#include "bench_process.h"
#include "common/file_error.h"
#include "common/text_file.h"
#include "definitions/definition_lists.h"

namespace vorlix {

namespace {

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;
constexpr std::uint64_t kImageSeed = 0x566F726C6978;  // the same image every time

// Command-line settings. cli and work are required; the others keep these defaults unless given.
struct Options {
  std::string cli;
  std::string objdump = "avr-objdump";
  std::string desktop;
  std::string firmware;
  std::string work;
  int runs = 5;
  std::string only;  // one part of the benchmark; empty: all
};

// Every failure in the benchmark leaves through here as std::runtime_error. main prints the
// message and returns 1, so a failing part ends the whole run.
[[noreturn]] void Fail(const std::string& why) { throw std::runtime_error(why); }

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the argument after option `a` and advances i past it, so the loop never reads a value
    // as an option. A missing value fails.
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail(a + " wants a value");
      return argv[++i];
    };
    // --runs is at least 1: atoi gives 0 for text that is not a number, and max lifts that to 1.
    if (a == "--cli") o.cli = value();
    else if (a == "--objdump") o.objdump = value();
    else if (a == "--desktop") o.desktop = value();
    else if (a == "--firmware") o.firmware = value();
    else if (a == "--work") o.work = value();
    else if (a == "--runs") o.runs = std::max(1, std::atoi(value().c_str()));
    else if (a == "--only") {
      o.only = value();
      // The accepted names are the part names used in Run, deffile included. A wrong name fails
      // before anything is measured.
      const std::set<std::string> parts = {"objdump", "heavy", "memory", "scaling", "analysis", "desktop", "inputs", "deffile"};
      if (parts.count(o.only) == 0) Fail("--only wants objdump, heavy, memory, scaling, analysis, desktop or inputs");
    }
    else Fail("unknown option " + a);
  }
  if (o.cli.empty() || o.work.empty()) Fail("usage: vorlix-bench --cli PROGRAM --work DIR [options]");
  return o;
}

std::string SizeName(std::size_t bytes) {
  // Exact MiB multiples are shown in MiB, everything else in whole KiB: 8 MiB gives "8 MiB", 1.5
  // MiB gives "1536 KiB".
  if (bytes >= MiB && bytes % MiB == 0) return std::to_string(bytes / MiB) + " MiB";
  return std::to_string(bytes / KiB) + " KiB";
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Takes KiB, the unit peakKiB is kept in: 40960 gives "40.0 MiB". Byte counts must be divided by
// 1024 first.
std::string MiBText(double kib) { return Fixed(kib / 1024.0, 1) + " MiB"; }

// A missed goal is set in Markdown bold so it stands out in the table.
std::string Verdict(bool met) { return met ? "met" : "**missed**"; }

long FileSize(const std::string& path) {
  struct stat st {};
  // Returns -1 when stat fails, for instance when no listing was written.
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// A command to measure: its arguments, where its output goes, and extra
// environment.
struct Command {
  std::string name;
  std::vector<std::string> argv;
  // The process's standard output target. Cli's -o option is separate from this.
  std::string output = "/dev/null";
  // Entries of the form NAME=value, such as SOURCE_DATE_EPOCH=0.
  std::vector<std::string> environment;
};

struct Figures {
  // Entry i of seconds and cpuSeconds comes from round i, so two Figures from one Alternate call
  // pair up by index. Warm-up runs are left out.
  std::vector<double> seconds;
  std::vector<double> cpuSeconds;
  // The largest peak over the counted runs.
  long peakKiB = 0;
  double median() const { return Median(seconds); }
};

// Run fills randomImages_ and firmware4M_ before any part runs. The parts look images up with
// at(), which throws for a size Run did not write.
class Bench {
 public:
  explicit Bench(Options options) : o_(std::move(options)) {}
  void Run();

 private:
  std::string Path(const std::string& name) const { return o_.work + "/" + name; }
  std::string Image(const std::string& name, const std::vector<std::uint8_t>& bytes);
  Command Cli(const std::string& hex, bool definitions, const std::string& output = "/dev/null") const;
  Command Objdump(const std::string& hex) const;
  // One run that must succeed; standard error kept for the message.
  ProcessRun Once(const Command& c);
  // One warm-up run each (not counted), then `runs` rounds in which the
  // commands take turns.
  // Runs the commands in turns, `--runs` rounds or at least `rounds`.
  std::vector<Figures> Alternate(const std::vector<Command>& commands, int rounds = 0);

  void Machine();
  void AgainstObjdump();
  void HeavyDefinitions();
  void PeakMemory();
  void Scaling();
  void Analysis();
  void Desktop();
  void Inputs();
  void LargeDefinitionFile();

  Options o_;
  // Maps an image size in bytes to the path of its random-word Intel HEX file.
  std::map<std::size_t, std::string> randomImages_;
  // Empty unless --firmware was given; the parts test this before using it.
  std::string firmware4M_;
  double plain4M_ = 0;
};

std::string Bench::Image(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  // Writes the file anew under the work directory, replacing any file of the same name.
  const std::string path = Path(name);
  WriteIntelHex(path, bytes);
  return path;
}

Command Bench::Cli(const std::string& hex, bool definitions, const std::string& output) const {
  // Every vorlix-cli run gets -gnu and SOURCE_DATE_EPOCH=0; --no-defs is added only when
  // definitions is false.
  Command c{"vorlix-cli", {o_.cli, "-gnu", hex}, "/dev/null", {"SOURCE_DATE_EPOCH=0"}};
  if (!definitions) c.argv.push_back("--no-defs");
  // The listing goes to `output` through -o only when it is not /dev/null. The command's own
  // standard output stays /dev/null either way.
  if (output != "/dev/null") c.argv.insert(c.argv.end(), {"-o", output});
  return c;
}

Command Bench::Objdump(const std::string& hex) const {
  return {"avr-objdump", {o_.objdump, "-D", "-m", "avr:6", hex}, "/dev/null", {}};
}

ProcessRun Bench::Once(const Command& c) {
  // Every run's standard error goes to the same stderr.txt, each run replacing the last, so a
  // failure reports only its own errors.
  const std::string errors = Path("stderr.txt");
  const ProcessRun run = RunProcess(c.argv, c.output, c.environment, errors);
  if (run.exitStatus != 0) {
    std::string text;
    // If the error file cannot be read, the message goes out without its text rather than the
    // failure being lost.
    try {
      text = ReadWholeFile(errors);
    } catch (const FileError&) {
    }
    std::string line;
    for (const std::string& a : c.argv) line += a + " ";
    Fail(line + "failed (status " + std::to_string(run.exitStatus) + ")\n" + text);
  }
  return run;
}

std::vector<Figures> Bench::Alternate(const std::vector<Command>& commands, int rounds) {
  std::vector<Figures> figures(commands.size());
  // Warm-up results are dropped, but Once still fails the benchmark if a warm-up run exits
  // non-zero.
  for (const Command& c : commands) Once(c);
  // max picks the larger count: --runs 5 with rounds 15 gives 15 rounds, --runs 20 gives 20.
  for (int r = 0; r < std::max(o_.runs, rounds); ++r) {
    // Within a round every command runs once, in list order, so the runs of one round see about
    // the same load.
    for (std::size_t i = 0; i < commands.size(); ++i) {
      const ProcessRun run = Once(commands[i]);
      figures[i].seconds.push_back(run.seconds);
      figures[i].cpuSeconds.push_back(run.cpuSeconds);
      figures[i].peakKiB = std::max(figures[i].peakKiB, run.peakKiB);
    }
  }
  return figures;
}

void Bench::Machine() {
  std::string cpu = "unknown CPU";
  std::ifstream info("/proc/cpuinfo");
  // The first line starting with "model name" wins; find(':') + 2 skips the colon and the space
  // after it. Without /proc/cpuinfo the text stays "unknown CPU".
  for (std::string line; std::getline(info, line);) {
    if (line.rfind("model name", 0) == 0) {
      cpu = line.substr(line.find(':') + 2);
      break;
    }
  }
  const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  // Physical pages times page size is the RAM in bytes; dividing by 1024 * MiB gives GiB.
  const double ram = static_cast<double>(::sysconf(_SC_PHYS_PAGES)) * static_cast<double>(::sysconf(_SC_PAGESIZE));
  std::string load;
  // Reads only the first field of /proc/loadavg, the one-minute average.
  std::ifstream("/proc/loadavg") >> load;
  std::printf("Machine: %s, %ld cores, %s GiB RAM; load average %s at the start.\n", cpu.c_str(), cores,
              Fixed(ram / (1024.0 * MiB), 1).c_str(), load.c_str());
  std::printf("Each figure is the median of %d runs after one warm-up run; commands take turns; output to /dev/null.\n",
              o_.runs);
}

void Bench::AgainstObjdump() {
  std::printf("\n### vorlix-cli -gnu --no-defs against avr-objdump -D -m avr:6\n\n");
  std::printf("| image | vorlix-cli | avr-objdump | ratio of medians | paired median ratio (spread) | goal (4 MiB: paired at most 0.06) |\n");
  std::printf("|---|---:|---:|---:|---:|---|\n");
  struct Case {
    std::string name;
    std::string hex;
    bool goal;
  };
  // at() requires Run to have written the 256 KiB and 4 MiB random images.
  std::vector<Case> cases = {{"random words, 256 KiB", randomImages_.at(256 * KiB), false},
                             {"random words, 4 MiB", randomImages_.at(4 * MiB), true}};
  if (!firmware4M_.empty()) {
    // ReadImage of the 4 MiB tiled firmware gives 4 MiB of bytes, and TiledImage copies only the
    // first 256 KiB of them, so this image is the start of the 4 MiB one.
    cases.push_back({"firmware, 256 KiB", Image("firmware_256k.hex", TiledImage(ReadImage(firmware4M_), 256 * KiB)),
                     false});
    cases.push_back({"firmware, 4 MiB", firmware4M_, true});
  }
  for (const Case& c : cases) {
    // The goal is judged on 15 pairs at least.
    const auto f = Alternate({Cli(c.hex, false), Objdump(c.hex)}, c.goal ? 15 : 0);
    // The ratio of medians can set a fast vorlix-cli run against a slow objdump run from another
    // round; the paired median below avoids that.
    const double ratio = f[0].median() / f[1].median();
    // The runs of one round took turns under the same load: the ratio of
    // each pair, and their median, is what a busy machine measures best.
    std::vector<double> pairs;
    for (std::size_t i = 0; i < f[0].seconds.size() && i < f[1].seconds.size(); ++i) {
      // A zero objdump time is left out rather than divided by.
      if (f[1].seconds[i] > 0) pairs.push_back(f[0].seconds[i] / f[1].seconds[i]);
    }
    const double paired = Median(pairs);
    // With no pairs, both iterators are end(); the printf checks pairs.empty() before
    // dereferencing them.
    const auto [low, high] = std::minmax_element(pairs.begin(), pairs.end());
    if (c.hex == randomImages_.at(4 * MiB)) plain4M_ = f[0].median();
    // Only cases with a goal get a verdict, and they pass when the paired median is at most 0.06.
    std::printf("| %s | %s s | %s s | %s | %s (%s-%s) | %s |\n", c.name.c_str(), Fixed(f[0].median(), 3).c_str(),
                Fixed(f[1].median(), 3).c_str(), Fixed(ratio, 3).c_str(), Fixed(paired, 3).c_str(),
                pairs.empty() ? "" : Fixed(*low, 3).c_str(), pairs.empty() ? "" : Fixed(*high, 3).c_str(),
                c.goal ? Verdict(paired <= 0.06).c_str() : "");
    // Flushing after each row shows the table as it grows and keeps finished rows if a later case
    // fails.
    std::fflush(stdout);
  }
  // The machine's load decides how far the two parts of a listing run at
  // once: it stands beside the figures.
  std::string load;
  std::ifstream("/proc/loadavg") >> load;
  std::printf("\nPairs: at least 15 for the images with a goal; load average %s after them.\n", load.c_str());
}

void Bench::HeavyDefinitions() {
  // The same bytes under another name, so that the definition files beside
  // it do not touch the other cases.
  const std::string hex = Image("heavy_4m.hex", RandomImage(4 * MiB, kImageSeed));
  // Asks for 10000 labels and 2000 blocks, using a seed other than the image's. For 4 MiB this
  // gives 2000 block labels, 1000 data labels and 7000 code labels.
  const HeavyDefinitionCounts n = WriteHeavyDefinitions(hex, 4 * MiB, 10000, 2000, kImageSeed + 1);

  // The definitions must reach the listing, or this measures nothing.
  const std::string listing = Path("heavy_4m.as");
  // check runs with definitions and sends its standard output to the listing file. It is reused
  // below with --mcu added.
  Command check = Cli(hex, true);
  check.output = listing;
  Once(check);
  const std::string text = ReadWholeFile(listing);
  // Each marker text must appear in the listing; if one is absent, the benchmark fails before any
  // time is taken.
  for (const char* expected : {"; user labels:", "; begin of const block at", "; table 0000", "tab_0000:", "f_00000",
                               "var_0000", "IOR0", "KON_", "OFS_"}) {
    if (text.find(expected) == std::string::npos) Fail(std::string("the heavy listing lacks ") + expected);
  }
  ::unlink(listing.c_str());

  std::printf("\n### Heavy definitions, random words, 4 MiB, -gnu\n\n");
  std::printf("Definitions: %d user labels, %d constant blocks, %d IO registers, %d constants and %d offsets "
              "named.\n\n",
              n.labels, n.blocks, n.ioRegisters, n.constants, n.offsets);
  std::printf("| run | time | ratio | goal (at most 1.5) |\n|---|---:|---:|---|\n");
  const auto f = Alternate({Cli(hex, false), Cli(hex, true)});
  // Runs with definitions against runs without them, as a ratio of medians rather than paired
  // runs.
  const double ratio = f[1].median() / f[0].median();
  std::printf("| without definitions (--no-defs) | %s s | 1.000 | |\n", Fixed(f[0].median(), 3).c_str());
  std::printf("| with the definitions | %s s | %s | %s |\n", Fixed(f[1].median(), 3).c_str(),
              Fixed(ratio, 3).c_str(), Verdict(ratio <= 1.5).c_str());
  std::fflush(stdout);

  // The same run with an MCU's names joining the definitions: the names
  // are looked up once per run, so the listing costs what it did.
  Command withMcu = Cli(hex, true);
  withMcu.argv.insert(withMcu.argv.end(), {"--mcu", "atmega2560"});
  // check still sends its output to the listing file, so the rerun writes the --mcu listing to the
  // same file.
  check.argv.insert(check.argv.end(), {"--mcu", "atmega2560"});
  Once(check);
  if (ReadWholeFile(listing).find("; vector 1: INT0") == std::string::npos) Fail("the --mcu listing lacks the vectors");
  ::unlink(listing.c_str());
  // m[0] is the plain heavy run and m[1] the --mcu run; each pair's ratio is --mcu over plain.
  const auto m = Alternate({Cli(hex, true), withMcu});
  std::vector<double> pairs;
  for (std::size_t i = 0; i < m[0].seconds.size() && i < m[1].seconds.size(); ++i) {
    if (m[0].seconds[i] > 0) pairs.push_back(m[1].seconds[i] / m[0].seconds[i]);
  }
  const double paired = Median(pairs);
  const auto [low, high] = std::minmax_element(pairs.begin(), pairs.end());
  std::printf("\n| heavy definitions | time | paired median ratio (spread) | goal (at most 1.05) |\n"
              "|---|---:|---:|---|\n");
  std::printf("| without an MCU | %s s | 1.000 | |\n", Fixed(m[0].median(), 3).c_str());
  std::printf("| with --mcu atmega2560 | %s s | %s (%s-%s) | %s |\n", Fixed(m[1].median(), 3).c_str(),
              Fixed(paired, 3).c_str(), pairs.empty() ? "" : Fixed(*low, 3).c_str(),
              pairs.empty() ? "" : Fixed(*high, 3).c_str(), Verdict(paired <= 1.05).c_str());
  std::fflush(stdout);
}

void Bench::PeakMemory() {
  // Both images must already exist. The random images come from Run; heavy_4m.hex and its
  // definition files come from HeavyDefinitions, which Run calls before this part.
  const std::string plain = randomImages_.at(4 * MiB);
  const std::string heavy = Path("heavy_4m.hex");
  const std::string listing = Path("peak.as");
  std::printf("\n### Peak resident memory of vorlix-cli, 4 MiB\n\n");
  std::printf("| run | peak | listing | goal (at most 40 MiB) |\n|---|---:|---:|---|\n");
  struct Case {
    std::string name;
    Command command;
  };
  const std::vector<Case> cases = {
      {"random words, --no-defs, to standard output", Cli(plain, false)},
      {"random words, heavy definitions, to standard output", Cli(heavy, true)},
      {"random words, --no-defs, -o FILE", Cli(plain, false, listing)},
  };
  for (const Case& c : cases) {
    long peak = 0;
    long parent = 0;
    Command command = c.command;
    // Runs that write to standard output have it sent to the listing file. The -o case already
    // names that file, so FileSize measures the listing in every case.
    if (command.argv.back() != listing) command.output = listing;
    // Three runs per case; the highest peak counts.
    for (int r = 0; r < 3; ++r) {
      const ProcessRun run = Once(command);
      peak = std::max(peak, run.peakKiB);
      parent = std::max(parent, run.parentKiB);
    }
    // Size in bytes, or -1 if no listing exists; it is divided by 1024 before MiBText.
    const long size = FileSize(listing);
    std::string verdict = Verdict(peak <= 40 * 1024);
    // When the measured peak is not above parentKiB, the verdict adds that figure, which the row
    // names as the benchmark's own.
    if (peak <= parent) verdict += " (no more than this benchmark's own " + MiBText(static_cast<double>(parent)) + ")";
    std::printf("| %s | %s | %s | %s |\n", c.name.c_str(), MiBText(static_cast<double>(peak)).c_str(),
                MiBText(static_cast<double>(size) / 1024.0).c_str(), verdict.c_str());
    ::unlink(listing.c_str());
    std::fflush(stdout);
  }
}

// A user label file just below the 64 MiB read limit (about 4.2 million
// labels): what reading it, and saving it back, costs in memory against the
// file's own size. Twice: with names that begin with a digit
// ("10000000"), which every run makes safe with a warning each, and with
// names that stand as they are ("m0000000").
void Bench::LargeDefinitionFile() {
  // A 64 KiB image has 32 K word addresses, the range that n % (32 * KiB) keeps every label in.
  const std::string hex = Image("deffile.hex", RandomImage(64 * KiB, kImageSeed));
  const std::string labels = hex + "." + std::string(ListExtension(ListKind::Labels));
  for (const char letter : {'1', 'm'}) {
    std::vector<std::string> entries;
    std::size_t bytes = 256;  // the head and the end line, with room to spare
    for (unsigned n = 0;; ++n) {
      char entry[32];
      // Each entry is 14 characters, for example "10000000,L0000" for n = 0 with letter 1. With CR
      // LF that makes 16 bytes per entry.
      const int length = std::snprintf(entry, sizeof entry, "%c%07X,L%04X", letter, n,
                                       static_cast<unsigned>(n % (32 * KiB)));
      bytes += static_cast<std::size_t>(length) + 2;
      // The entry that would reach kLargestTextFile is not added, so the file stays below the
      // limit.
      if (bytes >= kLargestTextFile) break;
      entries.emplace_back(entry, static_cast<std::size_t>(length));
    }
    WriteDefinitionFile(entries, labels, nullptr);
    // The file as written is kept in memory so it can be restored after the saving run, which may
    // rewrite it.
    const std::string original = ReadWholeFile(labels);
    const double fileKiB = static_cast<double>(original.size()) / 1024.0;

    std::printf("\n### A 64 MiB label file (%zu labels, names like \"%s\"%s), -gnu, 64 KiB image\n\n",
                entries.size(), entries.front().substr(0, 8).c_str(),
                letter == '1' ? ": every one made safe, with a warning" : ": kept as they are");
    // CR LF on both sides makes the search match the whole first line, not the start of another
    // label.
    const std::string first = "\r\n" + entries.front() + "\r\n";
    // Releases the millions of entry strings; the check below needs only `first`.
    entries = {};
    std::printf("| run | peak | time | peak / file size | goal (at most 4) |\n|---|---:|---:|---:|---|\n");
    Command plain = Cli(hex, true);
    Command saving = Cli(hex, true);
    saving.argv.insert(saving.argv.end(), {"--relocatable", "--save-defs"});
    const std::pair<const char*, Command> runs[] = {{"plain", plain}, {"--relocatable --save-defs", saving}};
    for (const auto& [name, c] : runs) {
      const ProcessRun run = Once(c);
      // Peak in KiB over the file's size in KiB; the goal is at most 4.
      const double ratio = static_cast<double>(run.peakKiB) / fileKiB;
      std::printf("| %s | %s | %s s | %s | %s |\n", name,
                  MiBText(static_cast<double>(run.peakKiB)).c_str(), Fixed(run.seconds, 1).c_str(),
                  Fixed(ratio, 2).c_str(), Verdict(ratio <= 4).c_str());
      std::fflush(stdout);
    }
    // The save keeps every label: the first one, made safe or not, is there.
    const std::string saved = ReadWholeFile(labels);
    // The first label passes either as written or with an underscore put before it, the form
    // checked for the names that begin with a digit.
    if (saved.find(first) == std::string::npos && saved.find("\r\n_" + first.substr(2)) == std::string::npos) {
      Fail("the saved label file lost its first label");
    }
    // Writes the generated file back, undoing what the saving run did to it.
    WriteFileAtomically(labels, original);
  }
}

void Bench::Scaling() {
  std::printf("\n### Time against image size, random words, -gnu --no-defs\n\n");
  std::printf("| image | time | per MiB | listing lines |\n|---|---:|---:|---:|\n");
  std::map<std::size_t, double> times;
  // The map iterates in ascending size, so the table runs from 64 KiB to 8 MiB.
  for (const auto& [bytes, hex] : randomImages_) {
    const std::string listing = Path("scale.as");
    Command count = Cli(hex, false);
    count.output = listing;
    // An untimed run to a file counts the listing's lines; the timed runs below write to
    // /dev/null.
    Once(count);
    const std::string text = ReadWholeFile(listing);
    const long lines = static_cast<long>(std::count(text.begin(), text.end(), '\n'));
    ::unlink(listing.c_str());
    // With one command, Alternate gives a warm-up run plus --runs timed runs of that command
    // alone.
    const auto f = Alternate({Cli(hex, false)});
    times[bytes] = f[0].median();
    std::printf("| %s | %s s | %s s | %ld |\n", SizeName(bytes).c_str(), Fixed(times[bytes], 4).c_str(),
                Fixed(times[bytes] / (static_cast<double>(bytes) / MiB), 4).c_str(), lines);
    std::fflush(stdout);
  }
  // Both sizes must be in randomImages_; time that grows linearly with size gives 2.
  const double ratio = times.at(8 * MiB) / times.at(4 * MiB);
  std::printf("\n8 MiB against 4 MiB: %s (goal at most 2.2: %s)\n", Fixed(ratio, 3).c_str(),
              Verdict(ratio <= 2.2).c_str());
}

// An image of `bytes` bytes that repeats `words` (instruction words).
std::vector<std::uint8_t> RepeatedWords(std::size_t bytes, const std::vector<std::uint16_t>& words) {
  // Little-endian words cycled in order: with three words, index i/2 % 3 runs 0, 1, 2, 0 and so
  // on. words must not be empty, and an odd last byte stays zero.
  std::vector<std::uint8_t> image(bytes);
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    const std::uint16_t w = words[i / 2 % words.size()];
    image[i] = static_cast<std::uint8_t>(w);
    image[i + 1] = static_cast<std::uint8_t>(w >> 8);
  }
  return image;
}

void Bench::Analysis() {
  std::printf("\n### --analyse against the plain run, -gnu --no-defs\n\n");
  std::printf("Ratios are medians of the ratios of runs in turn; CPU is user and system time, which other load on "
              "the machine sways less than the wall clock. Goals: CPU ratio at most 3 on 4 MiB of random words and "
              "at most 1.5 on the firmware repeated to 4 MiB; peak at most 300 MB on any 8 MiB image.\n\n");
  std::printf("| image | plain | --analyse | paired median ratio | CPU ratio | peak memory plain / --analyse | goal "
              "|\n|---|---:|---:|---:|---:|---:|---|\n");
  // A goal of a case: the most CPU ratio (0: none) and the most peak in
  // bytes (0: none).
  struct Case {
    std::string name;
    std::string hex;
    double mostCpuRatio = 0;
    double mostPeakBytes = 0;
    bool scratch = false;  // written for this part only
  };
  // Decimal megabytes, compared with peakKiB * 1024.
  constexpr double kMostPeakBytes = 300e6;
  std::map<std::size_t, double> times;
  std::vector<Case> cases;
  for (const std::size_t bytes : {1 * MiB, 2 * MiB, 4 * MiB, 8 * MiB}) {
    // Only the 4 MiB case gets a CPU goal (3), and only the 8 MiB case gets a peak goal.
    cases.push_back({"random words, " + SizeName(bytes), randomImages_.at(bytes), bytes == 4 * MiB ? 3.0 : 0.0,
                     bytes == 8 * MiB ? kMostPeakBytes : 0.0});
  }
  if (!firmware4M_.empty()) cases.push_back({"firmware, 4 MiB", firmware4M_, 1.5, 0.0});
  // Code that is all jump targets, and computed jumps whose every target
  // is a function of its own.
  cases.push_back({"rjmp .+0, 8 MiB", Image("rjmp_8m.hex", RepeatedWords(8 * MiB, {0xC000})), 0.0, kMostPeakBytes, true});
  cases.push_back({"ldi r30 / ldi r31 / ijmp, 8 MiB", Image("ijmp_8m.hex", RepeatedWords(8 * MiB, {0xE1E2, 0xE3F4, 0x9409})),
                   0.0, kMostPeakBytes, true});
  auto pairedRatio = [](const std::vector<double>& plain, const std::vector<double>& analysed) {
    std::vector<double> pairs;
    for (std::size_t i = 0; i < plain.size() && i < analysed.size(); ++i) {
      if (plain[i] > 0) pairs.push_back(analysed[i] / plain[i]);
    }
    return Median(pairs);
  };
  for (const Case& c : cases) {
    Command analysed = Cli(c.hex, false);
    analysed.argv.push_back("--analyse");
    // Plain and --analyse runs alternate, neither with definitions.
    const auto f = Alternate({Cli(c.hex, false), analysed});
    const double ratio = pairedRatio(f[0].seconds, f[1].seconds);
    // The CPU ratio pairs user-plus-system times the same way the wall-clock ratio pairs seconds.
    const double cpuRatio = pairedRatio(f[0].cpuSeconds, f[1].cpuSeconds);
    // A case whose image is one of the random images records its --analyse median under that size,
    // for the growth check after the loop.
    for (const auto& [bytes, image] : randomImages_) {
      if (image == c.hex) times[bytes] = f[1].median();
    }
    std::string goal;
    if (c.mostCpuRatio > 0) goal = "CPU at most " + Fixed(c.mostCpuRatio, 1) + ": " + Verdict(cpuRatio <= c.mostCpuRatio);
    if (c.mostPeakBytes > 0) {
      // peakKiB * 1024 gives bytes to compare with 300e6.
      goal += std::string(goal.empty() ? "" : "; ") + "peak at most 300 MB: " +
              Verdict(static_cast<double>(f[1].peakKiB) * 1024.0 <= c.mostPeakBytes);
    }
    std::printf("| %s | %s s | %s s | %s | %s | %s / %s | %s |\n", c.name.c_str(), Fixed(f[0].median(), 3).c_str(),
                Fixed(f[1].median(), 3).c_str(), Fixed(ratio, 3).c_str(), Fixed(cpuRatio, 3).c_str(),
                MiBText(static_cast<double>(f[0].peakKiB)).c_str(), MiBText(static_cast<double>(f[1].peakKiB)).c_str(),
                goal.c_str());
    std::fflush(stdout);
    if (c.scratch) ::unlink(c.hex.c_str());
  }
  // times holds 1, 2, 4 and 8 MiB from the random cases, so both lookups succeed.
  const double growth = times.at(8 * MiB) / times.at(4 * MiB);
  std::printf("\n--analyse, 8 MiB against 4 MiB: %s (linear: at most 2.2: %s)\n", Fixed(growth, 3).c_str(),
              Verdict(growth <= 2.2).c_str());
}

void Bench::Desktop() {
  if (o_.desktop.empty()) {
    std::printf("\n### Desktop program\n\nNot measured: no desktop program was given.\n");
    return;
  }
  std::printf("\n### Desktop program (-gnu, under Xvfb)\n\n");
  std::printf("Shown: from the window's start to the status line that counts the listing's lines. Total: the "
              "whole process, closing included.\n\n");
  std::printf("| image | shown | total | peak memory | listing | peak / listing |\n|---|---:|---:|---:|---:|---:|\n");
  const std::string script = Path("desktop_script.txt");
  {
    // The stream closes at the end of this block, so the script file is complete before the
    // desktop program reads it.
    std::ofstream s(script);
    // The freshly shown listing counts as unsaved: save it, so that closing
    // asks nothing.
    s << "wait-status Reassembly is\nprint-elapsed\nkey Ctrl+S\nclose\n";
  }
  for (const std::size_t bytes : {256 * KiB, 4 * MiB}) {
    const std::string hex = randomImages_.at(bytes);
    const std::string listing = Path("desktop.as");
    Command size = Cli(hex, false);
    size.output = listing;
    // A vorlix-cli run without definitions gives the listing size that the peak is divided by in
    // the last column.
    Once(size);
    const long listingBytes = FileSize(listing);
    ::unlink(listing.c_str());

    std::vector<double> shown;
    std::vector<double> total;
    long peak = 0;
    const std::string timeFile = Path("desktop_time.txt");
    const std::string out = Path("desktop_out.txt");
    for (int r = 0; r < 3; ++r) {
      // timeout ends the run after 600 seconds, and xvfb-run gives it a display. /usr/bin/time -f
      // %M writes the maximum resident set size in KiB to timeFile, and the program's own output
      // goes to desktop_out.txt.
      const Command c{"vorlix",
                      {"timeout", "600", "xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "/usr/bin/time", "-f", "%M", "-o", timeFile,
                       o_.desktop, "-gnu", hex},
                      out,
                      {"VORLIX_TEST_SCRIPT=" + script, "SOURCE_DATE_EPOCH=0"}};
      const ProcessRun run = Once(c);
      total.push_back(run.seconds);
      const std::string printed = ReadWholeFile(out);
      // "elapsed ms: " is 12 characters long; atof reads the number after it, and dividing by 1000
      // gives seconds.
      const std::size_t at = printed.find("elapsed ms: ");
      if (at == std::string::npos) Fail("the desktop program printed no elapsed time:\n" + printed);
      shown.push_back(std::atof(printed.c_str() + at + 12) / 1000.0);
      std::string peakText = ReadWholeFile(timeFile);
      // /usr/bin/time may put a note before the figure: the last line counts.
      while (!peakText.empty() && (peakText.back() == '\n' || peakText.back() == '\r')) peakText.pop_back();
      // find_last_of gives npos for a single line, and npos + 1 wraps to 0, so the whole text is
      // read.
      peak = std::max(peak, std::atol(peakText.substr(peakText.find_last_of('\n') + 1).c_str()));
    }
    ::unlink((hex + ".asm").c_str());
    // The last column is peak * 1024 over the listing's bytes: how many times the listing's size
    // the process held at most.
    std::printf("| random words, %s | %s s | %s s | %s | %s | %s |\n", SizeName(bytes).c_str(),
                Fixed(Median(shown), 2).c_str(), Fixed(Median(total), 2).c_str(),
                MiBText(static_cast<double>(peak)).c_str(),
                MiBText(static_cast<double>(listingBytes) / 1024.0).c_str(),
                Fixed(static_cast<double>(peak) * 1024.0 / static_cast<double>(listingBytes), 1).c_str());
    std::fflush(stdout);
  }
}

void Bench::Inputs() {
  std::printf("\n### Inputs that say much about little\n\n");
  const std::string srec = Path("one_byte_records.srec");
  const std::string hex = Path("one_byte_records.hex");
  // 64 MiB of S1 lines is about 4.79 million records, all within a 64 KiB image.
  WriteOneByteRecords(srec, hex, 64 * MiB);
  long peak[2] = {0, 0};
  const std::string files[2] = {hex, srec};
  for (int f = 0; f < 2; ++f) {
    // files[0] is the Intel HEX file and files[1] the S-record file; each gets three runs and
    // keeps its highest peak.
    for (int r = 0; r < 3; ++r) peak[f] = std::max(peak[f], Once(Cli(files[f], false)).peakKiB);
  }
  std::printf("| 64 MiB of 1-byte records, a 64 KiB image | peak | goal (S-records at most 2 x Intel HEX) |\n"
              "|---|---:|---|\n");
  std::printf("| Intel HEX | %s | |\n", MiBText(static_cast<double>(peak[0])).c_str());
  std::printf("| S-records (S1) | %s | %s |\n", MiBText(static_cast<double>(peak[1])).c_str(),
              Verdict(peak[1] <= 2 * peak[0]).c_str());
  ::unlink(srec.c_str());
  ::unlink(hex.c_str());

  // Runs in this process, not as a child, so the figure covers AddInputDefinitions alone on
  // 1,000,000 objects and 100,000 blocks.
  const double seconds = InputObjectsAgainstUserBlocks(1000000, 100000);
  std::printf("\n| 1 M flash objects of an ELF file against 100 k user constant blocks | time |\n|---|---:|\n");
  std::printf("| joined to the definitions | %s s |\n", Fixed(seconds, 3).c_str());
  std::fflush(stdout);
}

void Bench::Run() {
  Machine();
  // Six random images from one seed, so each is the start of every larger one. Names use the size
  // in KiB, so 8 MiB becomes random_8192k.hex. Every part takes its images from here.
  for (const std::size_t bytes : {64 * KiB, 256 * KiB, 1 * MiB, 2 * MiB, 4 * MiB, 8 * MiB}) {
    randomImages_[bytes] = Image("random_" + std::to_string(bytes / KiB) + "k.hex", RandomImage(bytes, kImageSeed));
  }
  if (!o_.firmware.empty()) {
    // The firmware is read once and tiled to 4 MiB; the 256 KiB firmware case is derived from that
    // file.
    const std::vector<std::uint8_t> firmware = ReadImage(o_.firmware);
    if (firmware.empty()) Fail(o_.firmware + " is no Intel HEX");
    std::printf("Firmware images: %s (%zu bytes) repeated.\n", FileNamePart(o_.firmware).c_str(), firmware.size());
    firmware4M_ = Image("firmware_4m.hex", TiledImage(firmware, 4 * MiB));
  }
  // Parts run in this order; PeakMemory relies on the heavy image that HeavyDefinitions writes
  // before it.
  const std::vector<std::pair<std::string, void (Bench::*)()>> parts = {
      {"objdump", &Bench::AgainstObjdump}, {"heavy", &Bench::HeavyDefinitions}, {"memory", &Bench::PeakMemory},
      {"scaling", &Bench::Scaling},        {"analysis", &Bench::Analysis},      {"desktop", &Bench::Desktop},
      {"inputs", &Bench::Inputs},          {"deffile", &Bench::LargeDefinitionFile}};
  for (const auto& [name, part] : parts) {
    // Without --only every part runs; otherwise only the named one does. A Fail in any part stops
    // the parts after it.
    if (o_.only.empty() || o_.only == name) (this->*part)();
  }
}

}  // namespace

}  // namespace vorlix

int main(int argc, char** argv) {
  try {
    vorlix::Bench bench(vorlix::ParseOptions(argc, argv));
    bench.Run();
    return 0;
  } catch (const std::exception& e) {
    // Flushing stdout first puts the finished tables ahead of the error message when both streams
    // go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "vorlix-bench: %s\n", e.what());
    return 1;
  }
}
