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

// AVR ELF memories above flash: data memory, EEPROM, fuses, lock bits,
// signature and user signatures, each 64 KiB apart; nothing lies above.
constexpr std::uint64_t kElfNoMemory = 0x860000;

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

// Bytes [offset, offset + size) of a section that holds them lie in the file.
bool InFile(const GElf_Shdr& header, std::size_t fileSize) {
  return header.sh_type == SHT_NOBITS || (header.sh_offset <= fileSize && header.sh_size <= fileSize - header.sh_offset);
}

std::string SectionName(std::size_t index) { return "section " + std::to_string(index); }

// The typed symbols of every symbol table, in table order, and where the
// vector table starts. A table or its string table that does not read is
// reported in the warnings and left out; so are the symbols whose names do
// not read.
void ReadSymbols(Elf* elf, std::size_t fileSize, InputContents& loaded) {
  std::vector<InputSymbol>& symbols = loaded.symbols;
  std::vector<std::string>& warnings = loaded.warnings;
  Elf_Scn* section = nullptr;
  while ((section = elf_nextscn(elf, section)) != nullptr) {
    GElf_Shdr header;
    if (gelf_getshdr(section, &header) == nullptr || header.sh_type != SHT_SYMTAB) continue;
    const std::string table = "the symbol table (" + SectionName(elf_ndxscn(section)) + ")";
    if (!InFile(header, fileSize)) {
      warnings.push_back(table + " ends past the end of the file: its symbols are left out");
      continue;
    }
    if (header.sh_entsize != gelf_fsize(elf, ELF_T_SYM, 1, EV_CURRENT) || header.sh_size % header.sh_entsize != 0) {
      warnings.push_back(table + " is damaged (entries of " + std::to_string(header.sh_entsize) + " bytes in " +
                         std::to_string(header.sh_size) + "): its symbols are left out");
      continue;
    }
    GElf_Shdr strings;
    Elf_Scn* stringSection = elf_getscn(elf, header.sh_link);
    if (stringSection == nullptr || gelf_getshdr(stringSection, &strings) == nullptr ||
        strings.sh_type != SHT_STRTAB || !InFile(strings, fileSize)) {
      warnings.push_back("the string table of " + table + " (" + SectionName(header.sh_link) +
                         ") is missing, damaged or cut: its symbols are left out");
      continue;
    }
    Elf_Data* data = elf_getdata(section, nullptr);
    if (data == nullptr) {
      warnings.push_back(table + " does not read (" + LibraryReason() + "): its symbols are left out");
      continue;
    }
    const std::size_t count = data->d_size / header.sh_entsize;
    std::size_t unnamed = 0;
    for (std::size_t i = 0; i < count; ++i) {
      GElf_Sym symbol;
      if (gelf_getsym(data, static_cast<int>(i), &symbol) == nullptr) break;
      if (symbol.st_shndx == SHN_UNDEF || symbol.st_shndx >= SHN_LORESERVE) continue;
      const int type = GELF_ST_TYPE(symbol.st_info);
      if (type != STT_FUNC && type != STT_OBJECT && type != STT_NOTYPE) continue;
      const char* name = elf_strptr(elf, header.sh_link, symbol.st_name);
      if (name == nullptr && type != STT_NOTYPE) ++unnamed;
      if (name == nullptr || *name == '\0') continue;
      // The start-up files' label of the vector table, a label of no type.
      if (type == STT_NOTYPE) {
        if (std::strcmp(name, "__vectors") == 0 && symbol.st_value < kElfDataStart) {
          loaded.vectorTable = static_cast<std::uint32_t>(symbol.st_value);
        }
        continue;
      }
      const std::uint64_t value = symbol.st_value;
      const auto size = static_cast<std::uint32_t>(std::min<std::uint64_t>(symbol.st_size, UINT32_MAX));
      if (value < kElfDataStart) {
        symbols.push_back({type == STT_FUNC ? SymbolKind::Function : SymbolKind::FlashObject, name,
                           static_cast<std::uint32_t>(value), size});
      } else if (type == STT_OBJECT && value < kElfEepromStart) {
        symbols.push_back({SymbolKind::RamObject, name, static_cast<std::uint32_t>(value - kElfDataStart), size});
      }
    }
    if (unnamed > 0) {
      warnings.push_back("the names of " + std::to_string(unnamed) + (unnamed == 1 ? " symbol" : " symbols") +
                         " in " + table + " do not read in its string table: they are left out");
    }
  }
}

// The section table, checked before libelf reads it (libelf takes a table
// that the file cuts short for none at all). Empty when it reads.
std::string SectionTableDamage(Elf* elf, const GElf_Ehdr& header, std::size_t fileSize) {
  std::size_t count = 0;
  if (elf_getshdrnum(elf, &count) != 0) return "the section table is damaged (" + LibraryReason() + ")";
  if (header.e_shoff == 0 && count == 0) return {};  // none: nothing is lost
  if (header.e_shentsize != gelf_fsize(elf, ELF_T_SHDR, 1, EV_CURRENT)) {
    return "the section table is damaged (entries of " + std::to_string(header.e_shentsize) + " bytes)";
  }
  const std::uint64_t end = header.e_shoff + std::uint64_t{header.e_shnum} * header.e_shentsize;
  if (header.e_shoff > fileSize || end > fileSize) {
    return "the section table ends past the end of the file (at byte " + std::to_string(end) + " of " +
           std::to_string(fileSize) + ")";
  }
  return {};
}

