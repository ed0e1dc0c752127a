#include "input/intel_hex_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <vector>

#include "common/text_file.h"

namespace vorlix {

namespace {

constexpr char kCtrlZ = 0x1A;

enum class RecordStatus { running, endSeen, error };

bool IsLineStop(char c) { return c == '\r' || c == '\n' || c == kCtrlZ; }

// Hands out the lines of a hex file, read a piece at a time: a line ends at
// CR (a LF right after it belongs to the same line end) or at a LF alone;
// Ctrl+Z ends the text like its physical end; a last line without line end
// counts. A line stays valid until the next call. Only the first
// kLongestLine characters of a line are handed out, and the rest is passed
// over unread: no record reads that far, and a file of one endless line
// (a device, junk) then costs no more memory than any other.
class HexLines {
 public:
  explicit HexLines(const std::string& fileName) : file_(std::in_place, fileName), buffer_(kPiece) {}
  explicit HexLines(std::string_view text) : text_(text), buffer_(kPiece) {}

  bool Next(std::string_view& line) {
    if (skipRest_) SkipRestOfLine();
    for (;;) {
      if (begin_ < end_ && buffer_[begin_] == kCtrlZ) return false;
      const std::size_t stop = LineStopFrom(std::max(begin_, scanned_));
      if (LineEndKnown(stop)) {
        line = Start(stop - begin_);
        PassLineEnd(stop);
        return true;
      }
      scanned_ = stop;
      if (stop - begin_ >= kLongestLine) {
        line = Start(kLongestLine);
        skipRest_ = true;
        return true;
      }
      if (atFileEnd_) {
        if (begin_ == end_) return false;
        line = Start(end_ - begin_);
        begin_ = scanned_ = end_;
        return true;
      }
      Refill();
    }
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 16;

  // A record reads at most 520 characters: the colon, four header bytes,
  // 255 data bytes and one character after them.
  static constexpr std::size_t kLongestLine = 1024;

  std::string_view Start(std::size_t length) const {
    return std::string_view(buffer_.data() + begin_, std::min(length, kLongestLine));
  }

  // Whether the line ends at `stop`: a stop was found, and for a CR at the
  // end of what is read, it is known whether a LF follows.
  bool LineEndKnown(std::size_t stop) const {
    return stop < end_ && (buffer_[stop] != '\r' || stop + 1 < end_ || atFileEnd_);
  }

  // Moves past the line end at `stop`; Ctrl+Z stays, ending the text.
  void PassLineEnd(std::size_t stop) {
    const char c = buffer_[stop];
    begin_ = stop;
    if (c != kCtrlZ) {
      ++begin_;
      if (c == '\r' && begin_ < end_ && buffer_[begin_] == '\n') ++begin_;
    }
    scanned_ = begin_;
  }

  // Passes over the rest of a line handed out in part, dropping what is
  // read of it.
  void SkipRestOfLine() {
    skipRest_ = false;
    for (;;) {
      const std::size_t stop = LineStopFrom(std::max(begin_, scanned_));
      if (LineEndKnown(stop)) {
        PassLineEnd(stop);
        return;
      }
      begin_ = scanned_ = stop;  // keeps only a CR that waits for its LF
      if (atFileEnd_) return;
      Refill();
    }
  }

  // Moves the unfinished line to the front and reads on behind it. At most
  // kLongestLine characters are carried over, so a piece has room to read.
  void Refill() {
    if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      scanned_ -= begin_;
      begin_ = 0;
    }
    const std::size_t n = ReadMore(buffer_.data() + end_, buffer_.size() - end_);
    if (n == 0) atFileEnd_ = true;
    end_ += n;
  }

