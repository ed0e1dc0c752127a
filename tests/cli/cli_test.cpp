// vorlix-cli as a user runs it: the built program, started without a shell.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// The test's own environment, copied into each child's environment by Exec.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The build passes both directories in as macros, so the tests run the built program and the
// examples from the source tree.
const std::string kCli = VORLIX_BINARY_DIR "/bin/vorlix-cli";
const std::string kExamples = VORLIX_SOURCE_DIR "/examples";

struct Result {
  // Stays -1 when the pipes cannot be made.
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

// Runs `program` with `args`; `env` adds to (or, with an empty value,
// removes from) the environment; `stdoutFile` redirects standard output;
// `cwd` is the working directory.
Result Exec(const std::string& program, const std::vector<std::string>& args,
           const std::map<std::string, std::string>& env = {},
           const std::string& stdoutFile = "", const std::string& cwd = "") {
  // Every inherited variable whose name env does not mention is kept; the names env mentions are
  // dropped here and added back below only with a non-empty value, so {"PATH", dir} replaces PATH
  // and {"X", ""} removes X.
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (env.count(entry.substr(0, entry.find('='))) == 0) environment.push_back(entry);
  }
  for (const auto& [name, value] : env) {
    if (!value.empty()) environment.push_back(name + "=" + value);
  }
  // The program path is also argv[0]; the const_casts only satisfy execve's signature, and the
  // strings stay alive until the exec.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  int outPipe[2], errPipe[2];
  // On a pipe failure the default Result comes back with status -1.
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Standard input is /dev/null, so the program can never wait for input.
    const int devNull = ::open("/dev/null", O_RDONLY);
    ::dup2(devNull, 0);
    if (stdoutFile.empty()) {
      ::dup2(outPipe[1], 1);
    } else {
      // The file is opened without O_CREAT or O_TRUNC, so it must exist already; the tests pass
      // /dev/full here.
      const int fd = ::open(stdoutFile.c_str(), O_WRONLY);
      ::dup2(fd, 1);
    }
    ::dup2(errPipe[1], 2);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    // In the child only: exit status 126 means chdir failed and 127 that execve failed; _exit
    // leaves out the exit handlers the child copied from the test process.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  Result result;
  // Reading both pipes through poll means a child that fills one pipe while the test waits on the
  // other cannot block.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // A finished pipe gets fd -1, which poll skips, and open counts down until both have ended.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char chunk[65536];
      // A read of 0 (end of file) or an error closes that pipe.
      const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        sinks[i]->append(chunk, static_cast<size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A signal is folded into the status as 128 plus its number, so SIGKILL (9) reads as 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// Reads the file's bytes unchanged; a missing file gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Binary mode keeps the CR LF line ends the tests write as they are.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class CliTest : public ::testing::Test {
 protected:
  // Each test gets its own directory under /tmp, removed again in TearDown.
  void SetUp() override {
    char pattern[] = "/tmp/vorlix_cli_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The example with its definition files, and an empty settings file so
    // that a vorlix.ini beside the program does not count.
    for (const auto& entry : fs::directory_iterator(kExamples)) {
      // Copies the example hex file and every file whose name begins with it, that is its
      // definition files.
      const std::string name = entry.path().filename();
      if (name.starts_with("uart_m328p.hex")) fs::copy_file(entry.path(), dir_ + "/" + name);
    }
    hex_ = dir_ + "/uart_m328p.hex";
    settings_ = dir_ + "/empty.ini";
    WriteFile(settings_, "");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A run with a fixed listing time and the empty settings file.
  Result Listing(std::vector<std::string> args,
                 std::map<std::string, std::string> env = {}) {
    args.push_back("--settings");
    args.push_back(settings_);
    env.emplace("SOURCE_DATE_EPOCH", "1700000000");
    return Exec(kCli, args, env);
  }

  // Sorted names, so a listing of the directory can be compared with a fixed vector.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_, hex_, settings_;
};

TEST_F(CliTest, HelpAndVersion) {
  for (const char* help : {"--help", "-h"}) {
    const Result r = Exec(kCli, {help});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with("usage: vorlix-cli ")) << r.out;
    EXPECT_TRUE(Contains(r.out, "--no-defs"));
    EXPECT_EQ(r.err, "");
  }
  const Result version = Exec(kCli, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "vorlix-cli 3.2.0\n");
  EXPECT_EQ(version.err, "");
}

// Every usage error exits with 2, writes nothing to standard output, and puts the prefix, the
// problem and then the usage on standard error.
TEST_F(CliTest, WrongUsageExitsTwoWithTheProblemAndTheUsage) {
  struct Case {
    std::vector<std::string> args;
    const char* problem;
  };
  const Case cases[] = {
      {{}, "no hex file given"},
      {{"a.hex", "b.hex"}, "more than one hex file"},
      {{"-x", "a.hex"}, "unknown option '-x'"},
      {{"-GNU", "a.hex"}, "unknown option '-GNU'"},
      {{"-gnu", "a.hex", "-iar"}, "two dialect switches"},
      {{"a.hex", "-o"}, "option -o needs a file name"},
      {{"a.hex", "--settings"}, "option --settings needs a file name"},
      {{"a.hex", "--settings="}, "option --settings needs a file name"},
      {{"a.hex", "-o", "x", "--output=y"}, "given twice"},
      {{"a.hex", "--mcu"}, "option --mcu needs an MCU name"},
      {{"a.hex", "--mcu", "atmega328x"}, "unknown MCU 'atmega328x'; closest: atmega328 "},
      {{"a.hex", "--mcu=tiny85"}, "unknown MCU 'tiny85'; closest: attiny85 "},
      {{"--assemble"}, "option --assemble needs a listing"},
      {{"--verify", "a.hex"}, "--verify needs --assemble LISTING"},
      {{"--assemble", "x.s", "a.hex"}, "and no INPUT ('a.hex')"},
      {{"--assemble", "x.s", "-gnu"}, "--assemble takes only -o HEX and --verify ORIGINAL"},
      {{"--assemble", "x.s", "--mcu", "atmega328p"}, "--assemble takes only"},
  };
  for (const Case& c : cases) {
    const Result r = Exec(kCli, c.args);
    EXPECT_EQ(r.status, 2) << c.problem;
    EXPECT_EQ(r.out, "") << c.problem;
    EXPECT_TRUE(r.err.starts_with("vorlix-cli: ")) << r.err;
    EXPECT_TRUE(Contains(r.err, c.problem)) << r.err;
    EXPECT_TRUE(Contains(r.err, "\nusage: vorlix-cli ")) << r.err;
  }
}

// With SOURCE_DATE_EPOCH fixed, the time line in the listing is fixed too, and two runs give
// identical bytes.
TEST_F(CliTest, ListingGoesToStandardOutputWithCrLfAndAFixedTime) {
  const Result r = Listing({hex_});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with("; reassembly of \"uart_m328p.hex\"\r\n")) << r.out.substr(0, 80);
  EXPECT_TRUE(Contains(r.out, "\r\n; at 2023/11/14 - 22:13:20\r\n"));
  EXPECT_TRUE(r.out.ends_with("\r\n;<eof>\r\n"));
  // Each line feed must follow a carriage return; a line feed at byte 0 fails as well.
  for (size_t i = r.out.find('\n'); i != std::string::npos; i = r.out.find('\n', i + 1)) {
    ASSERT_TRUE(i > 0 && r.out[i - 1] == '\r') << "bare LF at byte " << i;
  }
  // The same input and epoch give the same bytes.
  EXPECT_EQ(Listing({hex_}).out, r.out);
}

