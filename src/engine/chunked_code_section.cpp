#include "engine/chunked_code_section.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/flash_image.h"

namespace vorlix {

namespace {

// A chunk starts at a line start after two lines that bring no readability
// group and note no address: there a line starts as after any such line,
// whatever came before. Where the lines of the chunk before do not end
// there so, the rest is formed in one part.

// The place near `at` where a chunk can start; -1 where none is found.
std::int64_t MeetingPlace(const InstructionPrinter& printer, const CodeSpan& span, std::int64_t at) {
  constexpr std::int64_t kLongestBlockPassed = 1024;
  const std::uint8_t* markers = span.markers;
  const std::int64_t end = span.end;
  // The next line start after the even q, and whether q's line is plain;
  // a block's lines go on to its end; -1 at the image's end.
  auto next = [&](std::int64_t q, bool& plain) -> std::int64_t {
    if (q < 0 || q + 2 > end) return -1;
    if (markers[q] & mkInBlock) {
      // A block's lines end with it, wherever the lines before it came
      // from: the lines from both sides go on from its end (one after
      // another, blocks side by side end together). A long one is no
      // place to look: the chunk before it would grow by all of it.
      plain = false;
      const std::int64_t last = std::min(end, q + kLongestBlockPassed);
      while (q < last && (markers[q] & mkInBlock)) ++q;
      return q < last && q % 2 == 0 && q + 2 <= end ? q : -1;
    }
    if (markers[q] & mkQuickDW) {
      plain = true;
      return q + 2;
    }
    std::int64_t bytes = 2;
    plain = printer.PlainWordAt(q, bytes);
    return q + bytes;
  };
  // Outside blocks a line covers two or four bytes from an even address:
  // the listing's lines pass through `a` or the word after it, and from
  // where the lines from both meet, they are the listing's lines.
  std::int64_t a = at & ~std::int64_t{1};
  std::int64_t b = a + 2;
  bool plain = false;
  for (int i = 0; i < 64 && a != b && a >= 0 && b >= 0; ++i) {
    if (a < b) {
      a = next(a, plain);
    } else {
      b = next(b, plain);
    }
  }
  if (a != b || a < 0) return -1;
  int plainLines = 0;
  for (std::int64_t q = a; q >= 0 && q <= a + 256;) {
    if (plainLines >= 2) return q;
    const std::int64_t after = next(q, plain);
    plainLines = plain ? plainLines + 1 : 0;
    q = after;
  }
  return -1;
}

// The chunks' starts after the first line up to the end (none: one part).
std::vector<std::int64_t> ChunkStarts(const InstructionPrinter& printer, const CodeSpan& span,
                                      const PrintOptions& options) {
  std::vector<std::int64_t> starts;
  // A chunk holds more than the image's first line, whatever that is.
  constexpr std::int64_t kSmallestChunk = 64;
  const std::int64_t size = options.chunkBytes;
  const std::int64_t first = span.first;
  const std::int64_t end = span.end;
  if (!span.divisible || options.chunksFrom <= 0 || end - first < options.chunksFrom || size < kSmallestChunk ||
      std::thread::hardware_concurrency() < 2) {
    return starts;
  }
  for (std::int64_t at = first + size; at < end; at += size) {
    const std::int64_t start = options.exactChunks ? at : MeetingPlace(printer, span, at);
    if (start > (starts.empty() ? first : starts.back()) && start < end) starts.push_back(start);
  }
  return starts;
}

// The main writer forms the even chunks and writes them at once; a second
// writer forms the odd ones on a thread of its own, one ahead, into a text
// that the main one writes in turn. So at most two chunks' texts are held.
// The second writer lists the code labels its lines define and name, chunk
// by chunk, and the main one takes them in as it writes the chunk.
ChunkReport WriteChunks(CodePartWriter& main, std::int64_t from, std::int64_t imageEnd,
                        const std::vector<std::int64_t>& starts) {
  std::vector<std::int64_t> bounds;  // chunk i: bounds[i] .. bounds[i + 1]
  bounds.reserve(starts.size() + 2);
  bounds.push_back(from);
  bounds.insert(bounds.end(), starts.begin(), starts.end());
  bounds.push_back(imageEnd);
  const std::size_t chunks = bounds.size() - 1;
  ChunkReport report;
  report.chunks = static_cast<int>(chunks);
  report.startsMet = report.chunks - 1;
  InstructionPrinter& printer = main.Printer();
  const std::int64_t resetTarget = printer.ResetTarget();
  const std::unique_ptr<CodePartWriter> other = main.NewPart(main.Out());

  // The odd chunk formed last, handed over.
  struct Formed {
    std::string text;
    std::uint64_t lines = 0;
    std::vector<std::int32_t> defined;  // code labels its lines define
    std::vector<std::int32_t> named;    // and name
    std::int64_t end = 0;  // the address after its last line
    bool met = false;      // the next chunk starts where it ended
    bool ready = false;
  } formed;
  std::mutex mutex;
  std::condition_variable changed;
  bool stop = false;
  std::exception_ptr failure;
  // Both printers read the same texts of the words, formed first: the
  // upper half of the word values by the other writer's, at the same time.
  InstructionPrinter::WordTextsPart upperTexts;
  bool upperFormed = false;
  bool textsShared = false;

  auto work = [&] {
    try {
      other->Printer().FormWordTextsFor(printer, 0x10000, upperTexts);
      {
        std::unique_lock lock(mutex);
        upperFormed = true;
        changed.notify_all();
        changed.wait(lock, [&] { return stop || textsShared; });
        if (stop) return;
      }
      std::string text;
      ListingWriter out(ListingWriter::Buffered{}, &text);
      for (std::size_t i = 1; i < chunks; i += 2) {
        const std::uint64_t linesBefore = out.LineCount();
        other->StartChunk(bounds[i], resetTarget, out);
        const std::int64_t p = other->WriteCode(bounds[i], bounds[i + 1]);
        out.Flush();
        const bool met = i + 1 == chunks || (p == bounds[i + 1] && other->AfterPlainLines());
        {
          std::unique_lock lock(mutex);
          changed.wait(lock, [&] { return stop || !formed.ready; });
          if (stop) return;
          formed.text.swap(text);
          formed.lines = out.LineCount() - linesBefore;
          other->Defined().TakeList(formed.defined);
          other->Printer().NamedCode().TakeList(formed.named);
          formed.end = p;
          formed.met = met;
          formed.ready = true;
        }
        changed.notify_all();
        text.clear();
        // Where the lines do not meet, the main writer goes on from here.
        if (!met) return;
      }
    } catch (...) {
      {
        std::lock_guard lock(mutex);
        failure = std::current_exception();
      }
      changed.notify_all();
    }
  };

  printer.StartWordTexts(0x8000, 0x10000, upperTexts);
  std::thread worker;
  try {
    worker = std::thread(work);
  } catch (const std::system_error&) {
    // No thread to be had: one part.
    main.WriteCode(from, imageEnd);
    return {};
  }
  // Stops the thread and waits for it, on every way out.
  auto finish = [&] {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    changed.notify_all();
    if (worker.joinable()) worker.join();
  };
  struct Finisher {
    decltype(finish)& f;
    ~Finisher() { f(); }
  } finisher{finish};

  // The lower half of the word values' texts here, then the upper half
  // taken in; the other writer's printer reads them from then on.
  printer.FormWordTextsHere(0, 0x8000);
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return upperFormed || failure; });
    if (!upperFormed) std::rethrow_exception(failure);
    printer.CompleteWordTexts(&upperTexts);
    upperTexts = {};
    other->Printer().ShareWordTextsOf(printer);
    textsShared = true;
  }
  changed.notify_all();

  for (std::size_t i = 0; i < chunks; ++i) {
    if (i % 2 == 0) {
      if (i > 0) main.StartChunk(bounds[i], resetTarget, main.Out());
      const std::int64_t p = main.WriteCode(bounds[i], bounds[i + 1]);
      if (i + 1 < chunks && !(p == bounds[i + 1] && main.AfterPlainLines())) {
        // The lines do not meet: the main writer goes on in one part. The
        // other writer's chunks from here on are of no use, nor what they
        // named: what the written ones named is found again.
        finish();
        std::string scratch;
        ListingWriter none(ListingWriter::Buffered{}, &scratch);
        const std::unique_ptr<CodePartWriter> again = main.NewPart(none);
        again->Printer().ShareWordTextsOf(printer);
        std::vector<std::int32_t> words;
        for (std::size_t j = 1; j < i; j += 2) {
          again->StartChunk(bounds[j], resetTarget, none);
          again->WriteCode(bounds[j], bounds[j + 1]);
          none.Flush();
          scratch.clear();
          again->Defined().TakeList(words);
          main.Defined().AddList(words);
          again->Printer().NamedCode().TakeList(words);
          printer.NamedCode().AddList(words);
        }
        main.WriteCode(p, imageEnd);
        main.Absorb(*again);
        report.startsMet = static_cast<int>(i);
        return report;
      }
      continue;
    }
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return formed.ready || failure; });
      if (!formed.ready) std::rethrow_exception(failure);
    }
    main.Out().WriteLines(formed.text, formed.lines);
    main.Defined().AddList(formed.defined);
    printer.NamedCode().AddList(formed.named);
    const std::int64_t p = formed.end;
    const bool met = formed.met;
    {
      std::lock_guard lock(mutex);
      formed.ready = false;
    }
    changed.notify_all();
    if (!met || i + 1 == chunks) {
      // The other writer wrote the last lines, or its lines end past the
      // next chunk's start or in a state of their own: the main writer goes
      // on from there (in one part).
      finish();
      main.TakeStateOf(*other);
      if (!met) {
        main.WriteCode(p, imageEnd);
        report.startsMet = static_cast<int>(i);
      }
      break;
    }
  }
  finish();
  main.Absorb(*other);
  return report;
}

}  // namespace

ChunkReport WriteCodeSection(CodePartWriter& writer, const CodeSpan& span, const PrintOptions& options) {
  const std::vector<std::int64_t> starts = ChunkStarts(writer.Printer(), span, options);
  if (starts.empty()) {
    writer.WriteCode(span.first, span.end);
    return {};
  }
  // The first line finds the reset jump's target, which the lines of later
  // chunks name.
  const std::int64_t p = writer.WriteCode(span.first, span.first + 1);
  return WriteChunks(writer, p, span.end, starts);
}

}  // namespace vorlix
