/*
 * Builds the cases a PE library check is tested against: each has a name, the machine it is
 * checked for, a way to make its bytes, and the exact error expected, empty when the file must
 * pass. TestDll assembles in memory a minimal well-formed DLL for i386 or AMD64. Most rows damage
 * one field of it through the Put, Fill, SetDirectory or Truncate helpers, while a few supply
 * whole files instead. HostileDlls turns the rows, once, into HostileDll entries whose file
 * function makes fresh bytes on every call.
 */
#include "tests/layouts/hostile_dlls.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "installer/platform/pe_library_check.h"
#include "tests/layouts/loaded_library.h"

namespace layout_test {
namespace {

Bytes ReadFile(const std::string& path) {
  // A path that cannot be opened leaves the stream without data, so the iterator pair reads
  // nothing and the result is empty rather than an error.
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The smallest DLL laid out as our layout DLLs are: headers, then .text with
// KbdLayerDescriptor, .rdata with one address, .edata exporting the
// descriptor at ordinal 1, and .reloc with the fixup of that address.
class TestDll {
 public:
  // kFileHeader follows the four-byte signature placed at 0x40, the offset stored at 0x3C;
  // kOptional is 0x44 plus the 20-byte file header.
  static constexpr size_t kFileHeader = 0x44, kOptional = 0x58;
  // File offsets of the four sections' raw data, 0x200 bytes each; the last ends at 0xA00, the
  // size of bytes_, so nothing follows the sections.
  static constexpr size_t kText = 0x200, kRdata = 0x400, kEdata = 0x600, kReloc = 0x800;

  // Fields not written stay zero. These include the entry point at kOptional + 16 and every
  // directory but 0 and 5, which the rows adding an entry point, imports or thread-local storage
  // rely on.
  explicit TestDll(uint16_t machine) : wide_(machine == kPeMachineAmd64), bytes_(0xA00) {
    Put16(0, 0x5A4D);
    Put32(0x3C, 0x40);
    Put32(0x40, 0x00004550);
    Put16(kFileHeader, machine);
    // Four sections, matching the AddSection calls below; rows replace this with 0 or 0xFFFF.
    Put16(kFileHeader + 2, 4);
    Put16(kFileHeader + 16, OptionalSize());
    // The rows for a program (0x0102) and stripped relocations (0x2103) overwrite this whole
    // field, dropping 0x2000 or adding 0x0001 to the i386 value 0x2102.
    Put16(kFileHeader + 18, 0x2002 | (wide_ ? 0x0020 : 0x0100));  // DLL, executable
    // 0x20B is the PE32+ value, as the row that puts it in an i386 DLL shows, and it goes with the
    // 112-byte Fixed() size.
    Put16(kOptional, wide_ ? 0x20B : 0x10B);
    if (wide_) {
      // PE32+ keeps an eight-byte image base at offset 24, where PE32 has a four-byte field before
      // its image base at 28.
      Put64(kOptional + 24, 0x180000000);
    } else {
      Put32(kOptional + 28, 0x10000000);
    }
    Put32(kOptional + 32, 0x1000);  // section alignment
    Put32(kOptional + 36, 0x200);   // file alignment
    Put32(kOptional + 56, 0x5000);  // size of image
    Put32(kOptional + 60, 0x200);   // size of headers
    Put16(kOptional + 68, 1);       // native
    // Directory count 16, the last field before the directories; for i386 this is kOptional + 92,
    // the offset the huge-count row overwrites.
    Put32(kOptional + Fixed() - 4, 16);
    AddSection(0, ".text", 0x1000, kText, 0x60000020);
    AddSection(1, ".rdata", 0x2000, kRdata, 0x40000040);
    AddSection(2, ".edata", 0x3000, kEdata, 0x40000040);
    AddSection(3, ".reloc", 0x4000, kReloc, 0x42000040);

    // The one byte at RVA 0x1000, where the export address table points KbdLayerDescriptor.
    bytes_[kText] = 0xC3;
    // The single address in .rdata, at RVA 0x2000; the .reloc entry below covers exactly this
    // spot.
    Put32(kRdata, 0x10002008);

    // Export directory at RVA 0x3000, file offset kEdata, 0x60 bytes. Each RVA below maps to
    // kEdata plus its distance from 0x3000.
    SetDirectory(0, 0x3000, 0x60);
    Put32(kEdata + 12, 0x3050);  // the DLL's name
    Put32(kEdata + 16, 1);       // ordinal base
    Put32(kEdata + 20, 1);       // functions
    Put32(kEdata + 24, 1);       // names
    // Trace: the address table at 0x3028 holds RVA 0x1000; the name table at 0x302C points to
    // 0x3034, where the name text lies; the ordinal table at 0x3030 maps that name to index 0.
    // With base 1, the descriptor is ordinal 1.
    Put32(kEdata + 28, 0x3028);
    Put32(kEdata + 32, 0x302C);
    Put32(kEdata + 36, 0x3030);
    Put32(kEdata + 0x28, 0x1000);  // KbdLayerDescriptor in .text
    Put32(kEdata + 0x2C, 0x3034);
    Put16(kEdata + 0x30, 0);
    PutText(kEdata + 0x34, "KbdLayerDescriptor");
    PutText(kEdata + 0x50, "test.dll");

    // One 12-byte block: page RVA 0x2000, the block size, one entry, and a zero entry padding it
    // to four bytes. The entry has type 10 on AMD64 or 3 on i386 and offset 0, so it lands on the
    // address at kRdata.
    SetDirectory(5, 0x4000, 12);
    Put32(kReloc, 0x2000);
    Put32(kReloc + 4, 12);
    Put16(kReloc + 8, uint16_t((wide_ ? 10 : 3) << 12));
  }

  // Bytes of optional header before the directories: 96 for PE32, 112 for PE32+.
  size_t Fixed() const { return wide_ ? 112 : 96; }
  // Adds 16 directories of 8 bytes each, for 224 or 240 bytes; this is written into the file
  // header as the optional header's size.
  uint16_t OptionalSize() const { return uint16_t(Fixed() + 16 * 8); }
  // Each directory is an RVA followed by a size; the rows name 0 exports, 1 imports, 2 resources,
  // 4 security, 5 base relocations, 9 thread-local storage, 12 the import address table and 13
  // delayed imports.
  size_t Directory(unsigned index) const { return kOptional + Fixed() + 8 * index; }
  // Section headers follow the optional header, 40 bytes each; for i386 the four span 0x138 to
  // 0x1D8, inside the 0x200 bytes of headers.
  size_t Section(unsigned index) const { return kOptional + OptionalSize() + 40 * index; }

  void Put16(size_t at, uint16_t value) { std::memcpy(Span(at, 2), &value, 2); }
  void Put32(size_t at, uint32_t value) { std::memcpy(Span(at, 4), &value, 4); }
  void Put64(size_t at, uint64_t value) { std::memcpy(Span(at, 8), &value, 8); }
  // Writes the terminating NUL too, so a text of n characters takes n + 1 bytes.
  void PutText(size_t at, const std::string& text) {
    std::memcpy(Span(at, text.size() + 1), text.c_str(), text.size() + 1);
  }
  void Fill(size_t at, size_t count, uint8_t value) { std::memset(Span(at, count), value, count); }
  void SetDirectory(unsigned index, uint32_t rva, uint32_t size) {
    Put32(Directory(index), rva);
    Put32(Directory(index) + 4, size);
  }
  // Any later write past the new size throws from Span, so a change has to truncate last.
  void Truncate(size_t size) { bytes_.resize(size); }
  const Bytes& bytes() const { return bytes_; }

 private:
  // The name goes in without a NUL, relying on the zeroed bytes after it, so names up to eight
  // characters fit. Every section gets 0x100 bytes in memory and 0x200 in the file.
  void AddSection(unsigned index, const std::string& name, uint32_t rva, uint32_t raw,
                  uint32_t characteristics) {
    const size_t at = Section(index);
    std::memcpy(Span(at, name.size()), name.data(), name.size());
    Put32(at + 8, 0x100);
    Put32(at + 12, rva);
    Put32(at + 16, 0x200);
    Put32(at + 20, raw);
    Put32(at + 36, characteristics);
  }

  uint8_t* Span(size_t at, size_t count) {
    // Comparing count with the room left, instead of adding it to at, keeps a huge offset from
    // wrapping around; any write outside the bytes throws out_of_range naming TestDll.
    if (at > bytes_.size() || count > bytes_.size() - at) throw std::out_of_range("TestDll");
    return bytes_.data() + at;
  }

  bool wide_;
  Bytes bytes_;
};

// One case as written in HostileRows; HostileDlls makes each into a HostileDll.
struct HostileRow {
  const char* name;
  uint16_t machine = kPeMachineI386;  // the DLL's, and the one checked for
  // At most one of change and file may be set, enforced in HostileDlls; with neither, the case is
  // the unchanged TestDll.
  std::function<void(TestDll&)> change = nullptr;
  std::function<Bytes()> file = nullptr;  // instead of a changed TestDll
  const char* error = "";                 // empty: the file passes
};

Bytes RandomBytes(size_t size, const char* start = "") {
  // The fixed seed makes every call yield the same bytes, so a failure repeats from run to run;
  // each draw keeps only its low eight bits.
  std::mt19937 random(20240611);
  Bytes bytes(size);
  for (uint8_t& b : bytes) b = uint8_t(random());
  // start overwrites the first bytes and must be no longer than size; RandomBytes(4096, "MZ")
  // gives 4096 bytes beginning with M and Z.
  std::memcpy(bytes.data(), start, std::strlen(start));
  return bytes;
}

// A function's, not a global's: test programs read the table while their own
// globals are made.
std::vector<HostileRow> HostileRows() {
  // Only the first two rows have no error and must pass; every other row expects one exact
  // message. Rows that truncate cut at offsets chosen against TestDll's layout, such as 0x48, past
  // the signature but inside the file header at 0x44, or 0x700, inside .edata's raw bytes at 0x600
  // to 0x800.
  return {
      {.name = "our smallest DLL for i386"},
      {.name = "our smallest DLL for AMD64", .machine = kPeMachineAmd64},

      // Not a Windows library at all.
      {.name = "an empty file",
       .file = [] { return Bytes(); },
       .error = "the file is not a Windows library"},
      {.name = "random bytes",
       .file = [] { return RandomBytes(4096); },
       .error = "the file is not a Windows library"},
      {.name = "random bytes after MZ",
       .file = [] { return RandomBytes(4096, "MZ"); },
       .error = "the file is not a Windows library"},
      {.name = "an ELF file (this test program)",
       .file = [] { return ReadFile("/proc/self/exe"); },
       .error = "the file is not a Windows library"},
      {.name = "our Linux library",
       .file = [] { return ReadFile(KitFile("romakeys.so")); },
       .error = "the file is not a Windows library"},
      {.name = "cut in the DOS header",
       .change = [](TestDll& dll) { dll.Truncate(0x30); },
       .error = "the file is not a Windows library"},
      {.name = "a PE header offset past the end",
       .change = [](TestDll& dll) { dll.Put32(0x3C, 0xFFFFFFFE); },
       .error = "the file is not a Windows library"},
      {.name = "cut after the PE signature",
       .change = [](TestDll& dll) { dll.Truncate(0x48); },
       .error = "the file header lies outside the file"},

      // Headers.
      {.name = "built for AMD64, checked on i386",
       .change = [](TestDll& dll) { dll.Put16(TestDll::kFileHeader, kPeMachineAmd64); },
       .error = "the library is built for another machine (8664, not 014c)"},
      {.name = "built for i386, checked on AMD64",
       .machine = kPeMachineAmd64,
       .change = [](TestDll& dll) { dll.Put16(TestDll::kFileHeader, kPeMachineI386); },
       .error = "the library is built for another machine (014c, not 8664)"},
      {.name = "a program, not a DLL",
       .change = [](TestDll& dll) { dll.Put16(TestDll::kFileHeader + 18, 0x0102); },
       .error = "the file is not a DLL"},
      {.name = "relocations stripped",
       .change = [](TestDll& dll) { dll.Put16(TestDll::kFileHeader + 18, 0x2103); },
       .error = "the library has no base relocations"},
      {.name = "cut in the optional header",
       .change = [](TestDll& dll) { dll.Truncate(0x80); },
       .error = "the optional header lies outside the file"},
      {.name = "an optional header too small for its directories",
       .change = [](TestDll& dll) { dll.Put16(TestDll::kFileHeader + 16, 100); },
       .error = "the optional header is malformed"},
      {.name = "a PE32+ optional header in an i386 DLL",
       .change = [](TestDll& dll) { dll.Put16(TestDll::kOptional, 0x20B); },
       .error = "the optional header is malformed"},
      {.name = "a huge directory count",
       .change = [](TestDll& dll) { dll.Put32(TestDll::kOptional + 92, 0xFFFFFFFF); },
       .error = "the optional header is malformed"},
      {.name = "an entry point",
       .change = [](TestDll& dll) { dll.Put32(TestDll::kOptional + 16, 0x1000); },
       .error = "the library has an entry point, code run when it is loaded"},
      {.name = "an entry point (AMD64)",
       .machine = kPeMachineAmd64,
       .change = [](TestDll& dll) { dll.Put32(TestDll::kOptional + 16, 0x1000); },
       .error = "the library has an entry point, code run when it is loaded"},
      {.name = "a file alignment that is no power of two",
       .change = [](TestDll& dll) { dll.Put32(TestDll::kOptional + 36, 0x300); },
       .error = "the library's alignments are malformed"},

      // Sections.
      {.name = "a huge section count",
       .change = [](TestDll& dll) { dll.Put16(TestDll::kFileHeader + 2, 0xFFFF); },
       .error = "the section table is malformed"},
      {.name = "no sections",
       .change = [](TestDll& dll) { dll.Put16(TestDll::kFileHeader + 2, 0); },
       .error = "the section table is malformed"},
      {.name = "cut in the section table",
       .change = [](TestDll& dll) { dll.Truncate(0x180); },
       .error = "the section table is malformed"},
      {.name = "headers larger than the file",
       .change = [](TestDll& dll) { dll.Put32(TestDll::kOptional + 60, 0x100000); },
       .error = "the section table is malformed"},
      {.name = "cut in a section",
       .change = [](TestDll& dll) { dll.Truncate(0x700); },
       .error = "section .edata lies outside the file"},
      {.name = "a section past the end of the file",
       .change = [](TestDll& dll) { dll.Put32(dll.Section(3) + 20, 0x100000); },
       .error = "section .reloc lies outside the file"},
      {.name = "a section whose end wraps around",
       .change = [](TestDll& dll) { dll.Put32(dll.Section(3) + 20, 0xFFFFFF00); },
       .error = "section .reloc lies outside the file"},
      {.name = "a section past the image's size",
       .change = [](TestDll& dll) { dll.Put32(TestDll::kOptional + 56, 0x3000); },
       .error = "section .edata lies outside the image"},
      {.name = "a huge section size",
       .change = [](TestDll& dll) { dll.Put32(dll.Section(1) + 8, 0xFFFFFFFF); },
       .error = "section .rdata lies outside the image"},
      {.name = "overlapping sections",
       .change = [](TestDll& dll) { dll.Put32(dll.Section(1) + 12, 0x1000); },
       .error = "section .rdata is out of order or overlaps another"},
      {.name = "a section name of control characters, shown harmless",
       .change =
           [](TestDll& dll) {
             // Six bytes including the NUL, inside the eight-byte name field; the expected message
             // shows each control character of the name as ?.
             dll.PutText(dll.Section(3), "\x1b[2J\r");
             // Moves .reloc's raw data past the file's end so that the error must print the
             // section's name.
             dll.Put32(dll.Section(3) + 20, 0x100000);
           },
       .error = "section ?[2J? lies outside the file"},

      // Directories.
      {.name = "imports",
       .change = [](TestDll& dll) { dll.SetDirectory(1, 0x2000, 40); },
       .error = "the library imports from other libraries"},
      {.name = "an import address table alone",
       .change = [](TestDll& dll) { dll.SetDirectory(12, 0x2000, 8); },
       .error = "the library imports from other libraries"},
      {.name = "delayed imports",
       .machine = kPeMachineAmd64,
       .change = [](TestDll& dll) { dll.SetDirectory(13, 0x2000, 32); },
       .error = "the library imports from other libraries"},
      {.name = "thread-local storage",
       .change = [](TestDll& dll) { dll.SetDirectory(9, 0x2000, 24); },
       .error = "the library has thread-local storage, whose callbacks run when it is loaded"},
      {.name = "a directory past the image",
       .change = [](TestDll& dll) { dll.SetDirectory(2, 0xFFFFFFF0, 0x20); },
       .error = "the resource directory lies outside the image"},
      {.name = "a signature past the file",
       .change = [](TestDll& dll) { dll.SetDirectory(4, 0x900, 0x200); },
       .error = "the security directory lies outside the file"},

      // Exports.
      {.name = "no exports",
       .change = [](TestDll& dll) { dll.SetDirectory(0, 0, 0); },
       .error = "the library does not export KbdLayerDescriptor"},
      {.name = "an export directory with no names",
       .change = [](TestDll& dll) { dll.Put32(TestDll::kEdata + 24, 0); },
       .error = "the library does not export KbdLayerDescriptor"},
      {.name = "another name",
       .change = [](TestDll& dll) { dll.PutText(TestDll::kEdata + 0x34, "KbdLayerDescriptoR"); },
       .error = "the library exports \"KbdLayerDescriptoR\", not only KbdLayerDescriptor"},
      {.name = "a name of control characters, shown harmless",
       .change = [](TestDll& dll) { dll.PutText(TestDll::kEdata + 0x34, "\x1b]0;x\a"); },
       .error = "the library exports \"?]0;x?\", not only KbdLayerDescriptor"},
      {.name = "a second function, exported by ordinal",
       .change =
           [](TestDll& dll) {
             // Two functions: the second address-table entry, RVA 0x1001, sits at kEdata + 0x2C,
             // overwriting the old name pointer table.
             dll.Put32(TestDll::kEdata + 20, 2);
             dll.Put32(TestDll::kEdata + 0x2C, 0x1001);  // where the name table was
             // The name pointer table moves to RVA 0x3048, file kEdata + 0x48, which points again
             // at the name at 0x3034; the second function gets no name and is reachable only by
             // ordinal.
             dll.Put32(TestDll::kEdata + 32, 0x3048);
             dll.Put32(TestDll::kEdata + 0x48, 0x3034);
           },
       .error = "the library exports functions besides KbdLayerDescriptor"},
      {.name = "the export directory past the sections",
       .change = [](TestDll& dll) { dll.Put32(dll.Directory(0), 0x4200); },
       .error = "the export directory lies outside the file"},
      {.name = "a huge function count",
       .change = [](TestDll& dll) { dll.Put32(TestDll::kEdata + 20, 0x40000000); },
       .error = "the export directory's tables lie outside the file"},
      {.name = "a huge name count",
       .change = [](TestDll& dll) { dll.Put32(TestDll::kEdata + 24, 0xFFFFFFFF); },
       .error = "the export directory's tables lie outside the file"},
      {.name = "a name that runs to the end of its section",
       .change =
           [](TestDll& dll) {
             // Points the only name at RVA 0x31F0, file offset 0x7F0, 16 bytes before .edata's raw
             // data ends at 0x800.
             dll.Put32(TestDll::kEdata + 0x2C, 0x31F0);
             // Fills those last 16 bytes with x, so no NUL ends the name inside the section.
             dll.Fill(0x7F0, 0x10, 'x');
           },
       .error = "an export name lies outside the file"},
      {.name = "a name's ordinal past the functions",
       .change = [](TestDll& dll) { dll.Put16(TestDll::kEdata + 0x30, 1); },
       .error = "the export directory is malformed"},
      {.name = "the descriptor at ordinal 2",
       .change = [](TestDll& dll) { dll.Put32(TestDll::kEdata + 16, 2); },
       .error = "the library exports KbdLayerDescriptor at ordinal 2, not 1"},
      {.name = "the descriptor in data",
       .change = [](TestDll& dll) { dll.Put32(TestDll::kEdata + 0x28, 0x2000); },
       .error = "KbdLayerDescriptor is not code of the library"},
      {.name = "the descriptor forwarded to another library",
       .change =
           [](TestDll& dll) {
             // Gives .edata the same flags as .text, so the expected error cannot rest on the
             // section's flags alone.
             dll.Put32(dll.Section(2) + 36, 0x60000020);  // even in an executable section
             // RVA 0x3050 lies inside the export directory's 0x3000 to 0x3060, on the text
             // test.dll, which makes the export the forward that the row's name describes.
             dll.Put32(TestDll::kEdata + 0x28, 0x3050);
           },
       .error = "KbdLayerDescriptor is not code of the library"},

      // Base relocations.
      {.name = "no relocation directory",
       .change = [](TestDll& dll) { dll.SetDirectory(5, 0, 0); },
       .error = "the library has no base relocations"},
      {.name = "a relocation directory past its section",
       .change = [](TestDll& dll) { dll.Put32(dll.Directory(5) + 4, 0x400); },
       .error = "the base relocations lie outside the file"},
      {.name = "a relocation block past the end of the directory",
       .change = [](TestDll& dll) { dll.Put32(TestDll::kReloc + 4, 0x1000); },
       .error = "a base relocation block is malformed"},
      {.name = "a relocation block of no size",
       .change = [](TestDll& dll) { dll.Put32(TestDll::kReloc + 4, 0); },
       .error = "a base relocation block is malformed"},
      {.name = "a relocation directory ending inside a block header",
       .change = [](TestDll& dll) { dll.Put32(dll.Directory(5) + 4, 16); },
       .error = "a base relocation block is malformed"},
      {.name = "a relocation into no section",
       .change = [](TestDll& dll) { dll.Put32(TestDll::kReloc, 0x8000); },
       .error = "a base relocation lies outside the library's sections"},
      {.name = "a relocation that runs past its section",
       .change = [](TestDll& dll) { dll.Put16(TestDll::kReloc + 8, 0x31FE); },
       .error = "a base relocation lies outside the library's sections"},
      {.name = "a 32-bit relocation in an AMD64 DLL",
       .machine = kPeMachineAmd64,
       .change = [](TestDll& dll) { dll.Put16(TestDll::kReloc + 8, 0x3000); },
       .error =
           "the library has a base relocation of type 3, which a layout library does not need"},
      {.name = "a relocation of the high half",
       .change = [](TestDll& dll) { dll.Put16(TestDll::kReloc + 8, 0x1000); },
       .error =
           "the library has a base relocation of type 1, which a layout library does not need"},
  };
}

}  // namespace

const std::vector<HostileDll>& HostileDlls() {
  // Built once, on the first call, so every caller shares the same entries; a row that sets both
  // file and change stops the build with a logic_error naming it.
  static const std::vector<HostileDll> kDlls = [] {
    std::vector<HostileDll> dlls;
    for (const HostileRow& row : HostileRows()) {
      if (row.file && row.change) throw std::logic_error(std::string(row.name) + ": two files");
      std::function<Bytes()> file = row.file;
      if (!file) {
        // Captures machine and change by value so the closure outlives the temporary vector of
        // rows; each call builds a fresh TestDll, so one row's change never carries over to
        // another call.
        file = [machine = row.machine, change = row.change] {
          TestDll dll(machine);
          if (change) change(dll);
          return dll.bytes();
        };
      }
      dlls.push_back({row.name, row.machine, std::move(file), row.error});
    }
    return dlls;
  }();
  return kDlls;
}

}  // namespace layout_test
