// The listing forms the text of a word whose operands come from the word
// alone once per run and copies it wherever the word stands again: the
// copies must read exactly like the first, flow groups and all.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listing_support.h"

namespace vorlix {
namespace {

using testing_support::Body;
using testing_support::EngineRun;
using testing_support::Listing;
using testing_support::Words;

TEST(RepeatedWordsTest, ReadLikeTheFirstWhereverTheyStand) {
  const std::string longName(70, 'R');  // longer than the texts the listing keeps
  EngineRun run;
  run.lists.IORegsList[0x2B] = longName;
  run.lists.KonstsList[0x4A] = "FOUR_A";
  run.settings.Skip1Group = {"; before skip", "  ", "", false};
  run.settings.Skip2Group = {"", "    ", "; after skipped", false};
  run.settings.RetGroup = {"", "", "; after ret", true};
  // in r26,0x2B; sbic 0x1F,7; ldi r16,0x4A; wdr; ret: twice.
  const std::vector<std::uint16_t> words = {0xB5AB, 0x99FF, 0xE40A, 0x95A8, 0x9508};
  std::vector<std::uint8_t> bytes;
  for (int copy = 0; copy < 2; ++copy) {
    for (std::uint16_t w : words) {
      const std::vector<std::uint8_t> b = Words({w});
      bytes.insert(bytes.end(), b.begin(), b.end());
    }
  }
  run.bytes = bytes;
  const std::vector<std::string> body = Body(Listing(run));

  const std::vector<std::string> once = {
      "\tin\tr26," + longName,
      "; before skip",
      "\t  sbic\tp1F,b7",
      "\t    ldi\tr16,FOUR_A",
      "; after skipped",
      "\twdr",
  };
  // The program-counter notes differ by address only; both copies read
  // alike up to them.
  std::vector<std::string> expected = {"L0000:"};
  expected.insert(expected.end(), once.begin(), once.end());
  expected.insert(expected.end(), {"; pc=0x4(0x8)", ";", "\tret", "; after ret", "; pc=0x5(0xA)", ";"});
  expected.insert(expected.end(), once.begin(), once.end());
  expected.insert(expected.end(), {"; pc=0x9(0x12)", ";", "\tret", "; after ret", "; pc=0xA(0x14)", ";"});
  EXPECT_EQ(body, expected);
}

}  // namespace
}  // namespace vorlix
