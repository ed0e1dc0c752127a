#include "input/elf_loader.h"

#include <gelf.h>
#include <libelf.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "input/input_file_reading.h"

namespace vorlix {

namespace {

// An AVR program file with its debugging information stays far below this.
constexpr std::size_t kLargestElfFile = std::size_t{64} << 20;

// The machine number old AVR toolchains wrote before EM_AVR was assigned.
constexpr unsigned kOldAvrMachine = 0x1059;

struct ElfCloser {
  void operator()(Elf* elf) const { elf_end(elf); }
};
using ElfHandle = std::unique_ptr<Elf, ElfCloser>;

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

std::string MachineName(unsigned machine) {
  static constexpr std::array<std::pair<unsigned, const char*>, 14> kNames = {{
      {EM_386, "i386"},
      {EM_X86_64, "x86-64"},
      {EM_ARM, "ARM"},
      {EM_AARCH64, "AArch64"},
      {EM_RISCV, "RISC-V"},
      {EM_MIPS, "MIPS"},
      {EM_PPC, "PowerPC"},
      {EM_PPC64, "PowerPC 64"},
      {EM_SPARC, "SPARC"},
      {EM_SPARCV9, "SPARC V9"},
      {EM_S390, "S/390"},
      {EM_XTENSA, "Xtensa"},
      {EM_MSP430, "MSP430"},
      {EM_68K, "m68k"},
  }};
  for (const auto& [number, name] : kNames) {
    if (number == machine) return name;
  }
  return "machine number " + std::to_string(machine);
}

std::string LibraryReason() {
  const char* reason = elf_errmsg(-1);
  return reason != nullptr ? reason : "unknown reason";
}

// The typed symbols of every symbol table, in table order.
void ReadSymbols(Elf* elf, std::vector<InputSymbol>& symbols) {
  Elf_Scn* section = nullptr;
  while ((section = elf_nextscn(elf, section)) != nullptr) {
    GElf_Shdr header;
    if (gelf_getshdr(section, &header) == nullptr || header.sh_type != SHT_SYMTAB) continue;
    Elf_Data* data = elf_getdata(section, nullptr);
    if (data == nullptr || header.sh_entsize == 0) continue;
    const std::size_t count = data->d_size / header.sh_entsize;
    for (std::size_t i = 0; i < count; ++i) {
      GElf_Sym symbol;
      if (gelf_getsym(data, static_cast<int>(i), &symbol) == nullptr) break;
      if (symbol.st_shndx == SHN_UNDEF || symbol.st_shndx >= SHN_LORESERVE) continue;
      const int type = GELF_ST_TYPE(symbol.st_info);
      if (type != STT_FUNC && type != STT_OBJECT) continue;
      const char* name = elf_strptr(elf, header.sh_link, symbol.st_name);
      if (name == nullptr || *name == '\0') continue;
      const std::uint64_t value = symbol.st_value;
      const auto size = static_cast<std::uint32_t>(std::min<std::uint64_t>(symbol.st_size, UINT32_MAX));
      if (value < kElfDataStart) {
        symbols.push_back({type == STT_FUNC ? SymbolKind::Function : SymbolKind::FlashObject, name,
                           static_cast<std::uint32_t>(value), size});
      } else if (type == STT_OBJECT && value < kElfEepromStart) {
        symbols.push_back({SymbolKind::RamObject, name, static_cast<std::uint32_t>(value - kElfDataStart), size});
      }
    }
  }
}

std::uint32_t Word32(const unsigned char* p, bool little) {
  return little ? std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24
                : std::uint32_t{p[3]} | std::uint32_t{p[2]} << 8 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[0]} << 24;
}

// The device name that avr-gcc's start-up files leave in the note section
// ".note.gnu.avr.deviceinfo": one note of the owner "AVR" whose description
// holds six sizes, a table of string offsets that begins with its own length
// in bytes, and the strings; the first offset is the device's name. Empty
// when the file has no such note or it does not read.
std::string ReadDeviceName(Elf* elf, bool little) {
  std::size_t names = 0;
  if (elf_getshdrstrndx(elf, &names) != 0) return {};
  Elf_Scn* section = nullptr;
  while ((section = elf_nextscn(elf, section)) != nullptr) {
    GElf_Shdr header;
    if (gelf_getshdr(section, &header) == nullptr || header.sh_type != SHT_NOTE) continue;
    const char* name = elf_strptr(elf, names, header.sh_name);
    if (name == nullptr || std::strcmp(name, ".note.gnu.avr.deviceinfo") != 0) continue;
    Elf_Data* data = elf_rawdata(section, nullptr);
    if (data == nullptr || data->d_buf == nullptr) return {};
    const auto* p = static_cast<const unsigned char*>(data->d_buf);
    const std::size_t size = data->d_size;
    if (size < 12) return {};
    const std::uint32_t nameSize = Word32(p, little);
    const std::uint32_t descSize = Word32(p + 4, little);
    const std::size_t descAt = 12 + ((std::size_t{nameSize} + 3) & ~std::size_t{3});
    if (nameSize != 4 || descAt > size || descSize > size - descAt || std::memcmp(p + 12, "AVR", 4) != 0) return {};
    const unsigned char* desc = p + descAt;
    constexpr std::size_t kTableLengthAt = 6 * 4;
    if (descSize < kTableLengthAt + 8) return {};
    const std::uint32_t tableLength = Word32(desc + kTableLengthAt, little);
    const std::size_t stringsAt = kTableLengthAt + tableLength;
    if (tableLength < 8 || tableLength > descSize || stringsAt > descSize) return {};
    const std::uint32_t offset = Word32(desc + kTableLengthAt + 4, little);
    if (offset >= descSize - stringsAt) return {};
    const char* text = reinterpret_cast<const char*>(desc + stringsAt + offset);
    const std::size_t length = strnlen(text, descSize - stringsAt - offset);
    std::string device(text, length);
    for (const char c : device) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
      if (!plain) return {};
    }
    return device;
  }
  return {};
}

}  // namespace

