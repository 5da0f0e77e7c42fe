/*
 * Checks a shared library file's bytes before it is mapped, and builds the LoadPlan a mapper
 * follows while it checks. ElfChecker::Check runs five passes in order, and each stops at the
 * first failure with a reason in *error_. The passes cover the ELF header, then the program
 * headers, which fill loads_, the segment list that every later address lookup goes through. Next
 * come the dynamic section, which records table addresses in fields, then the relocation tables,
 * then the symbols reached through the hash tables. Each symbol is checked once, whichever path
 * reaches it, and finding the allowed export sets the plan's entry.
 */
#include "nt/keyboard/elf_check.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

namespace nt::kbd {
namespace {

#if defined(__x86_64__)
// Only the host's own machine is accepted. These constants pick its relocation types: NONE entries
// are skipped, RELATIVE entries add the base, and the symbolic ones resolve a symbol.
constexpr Elf64_Half kMachine = EM_X86_64;
constexpr uint32_t kRelocNone = R_X86_64_NONE;
constexpr uint32_t kRelocRelative = R_X86_64_RELATIVE;
constexpr uint32_t kRelocSymbolic[] = {R_X86_64_64, R_X86_64_GLOB_DAT, R_X86_64_JUMP_SLOT};
// The symbolic relocation that adds its addend; the others take the symbol's address alone.
constexpr bool RelocAddsAddend(uint32_t type) { return type == R_X86_64_64; }
#elif defined(__aarch64__)
constexpr Elf64_Half kMachine = EM_AARCH64;
constexpr uint32_t kRelocNone = R_AARCH64_NONE;
constexpr uint32_t kRelocRelative = R_AARCH64_RELATIVE;
constexpr uint32_t kRelocSymbolic[] = {R_AARCH64_ABS64, R_AARCH64_GLOB_DAT, R_AARCH64_JUMP_SLOT};
// Here every symbolic relocation adds its addend.
constexpr bool RelocAddsAddend(uint32_t) { return true; }
#else
#error "layout libraries are checked on x86-64 and AArch64 hosts"
#endif

// The one name a library may export; Symbol() refuses every other exported name.
constexpr char kExport[] = "KbdLayerDescriptor";

class ElfChecker {
 public:
  ElfChecker(const uint8_t* data, size_t size, LoadPlan* plan, std::string* error)
      : data_(data), size_(size), plan_(plan), error_(error) {}

  // The passes run in this order because each reads state the earlier ones set: Offset() and
  // Mapped() need loads_, and Name() needs the string table that Dynamic() records. A library that
  // passes every check but has no qualifying KbdLayerDescriptor gets ERROR_PROC_NOT_FOUND rather
  // than ERROR_BAD_EXE_FORMAT.
  DWORD Check() {
    if (!Header() || !ProgramHeaders() || !Dynamic() || !Relocations() || !HashedSymbols()) {
      return ERROR_BAD_EXE_FORMAT;
    }
    if (!exported_) {
      *error_ = "the library does not export KbdLayerDescriptor as a function";
      return ERROR_PROC_NOT_FOUND;
    }
    return ERROR_SUCCESS;
  }

 private:
  // Records the reason and returns false, so a check can fail in one statement; every failure ends
  // the whole check.
  bool Fail(const std::string& what) {
    *error_ = what;
    return false;
  }

  // The object of type T at file offset `offset`, if it lies in the file.
  template <typename T>
  std::optional<T> At(uint64_t offset) const {
    // Testing offset > size_ first keeps size_ - offset from wrapping. For example, with size_ 100
    // an 8-byte read at 92 passes and one at 93 fails; memcpy avoids unaligned access to the file
    // bytes.
    if (offset > size_ || sizeof(T) > size_ - offset) return std::nullopt;
    T value;
    std::memcpy(&value, data_ + offset, sizeof(T));
    return value;
  }

