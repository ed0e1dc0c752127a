#include "app/shell_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "common/text_file.h"

namespace vorlix {
namespace {

namespace fs = std::filesystem;

TEST(ShellFiles, ViewTextAndFileBytes) {
  struct Case {
    std::string file;
    std::string view;
    std::string saved;  // the view written back
  };
  const std::vector<Case> cases = {
      {"", "", ""},
      {"a\r\nb\r\n", "a\nb", "a\r\nb\r\n"},
      {"a\r\nb", "a\nb", "a\r\nb\r\n"},  // the last line gets its line end
      {"a\nb\rc\r\n", "a\nb\nc", "a\r\nb\r\nc\r\n"},
      {"a\r\n\r\n", "a\n", "a\r\n\r\n"},  // an empty last line survives
      {"\r\n", "", ""},                   // (a lone empty line cannot be told from no text)
      {"\t\xA0\xFF x\r\n", "\t\xA0\xFF x", "\t\xA0\xFF x\r\n"},  // 8-bit text unchanged
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ViewTextFromFileBytes(c.file), c.view) << c.file;
    EXPECT_EQ(FileBytesFromViewText(c.view), c.saved) << c.file;
  }
}

// A saved listing holds the same bytes whether it is written whole or in
// pieces, also when a piece ends inside a line.
TEST(ShellFiles, SavedViewTextIsTheFileBytes) {
  const fs::path dir = fs::temp_directory_path() / ("vorlix_save_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "a.hex.asm").string();
  std::string text;
  for (int i = 0; text.size() < 700000; ++i) text += "\tldi\tr16,k" + std::to_string(i % 97) + "\n";
  text += "; last line";
  for (const std::string& view : {std::string(), std::string("one"), text}) {
    WriteViewTextFile(path, view);
    EXPECT_EQ(ReadWholeFile(path), FileBytesFromViewText(view)) << view.size();
  }
  fs::remove_all(dir);
}

TEST(ShellFiles, FindInText) {
  struct Case {
    std::string what;
    std::int64_t from;
    bool matchCase, wholeWord;
    std::optional<std::int64_t> found;
  };
  const std::string text = "ldi r16,0x55\nLDI R17,k55\nrcall L0010_ldi\n\xC4rger \xE4rger";
  const std::vector<Case> cases = {
      {"ldi", 0, false, false, 0},
      {"ldi", 1, false, false, 13},
      {"ldi", 1, true, false, 37},
      {"ldi", 14, false, true, std::nullopt},  // L0010_ldi: "_" belongs to the word
      {"55", 0, false, true, std::nullopt},    // 0x55 and k55 hold it inside words
      {"0x55", 0, false, true, 8},
      {"R16", 0, true, false, std::nullopt},
      {"\xE4rger", 0, false, false, 41},  // Windows-1252 letters fold too
      {"\xE4rger", 0, true, false, 47},
      {"\xE4rger", 0, false, true, 41},
      {"", 0, false, false, std::nullopt},
      {"ldi", -1, false, false, std::nullopt},
      {"rger", 100, false, false, std::nullopt},
      {"x", static_cast<std::int64_t>(text.size()), false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindInText(text, c.what, c.from, c.matchCase, c.wholeWord), c.found)
        << c.what << " from " << c.from;
  }
}

TEST(ShellFiles, ToLongFileName) {
  std::string pattern = (fs::temp_directory_path() / "vorlix-files-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  fs::create_directory(dir / "sub");
  WriteFileAtomically((dir / "f.hex").string(), "x");

  EXPECT_EQ(ToLongFileName(""), std::nullopt);
  EXPECT_EQ(ToLongFileName((dir / "sub" / ".." / "." / "f.hex").string()), (dir / "f.hex").string());
  EXPECT_EQ(ToLongFileName("/no/such/../file.hex"), "/no/such/../file.hex");

  const fs::path before = fs::current_path();
  fs::current_path(dir / "sub");
  EXPECT_EQ(ToLongFileName("../f.hex"), (dir / "f.hex").string());
  EXPECT_EQ(ToLongFileName("missing.hex"), "missing.hex");
  fs::current_path(before);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vorlix
