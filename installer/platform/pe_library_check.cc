/*
 * Validates the bytes of a Windows PE file as a keyboard layout library. PeLibraryChecker walks
 * the file in a fixed order: headers, optional header, section table, data directories, exports,
 * then base relocations. Each stage keeps fields in members that later stages rely on, so the
 * order in Check must stay. A failing stage writes its reason through Fail and returns false,
 * which ends the chain. A file passes only as a relocatable DLL for the given machine, with no
 * entry point, imports or thread-local storage, whose export names all read KbdLayerDescriptor at
 * ordinal 1 in code.
 */
#include "installer/platform/pe_library_check.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr char kExport[] = "KbdLayerDescriptor";

// Bits of the file header's and a section's characteristics, and the magic numbers that tell a
// PE32 optional header from a PE32+ one.
constexpr uint16_t kFileRelocsStripped = 0x0001, kFileExecutable = 0x0002, kFileDll = 0x2000;
constexpr uint16_t kPe32Magic = 0x10B, kPe32PlusMagic = 0x20B;
constexpr uint32_t kSectionCode = 0x00000020, kSectionExecute = 0x20000000;
constexpr unsigned kMaxSections = 96;  // what the Windows loader accepts
// The longest export name NameAt accepts, not counting its zero.
constexpr unsigned kMaxNameLength = 256;

// Indices into the optional header's data directories; only those tested below are named.
enum Directory : unsigned {
  kExportDirectory = 0,
  kImportDirectory = 1,
  kSecurityDirectory = 4,
  kRelocationDirectory = 5,
  kTlsDirectory = 9,
  kBoundImportDirectory = 11,
  kImportAddressDirectory = 12,
  kDelayImportDirectory = 13,
  kDirectoryCount = 16,
};

constexpr const char* kDirectoryNames[kDirectoryCount] = {
    "export",
    "import",
    "resource",
    "exception",
    "security",
    "base relocation",
    "debug",
    "architecture",
    "global pointer",
    "thread-local storage",
    "load configuration",
    "bound import",
    "import address",
    "delay import",
    "runtime",
    "reserved",
};

struct Section {
  std::string name;
  uint32_t virtual_address;
  uint32_t virtual_size;
  uint32_t raw_offset;
  uint32_t raw_size;
  uint32_t characteristics;
};

struct DataDirectory {
  uint32_t rva = 0;
  uint32_t size = 0;
  bool present() const { return rva != 0 || size != 0; }
};

// 512 & 511 is 0, so 512 passes; 0 is excluded because 0 & (0 - 1) would also be 0.
bool PowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

uint64_t AlignUp(uint64_t value, uint32_t alignment) {
  // AlignUp(0x1234, 0x1000) is 0x2000; callers pass only alignments that PowerOfTwo has accepted.
  return (value + alignment - 1) / alignment * alignment;
}

// A name from the file as it may be shown: printable ASCII, the rest as '?'.
std::string Printable(const char* text, size_t length) {
  std::string shown;
  // Stops at a zero or at length, since an 8-byte section name need not end in one.
  for (size_t i = 0; i < length && text[i] != '\0'; ++i) {
    shown += text[i] >= 0x20 && text[i] < 0x7F ? text[i] : '?';
  }
  return shown;
}

std::string Hex4(unsigned value) {
  char text[8];
  // Masked to 16 bits, so the text is always four hex digits: 31 gives 001f.
  std::snprintf(text, sizeof text, "%04x", value & 0xFFFF);
  return text;
}

class PeLibraryChecker {
 public:
  PeLibraryChecker(std::span<const uint8_t> file, uint16_t machine, std::string* error)
      : file_(file), machine_(machine), error_(error) {}

  bool Check() {
    return Headers() && OptionalHeader() && Sections() && Directories() && Exports() &&
           Relocations();
  }

 private:
  bool Fail(const std::string& why) {
    *error_ = why;
    return false;
  }

  // The little-endian value of type T at file offset `offset`, if the file holds it.
  template <typename T>
  std::optional<T> At(uint64_t offset) const {
    // Compares against the room left rather than adding to offset, so a huge offset cannot wrap:
    // At<uint32_t>(8) on a 10-byte file finds 4 > 2 and returns nothing.
    if (offset > file_.size() || sizeof(T) > file_.size() - offset) return std::nullopt;
    T value;
    std::memcpy(&value, file_.data() + offset, sizeof value);
    return value;
  }

