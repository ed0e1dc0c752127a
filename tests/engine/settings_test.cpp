/*
 * Exercises the settings helpers: how SettingValue trims, unquotes and turns \t into tabs; the
 * yes-or-1 rule of SettingFlag; how ReadSettings fills a ReadabilitySettings and the output mode
 * from an INI file; how SettingsFileNameFor derives the file name; and how ListingTimeNow reads
 * SOURCE_DATE_EPOCH. Each ReadSettings test writes its file into its own temporary directory,
 * which TearDown deletes. The ListingTime tests save the environment variable beforehand and put
 * it back afterwards, so one case cannot leak into other tests.
 */
#include "engine/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "common/file_error.h"
#include "engine/disassembly_run.h"

namespace vorlix {
namespace {

// A raw setting text and the value SettingValue must make of it.
struct ValueCase {
  const char* raw;
  const char* value;
};

TEST(SettingValue, TrimsUnquotesAndReplacesTabEscapes) {
  // The steps run in this order: trim, then remove a pair of quotes when the text starts with one
  // and has at least two characters, then replace each two-character \t with a tab. That is why
  // "\"abc" loses its last character and why "\\\\t" keeps its first backslash.
  const ValueCase cases[] = {
      {"", ""},
      {"  plain  ", "plain"},
      {"\t\x01;x\x1f ", ";x"},                    // every code up to 0x20 is trimmed
      {"  \"  ; call  \"  ", "  ; call  "},       // inner spaces survive the quotes
      {"\"", "\""},                               // one quote alone stays
      {"\"abc", "ab"},                            // the last character goes, whatever it is
      {"\"\"", ""},
      {"a\"b\"", "a\"b\""},                       // quotes only count in front
      {"\\t\\t", "\t\t"},
      {"\\\\t", "\\\t"},                          // backslash, then the escape
      {"\"\\t;\\t\"", "\t;\t"},
      {"\\x\\", "\\x\\"},                         // no other escape exists
  };
  // The raw text is printed in brackets so that leading or trailing blanks and control codes show
  // up in a failure.
  for (const ValueCase& c : cases) {
    EXPECT_EQ(SettingValue(c.raw), c.value) << "raw: [" << c.raw << "]";
  }
}

// A flag is true only when the trimmed text equals "yes" in any letter case or is exactly "1".
// Prefixes such as "y", repeats such as "11" and other words such as "true" all give false.
TEST(SettingFlag, OnlyYesOrOneAfterTrimming) {
  EXPECT_TRUE(SettingFlag(" yes "));
  EXPECT_TRUE(SettingFlag("YeS"));
  EXPECT_TRUE(SettingFlag("\t1\r"));
  EXPECT_FALSE(SettingFlag("true"));
  EXPECT_FALSE(SettingFlag("\"YES\""));  // quotes are not removed for flags
  EXPECT_FALSE(SettingFlag("11"));
  EXPECT_FALSE(SettingFlag("y"));
  EXPECT_FALSE(SettingFlag(""));
}

// mode_ starts out empty, which lets ReadSettings fill it in from DefaultOutputMode.
class ReadSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array rather than a
    // string literal.
    char pattern[] = "/tmp/vorlix_settings_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    file_ = dir_ + "/vorlix.ini";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void Write(const std::string& text) {
    // Binary mode writes the \r\n and \n endings exactly as the test text gives them.
    std::ofstream out(file_, std::ios::binary | std::ios::trunc);
    out << text;
  }

  std::string dir_, file_;
  std::string mode_;
  ReadabilitySettings settings_;
};