  // The file offset of `count` bytes at virtual address `address`, if a
  // loaded segment holds them in the file.
  std::optional<uint64_t> Offset(uint64_t address, uint64_t count) const {
    // Translates through the file part of a segment only, so memory past p_filesz has no offset.
    // For a segment at vaddr 0x1000, offset 0x800, filesz 0x200, address 0x1100 with count 0x10
    // maps to file offset 0x900, while count 0x101 does not fit.
    for (const Elf64_Phdr& load : loads_) {
      if (address >= load.p_vaddr && address - load.p_vaddr <= load.p_filesz &&
          count <= load.p_filesz - (address - load.p_vaddr)) {
        return load.p_offset + (address - load.p_vaddr);
      }
    }
    return std::nullopt;
  }

  // Whether [address, address + count) lies in the memory of one loaded segment.
  bool Mapped(uint64_t address, uint64_t count, bool executable = false) const {
    // Unlike Offset(), this uses p_memsz, so zero-filled memory counts. With `executable` set,
    // only PF_X segments qualify, which is how the export is required to point at code.
    for (const Elf64_Phdr& load : loads_) {
      if (executable && (load.p_flags & PF_X) == 0) continue;
      if (address >= load.p_vaddr && address - load.p_vaddr <= load.p_memsz &&
          count <= load.p_memsz - (address - load.p_vaddr)) {
        return true;
      }
    }
    return false;
  }

  bool Header() {
    const auto header = At<Elf64_Ehdr>(0);
    // At() fails for a file shorter than a header, and that is reported the same way as a wrong
    // magic.
    if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0) {
      return Fail("the file is not an ELF library");
    }
    if (header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_ident[EI_DATA] != ELFDATA2LSB ||
        header->e_machine != kMachine) {
      return Fail("the library is built for another machine");
    }
    if (header->e_type != ET_DYN) return Fail("the file is not a shared library");
    // ProgramHeaders() steps by sizeof(Elf64_Phdr), so any other entry size is refused rather than
    // read with the wrong stride.
    if (header->e_phentsize != sizeof(Elf64_Phdr)) return Fail("the program headers are malformed");
    header_ = *header;
    return true;
  }

  bool ProgramHeaders() {
    const Elf64_Phdr* dynamic = nullptr;
    // Every header is copied first, so the loop below can keep a pointer into phdrs_; e_phnum is
    // 16 bits wide, which caps the count at 65535.
    for (unsigned i = 0; i < header_.e_phnum; ++i) {
      const auto phdr = At<Elf64_Phdr>(header_.e_phoff + uint64_t{i} * sizeof(Elf64_Phdr));
      if (!phdr || header_.e_phoff > size_) return Fail("the program headers lie outside the file");
      phdrs_.push_back(*phdr);
    }
    for (const Elf64_Phdr& phdr : phdrs_) {
      if (phdr.p_type == PT_LOAD) {
        // Each loaded segment's file bytes must lie within the file, which is what lets SymbolAt
        // and the relocation loops dereference At() results found through Offset(). Its memory
        // must also be at least its file size.
        if (phdr.p_offset > size_ || phdr.p_filesz > size_ - phdr.p_offset ||
            phdr.p_filesz > phdr.p_memsz) {
          return Fail("a loaded segment lies outside the file");
        }
        loads_.push_back(phdr);
      } else if (phdr.p_type == PT_DYNAMIC) {
        if (dynamic != nullptr) return Fail("the library has two dynamic sections");
        dynamic = &phdr;
      } else if (phdr.p_type == PT_GNU_STACK && (phdr.p_flags & PF_X) != 0) {
        return Fail("the library asks for an executable stack");
      } else if (phdr.p_type == PT_GNU_RELRO) {
        // With several PT_GNU_RELRO headers, the last one is kept.
        plan_->relro_address = phdr.p_vaddr;
        plan_->relro_size = phdr.p_memsz;
      }
    }
    if (loads_.empty()) return Fail("the library has no loaded segment");
    uint64_t low = UINT64_MAX, high = 0;
    for (const Elf64_Phdr& load : loads_) {
      // The second test keeps p_vaddr + p_memsz from overflowing before the span is computed.
      if (load.p_memsz > kMaxLibraryMemory || load.p_vaddr > UINT64_MAX - load.p_memsz) {
        return Fail("the library's memory is too large");
      }
      low = std::min(low, load.p_vaddr);
      high = std::max(high, load.p_vaddr + load.p_memsz);
      plan_->segments.push_back(
          {load.p_vaddr, load.p_offset, load.p_filesz, load.p_memsz, load.p_flags});
    }
    // The span from lowest to highest segment is bounded too, since far-apart segments need that
    // much address space even when each is small. For example, 4 KiB segments at 0 and 0x2000000
    // span over 16 MiB.
    if (high - low > kMaxLibraryMemory) return Fail("the library's memory is too large");
    if (dynamic == nullptr) return Fail("the library has no dynamic section");
    dynamic_ = *dynamic;
    return true;
  }

