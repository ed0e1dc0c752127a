#include "app/rtf_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/text_file.h"

namespace vorlix {
namespace {

TEST(RtfReader, PlainTextOfParagraphsAndEscapes) {
  struct Case {
    std::string rtf;
    std::string text;
  };
  const std::vector<Case> cases = {
      {R"({\rtf1\ansi Hello\par World\par})", "Hello\nWorld"},
      {R"({\rtf1 a\tab b})", "a\tb"},
      {R"({\rtf1 a\line b})", "a\u2028b"},
      {R"({\rtf1 caf\'e9 \'80})", "caf\u00e9 \u20ac"},  // Windows-1252
      {R"({\rtf1 \{x\}\\})", "{x}\\"},
      {R"({\rtf1 \u8364?euro})", "\u20aceuro"},             // \uc1 default: one fallback char skipped
      {R"({\rtf1\uc2 \u8364\'80\'80x})", "\u20acx"},        // two fallback chars
      {R"({\rtf1\uc0 \u-10179\u-8704 x})", "\U0001F600x"},  // surrogate pair, negative values
      {R"({\rtf1 A\u-10179?B})", "A\ufffdB"},                // lone high surrogate
      {R"({\rtf1 x\~y\-z\_w})", "x\u00a0yz\u2011w"},
      {R"({\rtf1 \ldblquote q\rdblquote\emdash})", "\u201cq\u201d\u2014"},
      {"{\\rtf1 one\r\ntwo}", "onetwo"},  // raw line ends are not text
      {R"({\rtf1 a\
b})", "a\nb"},  // backslash before a line end is \par
      {R"({\rtf1 \par\par x})", "\n\nx"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseRtf(c.rtf).PlainText(), c.text) << c.rtf;
}

TEST(RtfReader, DestinationsAndUnknownWordsAreSkipped) {
  const std::string rtf =
      R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}{\f1 Courier;}}{\colortbl;\red255\green0\blue0;})"
      R"({\stylesheet{\s1 Heading;}}{\info{\title T}{\author A}}{\*\generator Some Writer;})"
      R"({\*\unknowndest hidden}\viewkind4\uc1\pard\f0\fs20 Visible{\pict\pngblip 89504e47}\par)"
      R"({\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}}\par)"
      R"(\frobnicate123 after \bin4 {}\\x\par})";
  EXPECT_EQ(ParseRtf(rtf).PlainText(), "Visible\nlink\nafter x");
}

TEST(RtfReader, CharacterFormatsAreGroupScoped) {
  const RtfDocument doc = ParseRtf(R"({\rtf1 n{\b b{\i bi}}\ul u\ul0 {\fs40 big}\b x\plain p\b0})");
  ASSERT_EQ(doc.paragraphs.size(), 1u);
  const auto& runs = doc.paragraphs[0].runs;
  struct Expect {
    std::string text;
    RtfFormat format;
  };
  const std::vector<Expect> expected = {
      {"n", {}},
      {"b", {true, false, false, 24}},
      {"bi", {true, true, false, 24}},
      {"u", {false, false, true, 24}},
      {"big", {false, false, false, 40}},
      {"x", {true, false, false, 24}},
      {"p", {}},
  };
  ASSERT_EQ(runs.size(), expected.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].text, expected[i].text) << i;
    EXPECT_EQ(runs[i].format, expected[i].format) << i;
  }
}

TEST(RtfReader, ParagraphAlignment) {
  const RtfDocument doc = ParseRtf(R"({\rtf1\qc Title\par\pard Body\par\qr R\par})");
  ASSERT_EQ(doc.paragraphs.size(), 3u);
  EXPECT_EQ(doc.paragraphs[0].alignment, RtfAlignment::Center);
  EXPECT_EQ(doc.paragraphs[1].alignment, RtfAlignment::Left);
  EXPECT_EQ(doc.paragraphs[2].alignment, RtfAlignment::Right);
}

// Whatever a file holds, the reader returns a document and stays in bounds.
TEST(RtfReader, SurvivesHostileInput) {
  const std::vector<std::string> inputs = {
      "",
      "}}}}}}}}plain{",
      std::string(100000, '{') + "deep" + std::string(10, '}'),
      std::string(100000, '}') + "x",
      R"({\rtf1\fs99999999999999999999999 big\u99999999999999 \uc999999999 a\bin999999999999)",
      R"({\rtf1\b-99999999999999999999\'zz\'4)",
      "\\",
      "{\\*",
      "\\u-",
      "\\'",
      "{\\rtf1 \\u55296",  // high surrogate at the very end
      std::string("a\0b", 3),
  };
  for (const std::string& input : inputs) {
    const RtfDocument doc = ParseRtf(input);
    EXPECT_FALSE(doc.paragraphs.empty());
    EXPECT_LE(doc.PlainText().size(), input.size() * 4 + 4);
  }
  EXPECT_EQ(ParseRtf(std::string(100000, '{') + "deep" + std::string(10, '}')).PlainText(), "deep");
  EXPECT_EQ(ParseRtf("{\\rtf1 \\u55296").PlainText(), "\ufffd");

  std::mt19937 random(12345);
  const std::string alphabet = "{}\\'*abuc0123456789- \r\n\tpar";
  for (int round = 0; round < 2000; ++round) {
    std::string junk(random() % 200, ' ');
    for (char& c : junk) {
      c = random() % 4 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
    }
    const RtfDocument doc = ParseRtf(junk);
    EXPECT_FALSE(doc.paragraphs.empty());
  }
}

TEST(RtfReader, ShippedHelpDocumentsRead) {
  for (const char* name : {"docs/Vorlix3help.rtf", "docs/HowTo.Templates.rtf"}) {
    const std::string bytes = ReadWholeFile(std::string(VORLIX_SOURCE_DIR) + "/" + name);
    const std::string text = ParseRtf(bytes).PlainText();
    SCOPED_TRACE(name);
    EXPECT_GT(text.size(), 1000u);
    for (const char* word : {"\\par", "\\tab", "\\line", "\\fs", "\\f1", "\\b0", "\\i0", "\\rtf"}) {
      EXPECT_EQ(text.find(word), std::string::npos) << "control word leaked into the text: " << word;
    }
  }
}

}  // namespace
}  // namespace vorlix
