#include "analysis/analysis.h"

#include <algorithm>
#include <utility>

#include "analysis/data_classification.h"
#include "analysis/flow.h"
#include "engine/flash_image.h"
#include "engine/target_collection.h"

namespace vorlix::analysis {

namespace {

// Rounds of guessing code entries from code addresses in data and in ldi
// pairs: each round may find code that holds the next guesses.
constexpr int kGuessRounds = 16;

bool IsJump(std::uint16_t w) { return (w & 0xF000) == 0xC000 || (w & 0xFE0E) == 0x940C; }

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
  std::vector<std::uint8_t>& bytes = result.bytes;
  for (std::int64_t p = start; p < end; ++p) {
    if (in.markers != nullptr && (in.markers[p] & mkInBlock)) bytes[static_cast<std::size_t>(p)] = kUserData;
    if (in.markers != nullptr && (in.markers[p] & mkQuickDW)) {
      bytes[static_cast<std::size_t>(p)] = kUserData;
      if (p + 1 < end) bytes[static_cast<std::size_t>(p + 1)] = kUserData;
    }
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
  std::vector<bool> tried(static_cast<std::size_t>(end), false);
  auto tryGuess = [&](std::int64_t t) {
    if (tried[static_cast<std::size_t>(t)]) return false;
    tried[static_cast<std::size_t>(t)] = true;
    return tracer.Trace(t, EntryKind::Function, true);
  };
  // Code addresses in data, and where they stand. They need not stand at
  // even addresses (a PROGMEM table after a string of odd length), nor in
  // unreached bytes only (the RAM initialiser).
  auto inData = [&](std::int64_t p) {
    const std::uint8_t a = bytes[static_cast<std::size_t>(p)], b = bytes[static_cast<std::size_t>(p + 1)];
    return a != kCode && a != kUserData && b != kCode && b != kUserData;
  };
  // Where they stand, by the word there (the address, halved): the places
  // whose word is w are namers[firstNamer[w]] up to namers[namersEnd[w]].
  auto names = [&](std::int64_t p) {
    if (!inData(p)) return false;
    const std::int64_t t = 2 * static_cast<std::int64_t>(WordAt(in.flash, p));
    // Bytes that are code already stay code: they start no function.
    return t > start && t + 2 <= end && t >= vectorEnd && bytes[static_cast<std::size_t>(t)] == kUnknown;
  };
  constexpr std::size_t kWords = 65536;
  std::vector<std::uint32_t> firstNamer(kWords + 1, 0);
  for (std::int64_t p = start; p + 2 <= end; ++p) {
    if (names(p)) ++firstNamer[WordAt(in.flash, p) + 1u];
  }
  for (std::size_t w = 1; w <= kWords; ++w) firstNamer[w] += firstNamer[w - 1];
  std::vector<std::uint32_t> namersEnd(firstNamer.begin(), firstNamer.end() - 1);
  std::vector<std::uint32_t> namers(firstNamer[kWords]);
  for (std::int64_t p = start; p + 2 <= end; ++p) {
    if (names(p)) namers[namersEnd[WordAt(in.flash, p)]++] = static_cast<std::uint32_t>(p);
  }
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
  for (int round = 0; round < kGuessRounds; ++round) {
    bool found = false;
    for (std::int64_t t = start + 2; t + 2 <= end; t += 2) {
      if (gapStart(t) && tracer.AfterTerminator(t) && tryGuess(t)) found = true;
    }
    if (!found) break;
  }
  for (std::uint8_t& c : bytes) {
    if (c == kData) c = kUnknown;
  }

  FlowFacts& facts = tracer.facts();
  ClassificationInput ci;
  ci.flash = in.flash;
  ci.imageStart = static_cast<std::int32_t>(start);
  ci.imageEnd = static_cast<std::int32_t>(end);
  ci.vectorEnd = vectorEnd;
  ci.bytes = &bytes;
  ci.starts = &tracer.starts();
  // Where code is entered (code entries, where jumps and calls lead): the
  // places a code pointer in data may name.
  std::vector<bool> entered(bytes.size(), false);
  auto enter = [&](std::int64_t a) {
    if (a >= start && a < end && bytes[static_cast<std::size_t>(a)] == kCode) {
      entered[static_cast<std::size_t>(a)] = true;
    }
  };
  for (const CodeEntry& e : facts.entries) enter(e.address);
  for (const Reference& r : facts.references) enter(r.to);
  ci.entries = &entered;
  ci.known = facts.blocks;
  ci.splits = facts.dataStarts;
  Classification data = ClassifyData(ci);
  for (const DataBlock& b : data.blocks) {
    for (std::int64_t p = b.first; p <= b.last; ++p) bytes[static_cast<std::size_t>(p)] = kData;
  }
  for (const std::int64_t q : data.quickWords) {
    bytes[static_cast<std::size_t>(q)] = kData;
    bytes[static_cast<std::size_t>(q + 1)] = kData;
  }
  result.blocks = std::move(data.blocks);
  result.quickWords = std::move(data.quickWords);

  // Entries: each address once, the strongest reason first.
  std::vector<CodeEntry> entries = std::move(facts.entries);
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
  std::vector<Reference> references = std::move(facts.references);
  references.erase(std::remove_if(references.begin(), references.end(),
                                  [&](const Reference& r) {
                                    return r.to < start || r.to >= end || bytes[static_cast<std::size_t>(r.to)] != kCode;
                                  }),
                   references.end());
  std::sort(references.begin(), references.end(), [](const Reference& a, const Reference& b) {
    if (a.to != b.to) return a.to < b.to;
    return a.from < b.from;
  });
  references.erase(std::unique(references.begin(), references.end(),
                               [](const Reference& a, const Reference& b) {
                                 return a.to == b.to && a.from == b.from && a.kind == b.kind;
                               }),
                   references.end());
  result.references = std::move(references);
  return result;
}

}  // namespace vorlix::analysis
