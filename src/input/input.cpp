#include "input/input.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "common/file_error.h"
#include "common/text_file.h"
#include "input/intel_hex_reader.h"

namespace vorlix {

namespace {

constexpr std::int64_t kTailBytes = 3;
constexpr const char* kNoIntelHex = " is no intel hex.";

// The hex text from memory when it is held, else from the file.
class HexSource {
 public:
  explicit HexSource(const InputSource& source) : path_(source.path) {
    if (source.bytes) {
      text_ = *source.bytes;
      held_ = true;
      return;
    }
    // A pipe, a FIFO or a device can be read only once: it is held whole.
    once_ = ReadInputOnce(source.path, kLargestTextFile);
    held_ = once_.held;
    text_ = once_.text;
  }
  HexReadResult Read(std::uint8_t* buffer, std::int32_t& imageStart, std::int32_t& imageEnd, bool measure) const {
    return held_ ? ReadHexText(text_, buffer, imageStart, imageEnd, measure)
                 : ReadHexFile(path_, buffer, imageStart, imageEnd, measure);
  }

 private:
  const std::string& path_;
  InputOnce once_;
  std::string_view text_;
  bool held_ = false;
};

// " data at 0x7FFF0000 lies beyond the largest AVR flash (8 MiB).", after
// the quoted name and its colon.
std::string BeyondFlash(std::int64_t address) {
  char text[96];
  std::snprintf(text, sizeof text, ": data at 0x%04llX lies beyond the largest AVR flash (%lld MiB).",
                static_cast<unsigned long long>(address), static_cast<long long>(kLargestFlashBytes >> 20));
  return text;
}

Result<LoadedInput> LoadIntelHex(const InputSource& source) {
  const HexSource hex(source);
  LoadedInput input;
  const HexReadResult measured = hex.Read(nullptr, input.imageStart, input.imageEnd, true);
  if (measured.beyondFlash) return Error::OutOfBounds(source.path, BeyondFlash(measured.address));
  if (input.imageStart == kNoImageStart || input.imageEnd == 0 || input.imageStart > input.imageEnd) {
    return Error::BadInput(source.path, kNoIntelHex);
  }
  if (input.imageEnd % 2 != 0) ++input.imageEnd;
  input.flash = ErasedFlash(input.imageEnd);
  if (!input.flash) return Error::OutOfMemory();
  hex.Read(input.flash.get(), input.imageStart, input.imageEnd, false);
  if (input.imageEnd == 0) return Error::BrokenInput(source.path, kNoIntelHex);
  return input;
}

}  // namespace

std::unique_ptr<std::uint8_t[]> ErasedFlash(std::int32_t imageEnd) noexcept {
  if (imageEnd < 0) return nullptr;
  const auto bytes = static_cast<std::size_t>(std::int64_t{imageEnd} + kTailBytes);
  std::unique_ptr<std::uint8_t[]> flash(new (std::nothrow) std::uint8_t[bytes]);
  if (flash) std::memset(flash.get(), 0xFF, bytes);
  return flash;
}

Result<LoadedInput> LoadInput(const InputSource& source) {
  try {
    return LoadIntelHex(source);
  } catch (const FileError& error) {
    return Error::FromFileError(error);
  } catch (const std::bad_alloc&) {
    return Error::OutOfMemory();
  }
}

}  // namespace vorlix