  bool Dynamic() {
    bool ended = false;
    // Entries are read only within the segment's file bytes, and reaching their end without
    // DT_NULL is refused below. Address tags are recorded unchecked here; later passes check each
    // through Offset() when they use it.
    for (uint64_t at = dynamic_.p_offset;
         at + sizeof(Elf64_Dyn) <= dynamic_.p_offset + dynamic_.p_filesz; at += sizeof(Elf64_Dyn)) {
      const auto entry = At<Elf64_Dyn>(at);
      if (!entry) break;
      const uint64_t value = entry->d_un.d_val;
      switch (entry->d_tag) {
        case DT_NULL:
          ended = true;
          break;
        case DT_NEEDED:
        case DT_FILTER:
        case DT_AUXILIARY:
        case DT_AUDIT:
        case DT_DEPAUDIT:
        case DT_VERNEED:
          // Any dependency, audit library or version requirement would pull other code in at load
          // time.
          return Fail("the library needs another library");
        case DT_INIT:
        case DT_INIT_ARRAY:
        case DT_PREINIT_ARRAY:
          return Fail("the library has initialisers");
        case DT_FINI:
        case DT_FINI_ARRAY:
          return Fail("the library has finalisers");
        case DT_REL:
        case DT_RELSZ:
          // x86-64 and AArch64 use RELA entries, so REL tables are refused outright.
          return Fail("the library has relocations in a format this machine does not use");
        case DT_FLAGS_1:
          // Such a library would outlive its unloading and could stand in
          // for a later library mapped under the same name.
          if ((value & DF_1_NODELETE) != 0) return Fail("the library asks never to be unloaded");
          break;
        case DT_SONAME:
          soname_ = value;
          break;
        // Fields left at 0 mean the tag was absent; the table readers treat address 0 with size 0
        // as no table.
        case DT_SYMTAB:
          symtab_ = value;
          break;
        case DT_STRTAB:
          strtab_ = value;
          break;
        case DT_STRSZ:
          strsz_ = value;
          break;
        case DT_SYMENT:
          syment_ = value;
          break;
        case DT_HASH:
          hash_ = value;
          break;
        case DT_GNU_HASH:
          gnu_hash_ = value;
          break;
        case DT_RELA:
          rela_ = value;
          break;
        case DT_RELASZ:
          relasz_ = value;
          break;
        case DT_RELAENT:
          relaent_ = value;
          break;
        case DT_JMPREL:
          jmprel_ = value;
          break;
        case DT_PLTRELSZ:
          pltrelsz_ = value;
          break;
        case DT_PLTREL:
          pltrel_ = value;
          break;
        case DT_RELR:
          relr_ = value;
          break;
        case DT_RELRSZ:
          relrsz_ = value;
          break;
        default:
          break;
      }
      if (ended) break;
    }
    if (!ended) return Fail("the dynamic section is not terminated");
    // A declared entry size must match the structure the loops step by; an absent size (0) is
    // taken as the standard one.
    if (syment_ != 0 && syment_ != sizeof(Elf64_Sym)) return Fail("the symbol table is malformed");
    if (relaent_ != 0 && relaent_ != sizeof(Elf64_Rela))
      return Fail("the relocations are malformed");
    // The PLT table is read as RELA entries, so it must declare itself RELA.
    if (jmprel_ != 0 && pltrel_ != DT_RELA) return Fail("the relocations are malformed");
    if (symtab_ == 0) return Fail("the library has no symbol table");
    // This is checked after the loop because the string table's tags may come after DT_SONAME.
    if (soname_ != 0 && Name(soname_).find('/') != std::string::npos) {
      return Fail("the library names itself with a path");
    }
    return true;
  }

