/*
 * Turns one input into a flash image. The input is read once, either held in memory or left in its
 * file, and its format comes from the source or from its first bytes. Intel HEX has its own image
 * loader. S-records, ELF and raw binaries give InputContents, which ImageOf writes into erased
 * flash. Both paths make the image end even. LoadInput turns file and allocation exceptions into
 * Errors.
 */
#include "input/input.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "common/file_error.h"
#include "common/large_memory.h"
#include "common/text_file.h"
#include "input/elf_loader.h"
#include "input/input_file_reading.h"
#include "input/intel_hex_reader.h"
#include "input/raw_binary_loader.h"
#include "input/srecord_loader.h"

namespace vorlix {

namespace {

// Erased bytes the flash buffer holds past imageEnd, so a buffer has imageEnd + 3 bytes.
constexpr std::int64_t kTailBytes = 3;
constexpr const char* kNoIntelHex = " is no intel hex.";

// The input read once: held in memory when it was given or could be read
// only once (a pipe, a FIFO, a device), else left in its file.
InputOnce ReadSource(const InputSource& source) {
  if (source.bytes) return InputOnce{source.path, true, *source.bytes};
  return ReadInputOnce(source.path, kLargestTextFile);
}

Result<LoadedInput> LoadIntelHex(const InputOnce& hex) {
  HexImage image = hex.held ? LoadHexText(hex.text) : LoadHexFile(hex.path);
  switch (image.status) {
    case HexImage::Status::ok: break;
    case HexImage::Status::noBounds:
      if (image.result.beyondFlash) return BeyondFlashError(hex.path, static_cast<std::uint64_t>(image.result.address));
      return Error::BadInput(hex.path, kNoIntelHex);
    case HexImage::Status::broken: return Error::BrokenInput(hex.path, kNoIntelHex);
    case HexImage::Status::outOfMemory: return Error::OutOfMemory();
  }
  // The hex image's tail must leave room for the one byte that makes an odd end even, plus this
  // file's tail.
  static_assert(kHexTailBytes >= kTailBytes + 1, "room for an odd end made even, and the tail");
  LoadedInput input;
  input.imageStart = image.imageStart;
  // An odd end is rounded up, e.g. 0x101 becomes 0x102; an even end stays as it is.
  input.imageEnd = image.imageEnd + image.imageEnd % 2;
  input.flash = std::move(image.flash);
  const HexReadResult& read = image.result;
  // Only an entry that fits an unsigned 32-bit address is kept; any other entry leaves facts.entry
  // at its default.
  if (read.entry && *read.entry >= 0 && *read.entry <= UINT32_MAX) {
    input.facts.entry = static_cast<std::uint32_t>(*read.entry);
  }
  input.facts.badChecksums = read.badChecksums;
  input.facts.firstBadChecksumLine = read.firstBadChecksumLine;
  return input;
}

// The image of a loader's contents: erased flash up to the contents' end
// (made even), the segments written into it.
Result<LoadedInput> ImageOf(LoadResult loaded, InputFormat format) {
  if (!loaded) return loaded.error();
  InputContents& contents = loaded.value();
  LoadedInput input;
  input.format = format;
  input.imageStart = static_cast<std::int32_t>(contents.Start());
  // The same rounding as for Intel HEX, e.g. an end of 7 becomes 8; ErasedFlash then allocates 8 +
  // 3 bytes.
  input.imageEnd = static_cast<std::int32_t>(contents.End() + contents.End() % 2);
  input.flash = ErasedFlash(input.imageEnd);
  if (!input.flash) return Error::OutOfMemory();
  contents.CopyInto(input.flash.get(), static_cast<std::uint32_t>(input.imageEnd));
  input.facts = contents.TakeFacts();
  return input;
}

// The first bytes of the input, for telling its format.
std::string Head(const InputOnce& input) {
  // Input shorter than kFormatHeadBytes is returned whole.
  if (input.held) return input.text.substr(0, kFormatHeadBytes);
  std::string head;
  ReadInputUpTo(input, kFormatHeadBytes, head);
  return head;
}

Result<LoadedInput> Load(const InputSource& source) {
  const InputOnce input = ReadSource(source);
  std::optional<InputFormat> format = source.format;
  // A format given in the source wins, and detection runs only without one.
  if (!format) format = DetectFormat(Head(input), source.path);
  if (!format) return UnknownFormatError(source.path);
  switch (*format) {
    case InputFormat::IntelHex: return LoadIntelHex(input);
    case InputFormat::SRecord: return ImageOf(LoadSRecords(input), *format);
    case InputFormat::Elf: return ImageOf(LoadElf(input), *format);
    case InputFormat::RawBinary: return ImageOf(LoadRawBinary(input, source.base), *format);
  }
  // Reached only for a format value outside the enumerators handled above.
  return UnknownFormatError(source.path);
}

}  // namespace

LargeBuffer ErasedFlash(std::int32_t imageEnd) noexcept {
  if (imageEnd < 0) return nullptr;
  // The sum is taken in 64 bits, e.g. an imageEnd of 0x100 gives 259 bytes.
  const auto bytes = static_cast<std::size_t>(std::int64_t{imageEnd} + kTailBytes);
  LargeBuffer flash = NewLargeBuffer(bytes);
  if (!flash) return flash;
  std::memset(flash.get(), 0xFF, bytes);
  return flash;
}

Result<LoadedInput> LoadInput(const InputSource& source) {
  // FileError and bad_alloc thrown anywhere in loading become Errors, so these two never leave
  // LoadInput.
  try {
    return Load(source);
  } catch (const FileError& error) {
    return Error::FromFileError(error);
  } catch (const std::bad_alloc&) {
    return Error::OutOfMemory();
  }
}

}  // namespace vorlix