bool HasElfMagic(std::string_view bytes) {
  return bytes.size() >= SELFMAG && std::memcmp(bytes.data(), ELFMAG, SELFMAG) == 0;
}

LoadResult LoadElf(const InputOnce& input) {
  const std::string& path = input.path;
  std::string bytes;
  if (!ReadInputUpTo(input, kLargestElfFile, bytes)) {
    return MakeInputError(path, "larger than 64 MiB, more than any AVR program file");
  }
  if (!HasElfMagic(bytes)) return MakeInputError(path, "not an ELF file");

  elf_version(EV_CURRENT);
  const ElfHandle elf(elf_memory(bytes.data(), bytes.size()));
  GElf_Ehdr header;
  if (elf == nullptr || elf_kind(elf.get()) != ELF_K_ELF || gelf_getehdr(elf.get(), &header) == nullptr) {
    return MakeInputError(path, "damaged ELF header (" + LibraryReason() + ")");
  }
  if (header.e_machine != EM_AVR && header.e_machine != kOldAvrMachine) {
    return MakeInputError(path, "an ELF file for " + MachineName(header.e_machine) + ", not for AVR");
  }
  if (gelf_getclass(elf.get()) != ELFCLASS32) return MakeInputError(path, "a 64-bit ELF file, not an AVR program");
  if (header.e_type == ET_REL) {
    return MakeInputError(path, "an object file that is not linked yet; give the linked program");
  }
  if (header.e_type != ET_EXEC) return MakeInputError(path, "no executable ELF file");

  std::size_t segments = 0;
  if (elf_getphdrnum(elf.get(), &segments) != 0) {
    return MakeInputError(path, "damaged program headers (" + LibraryReason() + ")");
  }
  InputContents loaded;
  for (std::size_t i = 0; i < segments; ++i) {
    GElf_Phdr segment;
    if (gelf_getphdr(elf.get(), static_cast<int>(i), &segment) == nullptr) {
      return MakeInputError(path, "damaged program header " + std::to_string(i) + " (" + LibraryReason() + ")");
    }
    // RAM, EEPROM, fuses, lock bits and signature lie at and above the
    // start of data memory.
    if (segment.p_type != PT_LOAD || segment.p_filesz == 0 || segment.p_paddr >= kElfDataStart) continue;
    if (segment.p_offset > bytes.size() || segment.p_filesz > bytes.size() - segment.p_offset) {
      return MakeInputError(path, "program header " + std::to_string(i) + " points past the end of the file (offset " +
                                      Hex(segment.p_offset) + ", " + std::to_string(segment.p_filesz) + " bytes)");
    }
    if (segment.p_paddr + segment.p_filesz > kFlashAddressEnd) return BeyondFlashError(path, kFlashAddressEnd);
    loaded.Append(static_cast<std::uint32_t>(segment.p_paddr),
                  reinterpret_cast<const std::uint8_t*>(bytes.data() + segment.p_offset),
                  static_cast<std::size_t>(segment.p_filesz));
  }
  if (loaded.Empty()) return MakeInputError(path, "no flash contents in its loadable segments");
  loaded.entry = static_cast<std::uint32_t>(header.e_entry);
  ReadSymbols(elf.get(), loaded.symbols);
  loaded.device = ReadDeviceName(elf.get(), header.e_ident[EI_DATA] != ELFDATA2MSB);
  return loaded;
}

}  // namespace vorlix
