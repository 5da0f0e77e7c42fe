// The language and country of a Windows language identifier (the low word
// of a layout's name: 0x0418 in 00010418) as XKB's layout lists name them.
#pragma once

#include <cstdint>
#include <string>

namespace layout_tools {

struct XkbLanguage {
  std::string iso639;   // ISO 639-3, as "ron"
  std::string brief;    // ISO 639-1, the label of a layout as "ro"
  std::string country;  // ISO 3166, as "RO"; empty when the identifier names none
};

// False for a language this list does not know.
bool LanguageOf(uint16_t language_id, XkbLanguage* language);

}  // namespace layout_tools
