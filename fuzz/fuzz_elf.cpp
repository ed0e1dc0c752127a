// Loads any input as an AVR ELF file through libelf. The sanitizers watch
// the library and the loader; the checks watch what the loader hands on.

#include <cstdint>
#include <string>

#include "input/elf_loader.h"
#include "input_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vorlix::fuzzing::Check;
  static vorlix::fuzzing::ScratchFile input;
  input.Write(data, size);
  const vorlix::LoadResult result = vorlix::LoadElf(vorlix::InputOnce{input.path(), false, {}});
  vorlix::fuzzing::CheckLoadResult(result);
  if (result) {
    for (const vorlix::InputSymbol& symbol : result.value().symbols) {
      Check(!symbol.name.empty());
      Check(symbol.kind == vorlix::SymbolKind::RamObject ? symbol.address < 0x10000
                                                          : symbol.address < vorlix::kElfDataStart);
    }
    // Each warning becomes one line of the listing's header: a few of
    // them, short, and no line end in one, whatever the file holds.
    Check(result.value().warnings.size() <= 8);
    for (const std::string& warning : result.value().warnings) {
      Check(!warning.empty() && warning.size() < 300);
      Check(warning.find_first_of("\r\n") == std::string::npos);
    }
  }
  return 0;
}
