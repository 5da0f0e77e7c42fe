// The one rule for a layout library's file name, as the catalogue gives it to
// the installer and the Keyboard Layouts key gives it to the driver: a name
// that reaches a file in the directory it is joined to and nothing else, on
// Linux and on Windows. Header-only and free of the rest of nt/, so the
// installer's Windows build, which links no nt/, uses it too.
#pragma once

#include <cctype>
#include <string_view>

namespace nt {

namespace plain_file_name_detail {

inline bool SameLetters(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != upper[i]) return false;
  }
  return true;
}

// CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9.
inline bool IsDeviceName(std::string_view stem) {
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
    if (SameLetters(stem, device)) return true;
  }
  if (stem.size() != 4 || stem[3] < '1' || stem[3] > '9') return false;
  return SameLetters(stem.substr(0, 3), "COM") || SameLetters(stem.substr(0, 3), "LPT");
}

}  // namespace plain_file_name_detail

// Not empty; no directory part (`/`, `\`), drive or stream (`:`); no control
// character; no trailing dot or blank, which Windows drops (so neither "."
// nor ".."); not a device name, with or without an extension, in any letter
// case.
inline bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  for (const char c : name) {
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return !plain_file_name_detail::IsDeviceName(name.substr(0, name.find('.')));
}

}  // namespace nt