  // The file offset of `count` bytes at `rva`, if one section holds them in the file.
  std::optional<uint64_t> FileOffset(uint64_t rva, uint64_t count) const {
    for (const Section& s : sections_) {
      // Only the section's raw bytes count. With a section at 0x1000 holding 0x200 raw bytes, 0x20
      // bytes at 0x11F0 are refused, because only 0x10 remain.
      if (rva >= s.virtual_address && rva - s.virtual_address <= s.raw_size &&
          count <= s.raw_size - (rva - s.virtual_address)) {
        return s.raw_offset + (rva - s.virtual_address);
      }
    }
    return std::nullopt;
  }

  // The section whose memory holds `count` bytes at `rva`.
  const Section* SectionAt(uint64_t rva, uint64_t count) const {
    for (const Section& s : sections_) {
      // Unlike FileOffset, this counts the memory extent, the larger of the virtual and raw sizes,
      // so zero-filled space past the raw data is included.
      const uint64_t extent = std::max(s.virtual_size, s.raw_size);
      if (rva >= s.virtual_address && rva - s.virtual_address <= extent &&
          count <= extent - (rva - s.virtual_address)) {
        return &s;
      }
    }
    return nullptr;
  }

  bool Headers() {
    const auto mz = At<uint16_t>(0);
    const auto pe = At<uint32_t>(0x3C);
    // Checks the DOS header's signature at 0, the offset of the PE signature at 0x3C, and that
    // signature itself; a missing offset stops the test before it is used.
    if (!mz || *mz != 0x5A4D || !pe || At<uint32_t>(*pe) != 0x00004550u) {
      return Fail("the file is not a Windows library");
    }
    // The file header follows the 4-byte signature: machine at +0, section count at +2, optional
    // header size at +16 and characteristics at +18, with the optional header at +20.
    const uint64_t header = uint64_t{*pe} + 4;
    const auto machine = At<uint16_t>(header);
    const auto section_count = At<uint16_t>(header + 2);
    const auto optional_size = At<uint16_t>(header + 16);
    const auto characteristics = At<uint16_t>(header + 18);
    if (!machine || !section_count || !optional_size || !characteristics) {
      return Fail("the file header lies outside the file");
    }
    if (*machine != machine_) {
      return Fail("the library is built for another machine (" + Hex4(*machine) + ", not " +
                  Hex4(machine_) + ")");
    }
    if ((*characteristics & (kFileExecutable | kFileDll)) != (kFileExecutable | kFileDll)) {
      return Fail("the file is not a DLL");
    }
    if ((*characteristics & kFileRelocsStripped) != 0) {
      return Fail("the library has no base relocations");
    }
    optional_ = header + 20;
    optional_size_ = *optional_size;
    section_count_ = *section_count;
    return true;
  }

  bool OptionalHeader() {
    // After this bound and the size test below, every read in the optional header lies inside the
    // file, so its *At needs no test.
    if (optional_ > file_.size() || optional_size_ > file_.size() - optional_) {
      return Fail("the optional header lies outside the file");
    }
    wide_ = machine_ == kPeMachineAmd64;
    // The fixed part up to the directories, which differs in its 64-bit fields.
    const uint32_t fixed = wide_ ? 112 : 96;
    if (optional_size_ < fixed) return Fail("the optional header is malformed");
    const uint16_t magic = *At<uint16_t>(optional_);
    // The directory count is the last field of the fixed part. For PE32 it sits at +92, the
    // directories start at +96, and 16 directories need 96 + 128 = 224 bytes.
    const uint32_t count = *At<uint32_t>(optional_ + fixed - 4);
    if (magic != (wide_ ? kPe32PlusMagic : kPe32Magic) || count > kDirectoryCount ||
        optional_size_ < fixed + 8 * count) {
      return Fail("the optional header is malformed");
    }
    if (*At<uint32_t>(optional_ + 16) != 0) {
      return Fail("the library has an entry point, code run when it is loaded");
    }
    section_alignment_ = *At<uint32_t>(optional_ + 32);
    file_alignment_ = *At<uint32_t>(optional_ + 36);
    size_of_image_ = *At<uint32_t>(optional_ + 56);
    size_of_headers_ = *At<uint32_t>(optional_ + 60);
    // A file alignment of 0x200 with a section alignment of 0x1000 passes; a file alignment of
    // 0x100 is refused.
    if (!PowerOfTwo(section_alignment_) || !PowerOfTwo(file_alignment_) || file_alignment_ < 512 ||
        file_alignment_ > 0x10000 || section_alignment_ < file_alignment_) {
      return Fail("the library's alignments are malformed");
    }
    for (uint32_t i = 0; i < count; ++i) {
      directories_[i] = {*At<uint32_t>(optional_ + fixed + 8 * i),
                         *At<uint32_t>(optional_ + fixed + 8 * i + 4)};
    }
    return true;
  }