TEST_F(CliTest, SwitchStandsBeforeOrAfterTheFile) {
  const Result before = Listing({"-gnu", hex_});
  const Result after = Listing({hex_, "-gnu"});
  ASSERT_EQ(before.status, 0) << before.err;
  EXPECT_TRUE(Contains(before.out, "\r\n; for GNU assembler\r\n"));
  EXPECT_EQ(after.out, before.out);
  // "--" ends the options; a file name after it may begin with "-".
  fs::copy_file(hex_, dir_ + "/-odd.hex");
  // Run from the test directory with a relative name, so "-odd.hex" only reaches the program as a
  // file because of the "--" before it.
  const Result dashed = Exec(kCli, {"-iar", "--settings", settings_, "--", "-odd.hex"},
                            {{"SOURCE_DATE_EPOCH", "0"}}, "", dir_);
  EXPECT_EQ(dashed.status, 0) << dashed.err;
  EXPECT_TRUE(dashed.out.starts_with("; reassembly of \"-odd.hex\"\r\n"));
  EXPECT_TRUE(Contains(dashed.out, "\r\n; for IAR assembler\r\n"));
}

// The switch wins over the settings file, and the settings file over the Atmel default.
TEST_F(CliTest, DialectComesFromTheSwitchThenTheSettingsThenAtmel) {
  const Result none = Listing({hex_});
  EXPECT_TRUE(Contains(none.out, "\r\n; for Atmel AVR assembler\r\n"));

  WriteFile(settings_, "DefaultOutputMode=-iar\r\n");
  const Result fromSettings = Listing({hex_});
  EXPECT_TRUE(Contains(fromSettings.out, "\r\n; for IAR assembler\r\n"));
  const Result fromSwitch = Listing({"-icctiny", hex_});
  EXPECT_TRUE(Contains(fromSwitch.out, "\r\n; for ICCtiny assembler\r\n"));

  // A value with a blank in front is no switch: Atmel.
  WriteFile(settings_, "DefaultOutputMode= -gnu\r\n");
  EXPECT_TRUE(Contains(Listing({hex_}).out, "\r\n; for Atmel AVR assembler\r\n"));
}

