// The Windows layout DLLs of both kits read as files: a data-only native DLL
// with one export, relocations and a version resource, whose tables (with
// the pointers of its architecture) equal the Linux library's cell for cell.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include "tests/layouts/expected_layouts.h"
#include "tests/layouts/layout_reader.h"
#include "tests/layouts/loaded_library.h"
#include "tests/layouts/pe_image.h"
#include "tests/layouts/windows_kits.h"

namespace layout_test {
namespace {

// PE values: the native subsystem, the section flag for executable memory and the resource type of
// version information.
constexpr uint16_t kSubsystemNative = 1;
constexpr uint32_t kSectionExecute = 0x20000000;
constexpr uint32_t kResourceVersion = 16;

struct KitLayout {
  WindowsKit kit;
  ExpectedLayout layout;
};

void PrintTo(const KitLayout& row, std::ostream* out) {
  *out << row.kit.name << " " << row.layout.name;
}

// Pairs every kit with every layout, built or not; SetUp skips the pairs whose kit was not built.
std::vector<KitLayout> KitLayouts() {
  std::vector<KitLayout> rows;
  for (const WindowsKit& kit : WindowsKits()) {
    for (const ExpectedLayout& layout : DllLayouts()) rows.push_back({kit, layout});
  }
  return rows;
}

class LayoutDll : public testing::TestWithParam<KitLayout> {
 protected:
  void SetUp() override {
    // A skip or a fatal failure in SetUp keeps the test body from running, so the bodies can
    // dereference dll_ unchecked.
    if (!kit().built()) {
      GTEST_SKIP() << "the " << kit().name << " kit is not built (no mingw-w64 cross compiler)";
    }
    const std::string path = kit().File(layout().name + ".dll");
    try {
      // Load throws on an unreadable file or a malformed header; the failure message carries the
      // path.
      dll_.emplace(PeImage::Load(path));
    } catch (const std::exception& e) {
      FAIL() << path << ": " << e.what();
    }
  }
  const WindowsKit& kit() const { return GetParam().kit; }
  const ExpectedLayout& layout() const { return GetParam().layout; }

  // The address of the record, read from KbdLayerDescriptor's code without
  // running it: `mov eax, offset KbdTables; ret` on i386, `lea rax,
  // [rip + KbdTables]; ret` on x86-64.
  uint64_t TablesAddress(const PeImage& image) const {
    const std::vector<PeExport> exports = image.Exports();
    if (exports.size() != 1) throw std::runtime_error("not one export");
    uint8_t code[8];
    if (!image.ReadRva(exports[0].rva, code, sizeof code)) {
      throw std::runtime_error("KbdLayerDescriptor outside the image");
    }
    int32_t operand;
    // i386: five bytes of mov with an absolute 32-bit address, then ret at byte 5; that address
    // already includes the image base and moves with relocations.
    if (image.PointerSize() == 4 && code[0] == 0xB8 && code[5] == 0xC3) {
      std::memcpy(&operand, code + 1, 4);
      return uint32_t(operand);
    }
    if (image.PointerSize() == 8 && code[0] == 0x48 && code[1] == 0x8D && code[2] == 0x05 &&
        code[7] == 0xC3) {
      std::memcpy(&operand, code + 3, 4);
      // The displacement counts from the end of the 7-byte lea: base 0x180000000, rva 0x1000 and
      // operand 0x2000 give 0x180003007.
      return image.image_base() + exports[0].rva + 7 + int64_t{operand};
    }
    throw std::runtime_error("KbdLayerDescriptor does more than return an address");
  }

