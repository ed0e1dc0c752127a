// The toolkit-free reading of a listing behind the desktop's colours and
// navigation: the parts of a line, the address of every line, names and
// their definitions, the outline and the references.

#include "app/listing_map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vorlix {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "kind:text" of every part, joined by " ".
std::string Parts(const ListingSyntax& syntax, std::string_view line) {
  static const char* const kNames[] = {"plain", "mnem", "reg", "def", "use", "num", "str", "dir", "comment", "note"};
  std::string out;
  for (const Token& token : syntax.Tokenize(line)) {
    if (!out.empty()) out += ' ';
    out.append(kNames[static_cast<int>(token.kind)]).append(":").append(line.substr(token.start, token.length));
  }
  return out;
}

TEST(ListingSyntax, PartsOfLinesInEachDialect) {
  struct Case {
    Dialect dialect;
    const char* line;
    const char* parts;
  };
  const Case cases[] = {
      {dialectAtmel, "\trjmp\t_reset\t; L000B", "mnem:rjmp use:_reset comment:; L000B"},
      {dialectAtmel, "\tldd\tr17,Y+third", "mnem:ldd reg:r17 reg:Y use:third"},
      {dialectAtmel, "\tlds\tr25,(PORTX+0x20)\t; io register", "mnem:lds reg:r25 use:PORTX num:0x20 comment:; io register"},
      {dialectAtmel, ".equ\tb5\t= 0x05", "dir:.equ def:b5 num:0x05"},
      {dialectAtmel, "\t.db\t0x48,0x65\t; \"He\"", "dir:.db num:0x48 num:0x65 comment:; \"He\""},
      {dialectAtmel, "greeting:\t; was C0010", "def:greeting: comment:; was C0010"},
      {dialectAtmel, "; begin of const block at 0x0008(0x0010)", "note:; begin of const block at 0x0008(0x0010)"},
      {dialectAtmel, "\tldi\tr30,0x10\t; address?", "mnem:ldi reg:r30 num:0x10 note:; address?"},
      {dialectAtmel, "\t.cseg", "dir:.cseg"},
      {dialectIar, "\tASEG\ttext", "dir:ASEG use:text"},
      {dialectIar, "\tDW\t0xFFFF\t; pc=0x0023(0x0046)", "dir:DW num:0xFFFF comment:; pc=0x0023(0x0046)"},
      {dialectIar, "k01\t= 0x01\t;", "def:k01 num:0x01 comment:;"},
      {dialectIccAvr, "__start::", "def:__start::"},
      {dialectIccTiny, ".export\t\"Z_main\"", "dir:.export def:Z_main"},
      {dialectGnu, "\tldi\tr30,lo8(pm(table))", "mnem:ldi reg:r30 plain:lo8 plain:pm use:table"},
      {dialectGnu, "\t.ascii\t\"a\\\"b\"", "dir:.ascii str:\"a\\\"b\""},
      // A register word needs its number below 32, and no leading zero.
      {dialectGnu, "\tmov\tr31,r32", "mnem:mov reg:r31 use:r32"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parts(ListingSyntax(c.dialect), c.line), c.parts) << c.line;
  }
  // The directives come from each dialect's own words.
  EXPECT_TRUE(ListingSyntax(dialectIar).IsDirective("DB"));
  EXPECT_FALSE(ListingSyntax(dialectGnu).IsDirective("DB"));
}