// The settings replace the separator line and put their text before each external call.
TEST_F(CliTest, SettingsFileShapesTheListing) {
  WriteFile(settings_, "OutCommonSeparator=;=====\r\nOutExtCallBefore=; calling\r\n");
  const Result r = Listing({hex_});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "\r\n;=====\r\n"));
  EXPECT_FALSE(Contains(r.out, "\r\n;---------------------------------------\r\n"));
  EXPECT_TRUE(Contains(r.out, "\r\n; calling\r\n\tcall\t"));
}

// The copy lies in the test directory, so its vorlix.ini is the file beside the program.
TEST_F(CliTest, VorlixIniBesideTheProgramIsTheDefaultSettingsFile) {
  // A copy of the program in a directory of its own, with its vorlix.ini.
  const std::string program = dir_ + "/vorlix-cli";
  fs::copy_file(kCli, program);
  const std::map<std::string, std::string> env{{"SOURCE_DATE_EPOCH", "0"}};
  const Result without = Exec(program, {hex_}, env);
  ASSERT_EQ(without.status, 0) << without.err;
  EXPECT_TRUE(Contains(without.out, "; for Atmel AVR assembler"));

  WriteFile(dir_ + "/vorlix.ini", "DefaultOutputMode=-gnu\r\n");
  EXPECT_TRUE(Contains(Exec(program, {hex_}, env).out, "; for GNU assembler"));
  // --settings names another file instead.
  EXPECT_TRUE(Contains(Exec(program, {hex_, "--settings", settings_}, env).out,
                       "; for Atmel AVR assembler"));
}

// The definition files beside the hex file give the MCU head, the user label "main" and the
// constant block list; with --no-defs all of them are gone and the default label L008D stands.
TEST_F(CliTest, DefinitionFilesBesideTheHexFileUnlessNoDefs) {
  const Result with = Listing({hex_});
  const Result without = Listing({hex_, "--no-defs"});
  ASSERT_EQ(with.status, 0) << with.err;
  ASSERT_EQ(without.status, 0) << without.err;
  // Labels file: user names; IO registers file: the MCU head and names;
  // constant blocks file: the block list in the header.
  EXPECT_TRUE(Contains(with.out, "\r\n; AVR_TYPE=ATMEGA328P\r\n"));
  EXPECT_TRUE(Contains(with.out, "\r\nmain:\t; was L008D\r\n"));
  EXPECT_TRUE(Contains(with.out, "; const blocks:"));
  EXPECT_TRUE(Contains(with.out, "UDR0"));
  EXPECT_FALSE(Contains(without.out, "AVR_TYPE=ATMEGA328P"));
  EXPECT_FALSE(Contains(without.out, "main:"));
  EXPECT_FALSE(Contains(without.out, "; const blocks:"));
  EXPECT_FALSE(Contains(without.out, "UDR0"));
  EXPECT_TRUE(Contains(without.out, "\r\nL008D:\r\n"));

  // Only the files that exist are read: without the labels file the
  // other two still count.
  fs::remove(hex_ + ".vrlx_lbl");
  const Result partial = Listing({hex_});
  EXPECT_TRUE(Contains(partial.out, "; AVR_TYPE=ATMEGA328P"));
  EXPECT_FALSE(Contains(partial.out, "main:"));
}

