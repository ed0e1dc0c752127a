#include "analysis/analysis.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <functional>
#include <queue>
#include <system_error>
#include <thread>
#include <utility>

#include "analysis/data_classification.h"
#include "common/large_memory.h"
#include "analysis/flow.h"
#include "engine/target_collection.h"

namespace vorlix::analysis {

namespace {

// Rounds of guessing code entries from code addresses in data and in ldi
// pairs: each round may find code that holds the next guesses.
constexpr int kGuessRounds = 16;

bool IsJump(std::uint16_t w) { return (w & 0xF000) == 0xC000 || (w & 0xFE0E) == 0x940C; }

// References by target, then by source, each once. They are sorted as
// numbers (target, source, kind); that order is the one a sort by target
// and source alone gives, but where a source names the same target both
// ways (a call and a jump): there the order of the two kinds decides which
// repeats are dropped, and the references take the general sort.
LargeVector<Reference> SortedReferences(LargeVector<Reference> references) {
  constexpr int kBits = 24;
  const auto fits = [](std::int64_t a) { return a >= 0 && a < (std::int64_t{1} << kBits); };
  LargeVector<std::uint64_t> keys;
  keys.reserve(references.size());
  bool asNumbers = true;
  for (const Reference& r : references) {
    if (!fits(r.to) || !fits(r.from)) {
      asNumbers = false;
      break;
    }
    keys.push_back((static_cast<std::uint64_t>(r.to) << kBits | static_cast<std::uint64_t>(r.from)) << 1 |
                   (r.kind == ReferenceKind::Call ? 1u : 0u));
  }
  if (asNumbers) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (std::size_t i = 1; i < keys.size() && asNumbers; ++i) {
      if (keys[i] >> 1 == keys[i - 1] >> 1) asNumbers = false;
    }
  }
  if (!asNumbers) {
    std::sort(references.begin(), references.end(), [](const Reference& a, const Reference& b) {
      if (a.to != b.to) return a.to < b.to;
      return a.from < b.from;
    });
    references.erase(std::unique(references.begin(), references.end(),
                                 [](const Reference& a, const Reference& b) {
                                   return a.to == b.to && a.from == b.from && a.kind == b.kind;
                                 }),
                     references.end());
    return references;
  }
  references.resize(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    Reference& r = references[i];
    r.to = static_cast<std::int32_t>(keys[i] >> (kBits + 1));
    r.from = static_cast<std::int32_t>((keys[i] >> 1) & ((std::uint64_t{1} << kBits) - 1));
    r.kind = (keys[i] & 1) != 0 ? ReferenceKind::Call : ReferenceKind::Jump;
  }
  return references;
}

// Runs `beside` on a second thread while `work` runs on this one, or both
// here where no thread can be had. What either throws reaches the caller
// once both are done.
template <typename Beside, typename Work>
void RunTogether(Beside beside, Work work) {
  std::exception_ptr besideFailure;
  std::thread thread;
  try {
    thread = std::thread([&] {
      try {
        beside();
      } catch (...) {
        besideFailure = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    beside();
    work();
    return;
  }
  std::exception_ptr workFailure;
  try {
    work();
  } catch (...) {
    workFailure = std::current_exception();
  }
  thread.join();
  if (workFailure) std::rethrow_exception(workFailure);
  if (besideFailure) std::rethrow_exception(besideFailure);
}

}  // namespace

std::string_view KindTitle(BlockKind kind) {
  switch (kind) {
    case BlockKind::String: return "string";
    case BlockKind::Table: return "table";
    case BlockKind::CodePointers: return "code pointers";
    case BlockKind::Erased: return "erased";
    case BlockKind::DataInitialiser: return "data initialiser";
  }
  return "table";
}

AnalysisResult Analyse(const AnalysisInput& in) {
  AnalysisResult result;
  const std::int64_t start = std::max<std::int32_t>(in.imageStart, 0);
  const std::int64_t end = std::max<std::int64_t>(in.imageEnd, start);
  result.bytes.assign(static_cast<std::size_t>(end), kUnknown);
  LargeVector<std::uint8_t>& bytes = result.bytes;
  for (const ByteRange& block : in.userBlocks) {
    const std::int64_t last = std::min(block.last, end - 1);
    for (std::int64_t p = std::max(block.first, start); p <= last; ++p) bytes[static_cast<std::size_t>(p)] = kUserData;
  }
  for (const std::int64_t p : in.userWords) {
    if (p < start || p >= end) continue;
    bytes[static_cast<std::size_t>(p)] = kUserData;
    if (p + 1 < end) bytes[static_cast<std::size_t>(p + 1)] = kUserData;
  }

  FlowTracer tracer(in, bytes);
  // The vector table: the MCU's slots, or the leading run of jumps.
  std::vector<std::int64_t> vectors;
  std::int64_t vectorEnd = start;
  if (in.mcu.known && in.mcu.vectorSize > 0) {
    for (unsigned n = 0; n < in.mcu.vectorCount; ++n) {
      const std::int64_t slot = start + std::int64_t{n} * in.mcu.vectorSize;
      if (slot + 2 > end) break;
      vectors.push_back(slot);
      vectorEnd = slot + in.mcu.vectorSize;
    }
  } else {
    std::int64_t p = start + (start % 2);
    while (p + 2 <= end && IsJump(WordAt(in.flash, p))) {
      vectors.push_back(p);
      p += (WordAt(in.flash, p) & 0xF000) == 0xC000 ? 2 : 4;
    }
    vectorEnd = p;
  }
  tracer.SetVectorEnd(std::min(vectorEnd, end));

  tracer.Trace(start + (start % 2), EntryKind::Root, false);
  for (const std::int64_t v : vectors) tracer.Trace(v, EntryKind::Root, false);
  for (const std::int64_t e : in.entries) tracer.Trace(e, EntryKind::Root, false);

  // Guesses: a code address that stands in data or in an ldi pair, where
  // code ends and unreached bytes begin (functions that only pointers
  // reach follow the code before them), whose path meets only instructions.
  auto gapStart = [&](std::int64_t t) {
    if (t <= start || t + 2 > end || t % 2 != 0 || t < vectorEnd) return false;
    const std::uint8_t before = bytes[static_cast<std::size_t>(t - 1)];
    return bytes[static_cast<std::size_t>(t)] == kUnknown && (before == kCode || before == kUserData);
  };
  // A guess is tried once: what failed stays failed as more code is found.
  LargeVector<bool> tried(static_cast<std::size_t>(end), false);
  auto tryGuess = [&](std::int64_t t) {
    if (tried[static_cast<std::size_t>(t)]) return false;
    tried[static_cast<std::size_t>(t)] = true;
    return tracer.Trace(t, EntryKind::Function, true);
  };
  // Code addresses in data, and where they stand. They need not stand at
  // even addresses (a PROGMEM table after a string of odd length), nor in
  // unreached bytes only (the RAM initialiser). Code and the user's data
  // are odd classes.
  auto inData = [&](std::int64_t p) {
    return ((bytes[static_cast<std::size_t>(p)] | bytes[static_cast<std::size_t>(p + 1)]) & 1) == 0;
  };
  // Where they stand, by the word there (the address, halved): the places
  // whose word is w are namers[firstNamer[w]] up to namers[namersEnd[w]].
  // Bytes that are code already stay code: they start no function. Code
  // and data found so far stay so (a guess that fails takes back only what
  // it found), so a place leaves the lists for good once it is no longer
  // in data, and an address once it is no longer unknown.
  constexpr std::size_t kWords = 65536;
  std::vector<std::uint64_t> named(kWords / 64, 0);  // word addresses that can start a function
  for (std::int64_t t = std::max<std::int64_t>(start + 1, vectorEnd); t + 2 <= end && t < 2 * std::int64_t{kWords}; ++t) {
    if (t % 2 == 0 && bytes[static_cast<std::size_t>(t)] == kUnknown) named[static_cast<std::size_t>(t / 128)] |= std::uint64_t{1} << (t / 2 % 64);
  }
  // Counted by word and marked in a bitmap (without a branch on each
  // place: most places of noise name an address, and a branch would be a
  // guess), then placed in address order.
  LargeVector<std::uint32_t> firstNamer(kWords + 1, 0);
  LargeVector<std::uint64_t> naming(static_cast<std::size_t>(end / 64 + 1), 0);
  auto count = [&](std::int64_t p) {
    const std::uint16_t w = WordAt(in.flash, p);
    const std::uint64_t kept = (named[w / 64] >> (w % 64)) & 1;
    firstNamer[w + 1u] += static_cast<std::uint32_t>(kept);
    naming[static_cast<std::size_t>(p / 64)] |= kept << (p % 64);
  };
  // Eight places at a time: only those in data are looked at (most of an
  // image is code).
  std::int64_t place = start;
  for (; place + 9 <= end; place += 8) {
    std::uint64_t here, next;
    std::memcpy(&here, bytes.data() + place, sizeof here);
    std::memcpy(&next, bytes.data() + place + 1, sizeof next);
    for (std::uint64_t even = ~(here | next) & 0x0101010101010101ull; even != 0; even &= even - 1) {
      count(place + std::countr_zero(even) / 8);
    }
  }
  for (; place + 2 <= end; ++place) {
    if (inData(place)) count(place);
  }
  for (std::size_t w = 1; w <= kWords; ++w) firstNamer[w] += firstNamer[w - 1];
  LargeVector<std::uint32_t> namersEnd(firstNamer.begin(), firstNamer.end() - 1);
  LargeVector<std::uint32_t> namers;
  namers.resize(firstNamer[kWords]);
  for (std::size_t i = 0; i < naming.size(); ++i) {
    for (std::uint64_t bits = naming[i]; bits != 0; bits &= bits - 1) {
      const std::int64_t p = static_cast<std::int64_t>(i * 64) + std::countr_zero(bits);
      namers[namersEnd[WordAt(in.flash, p)]++] = static_cast<std::uint32_t>(p);
    }
  }
  naming = LargeVector<std::uint64_t>();
  for (int round = 0; round < kGuessRounds; ++round) {
    bool found = false;
    // The values known when the round began (a guess that holds adds more;
    // one that fails takes back only what it added).
    const std::size_t pairCount = tracer.facts().pairValues.size();
    for (std::size_t i = 0; i < pairCount; ++i) {
      const std::int64_t v = 2 * std::int64_t{tracer.facts().pairValues[i]};
      if (gapStart(v) && tryGuess(v)) found = true;
    }
    // Lowest address first: a function traced from its start takes in the
    // code that a word pointing into its middle (a flash byte address read
    // as a word address) would otherwise claim as a function of its own.
    // Between traces, code and data stay what they are and a guess is tried
    // once: an address that can no longer be tried, and a place that became
    // code meanwhile (it names nothing), leave the lists.
    for (std::size_t w = 0; w < kWords; ++w) {
      CheckCancel(in);
      const std::uint32_t first = firstNamer[w];
      if (namersEnd[w] == first) continue;
      const std::int64_t t = 2 * static_cast<std::int64_t>(w);
      if (tried[static_cast<std::size_t>(t)] || bytes[static_cast<std::size_t>(t)] != kUnknown) {
        namersEnd[w] = first;
        continue;
      }
      if (!gapStart(t)) continue;
      std::uint32_t kept = first;
      for (std::uint32_t i = first; i < namersEnd[w]; ++i) {
        if (inData(namers[i])) namers[kept++] = namers[i];
      }
      namersEnd[w] = kept;
      if (kept > first && tryGuess(t)) found = true;
    }
    if (!found) break;
  }
  // Functions that nothing reaches (unused functions a linker kept): code
  // that starts where code before it ended and whose every path ends in a
  // return or a jump of its own.
  // (Only even addresses start one: with an odd image start, none does.)
  const std::int64_t firstGap = std::max(start + 2, vectorEnd + (vectorEnd % 2));
  auto gapAfterCode = [&](std::int64_t t) {
    if (bytes[static_cast<std::size_t>(t)] != kUnknown || (bytes[static_cast<std::size_t>(t - 1)] & 1) == 0) return false;
    // A place tried in an earlier round stays as it was.
    return !tried[static_cast<std::size_t>(t)] && tracer.AfterTerminator(t);
  };
  // A place becomes one to try only where a guess that holds found the
  // return or jump before it (code, data and places tried stay as they
  // are): after the first round, which looks at every place, a round looks
  // at those a guess found behind it in the round before, and at those
  // found ahead of it in its own, in address order as the first does.
  std::vector<std::int64_t> behind;
  std::priority_queue<std::int64_t, std::vector<std::int64_t>, std::greater<>> ahead;
  auto guessAt = [&](std::int64_t t) {
    if (!tryGuess(t)) return false;
    for (const std::int64_t p : tracer.GuessedStarts()) {
      const std::int64_t after = p + TerminatorBytes(WordAt(in.flash, p));
      if (after == p || after < firstGap || after + 2 > end) continue;
      if (after < t) {
        behind.push_back(after);
      } else if (after > t) {
        ahead.push(after);
      }
    }
    return true;
  };
  for (int round = 0; round < kGuessRounds && (start + 2) % 2 == 0; ++round) {
    bool found = false;
    if (round == 0) {
      for (std::int64_t t = firstGap; t + 2 <= end; t += 2) {
        // Four places at a time where none of them is unknown after code or
        // the user's data (the classes are 0 to 3: unknown is 0, the others
        // are odd).
        if (t + 8 <= end) {
          std::uint64_t here, before;
          std::memcpy(&here, bytes.data() + t, sizeof here);
          std::memcpy(&before, bytes.data() + t - 1, sizeof before);
          const std::uint64_t unknown = ~(here | here >> 1) & 0x0001000100010001ull;
          if ((unknown & before) == 0) {
            t += 6;
            continue;
          }
        }
        CheckCancel(in);
        if (gapAfterCode(t) && guessAt(t)) found = true;
      }
      // What a guess found ahead, the scan has passed since.
      ahead = {};
    } else {
      for (const std::int64_t t : behind) ahead.push(t);
      behind.clear();
      while (!ahead.empty()) {
        const std::int64_t t = ahead.top();
        ahead.pop();
        if (gapAfterCode(t) && guessAt(t)) found = true;
      }
    }
    if (!found) break;
  }
  for (std::uint8_t& c : bytes) c = c == kData ? std::uint8_t{kUnknown} : c;

  FlowFacts& facts = tracer.facts();
  ClassificationInput ci;
  ci.flash = in.flash;
  ci.imageStart = static_cast<std::int32_t>(start);
  ci.imageEnd = static_cast<std::int32_t>(end);
  ci.vectorEnd = vectorEnd;
  ci.bytes = &bytes;
  // Where code is entered (code entries, where jumps and calls lead) and
  // an instruction begins: the places a code pointer in data may name.
  LargeVector<std::uint64_t> entered(static_cast<std::size_t>(end / 128 + 1), 0);
  auto enter = [&](std::int64_t a) {
    if (a >= start && a < end && a % 2 == 0 && bytes[static_cast<std::size_t>(a)] == kCode &&
        tracer.IsInstructionStart(a)) {
      entered[static_cast<std::size_t>(a / 128)] |= std::uint64_t{1} << (a / 2 % 64);
    }
  };
  for (const CodeEntry& e : facts.entries) enter(e.address);
  for (const Reference& r : facts.references) enter(r.to);
  ci.targets = &entered;
  ci.known = facts.blocks;
  ci.splits = facts.dataStarts;
  // The entries and references need only know what is code, which the
  // classification of the rest leaves as it is: they are put in order
  // beside it.
  auto order = [&] {
    // Entries: each address once, the strongest reason first.
    LargeVector<CodeEntry> entries = std::move(facts.entries);
    result.entries.reserve(entries.size());
    std::stable_sort(entries.begin(), entries.end(), [](const CodeEntry& a, const CodeEntry& b) {
      if (a.address != b.address) return a.address < b.address;
      return a.kind < b.kind;
    });
    for (const CodeEntry& e : entries) {
      if (e.address < start || e.address >= end || bytes[static_cast<std::size_t>(e.address)] != kCode) continue;
      if (!result.entries.empty() && result.entries.back().address == e.address) {
        result.entries.back().doubtful = result.entries.back().doubtful || e.doubtful;
        continue;
      }
      result.entries.push_back(e);
    }
    LargeVector<Reference> references = std::move(facts.references);
    references.erase(std::remove_if(references.begin(), references.end(),
                                    [&](const Reference& r) {
                                      return r.to < start || r.to >= end || bytes[static_cast<std::size_t>(r.to)] != kCode;
                                    }),
                     references.end());
    result.references = SortedReferences(std::move(references));
  };
  Classification data;
  RunTogether(order, [&] { data = ClassifyData(ci); });
  for (const DataBlock& b : data.blocks) {
    std::memset(bytes.data() + b.first, kData, static_cast<std::size_t>(b.last + 1 - b.first));
  }
  for (const std::int64_t q : data.quickWords) {
    bytes[static_cast<std::size_t>(q)] = kData;
    bytes[static_cast<std::size_t>(q + 1)] = kData;
  }
  result.blocks = std::move(data.blocks);
  result.quickWords = std::move(data.quickWords);
  return result;
}

}  // namespace vorlix::analysis
