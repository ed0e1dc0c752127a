#include "hexfile/intel_hex_reader.h"

#include <array>
#include <cstring>

#include "common/text_file.h"

namespace vorlix {

namespace {

constexpr char kCtrlZ = 0x1A;

// The highest byte address a record may write. The image end, one past the
// highest byte, is made even by the caller and must still fit a signed
// 32-bit number.
constexpr std::int64_t kHighestAddress = 2147483645;

// Linear bases from 0x8000 << 16 on would be negative as signed 32-bit
// addresses.
constexpr int kFirstNegativeLinearBase = 0x8000;

enum class RecordStatus { running, endSeen, error };

bool IsLineStop(char c) { return c == '\r' || c == '\n' || c == kCtrlZ; }

// Hands out the lines of a text: a line ends at CR (a LF right after it
// belongs to the same line end) or at a LF alone; Ctrl+Z ends the text like
// its physical end; a last line without line end counts.
class LineScanner {
 public:
  explicit LineScanner(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size() || text_[pos_] == kCtrlZ; }

  std::string_view Next() {
    const std::size_t begin = pos_;
    // A plain scan: lines are short, and find_first_of would search the
    // three stop characters once for every character of the text.
    std::size_t end = begin;
    while (end < text_.size() && !IsLineStop(text_[end])) ++end;
    pos_ = end;
    if (end < text_.size() && text_[end] != kCtrlZ) {
      ++pos_;
      if (text_[end] == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    }
    return text_.substr(begin, end - begin);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The state of one call of ReadHexFile.
struct HexRead {
  bool measure;
  std::uint8_t* buffer;     // fill mode only
  std::int64_t capacity;    // fill mode: bytes the buffer holds
  std::int64_t lowest = kNoImageStart;
  std::int64_t end = 0;
  std::int64_t segmentBase = 0;

  RecordStatus DataRecord(std::string_view line, int& position, int count,
                          std::int64_t offset);
  RecordStatus Record(std::string_view line);
};

RecordStatus HexRead::DataRecord(std::string_view line, int& position, int count,
                                 std::int64_t offset) {
  if (count == 0) return RecordStatus::running;
  const std::int64_t start = segmentBase + offset;
  if (start + count - 1 > kHighestAddress) return RecordStatus::error;
  if (measure) {
    if (start < lowest) lowest = start;
    if (start + count > end) end = start + count;
    return RecordStatus::running;
  }
  // The file may have grown since it was measured: never write past the
  // buffer.
  if (start + count > capacity) return RecordStatus::error;
  for (int k = 0; k < count; ++k) {
    const int value = ReadHexByte(line, position);
    if (value < 0) return RecordStatus::error;
    buffer[start + k] = static_cast<std::uint8_t>(value);
  }
  return RecordStatus::running;
}

RecordStatus HexRead::Record(std::string_view line) {
  if (line.empty() || line[0] != ':') return RecordStatus::error;
  int position = 2;
  const int count = ReadHexByte(line, position);
  const int addressHigh = ReadHexByte(line, position);
  const int addressLow = ReadHexByte(line, position);
  const int type = ReadHexByte(line, position);
  if (count < 0 || addressHigh < 0 || addressLow < 0 || type < 0) {
    return RecordStatus::error;
  }
  const std::int64_t offset = addressHigh * 256 + addressLow;
  switch (type) {
    case 0:
      return DataRecord(line, position, count, offset);
    case 1:
      return count == 0 && offset == 0 ? RecordStatus::endSeen : RecordStatus::running;
    case 2:
    case 4: {
      if (count != 2) return RecordStatus::running;
      const int high = ReadHexByte(line, position);
      const int low = ReadHexByte(line, position);
      if (high < 0 || low < 0) return RecordStatus::error;
      const std::int64_t value = high * 256 + low;
      if (type == 2) {
        segmentBase = value * 16;
      } else {
        if (value >= kFirstNegativeLinearBase) return RecordStatus::error;
        segmentBase = value * 65536;
      }
      return RecordStatus::running;
    }
    default:
      return RecordStatus::error;
  }
}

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

}  // namespace

int HexDigitValue(char c) { return kDigitValues[static_cast<unsigned char>(c)]; }

int ReadHexByte(std::string_view line, int& position) {
  if (position < 1) return -1;
  const auto index = static_cast<std::size_t>(position) - 1;
  if (index >= line.size() || line.size() - index < 3) return -1;
  const int high = HexDigitValue(line[index]);
  const int low = HexDigitValue(line[index + 1]);
  if (high < 0 || low < 0) return -1;
  position += 2;
  return high * 16 + low;
}

void ReadHexFile(const std::string& fileName, std::uint8_t* buffer,
                 std::int32_t& imageStart, std::int32_t& imageEnd, bool measure) {
  HexRead read{measure, buffer, 0};
  if (measure) {
    imageStart = kNoImageStart;
    imageEnd = 0;
  } else if (buffer != nullptr && imageEnd > 0) {
    read.capacity = imageEnd;
    std::memset(buffer, 0xFF, static_cast<std::size_t>(imageEnd));
  }

  const std::string text = ReadWholeFile(fileName);
  LineScanner lines(text);
  RecordStatus status = RecordStatus::running;
  while (status == RecordStatus::running && !lines.AtEnd()) {
    status = read.Record(lines.Next());
  }

  // Both bounds fit in 32 bits: no record ends past kHighestAddress + 1.
  // Records before an error keep their effect on the start.
  if (measure) {
    imageStart = static_cast<std::int32_t>(read.lowest);
    imageEnd = static_cast<std::int32_t>(read.end);
  }
  if (status == RecordStatus::error) imageEnd = 0;
}

}  // namespace vorlix
