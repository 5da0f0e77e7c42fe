// The program's resources for a Windows build: its dialog templates as the
// DIALOG statements of a resource script, and its icons as .ico files, so
// that windres puts into the executable what the other backends lay out
// from the same data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/resources.h"

namespace framework {

// `dialog` as a DIALOG statement with one CONTROL line per item, in template
// order. Empty, with *error saying why, when a text cannot be written in a
// resource script (a byte outside printable ASCII).
std::string DialogScript(const DialogTemplate& dialog, std::string* error);

// `icon` as the bytes of an .ico file: one image of 16 colours (4 bits a
// pixel, the standard palette) per XPM image, transparent where the XPM
// says None. Empty, with *error saying why, when an image is not an XPM of
// one character a pixel whose colours are all in the palette.
std::vector<uint8_t> IconFile(const IconResource& icon, std::string* error);

// The standard 16-colour palette as 0xRRGGBB, in the order of its indexes.
inline constexpr uint32_t kStandardPalette[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

}  // namespace framework
