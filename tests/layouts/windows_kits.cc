/*
 * Holds the two Windows kits in one table, built on first call and returned by reference, win32
 * before win64. Each row gives the machine, optional-header magic, file-header flags and
 * relocation type that the kit's DLLs are checked against. File turns a name into a path only when
 * the kit's directory was configured.
 */
#include "tests/layouts/windows_kits.h"

#include "tests/layouts/pe_image.h"

namespace layout_test {
namespace {

constexpr uint16_t kFileExecutable = 0x0002, kFileLargeAddressAware = 0x0020, kFile32Bit = 0x0100,
                   kFileDll = 0x2000;

}  // namespace

// An unbuilt kit gives an empty path rather than a path that looks real.
std::string WindowsKit::File(const std::string& file) const {
  return built() ? dir + "/" + file : std::string();
}

const std::vector<WindowsKit>& WindowsKits() {
  static const std::vector<WindowsKit> kIts = {
      {
          .name = "win32",
          .dir = LAYOUT_WIN32_KIT_DIR,
          .program_dir = LAYOUT_WIN32_PROGRAM_DIR,
          .machine = 0x014C,  // i386
          .magic = kPe32Magic,
          .characteristics = kFileExecutable | kFile32Bit | kFileDll,
          .relocation_type = kRelocationHighLow,
          .largest_dll = 8192,
      },
      {
          .name = "win64",
          .dir = LAYOUT_WIN64_KIT_DIR,
          .program_dir = LAYOUT_WIN64_PROGRAM_DIR,
          .machine = 0x8664,  // AMD64
          .magic = kPe32PlusMagic,
          .characteristics = kFileExecutable | kFileLargeAddressAware | kFileDll,
          .relocation_type = kRelocationDir64,
          .largest_dll = 10240,
      },
  };
  return kIts;
}

}  // namespace layout_test