std::uint32_t Word32(const unsigned char* p, bool little) {
  return little ? std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24
                : std::uint32_t{p[3]} | std::uint32_t{p[2]} << 8 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[0]} << 24;
}

// The device name in the description of avr-gcc's device note, or empty
// when it does not read.
std::string DeviceOfNote(const Elf_Data* data, bool little) {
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

// The device name that avr-gcc's start-up files leave in the note section
// ".note.gnu.avr.deviceinfo": one note of the owner "AVR" whose description
// holds six sizes, a table of string offsets that begins with its own length
// in bytes, and the strings; the first offset is the device's name. Empty
// when the file has no such note or it does not read; a note that is there
// but does not read is reported in `warnings`.
std::string ReadDeviceName(Elf* elf, bool little, std::size_t fileSize, std::vector<std::string>& warnings) {
  std::size_t names = 0;
  if (elf_getshdrstrndx(elf, &names) != 0) {
    std::size_t count = 0;
    if (elf_getshdrnum(elf, &count) == 0 && count > 0) {
      warnings.push_back("the section names do not read (" + LibraryReason() + "): the MCU it was built for is left out");
    }
    return {};
  }
  Elf_Scn* section = nullptr;
  while ((section = elf_nextscn(elf, section)) != nullptr) {
    GElf_Shdr header;
    if (gelf_getshdr(section, &header) == nullptr || header.sh_type != SHT_NOTE) continue;
    const char* name = elf_strptr(elf, names, header.sh_name);
    if (name == nullptr || std::strcmp(name, ".note.gnu.avr.deviceinfo") != 0) continue;
    std::string device = InFile(header, fileSize) ? DeviceOfNote(elf_rawdata(section, nullptr), little) : "";
    if (device.empty()) {
      warnings.push_back("the device note (" + SectionName(elf_ndxscn(section)) +
                         ") does not read: the MCU it was built for is left out");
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
    if (segment.p_type != PT_LOAD || segment.p_filesz == 0) continue;
    const std::string what = "program header " + std::to_string(i);
    // The flash bytes of a segment lie at its load address; RAM, EEPROM,
    // fuses, lock bits and signatures at and above the start of data
    // memory. A segment whose address is in flash but whose load address
    // is not has a damaged load address: its bytes belong at its address.
    std::uint64_t address = segment.p_paddr;
    if (address >= kElfDataStart) {
      if (segment.p_vaddr < kElfDataStart) {
        loaded.warnings.push_back(what + ": the flash segment at " + Hex(segment.p_vaddr) + " has the load address " +
                                  Hex(address) + ": its bytes are read at " + Hex(segment.p_vaddr));
        address = segment.p_vaddr;
      } else if (address >= kElfNoMemory) {
        loaded.warnings.push_back(what + ": the load address " + Hex(address) +
                                  " lies in no AVR memory: its bytes are left out");
        continue;
      } else {
        continue;
      }
    }
    std::uint64_t size = segment.p_filesz;
    if (segment.p_offset > bytes.size() || size > bytes.size() - segment.p_offset) {
      const std::uint64_t present = segment.p_offset < bytes.size() ? bytes.size() - segment.p_offset : 0;
      loaded.warnings.push_back(what + " ends past the end of the file (offset " + Hex(segment.p_offset) + ", " +
                                std::to_string(size) + " bytes): " +
                                (present == 0 ? std::string("its bytes are left out")
                                              : "the first " + std::to_string(present) + " are read"));
      size = present;
      if (size == 0) continue;
    }
    if (address + size > kFlashAddressEnd) return BeyondFlashError(path, kFlashAddressEnd);
    loaded.Append(static_cast<std::uint32_t>(address), reinterpret_cast<const std::uint8_t*>(bytes.data() + segment.p_offset),
                  static_cast<std::size_t>(size));
  }
  if (loaded.Empty()) {
    std::string text = "no flash contents in its loadable segments";
    for (const std::string& warning : loaded.warnings) text += "; " + warning;
    return MakeInputError(path, text);
  }
  loaded.entry = static_cast<std::uint32_t>(header.e_entry);
  if (const std::string damage = SectionTableDamage(elf.get(), header, bytes.size()); !damage.empty()) {
    loaded.warnings.push_back(damage + ": the symbols and the MCU it names are left out");
  } else {
    ReadSymbols(elf.get(), bytes.size(), loaded);
    loaded.device = ReadDeviceName(elf.get(), header.e_ident[EI_DATA] != ELFDATA2MSB, bytes.size(), loaded.warnings);
  }
  // A file damaged all over is said in a few lines.
  constexpr std::size_t kMostWarnings = 8;
  if (loaded.warnings.size() > kMostWarnings) {
    const std::size_t more = loaded.warnings.size() - (kMostWarnings - 1);
    loaded.warnings.resize(kMostWarnings - 1);
    loaded.warnings.push_back(std::to_string(more) + " more faults of the same kinds");
  }
  return loaded;
}

}  // namespace vorlix
