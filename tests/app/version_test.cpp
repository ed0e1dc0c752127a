/*
 * Checks that the version read from the build comes out as 3.2.0 build 2, and that the version
 * text joins only the first three numbers.
 */
#include "app/version/version.h"

#include <gtest/gtest.h>

namespace vorlix {
namespace {

TEST(VersionTest, ProgramVersionComesFromTheBuild) {
  // Every field starts at 9, so each expected value proves ReadVersionInfo wrote it.
  TVersionInfo info{9, 9, 9, 9};
  ASSERT_TRUE(ReadVersionInfo(info));
  EXPECT_EQ(info.major, 3);
  EXPECT_EQ(info.minor, 2);
  EXPECT_EQ(info.release, 0);
  EXPECT_EQ(info.build, 2);

  // The text starts as "stale" to show GetVersionText replaces it.
  std::string text = "stale";
  GetVersionText(text);
  EXPECT_EQ(text, "3.2.0");
}

TEST(VersionTest, TextJoinsThreeNumbersInDecimal) {
  struct Case {
    TVersionInfo info;
    const char* text;
  };
  const Case cases[] = {
      {{3, 2, 0, 2}, "3.2.0"},   // release 0 written, build left out
      {{10, 0, 0, 0}, "10.0.0"},
      {{0, 0, 0, 0}, "0.0.0"},
      {{1, 12, 305, 7}, "1.12.305"},
      {{65535, 65535, 65535, 65535}, "65535.65535.65535"},
  };
  for (const Case& c : cases) EXPECT_EQ(VersionText(c.info), c.text);
}

}  // namespace
}  // namespace vorlix