// Every label line of every golden listing stands where the sizes of the
// lines before it lead; data word notes name the address of their line.
TEST(ListingMap, AddressesOfEveryGoldenListing) {
  const std::pair<const char*, Dialect> dialects[] = {{"atmel", dialectAtmel}, {"iccavr", dialectIccAvr},
                                                      {"icctiny", dialectIccTiny}, {"iar", dialectIar},
                                                      {"gnu", dialectGnu}};
  int listings = 0;
  for (const auto& file : std::filesystem::directory_iterator(VORLIX_SOURCE_DIR "/tests/golden/expected")) {
    const std::string name = file.path().filename().string();
    for (const auto& [word, dialect] : dialects) {
      std::string suffix = ".";
      suffix.append(word).append(".lst");
      if (!name.ends_with(suffix)) continue;
      ++listings;
      const std::string text = ReadFile(file.path().string());
      const ListingMap map(text, dialect);
      EXPECT_EQ(map.SyncMismatches(), 0) << name;
      for (std::int64_t line = 0; line < map.lineCount(); ++line) {
        const std::string_view shown = map.Line(line);
        const std::size_t pc = shown.find("; pc=0x");
        if (shown.empty() || shown[0] != '\t' || pc == std::string_view::npos) continue;
        const std::size_t open = shown.find("(0x", pc);
        const auto expected = std::stoll(std::string(shown.substr(open + 3)), nullptr, 16);
        EXPECT_EQ(map.AddressOfLine(line), expected) << name << ": " << shown;
        // The first line at that address: a label line above the word may
        // stand there too (an entry label over a data word).
        const std::int64_t first = map.LineOfAddress(expected);
        EXPECT_LE(first, line) << name << ": " << shown;
        EXPECT_EQ(map.AddressOfLine(first), expected) << name << ": " << shown;
      }
    }
  }
  EXPECT_GE(listings, 5);  // the folder was found and read
}

class LayoutListing : public ::testing::Test {
 protected:
  std::string text_ = ReadFile(VORLIX_SOURCE_DIR "/tests/golden/expected/layout.atmel.lst");
  ListingMap map_{text_, dialectAtmel};
  std::int64_t LineOf(std::string_view shown) const {
    for (std::int64_t line = 0; line < map_.lineCount(); ++line) {
      if (map_.Line(line) == shown) return line;
    }
    return -1;
  }
};

TEST_F(LayoutListing, NamesLeadToTheirDefinitions) {
  const std::int64_t subroutine = LineOf("subroutine:\t; was L002C");
  ASSERT_GE(subroutine, 0);
  EXPECT_EQ(map_.DefinitionLine("subroutine"), subroutine);
  EXPECT_EQ(map_.AddressOfLine(subroutine), 0x58);
  EXPECT_EQ(map_.DefaultLabelOf("subroutine"), "L002C");
  EXPECT_EQ(map_.DefaultLabelOf("L002A"), "L002A");
  EXPECT_EQ(map_.DefaultLabelOf("nothing"), "");
  // A default label in a note goes to the line of its address.
  EXPECT_EQ(map_.DefinitionLine("L002C"), subroutine);
  // L000B has no line of its own: the start label stands there.
  EXPECT_EQ(map_.DefinitionLine("L000B"), LineOf("_reset:"));
  // A constant's name goes to its define line, which gives its value.
  EXPECT_EQ(map_.DefinitionLine("third"), LineOf(".equ\tthird\t= 0x03"));
  const auto third = map_.ValueOf("third");
  ASSERT_TRUE(third);
  EXPECT_EQ(third->section, DefineSection::Offset);
  EXPECT_EQ(third->value, 3);
  ASSERT_TRUE(map_.ValueOf("PORTX"));
  EXPECT_EQ(map_.ValueOf("PORTX")->section, DefineSection::IOReg);
  EXPECT_EQ(map_.ValueOf("LETTER_A")->section, DefineSection::Konst);
  EXPECT_EQ(map_.DefinitionLine("nothing"), -1);
  EXPECT_EQ(map_.LineOfAddress(0x100000), -1);
}

