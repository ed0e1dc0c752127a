#pragma once

// Deterministic flash images for the benchmarks, written as Intel HEX, and
// the heavy set of definition files that goes beside one of them.

#include <cstdint>
#include <string>
#include <vector>

namespace vorlix {

// A small, fast and fully deterministic generator (SplitMix64), so that
// every run of the benchmark measures the very same bytes.
class BenchRandom {
 public:
  explicit BenchRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A value from 0 to bound - 1 (bound > 0).
  std::uint64_t Below(std::uint64_t bound) { return Next() % bound; }

 private:
  std::uint64_t state_;
};

// `bytes` bytes of random words.
std::vector<std::uint8_t> RandomImage(std::size_t bytes, std::uint64_t seed);

// The firmware repeated until it fills `bytes` bytes (the last copy cut).
std::vector<std::uint8_t> TiledImage(const std::vector<std::uint8_t>& firmware, std::size_t bytes);

// The bytes of a hex file from address 0 to its end (gaps 0xFF), read with
// the program's own reader; empty when the file is no Intel HEX.
std::vector<std::uint8_t> ReadImage(const std::string& hexFile);

// Intel HEX with 16 data bytes a record, extended linear address records
// where the upper 16 bits change, CR LF line ends. Throws FileError.
void WriteIntelHex(const std::string& path, const std::vector<std::uint8_t>& image);

// What WriteHeavyDefinitions put into the files.
struct HeavyDefinitionCounts {
  int labels = 0;
  int blocks = 0;
  int ioRegisters = 0;
  int constants = 0;
  int offsets = 0;
};

// Writes the definition files beside `hexFile` for an image of
// `imageBytes` bytes: `labels` user labels (code, constant block and data
// labels), `blocks` constant blocks spread over the image, and a name for
// every IO register (SRAM from 0x200), every byte constant and every
// displacement. Throws FileError.
HeavyDefinitionCounts WriteHeavyDefinitions(const std::string& hexFile, std::size_t imageBytes, int labels,
                                            int blocks, std::uint64_t seed);

}  // namespace vorlix