  bool Sections() {
    const uint64_t table = optional_ + optional_size_;
    const uint64_t table_end = table + 40 * uint64_t{section_count_};
    // The table must lie inside the headers, and the headers inside both the file and the image;
    // this keeps every read in the loop below inside the file.
    if (section_count_ == 0 || section_count_ > kMaxSections || table_end > file_.size() ||
        table_end > size_of_headers_ || size_of_headers_ > file_.size() ||
        size_of_headers_ > size_of_image_) {
      return Fail("the section table is malformed");
    }
    // Sections must rise in address without overlap. With headers of 0x400 and an alignment of
    // 0x1000, the first section may start at 0x1000, and one there spanning 0x1800 bytes moves the
    // next free address to 0x3000.
    uint64_t next_free = AlignUp(size_of_headers_, section_alignment_);
    for (uint64_t at = table; at < table_end; at += 40) {
      Section s;
      s.name = Printable(reinterpret_cast<const char*>(file_.data() + at), 8);
      s.virtual_size = *At<uint32_t>(at + 8);
      s.virtual_address = *At<uint32_t>(at + 12);
      s.raw_size = *At<uint32_t>(at + 16);
      s.raw_offset = *At<uint32_t>(at + 20);
      s.characteristics = *At<uint32_t>(at + 36);
      if (uint64_t{s.raw_offset} + s.raw_size > file_.size()) {
        return Fail("section " + s.name + " lies outside the file");
      }
      const uint64_t extent = std::max(s.virtual_size, s.raw_size);
      if (uint64_t{s.virtual_address} + extent > size_of_image_) {
        return Fail("section " + s.name + " lies outside the image");
      }
      if (s.virtual_address % section_alignment_ != 0 || s.virtual_address < next_free) {
        return Fail("section " + s.name + " is out of order or overlaps another");
      }
      next_free = AlignUp(uint64_t{s.virtual_address} + extent, section_alignment_);
      sections_.push_back(std::move(s));
    }
    return true;
  }

  bool Directories() {
    for (unsigned i = 0; i < kDirectoryCount; ++i) {
      const DataDirectory& d = directories_[i];
      if (!d.present()) continue;
      // The security directory holds a file offset; it is not loaded.
      const uint64_t limit = i == kSecurityDirectory ? file_.size() : size_of_image_;
      if (uint64_t{d.rva} + d.size > limit) {
        return Fail(std::string("the ") + kDirectoryNames[i] + " directory lies outside the " +
                    (i == kSecurityDirectory ? "file" : "image"));
      }
    }
    for (unsigned i : {kImportDirectory, kBoundImportDirectory, kImportAddressDirectory,
                       kDelayImportDirectory}) {
      if (directories_[i].present()) return Fail("the library imports from other libraries");
    }
    if (directories_[kTlsDirectory].present()) {
      return Fail("the library has thread-local storage, whose callbacks run when it is loaded");
    }
    return true;
  }

  // A zero-terminated name at `rva`, at most kMaxNameLength characters.
  std::optional<std::string> NameAt(uint32_t rva) const {
    // Only raw bytes are searched, and room is capped at kMaxNameLength + 1, so strnlen reaching
    // room means there is no zero within reach. A name of 256 characters passes; one of 257, or
    // one running to the section's end, fails.
    for (const Section& s : sections_) {
      if (rva < s.virtual_address || rva - s.virtual_address >= s.raw_size) continue;
      const uint64_t start = s.raw_offset + (rva - s.virtual_address);
      const uint64_t room =
          std::min<uint64_t>(s.raw_size - (rva - s.virtual_address), kMaxNameLength + 1);
      const auto* text = reinterpret_cast<const char*>(file_.data() + start);
      const size_t length = strnlen(text, room);
      if (length == room) return std::nullopt;
      return std::string(text, length);
    }
    return std::nullopt;
  }