  // Checks the symbol at `index`: no indirect functions, no imports, and the
  // only export KbdLayerDescriptor, a function in executable memory.
  bool Symbol(uint64_t index) {
    // Symbol 0 is the reserved null symbol. seen_ makes each index checked once, although
    // relocations and both hash tables may reach it.
    if (index == 0 || !seen_.insert(index).second) return true;
    // This caps the number of distinct symbols checked at the file size divided by the entry size,
    // bounding the work.
    if (seen_.size() > size_ / sizeof(Elf64_Sym) + 1) return Fail("the symbol table is malformed");
    const auto at = Offset(symtab_ + index * sizeof(Elf64_Sym), sizeof(Elf64_Sym));
    const auto symbol = at ? At<Elf64_Sym>(*at) : std::nullopt;
    if (!symbol) return Fail("a symbol lies outside the file");
    // Name() yields ? for a name outside the string table, so such a symbol can never match as the
    // export.
    const std::string name = Name(symbol->st_name);
    if (ELF64_ST_TYPE(symbol->st_info) == STT_GNU_IFUNC) {
      return Fail("the library has an indirect function, code run when it is loaded");
    }
    if (symbol->st_shndx == SHN_UNDEF) return Fail("the library imports \"" + name + "\"");
    const unsigned visibility = ELF64_ST_VISIBILITY(symbol->st_other);
    // Local, hidden and internal symbols cannot be looked up from outside the library, so they
    // pass without further checks.
    if (ELF64_ST_BIND(symbol->st_info) == STB_LOCAL ||
        (visibility != STV_DEFAULT && visibility != STV_PROTECTED)) {
      return true;
    }
    if (name != kExport)
      return Fail("the library exports \"" + name + "\" besides KbdLayerDescriptor");
    // A KbdLayerDescriptor that is not a function, is absolute, or lies outside executable memory
    // passes as a symbol. It leaves exported_ false, so Check() returns ERROR_PROC_NOT_FOUND.
    if (ELF64_ST_TYPE(symbol->st_info) == STT_FUNC && symbol->st_shndx != SHN_ABS &&
        Mapped(symbol->st_value, 1, true)) {
      exported_ = true;
      plan_->entry = symbol->st_value;
    }
    return true;
  }

  // The symbol at `index`, which Symbol() has checked.
  Elf64_Sym SymbolAt(uint64_t index) const {
    return *At<Elf64_Sym>(*Offset(symtab_ + index * sizeof(Elf64_Sym), sizeof(Elf64_Sym)));
  }

  // Requires the whole rest of the string table to lie in the file, then stops at the first NUL
  // within it. An offset past the table, or a table outside the file, gives ?.
  std::string Name(uint64_t offset_in_table) const {
    if (offset_in_table >= strsz_) return "?";
    const auto at = Offset(strtab_ + offset_in_table, strsz_ - offset_in_table);
    if (!at) return "?";
    const char* begin = reinterpret_cast<const char*>(data_ + *at);
    return std::string(begin, strnlen(begin, strsz_ - offset_in_table));
  }

  bool Relocations() {
    return RelocationTable(rela_, relasz_) && RelocationTable(jmprel_, pltrelsz_) &&
           RelativeTable();
  }