  std::optional<PeImage> dll_;
};

TEST_P(LayoutDll, NativeDllWithoutEntryPointOrImports) {
  EXPECT_EQ(dll_->machine(), kit().machine);
  EXPECT_EQ(dll_->magic(), kit().magic);
  // Every characteristic the kit demands must be set; further bits are allowed.
  EXPECT_EQ(dll_->characteristics() & kit().characteristics, kit().characteristics);
  EXPECT_EQ(dll_->subsystem(), kSubsystemNative);
  EXPECT_EQ(dll_->entry_point(), 0u);
  EXPECT_TRUE(dll_->ImportedDlls().empty());
  for (unsigned index :
       {kImportDirectory, kBoundImportDirectory, kImportAddressDirectory, kDelayImportDirectory}) {
    // Besides an empty import list, every import-related directory must be absent, including bound
    // and delayed imports and the import address table.
    EXPECT_EQ(dll_->directory(index).rva, 0u) << "directory " << index;
  }
  EXPECT_LE(dll_->file_size(), kit().largest_dll);
}

TEST_P(LayoutDll, ExportsTheDescriptorByNameAtOrdinalOne) {
  EXPECT_EQ(dll_->ExportedDllName(), layout().name + ".dll");
  const std::vector<PeExport> exports = dll_->Exports();
  ASSERT_EQ(exports.size(), 1u);
  EXPECT_EQ(exports[0].name, "KbdLayerDescriptor");
  EXPECT_EQ(exports[0].ordinal, 1u);
  // The export must fall inside the virtual range of a section marked executable.
  bool in_code = false;
  for (const PeSection& section : dll_->sections()) {
    in_code |= exports[0].rva >= section.virtual_address &&
               exports[0].rva < section.virtual_address + section.virtual_size &&
               (section.characteristics & kSectionExecute);
  }
  EXPECT_TRUE(in_code);
}

TEST_P(LayoutDll, VersionResource) {
  std::vector<PeResource> versions;
  // Resources() returns a temporary that lives for the whole loop, so its version entries can be
  // moved out.
  for (PeResource& resource : dll_->Resources()) {
    if (resource.type == kResourceVersion) versions.push_back(std::move(resource));
  }
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(versions[0].id, 1u);
  EXPECT_EQ(versions[0].language, layout().language);
  const VersionInfo info = ParseVersionInfo(versions[0].data);

  const std::array<uint32_t, 13> fixed = {
      0xFEEF04BD,  // signature
      0x00010000,  // structure version
      0x00030032,  // file version 3.50.807.1
      0x03270001,
      0x00030032,  // product version 3.50.807.1
      0x03270001,
      0x3F,        // flags mask
      0,           // flags
      0x00040004,  // VOS_NT_WINDOWS32
      2,           // VFT_DLL
      0,           // no subtype
      0,           // no date
      0,
  };
  EXPECT_EQ(info.fixed, fixed);

  char block[9];
  // The string block key is the language and then the code page, four uppercase hex digits each:
  // language 0x0408 with code page 1200 gives "040804B0".
  std::snprintf(block, sizeof block, "%04X%04X", layout().language, layout().code_page);
  ASSERT_EQ(info.strings.size(), 1u);
  // The size is asserted first, so begin() in the message names the one block found.
  ASSERT_TRUE(info.strings.contains(block)) << "string block " << info.strings.begin()->first;
  const auto& strings = info.strings.at(block);
  // Each char becomes one UTF-16 code unit.
  const std::u16string name(layout().name.begin(), layout().name.end());
  const std::u16string description(layout().description.begin(), layout().description.end());
  const std::pair<const char*, std::u16string> exact[] = {
      {"FileDescription", description},     {"FileVersion", u"3.50"},    {"InternalName", name},
      {"OriginalFilename", name + u".dll"}, {"ProductVersion", u"3.50"},
  };
  for (const auto& [key, value] : exact) {
    ASSERT_TRUE(strings.contains(key)) << key;
    EXPECT_TRUE(strings.at(key) == value) << key;
  }
  for (const char* key : {"ProductName", "CompanyName", "LegalCopyright"}) {
    EXPECT_TRUE(strings.contains(key) && !strings.at(key).empty()) << key;
  }
  EXPECT_EQ(strings.contains("Comments") && !strings.at("Comments").empty(), layout().has_comments);
  // Five exact strings, three required ones and the optional Comments make 9 or 8, so no other key
  // may appear.
  EXPECT_EQ(strings.size(), layout().has_comments ? 9u : 8u);

  const std::vector<std::pair<uint16_t, uint16_t>> translation = {
      {layout().language, layout().code_page}};
  // Exactly one translation, with the same language and code page as the string block.
  EXPECT_EQ(info.translations, translation);
}

TEST_P(LayoutDll, RelocationsCoverEveryAddress) {
  const auto fixups = dll_->Relocations();
  ASSERT_FALSE(fixups.empty());
  for (const auto& [rva, type] : fixups) {
    EXPECT_EQ(type, kit().relocation_type) << "fixup at " << rva;
  }
  // Loaded elsewhere, every address the tables and the code hold must move
  // with the image: a missing fixup leaves one pointing outside it.
  const uint64_t elsewhere =
      dll_->image_base() + (dll_->PointerSize() == 8 ? 0x123000000 : 0x01230000);
  try {
    const PeImage moved = dll_->Rebased(elsewhere);
    // Snapshot equality leaves addresses out, so the two reads compare contents only; a pointer
    // left unpatched still holds an address below the new base, which the moved image's Read
    // refuses.
    EXPECT_EQ(ReadLayout(moved, TablesAddress(moved)), ReadLayout(*dll_, TablesAddress(*dll_)));
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
}

TEST_P(LayoutDll, TablesEqualTheLinuxLibrary) {
  try {
    const LoadedLibrary linux_library(KitFile(layout().name + ".so"));
    const LayoutSnapshot expected =
        ReadLayout(linux_library, reinterpret_cast<uintptr_t>(linux_library.Descriptor()));
    const LayoutSnapshot actual = ReadLayout(*dll_, TablesAddress(*dll_));
    // Field by field first, so a failure names the table that differs.
    EXPECT_EQ(actual.vk_to_bits, expected.vk_to_bits);
    EXPECT_EQ(actual.mod_number, expected.mod_number);
    EXPECT_EQ(actual.tables, expected.tables);
    EXPECT_EQ(actual.dead_keys, expected.dead_keys);
    EXPECT_EQ(actual.key_names, expected.key_names);
    EXPECT_EQ(actual.key_names_ext, expected.key_names_ext);
    EXPECT_EQ(actual.dead_key_names, expected.dead_key_names);
    EXPECT_EQ(actual.scan_to_vk, expected.scan_to_vk);
    EXPECT_EQ(actual.e0, expected.e0);
    EXPECT_EQ(actual.e1, expected.e1);
    EXPECT_EQ(actual, expected);  // and every other field
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Libraries, LayoutDll, testing::ValuesIn(KitLayouts()),
                         [](const auto& info) {
                           // Test names join the kit name and the layout name with an underscore.
                           return info.param.kit.name + "_" + info.param.layout.name;
                         });

}  // namespace
}  // namespace layout_test