TEST_F(CliTest, McuListPrintsTheKnownNames) {
  const Result r = Exec(kCli, {"--mcu", "list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with("at")) << r.out.substr(0, 40);
  for (const char* name : {"\natmega328p\n", "\nattiny85\n", "\natmega2560\n"})
    EXPECT_TRUE(Contains(r.out, name)) << name;
}

// The MCU named by --mcu gives the head in lower case and the register names, without touching the
// files beside the hex file.
TEST_F(CliTest, McuNamesRegistersAndSetsTheMcuForThisRunOnly) {
  const std::vector<std::string> before = Files();
  const std::string ior = ReadFile(hex_ + ".vrlx_ior");
  const Result r = Listing({hex_, "--no-defs", "--mcu", "ATmega328P"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "\r\n; AVR_TYPE=atmega328p\r\n; FLASH_SIZE=32KB\r\n; SRAM_START=0x100\r\n"));
  EXPECT_TRUE(Contains(r.out, "\r\n.equ\tUDR0\t= 0xC6\r\n"));
  EXPECT_TRUE(Contains(r.out, "\r\n.equ\tSREG\t= 0x3F\r\n"));
  EXPECT_FALSE(Contains(r.out, "\tp3F"));
  // Nothing beside the hex file changes.
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(ReadFile(hex_ + ".vrlx_ior"), ior);
}

TEST_F(CliTest, UserIoNamesAndHeadWinOverTheMcu) {
  // The user's file names SREG "FLAGS" and leaves SPL (0x3D) to its
  // default; its head names another MCU than --mcu.
  std::string ior = ReadFile(hex_ + ".vrlx_ior");
  // "\r\nSREG\r\n" is 8 characters and "\r\nSPL\r\n" is 7; the "/p3D" put in its place is the
  // disabled default name, so the file no longer names SPL itself.
  ior.replace(ior.find("\r\nSREG\r\n"), 8, "\r\nFLAGS\r\n");
  ior.replace(ior.find("\r\nSPL\r\n"), 7, "\r\n/p3D\r\n");
  WriteFile(hex_ + ".vrlx_ior", ior);
  const Result plain = Listing({hex_});
  // The user's head and the name FLAGS win over atmega88, while the address the file left to its
  // default takes the MCU's name SPL.
  const Result r = Listing({hex_, "--mcu", "atmega88"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "\r\n; AVR_TYPE=ATMEGA328P\r\n"));
  EXPECT_FALSE(Contains(r.out, "atmega88"));
  EXPECT_TRUE(Contains(r.out, "\r\n.equ\tFLAGS\t= 0x3F\r\n"));
  EXPECT_TRUE(Contains(plain.out, "\r\n.equ\tp3D\t= 0x3D\r\n"));
  EXPECT_TRUE(Contains(r.out, "\r\n.equ\tSPL\t= 0x3D\r\n"));
}

TEST_F(CliTest, McuAutoTakesTheTypeOfTheIoRegistersHead) {
  // A head naming ATmega328P over names that are all defaults.
  std::string ior = "/# This file is maintained by Vorlix. Please do not change.\r\n"
                    "AVR_TYPE=ATMEGA328P\r\nFLASH_SIZE=32KB; SRAM_START=0x100\r\n/#\r\n";
  // Entries 0..63 get the names /p00../p3F and the rest the address i + 32, so entry 64 is /p060
  // and entry 223 is /p0FF: every name is a default.
  for (int i = 0; i < 224; ++i) {
    char entry[16];
    std::snprintf(entry, sizeof entry, i < 64 ? "/p%02X\r\n" : "/p%03X\r\n", i < 64 ? i : i + 32);
    ior += entry;
  }
  ior += "/eof/\r\n";
  WriteFile(hex_ + ".vrlx_ior", ior);
  const Result plain = Listing({hex_});
  const Result r = Listing({hex_, "--mcu", "auto"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(Contains(plain.out, "UDR0"));
  EXPECT_TRUE(Contains(r.out, "\r\n.equ\tUDR0\t= 0xC6\r\n"));

  // Neither a head nor an MCU of the input's: the listing goes without MCU
  // names, and says so on standard error; no error.
  const Result noFile = Listing({hex_, "--no-defs", "--mcu", "auto"});
  EXPECT_EQ(noFile.status, 0);
  EXPECT_TRUE(Contains(noFile.err, "--mcu auto: no IO registers file beside")) << noFile.err;
  EXPECT_TRUE(Contains(noFile.err, "the listing has no MCU names")) << noFile.err;
  EXPECT_TRUE(Contains(noFile.out, ";<eof>\r\n"));
  EXPECT_FALSE(Contains(noFile.out, "UDR0"));
  // Replaces all 10 characters of ATMEGA328P, giving a type no MCU table knows.
  ior.replace(ior.find("ATMEGA328P"), 10, "Z80");
  WriteFile(hex_ + ".vrlx_ior", ior);
  const Result unknown = Listing({hex_, "--mcu", "auto"});
  EXPECT_EQ(unknown.status, 0);
  EXPECT_TRUE(Contains(unknown.err, "names no MCU that --mcu knows")) << unknown.err;
  EXPECT_FALSE(Contains(unknown.out, "UDR0"));
}

TEST_F(CliTest, OutputFileIsReplacedWholeAndOnlyOnSuccess) {
  const std::string out = dir_ + "/listing.asm";
  WriteFile(out, "previous listing\r\n");
  ::chmod(out.c_str(), 0640);
  const Result r = Listing({hex_, "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(out), Listing({hex_}).out);
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the file's rights survive the replace
  // "-" as the output name means standard output.
  EXPECT_EQ(Listing({hex_, "--output=-"}).out, Listing({hex_}).out);

  // A failing run leaves the previous file as it was, and no temporary file.
  WriteFile(out, "previous listing\r\n");
  const std::string bad = dir_ + "/bad.hex";
  WriteFile(bad, ":00000001FF\r\n");
  // A file with only an end record fails with exit 1; the old listing stays and the directory
  // holds no other file.
  EXPECT_EQ(Listing({bad, "-o", out}).status, 1);
  EXPECT_EQ(ReadFile(out), "previous listing\r\n");
  const std::vector<std::string> expected = {
      "bad.hex",          "empty.ini",           "listing.asm",        "uart_m328p.hex",
      "uart_m328p.hex.vrlx_cbl", "uart_m328p.hex.vrlx_ior", "uart_m328p.hex.vrlx_lbl"};
  EXPECT_EQ(Files(), expected);
}

TEST_F(CliTest, FilesThatAreNoIntelHex) {
  struct Case {
    const char* name;
    const char* text;
  };
  // Each case must exit with 1, write nothing to standard output and name the file in the message.
  const Case cases[] = {
      {"end_only.hex", ":00000001FF\r\n"},
      {"empty.hex", ""},
      {"text.hex", "hello world\r\n"},
      {"zero_count.hex", ":00000000FF\r\n:00000001FF\r\n"},
      // The header reads, so the measure passes; the fill finds the bad digit.
      {"bad_data.hex", ":0400000001020G04E5\r\n:00000001FF\r\n"},
  };
  for (const Case& c : cases) {
    const std::string path = dir_ + "/" + c.name;
    WriteFile(path, c.text);
    const Result r = Listing({"-gnu", path});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, std::string("vorlix-cli: \"") + c.name + "\" is no intel hex.\n");
  }
}

TEST_F(CliTest, FileErrorsNameTheFileAndTheReason) {
  const std::string missing = dir_ + "/missing.hex";
  Result r = Listing({missing});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The reason is the system's error text for the failing file.
  EXPECT_EQ(r.err, "vorlix-cli: " + missing + ": No such file or directory\n");

  r = Listing({dir_});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("vorlix-cli: " + dir_ + ": ")) << r.err;

  const std::string missingIni = dir_ + "/none.ini";
  r = Exec(kCli, {hex_, "--settings", missingIni});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vorlix-cli: " + missingIni + ": No such file or directory\n");

  const std::string unwritable = dir_ + "/no/such/dir/out.asm";
  r = Listing({hex_, "-o", unwritable});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vorlix-cli: " + unwritable + ": No such file or directory\n");

  // A full disk on standard output is a failure too.
  r = Exec(kCli, {hex_, "--settings", settings_}, {}, "/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vorlix-cli: standard output: No space left on device\n");
}

TEST_F(CliTest, OddImageEndIsMadeEven) {
  // Three data bytes: the image end is made even and the listing written.
  const std::string odd = dir_ + "/odd.hex";
  // Three bytes at 0..2 end at 3, which is made even as 4, so the last flash byte address is
  // 0x0003.
  WriteFile(odd, ":03000000112233B7\r\n:00000001FF\r\n");
  const Result r = Listing({"-gnu", odd});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "; last flash byte address = 0x0003\r\n"));
}

}  // namespace

// The other input formats, their options, and the warning of a hex file
// with wrong checksums.
TEST_F(CliTest, InputFormatsAndTheirOptions) {
  const std::string data = std::string(VORLIX_SOURCE_DIR) + "/tests/input/data/";
  const std::string elf = dir_ + "/prog.elf";
  fs::copy_file(data + "prog.elf", elf);
  const std::string bin = dir_ + "/prog.bin";
  fs::copy_file(data + "prog.bin", bin);

  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err;  // all of standard error ("" for none)
  };
  // The whole of standard error is compared; a run without an error writes nothing there.
  const Case cases[] = {
      {{"-gnu", elf}, 0, ""},
      {{"-gnu", bin, "--base", "0x0"}, 0, ""},
      {{"-gnu", hex_, "--base", "0x100"}, 2,
       "vorlix-cli: --base applies to a raw binary only, and \"uart_m328p.hex\" is read as ihex (--format bin "
       "reads it as one).\n"},
      {{"-gnu", hex_, "--format", "elf"}, 1, "vorlix-cli: \"uart_m328p.hex\": not an ELF file.\n"},
      {{"-gnu", elf, "--format", "srec"}, 1, "vorlix-cli: \"prog.elf\": line 1: not an S-record.\n"},
      {{"-gnu", "-", "--save-defs"}, 2,
       "vorlix-cli: --save-defs needs --defs-name NAME with standard input: its definition files go beside "
       "NAME.\n"},
  };
  for (const Case& c : cases) {
    const Result r = Listing(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[1];
    EXPECT_EQ(r.err, c.err) << c.args[1];
    // Standard output holds a listing exactly when the run succeeds.
    EXPECT_EQ(r.out.empty(), c.status != 0) << c.args[1];
  }

  // An unknown option value is wrong usage.
  EXPECT_EQ(Listing({"-gnu", elf, "--format", "hex"}).status, 2);
  // A base this far up is refused as wrong usage, not as a failed run.
  EXPECT_EQ(Listing({"-gnu", bin, "--base", "0x800000"}).status, 2);
}

// An avr-gcc ELF file names the MCU it was built for (atmega328p): that MCU
// names the registers and vectors unless --mcu or the user's head names one.
TEST_F(CliTest, ElfFileSelectsTheMcuItWasBuiltFor) {
  const std::string elf = dir_ + "/prog.elf";
  fs::copy_file(std::string(VORLIX_SOURCE_DIR) + "/tests/input/data/prog.elf", elf);
  // Writes an IO registers file beside the ELF whose head names the given AVR type.
  const auto head = [&](const char* type) {
    WriteFile(elf + ".vrlx_ior", std::string("/# x\r\nAVR_TYPE=") + type +
                                     "\r\nFLASH_SIZE=32KB; SRAM_START=0x100\r\n/#\r\n/eof/\r\n");
  };
  struct Case {
    const char* ior;  // the AVR_TYPE of an IO registers file beside it, or none
    std::vector<std::string> options;
    const char* has;     // a line the listing holds
    const char* hasNot;  // and one it does not
  };
  // With no file the ELF's atmega328p names the vectors; --mcu or a known type in the head wins
  // over it, while a head naming no known MCU keeps the ELF's vectors but not its head line.
  const Case cases[] = {
      {nullptr, {}, "; vector 3: PCINT0", "; vector 4: TIMER2_OVF"},
      {nullptr, {"--no-defs"}, "; AVR_TYPE=<unknown>", "; vector 1: INT0"},
      {nullptr, {"--mcu", "auto"}, "; vector 3: PCINT0", "; AVR_TYPE=<unknown>"},
      {nullptr, {"--mcu", "atmega8"}, "; vector 4: TIMER2_OVF", "; vector 3: PCINT0"},
      {"ATmega8", {}, "; vector 4: TIMER2_OVF", "; vector 3: PCINT0"},
      {"my board", {}, "; vector 3: PCINT0", "; AVR_TYPE=atmega328p"},
  };
  for (const Case& c : cases) {
    // Removed first, so no case sees the file an earlier case wrote.
    fs::remove(elf + ".vrlx_ior");
    if (c.ior != nullptr) head(c.ior);
    std::vector<std::string> args = {"-gnu", elf};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result r = Listing(args);
    const std::string what = std::string(c.ior ? c.ior : "-") + (c.options.empty() ? "" : " " + c.options[0]);
    ASSERT_EQ(r.status, 0) << what << ": " << r.err;
    EXPECT_TRUE(Contains(r.out, std::string(c.has) + "\r\n")) << what;
    EXPECT_FALSE(Contains(r.out, std::string(c.hasNot) + "\r\n")) << what;
  }
}

TEST_F(CliTest, WrongChecksumsAreReadWithAWarning) {
  std::string text = ReadFile(hex_);
  // The first record's checksum, one off.
  const std::size_t end = text.find("\r\n");
  // Flips the last checksum digit of the first record between '0' and '1', so the sum is off by
  // one.
  text[end - 1] = text[end - 1] == '0' ? '1' : '0';
  const std::string bad = dir_ + "/bad.hex";
  WriteFile(bad, text);
  const Result r = Listing({"-gnu", bad});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "vorlix-cli: \"bad.hex\": warning: 1 record with a wrong checksum, at line 1\n");
  // The warning goes both to standard error and into the listing right after the dialect line.
  EXPECT_TRUE(Contains(r.out, "\r\n; for GNU assembler\r\n; warning: 1 record with a wrong checksum, at line 1\r\n"));
  const Result good = Listing({"-gnu", hex_});
  EXPECT_EQ(good.err, "");
}

