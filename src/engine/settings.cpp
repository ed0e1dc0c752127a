/*
 * Reads the readability settings from a file of "name=value" lines: the first line whose name
 * matches a key, in any letter case, gives its raw value, which SettingValue or SettingFlag then
 * turns into text or a yes/no. A table of key names and member pointers lets one loop fill all six
 * readability groups alike. SettingsFileNameFor derives the file's path from the program's path.
 */
#include "engine/settings.h"

#include <array>
#include <vector>

#include "common/text_file.h"

namespace vorlix {

namespace {

// Compared as unsigned, so the space and every control character below it are blank, but bytes
// from 0x80 on are not.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Only ASCII letters fold; any other byte must match exactly.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// The text after the first "=" of the first line whose name before that
// "=" is `key` (letter case ignored, nothing trimmed); "" when none is.
std::string_view RawValue(const std::vector<std::string>& lines, std::string_view key) {
  for (const std::string& line : lines) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string_view text(line);
    // The name is not trimmed, so "OutCommonSeparator =x" does not match. A later line with the
    // same key is never seen.
    if (SameIgnoringCase(text.substr(0, equals), key)) return text.substr(equals + 1);
  }
  return {};
}

struct GroupKeys {
  std::string_view before, indent, after, pcAfter;
  ReadabilityGroup ReadabilitySettings::*group;
};

// The keys of the six groups, in reading order.
constexpr std::array<GroupKeys, 6> kGroupKeys = {{
    {"OutExtBranchBefore", "OutExtBranchIndent", "OutExtBranchAfter", "OutExtBranchPCafter",
     &ReadabilitySettings::BranchGroup},
    {"OutExtCallBefore", "OutExtCallIndent", "OutExtCallAfter", "OutExtCallPCafter",
     &ReadabilitySettings::CallGroup},
    {"OutExtJumpBefore", "OutExtJumpIndent", "OutExtJumpAfter", "OutExtJumpPCafter",
     &ReadabilitySettings::JumpGroup},
    {"OutExtRetBefore", "OutExtRetIndent", "OutExtRetAfter", "OutExtRetPCafter",
     &ReadabilitySettings::RetGroup},
    {"OutExtSkip1Before", "OutExtSkip1Indent", "OutExtSkip1After", "OutExtSkip1PCafter",
     &ReadabilitySettings::Skip1Group},
    {"OutExtSkip2Before", "OutExtSkip2Indent", "OutExtSkip2After", "OutExtSkip2PCafter",
     &ReadabilitySettings::Skip2Group},
}};

}  // namespace

std::string SettingValue(std::string_view raw) {
  std::string_view text = Trimmed(raw);
  // Drops the first and last character when the text opens with a quote, so "\"a\\tb\"" gives a,
  // TAB, b.
  if (text.size() >= 2 && text.front() == '"') text = text.substr(1, text.size() - 2);
  // "\t" is the only escape. A TAB never forms a new "\t" with a backslash
  // before it, so one pass finds what a search from the start would find.
  std::string value;
  value.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the end, or one before any other letter, stays as it is.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 't') {
      value += '\t';
      ++i;
    } else {
      value += text[i];
    }
  }
  return value;
}

bool SettingFlag(std::string_view raw) {
  const std::string_view text = Trimmed(raw);
  // Any other text, including the "" of a missing key, is false.
  return SameIgnoringCase(text, "YES") || text == "1";
}

void ReadSettings(const std::string& fileName, std::string& outputMode,
                  ReadabilitySettings& settings) {
  // Nothing is reset here, so a missing file keeps both the caller's settings and its output mode.
  if (!FileExists(fileName)) return;
  const std::vector<std::string> lines = ReadLines(fileName);

  settings.CommonSeparator = SettingValue(RawValue(lines, "OutCommonSeparator"));
  // A missing or empty separator falls back to the default, while a missing group key clears that
  // field to "".
  if (settings.CommonSeparator.empty()) settings.CommonSeparator = kDefaultSeparator;
  for (const GroupKeys& keys : kGroupKeys) {
    ReadabilityGroup& group = settings.*keys.group;
    group.Before = SettingValue(RawValue(lines, keys.before));
    group.Indent = SettingValue(RawValue(lines, keys.indent));
    group.After = SettingValue(RawValue(lines, keys.after));
    group.PCafter = SettingFlag(RawValue(lines, keys.pcAfter));
  }
  settings.form.plainNumbers = SettingFlag(RawValue(lines, "ListingPlainNumbers"));
  settings.form.addresses = SettingFlag(RawValue(lines, "ListingAddresses"));
  settings.form.lfLineEnds = SettingFlag(RawValue(lines, "ListingLfLineEnds"));
  // Kept raw (untrimmed, quotes and escapes as written), and only when the caller gave no mode.
  if (outputMode.empty()) outputMode = RawValue(lines, "DefaultOutputMode");
}

std::string SettingsFileNameFor(const std::string& programPath) {
  const size_t nameStart = programPath.rfind('/') + 1;  // npos + 1 == 0
  const size_t dot = programPath.rfind('.');
  // A dot that opens the name (a hidden file) starts no extension.
  if (dot != std::string::npos && dot > nameStart) return programPath.substr(0, dot + 1) + "ini";
  // Reached also for a dot in a directory name: "a.b/prog" gives "a.b/prog.ini", and "x/.cfg"
  // gives "x/.cfg.ini".
  return programPath + ".ini";
}

}  // namespace vorlix