  bool Exports() {
    const DataDirectory& d = directories_[kExportDirectory];
    if (!d.present()) return Fail("the library does not export KbdLayerDescriptor");
    // The export directory is 40 bytes: the ordinal base at +16, the function and name counts at
    // +20 and +24, and the RVAs of the address, name and ordinal tables at +28, +32 and +36.
    const auto at = FileOffset(d.rva, 40);
    if (!at) return Fail("the export directory lies outside the file");
    const uint32_t base = *At<uint32_t>(*at + 16);
    const uint32_t function_count = *At<uint32_t>(*at + 20);
    const uint32_t name_count = *At<uint32_t>(*at + 24);
    if (function_count == 0 || name_count == 0) {
      return Fail("the library does not export KbdLayerDescriptor");
    }
    const auto functions = FileOffset(*At<uint32_t>(*at + 28), 4 * uint64_t{function_count});
    const auto names = FileOffset(*At<uint32_t>(*at + 32), 4 * uint64_t{name_count});
    const auto ordinals = FileOffset(*At<uint32_t>(*at + 36), 2 * uint64_t{name_count});
    if (!functions || !names || !ordinals) {
      return Fail("the export directory's tables lie outside the file");
    }
    uint32_t index = 0;
    // Every name must be KbdLayerDescriptor; index keeps the function slot of the last name read.
    for (uint32_t i = 0; i < name_count; ++i) {
      const std::optional<std::string> name = NameAt(*At<uint32_t>(*names + 4 * uint64_t{i}));
      if (!name) return Fail("an export name lies outside the file");
      if (*name != kExport) {
        return Fail("the library exports \"" + Printable(name->data(), 64) +
                    "\", not only KbdLayerDescriptor");
      }
      index = *At<uint16_t>(*ordinals + 2 * uint64_t{i});
      // This test keeps the read of the chosen slot below inside the function table.
      if (index >= function_count) return Fail("the export directory is malformed");
    }
    for (uint32_t i = 0; i < function_count; ++i) {
      if (i != index && *At<uint32_t>(*functions + 4 * uint64_t{i}) != 0) {
        return Fail("the library exports functions besides KbdLayerDescriptor");
      }
    }
    // The ordinal is base plus index: a base of 1 and an index of 0 give ordinal 1.
    if (uint64_t{base} + index != 1) {
      return Fail("the library exports KbdLayerDescriptor at ordinal " +
                  std::to_string(uint64_t{base} + index) + ", not 1");
    }
    // Not a forwarder (an address inside the export directory) and in code.
    const uint32_t rva = *At<uint32_t>(*functions + 4 * uint64_t{index});
    const Section* code = SectionAt(rva, 1);
    // A forwarder's address points inside the export directory itself; the target must lie in a
    // section marked as code or as executable.
    if ((rva >= d.rva && rva - d.rva < d.size) || code == nullptr ||
        (code->characteristics & (kSectionCode | kSectionExecute)) == 0) {
      return Fail("KbdLayerDescriptor is not code of the library");
    }
    return true;
  }

  bool Relocations() {
    const DataDirectory& d = directories_[kRelocationDirectory];
    if (d.size == 0) return Fail("the library has no base relocations");
    const auto at = FileOffset(d.rva, d.size);
    if (!at) return Fail("the base relocations lie outside the file");
    const unsigned fixup_type = wide_ ? 10 : 3;  // DIR64 : HIGHLOW
    const unsigned width = wide_ ? 8 : 4;
    for (uint64_t block = *at; block < *at + d.size;) {
      const uint64_t left = *at + d.size - block;
      // value_or(0) turns a block header past the file into a size of 0, which the test below
      // refuses.
      const uint32_t page = At<uint32_t>(block).value_or(0);
      const uint32_t block_size = At<uint32_t>(block + 4).value_or(0);
      // Each block is a page RVA and a byte size, 8 bytes together, followed by 2-byte entries;
      // with 12 bytes left, a block size of 16 is refused.
      if (left < 8 || block_size < 8 || block_size % 2 != 0 || block_size > left) {
        return Fail("a base relocation block is malformed");
      }
      for (uint64_t entry_at = block + 8; entry_at < block + block_size; entry_at += 2) {
        // Each entry lies inside the directory's bytes, which FileOffset and the section checks
        // keep inside the file.
        const uint16_t entry = *At<uint16_t>(entry_at);
        const unsigned type = entry >> 12;
        if (type == 0) continue;  // padding
        if (type != fixup_type) {
          return Fail("the library has a base relocation of type " + std::to_string(type) +
                      ", which a layout library does not need");
        }
        // The patched bytes must lie in a section's memory: on a 64-bit library, page 0x2000 and
        // entry 0xA010 mean type 10 at 0x2010, covering 8 bytes.
        if (SectionAt(uint64_t{page} + (entry & 0x0FFF), width) == nullptr) {
          return Fail("a base relocation lies outside the library's sections");
        }
      }
      block += block_size;
    }
    return true;
  }

  std::span<const uint8_t> file_;
  uint16_t machine_;
  std::string* error_;
  uint64_t optional_ = 0;
  uint16_t optional_size_ = 0;
  uint16_t section_count_ = 0;
  bool wide_ = false;
  uint32_t section_alignment_ = 0, file_alignment_ = 0, size_of_image_ = 0, size_of_headers_ = 0;
  std::array<DataDirectory, kDirectoryCount> directories_{};
  std::vector<Section> sections_;
};

}  // namespace

bool CheckLayoutLibraryFile(std::span<const uint8_t> file, uint16_t machine, std::string* error) {
  std::string why;
  const bool passed = PeLibraryChecker(file, machine, &why).Check();
  // On a pass, why stays empty, so a given error receives the empty text.
  if (error != nullptr) *error = why;
  return passed;
}