TEST_F(CliTest, SaveDefsWritesTheRunsDefinitionsBesideTheInput) {
  const std::string elf = dir_ + "/prog.elf";
  fs::copy_file(std::string(VORLIX_SOURCE_DIR) + "/tests/input/data/prog.elf", elf);
  const Result r = Listing({"-gnu", elf, "--save-defs"});
  ASSERT_EQ(r.status, 0) << r.err;
  // --save-defs writes all seven definition files beside the ELF, named with the vrlx_ prefix and
  // the kind's extension.
  for (const char* ext : {"cbl", "qdw", "hdr", "lbl", "ior", "kon", "off"}) {
    EXPECT_TRUE(fs::exists(elf + ".vrlx_" + ext)) << ext;
  }
  EXPECT_TRUE(Contains(ReadFile(elf + ".vrlx_lbl"), "\r\nmain,L005D\r\n"));
  EXPECT_TRUE(Contains(ReadFile(elf + ".vrlx_cbl"), "\r\n0x0068,0x006D,greeting\r\n"));
  // Used again, they give the same listing, and the symbols add nothing.
  EXPECT_EQ(Listing({"-gnu", elf}).out, r.out);
}

TEST_F(CliTest, AnalyseMarksDataAndSaveDefsKeepsTheUsersEntries) {
  // The user's own constant block, in a file the run does not read.
  const std::string userBlocks = hex_ + ".vrlx_cbl";
  // A constant block file of the user's; --no-defs keeps this run from reading it.
  WriteFile(userBlocks,
            "/# This file is maintained by Vorlix. Please do not change.\r\n/#\r\n/#\r\n/# ---\r\n"
            "0x0002,0x0003,mine\r\n/eof/\r\n");
  const Result plain = Listing({"-gnu", hex_, "--no-defs"});
  const Result analysed = Listing({"-gnu", hex_, "--no-defs", "--analyse", "--save-defs"});
  ASSERT_EQ(analysed.status, 0) << analysed.err;
  EXPECT_NE(analysed.out, plain.out);
  EXPECT_TRUE(Contains(analysed.out, "; begin of const block")) << "the program's strings become blocks";
  EXPECT_TRUE(Contains(analysed.out, "called from L"));
  const std::string saved = ReadFile(userBlocks);
  // The saved block file keeps the user's block and adds the string blocks the analysis found.
  EXPECT_TRUE(Contains(saved, "\r\n0x0002,0x0003,mine\r\n")) << saved;
  EXPECT_TRUE(Contains(saved, ",string\r\n")) << saved;
  // The saved files give a plain run the same blocks and labels.
  const Result again = Listing({"-gnu", hex_});
  EXPECT_TRUE(Contains(again.out, "; string\r\nstr_"));
  EXPECT_FALSE(Contains(again.out, "called from L"));
}

