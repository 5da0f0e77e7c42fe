// The Windows kits the build makes, one per architecture, and what their
// DLLs are built as.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace layout_test {

struct WindowsKit {
  std::string name;         // win32, win64
  std::string dir;          // empty when the kit is not built
  std::string program_dir;  // the Windows programs of the tests built beside the kit
  uint16_t machine;
  uint16_t magic;            // of the optional header
  uint16_t characteristics;  // file header flags every DLL of the kit has
  unsigned relocation_type;  // of every base relocation
  size_t largest_dll;        // in bytes

  bool built() const { return !dir.empty(); }
  // The file's path in the kit; empty when the kit is not built.
  std::string File(const std::string& file) const;
};

inline void PrintTo(const WindowsKit& kit, std::ostream* out) { *out << kit.name; }

// Both kits, built or not: win32 (i686, PE32), win64 (x86-64, PE32+).
const std::vector<WindowsKit>& WindowsKits();

}  // namespace layout_test