TEST_F(ReadSettingsTest, EveryKeyReachesItsOwnField) {
  // Each value names its key, so a key read into the wrong field shows.
  std::string text = "[Vorlix]\r\n; comment\r\n\r\nOutCommonSeparator=;====\r\n";
  const char* groups[] = {"Branch", "Call", "Jump", "Ret", "Skip1", "Skip2"};
  for (const char* g : groups) {
    text += std::string("OutExt") + g + "Before=b" + g + "\r\n";
    text += std::string("OutExt") + g + "Indent=i" + g + "\r\n";
    text += std::string("OutExt") + g + "After=a" + g + "\r\n";
  }
  // Branch, Jump and Skip1 have no PCafter line, so they stay false just as Ret does with "no".
  text += "OutExtCallPCafter=yes\r\nOutExtSkip2PCafter=1\r\nOutExtRetPCafter=no\r\n";
  text += "DefaultOutputMode=-iar\r\n";
  Write(text);

  ReadSettings(file_, mode_, settings_);

  EXPECT_EQ(settings_.CommonSeparator, ";====");
  // This array follows the order of groups, so index i pairs each group name with its field.
  const ReadabilityGroup* fields[] = {&settings_.BranchGroup, &settings_.CallGroup,
                                      &settings_.JumpGroup,   &settings_.RetGroup,
                                      &settings_.Skip1Group,  &settings_.Skip2Group};
  for (int i = 0; i < 6; ++i) {
    const std::string g = groups[i];
    EXPECT_EQ(fields[i]->Before, "b" + g);
    EXPECT_EQ(fields[i]->Indent, "i" + g);
    EXPECT_EQ(fields[i]->After, "a" + g);
    EXPECT_EQ(fields[i]->PCafter, g == "Call" || g == "Skip2") << g;
  }
  EXPECT_EQ(mode_, "-iar");
}

TEST_F(ReadSettingsTest, KeyMatchingRules) {
  Write(
      "outextretafter=;\r\n"                // letter case does not matter
      "OutExtRetAfter=second\r\n"           // the first matching line wins
      "OutExtCallBefore =x\r\n"             // a space before "=" is part of the name
      " OutExtJumpBefore=x\r\n"             // so is a space in front
      "OutExtJumpIndent\r\n"                // no "=" at all
      "OutExtBranchIndent==a=b\r\n"         // the value runs from the first "="
      "OutCommonSeparator=\r\n");           // empty: the default separator
  ReadSettings(file_, mode_, settings_);
  EXPECT_EQ(settings_.RetGroup.After, ";");
  EXPECT_EQ(settings_.CallGroup.Before, "");
  EXPECT_EQ(settings_.JumpGroup.Before, "");
  EXPECT_EQ(settings_.JumpGroup.Indent, "");
  EXPECT_EQ(settings_.BranchGroup.Indent, "=a=b");
  // An empty value does not give an empty separator; ReadSettings stores kDefaultSeparator
  // instead.
  EXPECT_EQ(settings_.CommonSeparator, kDefaultSeparator);
}

TEST_F(ReadSettingsTest, OutputModeIsRawAndOnlyFillsAnEmptyMode) {
  Write("DefaultOutputMode= -gnu \r\n");
  ReadSettings(file_, mode_, settings_);
  EXPECT_EQ(mode_, " -gnu ");  // not trimmed, not unquoted

  // A mode that is already set is left as it is, even when the file names another one.
  std::string chosen = "-iccavr";
  ReadSettings(file_, chosen, settings_);
  EXPECT_EQ(chosen, "-iccavr");
}

// A missing file throws nothing and changes nothing. An existing file resets every field it lacks
// to the default: empty text, false, or kDefaultSeparator.
TEST_F(ReadSettingsTest, MissingFileKeepsValuesAndReReadingOverwritesEveryField) {
  settings_.CommonSeparator = ";old";
  settings_.CallGroup.Before = "kept";
  settings_.CallGroup.PCafter = true;
  ReadSettings(dir_ + "/none.ini", mode_, settings_);
  EXPECT_EQ(settings_.CommonSeparator, ";old");
  EXPECT_EQ(settings_.CallGroup.Before, "kept");
  EXPECT_TRUE(settings_.CallGroup.PCafter);
  EXPECT_EQ(mode_, "");

  // An existing file without the keys clears what an earlier reading set.
  Write("OutExtJumpAfter=;\n");
  ReadSettings(file_, mode_, settings_);
  EXPECT_EQ(settings_.CommonSeparator, kDefaultSeparator);
  EXPECT_EQ(settings_.CallGroup.Before, "");
  EXPECT_FALSE(settings_.CallGroup.PCafter);
  EXPECT_EQ(settings_.JumpGroup.After, ";");
  // The file has no DefaultOutputMode line, so the empty mode stays empty.
  EXPECT_EQ(mode_, "");
}

