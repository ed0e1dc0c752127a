#pragma once

// The first pass: user definitions into the marker bytes, a label wanted at
// every jump, call and branch target, and the constants, displacements, IO
// registers and RAM addresses the code uses.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "definitions/run_definitions.h"

namespace vorlix {

struct RunFrame;

// What the first pass found in use; read by the listing pass.
struct UsageTables {
  std::array<bool, 256> ConstUsed{};
  std::array<bool, 64> OffsetUsed{};
  std::vector<std::uint8_t> IoUsed;  // index = data address - 0x20
  std::array<bool, 256> IoBitUsed{};  // bit operands of sbi, cbi, sbic, sbis: IO address * 8 + bit
  std::array<bool, 32> LowMemUsed{};  // named data addresses 0x40..0x5F (RunDefinitions::lowMemNames)
  std::int32_t MaxRamAddress = 0;    // highest lds/sts address at or above SRAM start
};

// The buffers of one run: flash and markers hold imageEnd + 3 bytes.
struct ImageView {
  const std::uint8_t* flash = nullptr;
  std::uint8_t* markers = nullptr;
  std::int32_t imageStart = 0;
  std::int32_t imageEnd = 0;  // even
};

// Little-endian word at byte address p.
inline std::uint16_t WordAt(const std::uint8_t* flash, std::int64_t p) {
  return static_cast<std::uint16_t>(flash[p] | (flash[p + 1] << 8));
}

// Marks bytes start..end as one block. Only bytes of the image are marked:
// a block that sticks out is clipped, one wholly outside marks nothing.
void MarkConstBlock(std::uint8_t* markers, std::int32_t imageEnd, std::int64_t start, std::int64_t end);

// Quick data words, constant blocks and user labels into the markers.
// Addresses outside the marker buffer are ignored.
void ApplyDefinitions(std::uint8_t* markers, std::int32_t imageEnd, const RunDefinitions& definitions);

// The whole first pass. `usage.IoUsed` must be allocated (and zero) by the
// caller; indexes beyond it are not recorded.
void CollectTargets(const ImageView& image, std::int64_t flashSize, std::int32_t sramStart,
                    const RunDefinitions& definitions, UsageTables& usage);

// The collection step of a run: the markers made even for the dialect,
// then CollectTargets into fresh usage tables, and a label wanted at each
// of `codeAddresses` (byte addresses the input names as code) and of the
// definitions' code entries. An empty image collects nothing.
void CollectRun(const RunFrame& frame, const std::vector<std::int64_t>& codeAddresses, UsageTables& usage);

}  // namespace vorlix
