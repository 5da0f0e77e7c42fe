/*
 * Turns UTF-8 bytes into glyphs ready to draw, decoding with the C library's multibyte functions
 * in the current locale. VisibleGlyphs walks the text once, carrying one conversion state from
 * character to character, and records for each glyph its byte offset and its cell width.
 * VisibleWidth only adds those widths up.
 */
#include "framework/terminal/terminal_text.h"

#include <climits>
#include <cstdio>
#include <cwchar>
#include <iterator>

namespace framework {
namespace {

std::wstring CodePoint(wchar_t ch) {
  wchar_t text[16];
  // The form is four hex digits at least: 0x85 gives "<U+0085>", and the largest code point still
  // fits the 16 wide characters with its terminating zero.
  std::swprintf(text, std::size(text), L"<U+%04X>", static_cast<unsigned>(ch));
  return text;
}

// U+FFFD where the locale can write it, else '?'.
std::wstring Replacement() {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  // wcrtomb gives (size_t)-1 when the locale has no multibyte form for the character.
  const bool writable = std::wcrtomb(bytes, L'\uFFFD', &state) != static_cast<size_t>(-1);
  return writable ? L"\uFFFD" : L"?";
}

}  // namespace

std::vector<Glyph> VisibleGlyphs(std::string_view text) {
  std::vector<Glyph> glyphs;
  std::mbstate_t state{};
  size_t at = 0;
  while (at < text.size()) {
    wchar_t ch = 0;
    size_t length = std::mbrtowc(&ch, text.data() + at, text.size() - at, &state);
    Glyph glyph{.shown = {}, .offset = at, .width = 0};
    // (size_t)-1 is an invalid sequence and (size_t)-2 an incomplete one at the end of the text,
    // such as a lone "\xC3". One byte is replaced, and the state is reset so the next byte is
    // decoded afresh.
    if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2)) {
      glyph.shown = Replacement();
      length = 1;
      state = std::mbstate_t{};
    } else {
      // mbrtowc returns 0 for a NUL. Taking it as one byte keeps the loop moving, and code 0 then
      // shows as ^@.
      if (length == 0) length = 1;  // a NUL byte
      const unsigned code = static_cast<unsigned>(ch);
      if (code < 0x20 || code == 0x7F) {
        // Flipping bit 0x40 gives the caret letter: 0x08 becomes 'H', 0x1B becomes '[' and 0x7F
        // becomes '?'.
        glyph.shown = {L'^', static_cast<wchar_t>(code ^ 0x40)};
      } else if (code >= 0x80 && code <= 0x9F) {
        glyph.shown = CodePoint(ch);
      } else if (const int width = wcwidth(ch); width < 0) {
        glyph.shown = CodePoint(ch);
      } else if (width == 0 && !glyphs.empty()) {
        glyphs.back().shown += ch;
        at += length;
        continue;
      } else {
        glyph.shown = width == 0 ? CodePoint(ch) : std::wstring(1, ch);
      }
    }
    // The width is that of what is drawn, so "<U+0301>" takes 8 cells.
    glyph.width = wcswidth(glyph.shown.c_str(), glyph.shown.size());
    glyphs.push_back(std::move(glyph));
    at += length;
  }
  return glyphs;
}

int VisibleWidth(std::string_view text) {
  int width = 0;
  for (const Glyph& glyph : VisibleGlyphs(text)) width += glyph.width;
  return width;
}

}  // namespace framework