TEST_F(CliTest, ReadableFormsOnRequestOnly) {
  const Result plain = Listing({"-gnu", hex_});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_TRUE(Contains(plain.out, "\tldi\tr28,kFF\r\n"));
  const Result readable = Listing({"-gnu", hex_, "--plain-numbers", "--addresses", "--lf"});
  ASSERT_EQ(readable.status, 0) << readable.err;
  EXPECT_EQ(readable.out.find('\r'), std::string::npos);
  // Numbers are written plainly and every line ends in LF alone; with --addresses each instruction
  // carries its label, address and bytes in comments.
  EXPECT_TRUE(Contains(readable.out, "\tldi\tr28,0xFF\t; ")) << readable.out;
  EXPECT_FALSE(Contains(readable.out, "kFF"));
  EXPECT_TRUE(Contains(readable.out, "\tjmp\t_reset\t; L004E\t; 0: 0c 94 4e 00\n")) << readable.out;
  // The settings file asks for them as well; a switch adds to it.
  WriteFile(settings_, "ListingLfLineEnds=yes\r\n");
  const Result fromSettings = Listing({"-gnu", hex_, "--addresses"});
  EXPECT_EQ(fromSettings.out.find('\r'), std::string::npos);
  EXPECT_TRUE(Contains(fromSettings.out, "\tldi\tr28,kFF\t; ")) << fromSettings.out;
}

