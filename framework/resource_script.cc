/*
 * Writes the program's dialog templates as resource-script text and its XPM icons as .ico bytes.
 * DialogScript quotes every string with Quoted and emits one CONTROL line per item. IconFile reads
 * each image into palette indexes with ReadXpm, turns it into a 4-bit bitmap with IconBitmap, and
 * writes the icon directory ahead of the bitmaps, its offsets depending on every bitmap's size.
 * Both report the first failure through *error and return empty.
 */
#include "framework/resource_script.h"

#include <cstdio>
#include <map>
#include <optional>
#include <sstream>

namespace framework {
namespace {

// A text between double quotes as a resource script reads it back.
std::optional<std::string> Quoted(const char* text) {
  std::string quoted = "\"";
  for (const char* c = text; *c != '\0'; ++c) {
    // Bytes outside printable ASCII fail whether char is signed or not; a quote or a backslash is
    // doubled, so a"b becomes "a""b".
    if (*c < 0x20 || *c > 0x7E) return std::nullopt;
    if (*c == '"') {
      quoted += "\"\"";
    } else if (*c == '\\') {
      quoted += "\\\\";
    } else {
      quoted += *c;
    }
  }
  return quoted + "\"";
}

std::string Hex(DWORD value) {
  char text[16];
  // Eight hex digits and the 0x prefix fit the buffer, e.g. 10 gives 0x0000000A.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

// Low byte first, as .ico files and bitmap headers store numbers: 0x1234 gives 34 12.
void PutWord(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutLong(std::vector<uint8_t>& out, uint32_t value) {
  PutWord(out, static_cast<uint16_t>(value));
  PutWord(out, static_cast<uint16_t>(value >> 16));
}

// One XPM image as palette indexes, top row first; nullopt for a transparent pixel.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::optional<uint8_t>> index;
};

std::optional<Pixels> ReadXpm(const IconImage& image, std::string* error) {
  Pixels pixels;
  int colours = 0;
  int per_pixel = 0;
  // The header must give width, height, colour count and one character a pixel, match the declared
  // size and lie between 1 and 256 on each side.
  if (std::sscanf(image.xpm[0], "%d %d %d %d", &pixels.width, &pixels.height, &colours,
                  &per_pixel) != 4 ||
      per_pixel != 1 || pixels.width != image.width || pixels.height != image.height ||
      pixels.width <= 0 || pixels.width > 256 || pixels.height <= 0 || pixels.height > 256) {
    *error = "the " + std::to_string(image.width) + "x" + std::to_string(image.height) +
             " image is no XPM of that size with one character a pixel";
    return std::nullopt;
  }
  std::map<char, std::optional<uint8_t>> colour_of;
  for (int i = 1; i <= colours; ++i) {
    std::istringstream line(image.xpm[i] + 1);
    std::string key, colour;
    line >> key >> colour;
    if (key != "c") {
      *error =
          std::string("XPM colour line \"") + image.xpm[i] + "\" is not of the form \"X c COLOUR\"";
      return std::nullopt;
    }
    if (colour == "None") {
      // None maps to nullopt, which makes every pixel of that key transparent.
      colour_of[image.xpm[i][0]] = std::nullopt;
      continue;
    }
    unsigned rgb = 0;
    int used = 0;
    // %n checks that all seven characters were read, so #12345G fails while #FF0000 gives
    // 0xFF0000.
    if (colour.size() != 7 || std::sscanf(colour.c_str(), "#%6x%n", &rgb, &used) != 1 ||
        used != 7) {
      *error = "XPM colour " + colour + " is not #RRGGBB";
      return std::nullopt;
    }
    std::optional<uint8_t> index;
    // Only an exact palette colour is accepted; no nearest colour is picked.
    for (uint8_t p = 0; p < 16; ++p) {
      if (kStandardPalette[p] == rgb) index = p;
    }
    if (!index) {
      *error = "XPM colour " + colour + " is not in the 16-colour palette";
      return std::nullopt;
    }
    colour_of[image.xpm[i][0]] = index;
  }
  for (int y = 0; y < pixels.height; ++y) {
    // Each row must be exactly width characters, each a key defined by the colour lines.
    const std::string row = image.xpm[1 + colours + y];
    if (static_cast<int>(row.size()) != pixels.width) {
      *error = "XPM row " + std::to_string(y) + " is not " + std::to_string(pixels.width) + " wide";
      return std::nullopt;
    }
    for (char c : row) {
      auto it = colour_of.find(c);
      if (it == colour_of.end()) {
        *error = std::string("XPM pixel '") + c + "' has no colour";
        return std::nullopt;
      }
      pixels.index.push_back(it->second);
    }
  }
  return pixels;
}

// The image as an icon resource holds it: a BITMAPINFOHEADER of twice the
// height, the palette, the colour bits and then the transparency mask, both
// bottom row first and each row filled to four bytes.
std::vector<uint8_t> IconBitmap(const Pixels& pixels) {
  // Rows are filled to four bytes: a 16-wide image takes 8 colour bytes and 4 mask bytes a row, a
  // 32-wide one 16 and 4.
  const int colour_row = (pixels.width * 4 + 31) / 32 * 4;
  const int mask_row = (pixels.width + 31) / 32 * 4;
  std::vector<uint8_t> out;
  PutLong(out, 40);
  PutLong(out, static_cast<uint32_t>(pixels.width));
  // The height is doubled because the colour image and the mask are stacked in one bitmap.
  PutLong(out, static_cast<uint32_t>(pixels.height * 2));
  PutWord(out, 1);  // planes
  PutWord(out, 4);  // bits a pixel
  PutLong(out, 0);  // no compression
  // The image size counts both parts, e.g. (8 + 4) * 16 = 192 bytes for 16x16.
  PutLong(out, static_cast<uint32_t>((colour_row + mask_row) * pixels.height));
  PutLong(out, 0);
  PutLong(out, 0);
  // All 16 palette entries are used; the following field, important colours, is 0.
  PutLong(out, 16);
  PutLong(out, 0);
  // Each palette entry is stored blue, green, red, then a zero byte.
  for (uint32_t rgb : kStandardPalette) {
    out.push_back(static_cast<uint8_t>(rgb));
    out.push_back(static_cast<uint8_t>(rgb >> 8));
    out.push_back(static_cast<uint8_t>(rgb >> 16));
    out.push_back(0);
  }
  for (int y = pixels.height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(static_cast<size_t>(colour_row));
    for (int x = 0; x < pixels.width; ++x) {
      // A transparent pixel is black under a set mask bit.
      const uint8_t index = pixels.index[static_cast<size_t>(y * pixels.width + x)].value_or(0);
      // Two pixels share a byte, the even x in the high nibble: indexes 9 and 15 at x 0 and 1 give
      // 0x9F.
      row[static_cast<size_t>(x / 2)] |= static_cast<uint8_t>(x % 2 == 0 ? index << 4 : index);
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  for (int y = pixels.height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(static_cast<size_t>(mask_row));
    for (int x = 0; x < pixels.width; ++x) {
      if (!pixels.index[static_cast<size_t>(y * pixels.width + x)]) {
        // A transparent pixel sets its mask bit, the leftmost pixel in the high bit: x = 10 sets
        // 0x20 in byte 1.
        row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace

std::string DialogScript(const DialogTemplate& dialog, std::string* error) {
  const std::optional<std::string> caption = Quoted(dialog.caption);
  const std::optional<std::string> font = Quoted(dialog.font_name);
  if (!caption || !font) {
    *error = "the caption or the font name of dialog " + std::to_string(dialog.id) +
             " holds a byte a resource script cannot hold";
    return "";
  }
  std::ostringstream script;
  // The dialog's position is written as 0, 0; only its size comes from the template.
  script << dialog.id << " DIALOG 0, 0, " << dialog.cx << ", " << dialog.cy << "\n"
         << "STYLE " << Hex(dialog.style) << "\n"
         << "CAPTION " << *caption << "\n"
         << "FONT " << dialog.point_size << ", " << *font << "\n"
         << "BEGIN\n";
  for (const DialogItemTemplate& item : dialog.items) {
    const std::optional<std::string> text = Quoted(item.text);
    const std::optional<std::string> window_class = Quoted(item.window_class);
    if (!text || !window_class) {
      *error = "a text or class of control " + std::to_string(item.id) + " of dialog " +
               std::to_string(dialog.id) + " holds a byte a resource script cannot hold";
      return "";
    }
    // Every control is written as a generic CONTROL with its class and full style, so each window
    // class needs no statement of its own.
    script << "  CONTROL " << *text << ", " << item.id << ", " << *window_class << ", "
           << Hex(item.style) << ", " << item.x << ", " << item.y << ", " << item.cx << ", "
           << item.cy << "\n";
  }
  script << "END\n";
  return script.str();
}

std::vector<uint8_t> IconFile(const IconResource& icon, std::string* error) {
  std::vector<std::vector<uint8_t>> bitmaps;
  std::vector<Pixels> images;
  // The first image that fails stops the whole icon, with *error already set by ReadXpm.
  for (const IconImage& image : icon.images) {
    std::optional<Pixels> pixels = ReadXpm(image, error);
    if (!pixels) return {};
    bitmaps.push_back(IconBitmap(*pixels));
    images.push_back(std::move(*pixels));
  }
  if (images.empty()) {
    *error = "icon " + std::to_string(icon.id) + " has no image";
    return {};
  }
  std::vector<uint8_t> file;
  PutWord(file, 0);
  PutWord(file, 1);  // an icon
  PutWord(file, static_cast<uint16_t>(images.size()));
  // Image data starts after the 6-byte header and one 16-byte entry per image, then each offset
  // advances by the previous bitmap's size: two images start at 38.
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    // A width or height of 256 is written as 0.
    file.push_back(static_cast<uint8_t>(images[i].width));
    file.push_back(static_cast<uint8_t>(images[i].height));
    file.push_back(16);  // colours
    file.push_back(0);
    PutWord(file, 1);  // planes
    PutWord(file, 4);  // bits a pixel
    PutLong(file, static_cast<uint32_t>(bitmaps[i].size()));
    PutLong(file, offset);
    offset += static_cast<uint32_t>(bitmaps[i].size());
  }
  for (const std::vector<uint8_t>& bitmap : bitmaps)
    file.insert(file.end(), bitmap.begin(), bitmap.end());
  return file;
}

}  // namespace framework