TEST_F(ReadSettingsTest, UnreadableFileIsAFileError) {
  // Root ignores permission bits, so mode 0 would not make the file unreadable.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  Write("OutExtJumpAfter=;\n");
  ASSERT_EQ(::chmod(file_.c_str(), 0), 0);
  EXPECT_THROW(ReadSettings(file_, mode_, settings_), FileError);
}

// Only an extension in the last path component is replaced. A dot in a directory name, such as
// my.tools, or a leading dot, such as .vorlix, is not treated as one.
TEST(SettingsFileNameFor, ReplacesOrAddsTheExtensionOfTheFileName) {
  EXPECT_EQ(SettingsFileNameFor("build/bin/vorlix"), "build/bin/vorlix.ini");
  EXPECT_EQ(SettingsFileNameFor("/opt/tools/disasm.exe"), "/opt/tools/disasm.ini");
  EXPECT_EQ(SettingsFileNameFor("/opt/my.tools/vorlix"), "/opt/my.tools/vorlix.ini");
  EXPECT_EQ(SettingsFileNameFor("/home/u/.vorlix"), "/home/u/.vorlix.ini");
  EXPECT_EQ(SettingsFileNameFor("vorlix.bin"), "vorlix.ini");
  EXPECT_EQ(SettingsFileNameFor("vorlix"), "vorlix.ini");
}

class ListingTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The optional tells an unset variable apart from one set to an empty value, so TearDown can
    // restore either state.
    if (const char* old = std::getenv("SOURCE_DATE_EPOCH")) saved_ = old;
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("SOURCE_DATE_EPOCH", saved_->c_str(), 1);
    } else {
      ::unsetenv("SOURCE_DATE_EPOCH");
    }
  }
  std::optional<std::string> saved_;
};

TEST_F(ListingTimeTest, SourceDateEpochGivesUtc) {
  struct Case {
    const char* epoch;
    ListingTime time;
  };
  // The cases cover the epoch itself, a leap day, and the last second that still has a four-digit
  // year. The first rejected case, 253402300800, is one second later.
  const Case cases[] = {
      {"0", {1970, 1, 1, 0, 0, 0}},
      {"1700000000", {2023, 11, 14, 22, 13, 20}},
      {"951782400", {2000, 2, 29, 0, 0, 0}},
      {"253402300799", {9999, 12, 31, 23, 59, 59}},
  };
  for (const Case& c : cases) {
    ::setenv("SOURCE_DATE_EPOCH", c.epoch, 1);
    const ListingTime t = ListingTimeNow();
    EXPECT_EQ(t.year, c.time.year) << c.epoch;
    EXPECT_EQ(t.month, c.time.month) << c.epoch;
    EXPECT_EQ(t.day, c.time.day) << c.epoch;
    EXPECT_EQ(t.hour, c.time.hour) << c.epoch;
    EXPECT_EQ(t.minute, c.time.minute) << c.epoch;
    EXPECT_EQ(t.second, c.time.second) << c.epoch;
  }
}

TEST_F(ListingTimeTest, InvalidOrMissingEpochGivesLocalTimeNow) {
  // Values that cannot be a date with a four-digit year are ignored.
  for (const char* epoch : {"", "12a", "-5", " 0", "253402300800", "99999999999999999999999"}) {
    // The empty entry makes the loop unset the variable rather than set it to an empty string.
    if (*epoch == '\0') {
      ::unsetenv("SOURCE_DATE_EPOCH");
    } else {
      ::setenv("SOURCE_DATE_EPOCH", epoch, 1);
    }
    // No fixed time can be expected here, so the result is converted back with mktime and must
    // fall between the clock readings taken just before and just after the call.
    const std::time_t before = std::time(nullptr);
    const ListingTime t = ListingTimeNow();
    const std::time_t after = std::time(nullptr);
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    // A value of -1 lets mktime work out whether daylight saving applies to that local date.
    tm.tm_isdst = -1;
    const std::time_t shown = std::mktime(&tm);  // reads it as local time
    EXPECT_GE(shown, before - 1) << epoch;
    EXPECT_LE(shown, after) << epoch;
  }
}

}  // namespace
}  // namespace vorlix
