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
  return loaded;
}

}  // namespace vorlix