namespace {

// A bootloader-like image high in the flash: ldi, call, rjmp back, nop, ret.
constexpr const char* kBootHex = ":0C7E00000FEF0E94053FFDCF0000089529\r\n:00000001FF\r\n";

// Matches a whole line between two CR LFs and replaces its first occurrence; at + 2 skips the
// leading CR LF, and an empty string comes back when the line is absent, which callers check.
std::string ReplaceLine(std::string text, const std::string& line, const std::string& by) {
  const std::size_t at = text.find("\r\n" + line + "\r\n");
  if (at == std::string::npos) return "";
  return text.replace(at + 2, line.size(), by);
}

}  // namespace

TEST_F(CliTest, AssembleGivesBackTheOriginalBytesAtTheirAddressOnly) {
  const std::string boot = dir_ + "/boot.hex";
  WriteFile(boot, kBootHex);
  // Both dialects with an assembler are tried; verifying against the original must succeed and the
  // written hex must equal it byte for byte.
  for (const char* dialect : {"-gnu", "-atmel"}) {
    SCOPED_TRACE(dialect);
    const std::string listing = dir_ + "/boot" + dialect + ".lst";
    ASSERT_EQ(Listing({dialect, boot, "--no-defs", "-o", listing}).status, 0);
    const std::string out = dir_ + "/back.hex";
    const Result verified = Exec(kCli, {"--assemble", listing, "-o", out, "--verify", boot});
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_TRUE(Contains(verified.err, "assembles to the 12 bytes of")) << verified.err;
    // No fill from 0 below the code, nothing after it.
    EXPECT_EQ(ReadFile(out), kBootHex);
    // Without -o the hex goes to standard output and nothing goes to standard error.
    const Result toStandardOutput = Exec(kCli, {"--assemble", listing});
    EXPECT_EQ(toStandardOutput.status, 0) << toStandardOutput.err;
    EXPECT_EQ(toStandardOutput.out, kBootHex);
    EXPECT_EQ(toStandardOutput.err, "");
  }
}