  // The first line stop at or after `from`, or end_. Hex text holds no
  // control characters but its line ends, so eight characters at a time
  // are let through when none of them is below Ctrl+Z + 1; the first such
  // character of a word is where the character by character look starts.
  std::size_t LineStopFrom(std::size_t from) const {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    constexpr std::uint64_t kBelow = kOnes * (kCtrlZ + 1);
    const char* data = buffer_.data();
    std::size_t at = from;
    while (end_ - at >= 8) {
      std::uint64_t chunk;
      std::memcpy(&chunk, data + at, 8);
      const std::uint64_t low = (chunk - kBelow) & ~chunk & kHighBits;
      if (low != 0) {
        // The lowest marked byte is always a true one (bytes are loaded
        // lowest first on the little-endian machines this is built for;
        // elsewhere the scan below still finds the stop).
        if constexpr (std::endian::native == std::endian::little) at += std::countr_zero(low) / 8;
        break;
      }
      at += 8;
    }
    while (at < end_ && !IsLineStop(data[at])) ++at;
    return at;
  }

  std::size_t ReadMore(char* into, std::size_t size) {
    if (file_) return file_->Read(into, size);
    const std::size_t n = std::min(size, text_.size());
    std::memcpy(into, text_.data(), n);
    text_.remove_prefix(n);
    return n;
  }

  std::optional<InputFile> file_;  // the file read, or else
  std::string_view text_;          // the text not yet handed to the buffer
  std::vector<char> buffer_;
  std::size_t begin_ = 0;    // the unread text is buffer_[begin_, end_)
  std::size_t end_ = 0;
  std::size_t scanned_ = 0;  // no line stop in [begin_, scanned_)
  bool atFileEnd_ = false;
  bool skipRest_ = false;    // the last line was handed out in part
};

// HexDigitValue of every character.
constexpr std::array<std::int8_t, 256> kDigitValues = [] {
  std::array<std::int8_t, 256> values{};
  for (int c = 0; c < 256; ++c) {
    values[c] = c >= '0' && c <= '9'   ? static_cast<std::int8_t>(c - '0')
                : c >= 'A' && c <= 'F' ? static_cast<std::int8_t>(c - 'A' + 10)
                : c >= 'a' && c <= 'f' ? static_cast<std::int8_t>(c - 'a' + 10)
                                       : -1;
  }
  return values;
}();

// The byte two characters stand for as hex digits, -1 when either is no
// digit: one look-up per byte of a record. Filled when the program starts
// (too many steps for some compilers' constant evaluation).
const std::array<std::int16_t, 0x10000> kPairValues = [] {
  std::array<std::int16_t, 0x10000> values{};
  for (int high = 0; high < 256; ++high) {
    for (int low = 0; low < 256; ++low) {
      const int h = kDigitValues[high];
      const int l = kDigitValues[low];
      values[high * 256 + low] = static_cast<std::int16_t>(h < 0 || l < 0 ? -1 : h * 16 + l);
    }
  }
  return values;
}();

int PairValue(const char* two) {
  return kPairValues[static_cast<unsigned char>(two[0]) * 256 + static_cast<unsigned char>(two[1])];
}

// The state of one call of ReadHexFile, or of a load.
struct HexRead {
  bool measure;
  std::uint8_t* buffer;     // fill mode only
  std::int64_t capacity;    // fill mode: bytes the buffer holds
  std::int64_t lowest = kNoImageStart;
  std::int64_t end = 0;
  std::int64_t segmentBase = 0;
  HexReadResult result;
  int lineNumber = 0;
  // A load measures and fills at once, erasing the buffer up to `erased`
  // as the data reaches further. Data that does not read makes it
  // `broken` and a measure from there on.
  bool load = false;
  bool broken = false;
  std::int64_t erased = 0;

  void EraseUpTo(std::int64_t to) {
    if (to <= erased) return;
    std::memset(buffer + erased, 0xFF, static_cast<std::size_t>(to - erased));
    erased = to;
  }

