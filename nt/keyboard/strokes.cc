/*
 * Turns stroke text into TextStroke values, plays them through a Translator, writes layout strokes
 * back as text, and converts between UTF-16 and UTF-8. ParseStroke peels modifiers off at each
 * "+", then reads either a scan code or a key name; all names compare without regard to case.
 * TypeStroke presses the modifiers, taps the key and releases the modifiers. TypeText does this
 * for a whole list on one Translator, so lock state and a pending dead-key accent carry from one
 * stroke into the next.
 */
#include "nt/keyboard/strokes.h"

#include <strings.h>

#include <charconv>

#include "layouts/common/layout_tables.h"
#include "layouts/common/virtual_keys.h"
#include "nt/keyboard/vk_names.h"
#include "nt/utf8.h"

namespace nt::kbd {
namespace {

// Lengths are compared first, so a mere prefix never matches; strncasecmp then reads only a.size()
// bytes, since a string_view need not end in a terminator.
bool Equals(std::string_view a, const char* b) {
  return a.size() == std::char_traits<char>::length(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

// Accepts only text that is wholly hexadecimal and at most 7F: "1d" gives 0x1D, while "80", "1g",
// "0x1" and "" give nullopt.
std::optional<uint8_t> Hex(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size() || text.empty() || value > 0x7F) {
    return std::nullopt;
  }
  return static_cast<uint8_t>(value);
}

}  // namespace

std::optional<TextStroke> ParseStroke(std::string_view text, std::string* error) {
  TextStroke stroke;
  std::string_view rest = text;
  // Every part before the last "+" is a modifier.
  for (size_t plus; (plus = rest.find('+')) != std::string_view::npos && plus + 1 < rest.size();) {
    const std::string_view modifier = rest.substr(0, plus);
    if (Equals(modifier, "Shift")) {
      stroke.modifiers.push_back(VK_LSHIFT);
    } else if (Equals(modifier, "Ctrl")) {
      stroke.modifiers.push_back(VK_LCONTROL);
    } else if (Equals(modifier, "Alt")) {
      stroke.modifiers.push_back(VK_LMENU);
    } else if (Equals(modifier, "AltGr")) {
      stroke.modifiers.push_back(VK_RMENU);
    } else {
      *error = "\"" + std::string(modifier) + "\" is no modifier (Shift, Ctrl, Alt, AltGr)";
      return std::nullopt;
    }
    rest.remove_prefix(plus + 1);
  }
  // At least one character must follow "sc:". For "sc:e0:1d", the prefix becomes kE0 (told apart
  // from e1 by code[1]) and the code 0x1D. Modifiers parsed before "sc:" still apply.
  if (rest.size() > 3 && Equals(rest.substr(0, 3), "sc:")) {
    std::string_view code = rest.substr(3);
    stroke.by_scan_code = true;
    if (code.size() > 3 && (Equals(code.substr(0, 3), "e0:") || Equals(code.substr(0, 3), "e1:"))) {
      stroke.scan.prefix = code[1] == '0' ? Prefix::kE0 : Prefix::kE1;
      code.remove_prefix(3);
    }
    const auto value = Hex(code);
    if (!value) {
      *error =
          "\"" + std::string(rest) + "\" is no scan code (sc:XX, sc:e0:XX, sc:e1:XX, XX below 80)";
      return std::nullopt;
    }
    stroke.scan.code = *value;
    return stroke;
  }
  // CapsLock and NumLock are checked ahead of the name table as names of their own.
  if (Equals(rest, "CapsLock")) {
    stroke.vk = VK_CAPITAL;
  } else if (Equals(rest, "NumLock")) {
    stroke.vk = VK_NUMLOCK;
  } else if (const auto vk = VirtualKeyFromName(rest)) {
    stroke.vk = *vk;
  } else {
    *error = "\"" + std::string(rest) + "\" is no key";
    return std::nullopt;
  }
  return stroke;
}

// For "Ctrl+Shift+A" the order is Ctrl down, Shift down, A down, A up, Shift up, Ctrl up.
// Scan-code strokes go through Translator::Scan, so the layout's scan mapping and the Num Lock
// keypad rule apply.
void TypeStroke(Translator& translator, const TextStroke& stroke, std::u16string* out) {
  for (uint8_t vk : stroke.modifiers) translator.Key(vk, true, out);
  if (stroke.by_scan_code) {
    translator.Scan(stroke.scan, true, out);
    translator.Scan(stroke.scan, false, out);
  } else {
    translator.Key(stroke.vk, true, out);
    translator.Key(stroke.vk, false, out);
  }
  for (auto it = stroke.modifiers.rbegin(); it != stroke.modifiers.rend(); ++it)
    translator.Key(*it, false, out);
}

// Parsing stops at the first bad stroke, but characters from the strokes before it are already in
// *out.
bool TypeText(const Layout& layout, const std::vector<std::string>& strokes, std::u16string* out,
              std::string* error) {
  Translator translator(layout);
  for (const std::string& text : strokes) {
    const auto stroke = ParseStroke(text, error);
    if (!stroke) return false;
    TypeStroke(translator, *stroke, out);
  }
  return true;
}

// AltGr is written only when the layout has KLLF_ALTGR and both Ctrl and Alt bits are set. Shift,
// Ctrl and Alt together thus give "Shift+AltGr+" and a key name; bits other than these three are
// not written.
std::string DescribeStroke(const Layout& layout, const Stroke& stroke) {
  std::string text;
  const bool alt_gr = (layout.locale_flags & KLLF_ALTGR) != 0 &&
                      (stroke.mod_bits & (KBDCTRL | KBDALT)) == (KBDCTRL | KBDALT);
  if (stroke.mod_bits & KBDSHIFT) text += "Shift+";
  if (alt_gr) {
    text += "AltGr+";
  } else {
    if (stroke.mod_bits & KBDCTRL) text += "Ctrl+";
    if (stroke.mod_bits & KBDALT) text += "Alt+";
  }
  return text + VirtualKeyName(stroke.vk);
}

// A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x10000 + (0x3D
// << 10) + 0x200 = 0x1F600. A surrogate without its partner becomes U+FFFD.
std::string ToUtf8(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    nt::AppendUtf8(c, &out);
  }
  return out;
}

// The lead byte sets the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4.
// Anything else, such as a stray continuation byte, gives length 0.
std::u16string FromUtf8(std::string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const int length = byte < 0x80         ? 1
                       : (byte >> 5) == 6  ? 2
                       : (byte >> 4) == 14 ? 3
                       : (byte >> 3) == 30 ? 4
                                           : 0;
    char32_t c = length == 1   ? byte
                 : length == 2 ? byte & 0x1F
                 : length == 3 ? byte & 0x0F
                               : byte & 0x07;
    bool good = length != 0 && i + length <= text.size();
    for (int k = 1; good && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      good = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // A bad sequence yields one U+FFFD and skips only its first byte, so the bytes after it are
    // read again as possible lead bytes. Encoded surrogates and values above 0x10FFFF are refused
    // the same way.
    if (!good || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    // Code points above the 16-bit range are split: 0x1F600 gives D83D DE00.
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += length;
  }
  return out;
}

}  // namespace nt::kbd