TEST_F(CliTest, AssembleVerifyNamesTheFirstDifferenceAndItsLine) {
  const std::string boot = dir_ + "/boot.hex";
  WriteFile(boot, kBootHex);
  for (const char* dialect : {"-gnu", "-atmel"}) {
    SCOPED_TRACE(dialect);
    const std::string listing = dir_ + "/boot" + dialect + ".lst";
    const Result plain = Listing({dialect, boot, "--no-defs"});
    const std::string edited = ReplaceLine(plain.out, "\tnop", "\tsleep");
    ASSERT_NE(edited, "") << plain.out;
    WriteFile(listing, edited);
    const std::string out = dir_ + "/back.hex";
    WriteFile(out, "previous");
    const Result r = Exec(kCli, {"--assemble", listing, "-o", out, "--verify", boot});
    EXPECT_EQ(r.status, 1);
    const std::size_t line = std::count(edited.begin(), edited.begin() + edited.find("\tsleep"), '\n') + 1;
    EXPECT_TRUE(Contains(r.err, "2 bytes differ, first at 0x7E08 (original 0x00, assembled 0x88), from line " +
                                    std::to_string(line) + ": sleep"))
        << r.err;
    // A failed verify leaves the previous output file as it was.
    EXPECT_EQ(ReadFile(out), "previous");
  }
}

TEST_F(CliTest, AssembleFailuresNameTheirCause) {
  const std::string boot = dir_ + "/boot.hex";
  WriteFile(boot, kBootHex);
  const std::string noTools = dir_ + "/no-tools";
  fs::create_directory(noTools);
  struct Case {
    const char* dialect;
    std::string edit;  // a line put in place of the nop, or ""
    std::map<std::string, std::string> env;
    const char* problem;
  };
  // A PATH holding only an empty directory means neither tool is found; a bogus instruction makes
  // the tool fail, and the other dialects have no assembler at all.
  const Case cases[] = {
      {"-gnu", "", {{"PATH", noTools}}, "avr-as is not installed (Debian package binutils-avr)"},
      {"-atmel", "", {{"PATH", noTools}}, "avra is not installed (Debian package avra)"},
      {"-gnu", "\tbogus\tr1", {}, "avr-as failed\n"},
      {"-atmel", "\tbogus\tr1", {}, "avra failed\n"},
      {"-iar", "", {}, "is written for IAR assembler: no assembler for this dialect here"},
      {"-iccavr", "", {}, "is written for ICCAVR assembler: no assembler for this dialect here"},
      {"-icctiny", "", {}, "is written for ICCtiny assembler: no assembler for this dialect here"},
  };
  const std::string out = dir_ + "/back.hex";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    std::string text = Listing({c.dialect, boot, "--no-defs"}).out;
    if (!c.edit.empty()) text = ReplaceLine(text, "\tnop", c.edit);
    const std::string listing = dir_ + "/boot.lst";
    WriteFile(listing, text);
    const Result r = Exec(kCli, {"--assemble", listing, "-o", out}, c.env);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, c.problem)) << r.err;
    if (!c.edit.empty()) {
      EXPECT_TRUE(Contains(r.err, "bogus")) << "the assembler's message is shown: " << r.err;
    }
    // No case may create the output file.
    EXPECT_FALSE(fs::exists(out));
  }
  // A hex file given as the listing has no line naming an assembler.
  const Result notAListing = Exec(kCli, {"--assemble", boot, "-o", out});
  EXPECT_EQ(notAListing.status, 1);
  EXPECT_TRUE(Contains(notAListing.err, "no line naming the assembler")) << notAListing.err;
}

TEST_F(CliTest, AssembleLeavesNoTemporaryFiles) {
  const std::string boot = dir_ + "/boot.hex";
  WriteFile(boot, kBootHex);
  const std::string temporary = dir_ + "/tmp";
  fs::create_directory(temporary);
  for (const char* dialect : {"-gnu", "-atmel"}) {
    const std::string listing = dir_ + "/boot.lst";
    WriteFile(listing, Listing({dialect, boot, "--no-defs"}).out);
    // Relative names, a relative TMPDIR too: the tools run elsewhere.
    const Result r = Exec(kCli, {"--assemble", "boot.lst", "--verify", "boot.hex"}, {{"TMPDIR", "tmp"}}, "", dir_);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_empty(temporary)) << dialect;
  }
  // Nothing beside the listing either (avra writes its other files where told).
  EXPECT_EQ(Files(), (std::vector<std::string>{"boot.hex", "boot.lst", "empty.ini", "tmp", "uart_m328p.hex",
                                               "uart_m328p.hex.vrlx_cbl", "uart_m328p.hex.vrlx_ior",
                                               "uart_m328p.hex.vrlx_lbl"}));
}