TEST_F(LayoutListing, OutlineAndReferences) {
  const auto find = [&](std::string_view name) -> const OutlineEntry* {
    for (const OutlineEntry& entry : map_.Outline()) {
      if (entry.name == name) return &entry;
    }
    return nullptr;
  };
  const OutlineEntry* subroutine = find("subroutine");
  ASSERT_NE(subroutine, nullptr);
  EXPECT_EQ(subroutine->kind, OutlineKind::Function);  // rcall names it
  const OutlineEntry* greeting = find("greeting");
  ASSERT_NE(greeting, nullptr);
  EXPECT_EQ(greeting->kind, OutlineKind::ConstBlock);
  EXPECT_EQ(greeting->detail, "greeting");
  EXPECT_EQ(greeting->address, 0x10);
  EXPECT_EQ(map_.Line(greeting->line), "; begin of const block at 0x0008(0x0010)");
  const OutlineEntry* buf = find("buf");
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(buf->kind, OutlineKind::RamVariable);
  EXPECT_EQ(buf->address, 0x64);
  ASSERT_NE(find("L002A"), nullptr);
  EXPECT_EQ(find("L002A")->kind, OutlineKind::Label);

  const std::vector<ListingReference> toBuf = map_.ReferencesTo("buf");
  ASSERT_EQ(toBuf.size(), 1u);
  EXPECT_EQ(map_.Line(toBuf[0].line), "\tsts\tbuf,r24");
  EXPECT_EQ(toBuf[0].kind, ReferenceKind::Write);
  const std::vector<ListingReference> toSub = map_.ReferencesTo("subroutine");
  ASSERT_EQ(toSub.size(), 1u);
  EXPECT_EQ(toSub[0].kind, ReferenceKind::Call);
  // The label's own line and the head's "was" note are no references.
  for (const ListingReference& reference : map_.ReferencesTo("L002A")) {
    EXPECT_EQ(reference.kind, ReferenceKind::Jump);
    EXPECT_EQ(map_.Line(reference.line), "\trjmp\tL002A");
  }
  EXPECT_TRUE(map_.ReferencesTo("L002").empty()) << "a part of a name is none";
}

TEST(ListingMap, InterruptHandlersAndMcuNotesAreVectors) {
  const std::string text =
      "\t.text\n\t.org\t0x0000\n; vector 1: INT0\n\trjmp\t__vector_1\n__vector_1:\t; was L0001\n\treti\n"
      "USART_RX_vect:\t; was L0002\n\treti\nL0003:\n\trjmp\tL0003\n";
  const ListingMap map(text, dialectGnu);
  std::vector<std::pair<std::string, std::int64_t>> vectors;
  for (const OutlineEntry& entry : map.Outline()) {
    if (entry.kind == OutlineKind::Vector) vectors.emplace_back(entry.name, entry.address);
  }
  const std::vector<std::pair<std::string, std::int64_t>> expected = {
      {"vector 1: INT0", 0}, {"__vector_1", 2}, {"USART_RX_vect", 4}};
  EXPECT_EQ(vectors, expected);
  EXPECT_EQ(map.SyncMismatches(), 0);
}

TEST(ListingMap, TypedAddressesAndHistory) {
  struct Case {
    const char* text;
    bool word;
    std::optional<std::int64_t> address;
  };
  const Case cases[] = {{"0x2C", true, 0x58}, {"0x58", false, 0x58}, {"$58", false, 0x58}, {" 88 ", false, 88},
                        {"58h", false, 0x58}, {"2Ch", true, 0x58},  {"", false, std::nullopt},
                        {"zz", false, std::nullopt}, {"-4", false, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ParseTypedAddress(c.text, c.word), c.address) << c.text;

  PlaceHistory history;
  EXPECT_FALSE(history.Back(5));
  history.Visit(10);  // at 10, went to 20
  history.Visit(20);  // at 20, went to 30
  EXPECT_EQ(history.Back(30), 20);
  EXPECT_EQ(history.Back(20), 10);
  EXPECT_FALSE(history.Back(10));
  EXPECT_EQ(history.Forward(10), 20);
  history.Visit(20);  // a new jump drops the way forward
  EXPECT_FALSE(history.CanGoForward());
}

}  // namespace
}  // namespace vorlix