  bool RelocationTable(uint64_t address, uint64_t bytes) {
    // A table with neither address nor size is absent; otherwise it must lie in the file and hold
    // whole entries.
    if (address == 0 && bytes == 0) return true;
    const auto at = Offset(address, bytes);
    if (!at || bytes % sizeof(Elf64_Rela) != 0) return Fail("the relocations lie outside the file");
    for (uint64_t i = 0; i < bytes / sizeof(Elf64_Rela); ++i) {
      const Elf64_Rela rela = *At<Elf64_Rela>(*at + i * sizeof(Elf64_Rela));
      const uint32_t type = ELF64_R_TYPE(rela.r_info);
      if (type == kRelocNone) continue;
      bool symbolic = false;
      for (uint32_t allowed : kRelocSymbolic) symbolic |= type == allowed;
      if (type != kRelocRelative && !symbolic) {
        return Fail("the library has a relocation of type " + std::to_string(type) +
                    ", which a data library does not need");
      }
      // A relocation outside the library's own memory would write elsewhere in the process.
      if (!Mapped(rela.r_offset, sizeof(uint64_t)))
        return Fail("a relocation lies outside the library");
      // A RELATIVE entry becomes base plus its addend.
      if (!symbolic) {
        plan_->relocations.push_back({rela.r_offset, static_cast<uint64_t>(rela.r_addend),
                                      LoadPlan::Relocation::kSetFromBase});
        continue;
      }
      if (ELF64_R_SYM(rela.r_info) == 0) return Fail("a relocation names no symbol");
      if (!Symbol(ELF64_R_SYM(rela.r_info))) return false;
      // Symbol() has just confirmed that this entry lies in the file, which SymbolAt relies on.
      const Elf64_Sym symbol = SymbolAt(ELF64_R_SYM(rela.r_info));
      // The value is the symbol's address, plus the addend only for types that add it. An SHN_ABS
      // symbol is written as is; any other is base-relative. On x86-64, for a symbol at 0x1200
      // with addend 8, a JUMP_SLOT writes base + 0x1200 and an R_X86_64_64 writes base + 0x1208.
      const uint64_t value =
          symbol.st_value + (RelocAddsAddend(type) ? static_cast<uint64_t>(rela.r_addend) : 0);
      plan_->relocations.push_back({rela.r_offset, value,
                                    symbol.st_shndx == SHN_ABS
                                        ? LoadPlan::Relocation::kSet
                                        : LoadPlan::Relocation::kSetFromBase});
    }
    return true;
  }

  // Reads the packed relative format. An even entry is an address to relocate, and it sets the
  // next address to the word after it. An odd entry is a bitmap whose bits 1..63 mark the 63 words
  // from that next address, which then moves past all 63. For example, entry 0x1000 relocates
  // 0x1000 and sets 0x1008; a following entry 5 relocates 0x1010 and moves on to 0x1200.
  bool RelativeTable() {
    if (relr_ == 0 && relrsz_ == 0) return true;
    const auto at = Offset(relr_, relrsz_);
    if (!at || relrsz_ % sizeof(uint64_t) != 0) return Fail("the relocations lie outside the file");
    uint64_t base = 0;
    for (uint64_t i = 0; i < relrsz_ / sizeof(uint64_t); ++i) {
      const uint64_t entry = *At<uint64_t>(*at + i * sizeof(uint64_t));
      if ((entry & 1) == 0) {
        if (!Mapped(entry, sizeof(uint64_t))) return Fail("a relocation lies outside the library");
        plan_->relocations.push_back({entry, 0, LoadPlan::Relocation::kAddBase});
        base = entry + sizeof(uint64_t);
        continue;
      }
      for (unsigned bit = 1; bit < 64; ++bit) {
        if (((entry >> bit) & 1) == 0) continue;
        const uint64_t address = base + (bit - 1) * sizeof(uint64_t);
        if (!Mapped(address, sizeof(uint64_t)))
          return Fail("a relocation lies outside the library");
        plan_->relocations.push_back({address, 0, LoadPlan::Relocation::kAddBase});
      }
      base += 63 * sizeof(uint64_t);
    }
    return true;
  }

