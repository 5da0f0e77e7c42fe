// What the keyboard catalogue (keyboard.ini, the installer's list of
// keyboards) says of a layout library: the keyboard's text and its language.
#pragma once

#include <cstdint>
#include <string>

namespace layout_tools {

struct CatalogueEntry {
  std::string text;       // "Romanian (MV-B7 keyboard)"
  uint16_t language = 0;  // the entry's key: 0x0418
};

// The entry of the keyboard.ini in the library's folder whose file is the
// library's; false when there is none.
bool FindCatalogueEntry(const std::string& library_path, CatalogueEntry* entry);

}  // namespace layout_tools
