// Files that a copied layout library may be, hostile or not, each with the
// verdict that the installer's check on Windows (CheckLayoutLibraryFile)
// gives it: a table for the check's own tests and for the Windows
// installer's under Wine. Our smallest DLL, laid out as our layout DLLs
// are, passes; every other row breaks one rule of it, or is no DLL at all.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

namespace layout_test {

using Bytes = std::vector<uint8_t>;

struct HostileDll {
  const char* name;
  uint16_t machine;             // the DLL's, and the one it is checked for
  std::function<Bytes()> file;  // its bytes
  const char* error;            // the check's verdict; empty: the file passes
};

inline void PrintTo(const HostileDll& dll, std::ostream* out) { *out << dll.name; }

const std::vector<HostileDll>& HostileDlls();

}  // namespace layout_test