  // Every symbol a lookup by name can find.
  bool HashedSymbols() {
    // The hash tables are how the symbols get visited, so at least one is required.
    if (hash_ == 0 && gnu_hash_ == 0) return Fail("the library has no symbol hash table");
    if (hash_ != 0) {
      const auto at = Offset(hash_, 2 * sizeof(uint32_t));
      if (!at) return Fail("the symbol hash table lies outside the file");
      // The SysV table's second word, nchain, equals the number of symbols, so every symbol from 1
      // up is checked, not only those in chains.
      const uint32_t chains = *At<uint32_t>(*at + sizeof(uint32_t));
      if (chains > size_ / sizeof(Elf64_Sym)) return Fail("the symbol hash table is malformed");
      for (uint32_t i = 1; i < chains; ++i) {
        if (!Symbol(i)) return false;
      }
    }
    if (gnu_hash_ != 0) return GnuHashedSymbols();
    return true;
  }

  bool GnuHashedSymbols() {
    // The GNU header holds the bucket count, the first hashed symbol index and the bloom word
    // count; the fourth word is not used here. The bloom words, the bucket array and the chain
    // array follow it.
    const auto at = Offset(gnu_hash_, 4 * sizeof(uint32_t));
    if (!at) return Fail("the symbol hash table lies outside the file");
    const uint32_t buckets = *At<uint32_t>(*at);
    const uint32_t first = *At<uint32_t>(*at + 4);
    const uint32_t bloom_words = *At<uint32_t>(*at + 8);
    // These offsets are computed in 64 bits from 32-bit counts, so they cannot wrap; At() still
    // bounds each bucket and chain read.
    const uint64_t buckets_at = *at + 16 + uint64_t{bloom_words} * sizeof(uint64_t);
    const uint64_t chains_at = buckets_at + uint64_t{buckets} * sizeof(uint32_t);
    if (buckets_at > size_ || chains_at > size_) return Fail("the symbol hash table is malformed");
    for (uint32_t b = 0; b < buckets; ++b) {
      uint32_t index = *At<uint32_t>(buckets_at + uint64_t{b} * sizeof(uint32_t));
      if (index == 0) continue;
      // A bucket holds the first symbol of its chain. Symbols below `first` have no chain entry,
      // so a lower value cannot index the chain array.
      if (index < first) return Fail("the symbol hash table is malformed");
      // Chain entry index - first belongs to symbol index, and a set low bit ends the chain. With
      // first 5, a bucket holding 7 checks symbols 7, 8, ... against chain entries 2, 3, ...; a
      // chain with no odd entry runs until At() leaves the file and is refused.
      for (;; ++index) {
        const auto chain = At<uint32_t>(chains_at + uint64_t{index - first} * sizeof(uint32_t));
        if (!chain) return Fail("the symbol hash table is malformed");
        if (!Symbol(index)) return false;
        if ((*chain & 1) != 0) break;
      }
    }
    return true;
  }

  const uint8_t* data_;
  size_t size_;
  LoadPlan* plan_;
  std::string* error_;
  Elf64_Ehdr header_{};
  std::vector<Elf64_Phdr> phdrs_;
  std::vector<Elf64_Phdr> loads_;
  Elf64_Phdr dynamic_{};
  // Raw values of the dynamic tags, mostly virtual addresses and byte sizes; 0 means the tag was
  // absent.
  uint64_t symtab_ = 0, strtab_ = 0, strsz_ = 0, syment_ = 0, hash_ = 0, gnu_hash_ = 0;
  uint64_t rela_ = 0, relasz_ = 0, relaent_ = 0, jmprel_ = 0, pltrelsz_ = 0, pltrel_ = 0;
  uint64_t relr_ = 0, relrsz_ = 0, soname_ = 0;
  // Symbol indices Symbol() has already checked.
  std::set<uint64_t> seen_;
  bool exported_ = false;
};

}  // namespace

// Works on a local plan, so the caller's *plan changes only on success; *error is always written
// with the reason the checker left.
DWORD CheckLayoutElf(const uint8_t* data, size_t size, LoadPlan* plan, std::string* error) {
  std::string reason;
  LoadPlan found;
  const DWORD result = ElfChecker(data, size, &found, &reason).Check();
  if (error != nullptr) *error = reason;
  if (result == ERROR_SUCCESS && plan != nullptr) *plan = std::move(found);
  return result;
}

}  // namespace nt::kbd