  RecordStatus DataRecord(std::string_view line, int& position, int count,
                          std::int64_t offset);
  // A fill ends at data that does not read; a load measures on, since a
  // record further on may still keep the bounds from reading.
  RecordStatus Broken() {
    if (!load) return RecordStatus::error;
    broken = true;
    measure = true;
    return RecordStatus::running;
  }
  RecordStatus Record(std::string_view line);
  void CheckSum(std::string_view line, int position, int sum);
};

// A record's checksum makes the sum of all its bytes 0 (modulo 256). The
// checksum stands after the last field read, at `position`; one that does
// not read counts as wrong.
void HexRead::CheckSum(std::string_view line, int position, int sum) {
  const auto at = static_cast<std::size_t>(position) - 1;
  const int checksum = at + 2 <= line.size() ? PairValue(line.data() + at) : -1;
  if (checksum >= 0 && ((sum + checksum) & 0xFF) == 0) return;
  if (result.badChecksums++ == 0) result.firstBadChecksumLine = lineNumber;
}

RecordStatus HexRead::DataRecord(std::string_view line, int& position, int count,
                                 std::int64_t offset) {
  if (count == 0) return RecordStatus::running;
  const std::int64_t start = segmentBase + offset;
  if (start + count > kLargestFlashBytes) {
    result.beyondFlash = true;
    result.address = std::max(start, kLargestFlashBytes);
    return RecordStatus::error;
  }
  if (measure || load) {
    if (start < lowest) lowest = start;
    if (start + count > end) end = start + count;
    if (measure) return RecordStatus::running;
    EraseUpTo(start + count);
  }
  // The file may have grown since it was measured: never write past the
  // buffer.
  if (start + count > capacity) return RecordStatus::error;
  // Each data byte needs its two digits and one more character on the
  // line (the checksum's), as ReadHexByte asks; the bytes before a fault
  // stay stored.
  const auto first = static_cast<std::size_t>(position) - 1;
  const std::size_t room = line.size() > first ? (line.size() - first - 1) / 2 : 0;
  const int whole = room < static_cast<std::size_t>(count) ? static_cast<int>(room) : count;
  const char* digits = line.data() + first;
  std::uint8_t* target = buffer + start;
  int sum = 0;
  for (int k = 0; k < whole; ++k) {
    const int value = PairValue(digits + 2 * k);
    if (value < 0) return Broken();
    target[k] = static_cast<std::uint8_t>(value);
    sum += value;
  }
  if (whole < count) return Broken();
  position += 2 * count;
  CheckSum(line, position, sum + count + static_cast<int>(offset >> 8) + static_cast<int>(offset & 0xFF));
  return RecordStatus::running;
}

RecordStatus HexRead::Record(std::string_view line) {
  if (line.empty() || line[0] != ':') return RecordStatus::error;
  // The header's four bytes, each followed by at least one more
  // character, as ReadHexByte reads them.
  if (line.size() < 10) return RecordStatus::error;
  const int count = PairValue(line.data() + 1);
  const int addressHigh = PairValue(line.data() + 3);
  const int addressLow = PairValue(line.data() + 5);
  const int type = PairValue(line.data() + 7);
  if ((count | addressHigh | addressLow | type) < 0) return RecordStatus::error;
  int position = 10;
  const std::int64_t offset = addressHigh * 256 + addressLow;
  // The data record sums its bytes as it stores them; the others, short,
  // are summed here.
  const int headerSum = count + addressHigh + addressLow + type;
  switch (type) {
    case 0:
      return DataRecord(line, position, count, offset);
    case 1:
      if (!measure) CheckSum(line, position, headerSum);
      return count == 0 && offset == 0 ? RecordStatus::endSeen : RecordStatus::running;
    case 2:
    case 4: {
      if (count != 2) return RecordStatus::running;
      const int high = ReadHexByte(line, position);
      const int low = ReadHexByte(line, position);
      if (high < 0 || low < 0) return RecordStatus::error;
      if (!measure) CheckSum(line, position, headerSum + high + low);
      const std::int64_t value = high * 256 + low;
      segmentBase = type == 2 ? value * 16 : value * 65536;
      return RecordStatus::running;
    }
    case 3:
    case 5: {
      if (count != 4) return RecordStatus::running;
      int bytes[4];
      int sum = headerSum;
      for (int& b : bytes) {
        b = ReadHexByte(line, position);
        if (b < 0) return RecordStatus::error;
        sum += b;
      }
      if (!measure) CheckSum(line, position, sum);
      // Type 3: code segment and instruction pointer; type 5: one 32-bit
      // address.
      result.entry = type == 3 ? std::int64_t{bytes[0] * 256 + bytes[1]} * 16 + bytes[2] * 256 + bytes[3]
                               : std::int64_t{bytes[0]} << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
      return RecordStatus::running;
    }
    default:
      return RecordStatus::error;
  }
}

}  // namespace

int HexDigitValue(char c) { return kDigitValues[static_cast<unsigned char>(c)]; }

int ReadHexByte(std::string_view line, int& position) {
  if (position < 1) return -1;
  const auto index = static_cast<std::size_t>(position) - 1;
  if (index >= line.size() || line.size() - index < 3) return -1;
  const int value = PairValue(line.data() + index);
  if (value < 0) return -1;
  position += 2;
  return value;
}

namespace {

HexReadResult Read(HexLines& lines, std::uint8_t* buffer, std::int32_t& imageStart,
                   std::int32_t& imageEnd, bool measure) {
  HexRead read{measure, buffer, 0, kNoImageStart, 0, 0, {}, 0};
  if (measure) {
    imageStart = kNoImageStart;
    imageEnd = 0;
  } else if (buffer != nullptr && imageEnd > 0) {
    read.capacity = imageEnd;
    std::memset(buffer, 0xFF, static_cast<std::size_t>(imageEnd));
  }

  std::string_view line;
  RecordStatus status = RecordStatus::running;
  while (status == RecordStatus::running && lines.Next(line)) {
    ++read.lineNumber;
    status = read.Record(line);
  }

  // Both bounds fit in 32 bits: no record ends past kLargestFlashBytes.
  // Records before an error keep their effect on the start.
  if (measure) {
    imageStart = static_cast<std::int32_t>(read.lowest);
    imageEnd = static_cast<std::int32_t>(read.end);
  }
  if (status == RecordStatus::error) imageEnd = 0;
  return read.result;
}

HexImage Load(HexLines& lines) {
  HexImage image;
  LargeBuffer flash = NewLargeBuffer(static_cast<std::size_t>(kLargestFlashBytes + kHexTailBytes));
  if (!flash) {
    image.status = HexImage::Status::outOfMemory;
    return image;
  }
  HexRead read{false, flash.get(), kLargestFlashBytes + kHexTailBytes, kNoImageStart, 0, 0, {}, 0};
  read.load = true;
  std::string_view line;
  RecordStatus status = RecordStatus::running;
  while (status == RecordStatus::running && lines.Next(line)) {
    ++read.lineNumber;
    status = read.Record(line);
  }
  image.result = read.result;
  if (status == RecordStatus::error || read.lowest == kNoImageStart || read.end == 0 || read.lowest > read.end) {
    return image;
  }
  if (read.broken) {
    image.status = HexImage::Status::broken;
    return image;
  }
  read.EraseUpTo(read.end + kHexTailBytes);
  image.status = HexImage::Status::ok;
  image.flash = std::move(flash);
  // Both bounds fit in 32 bits: no record ends past kLargestFlashBytes.
  image.imageStart = static_cast<std::int32_t>(read.lowest);
  image.imageEnd = static_cast<std::int32_t>(read.end);
  return image;
}

}  // namespace

HexImage LoadHexFile(const std::string& fileName) {
  HexLines lines(fileName);
  return Load(lines);
}

HexImage LoadHexText(std::string_view text) {
  HexLines lines(text);
  return Load(lines);
}

HexReadResult ReadHexFile(const std::string& fileName, std::uint8_t* buffer,
                          std::int32_t& imageStart, std::int32_t& imageEnd, bool measure) {
  HexLines lines(fileName);
  return Read(lines, buffer, imageStart, imageEnd, measure);
}

HexReadResult ReadHexText(std::string_view text, std::uint8_t* buffer, std::int32_t& imageStart,
                          std::int32_t& imageEnd, bool measure) {
  HexLines lines(text);
  return Read(lines, buffer, imageStart, imageEnd, measure);
}

}  // namespace vorlix
