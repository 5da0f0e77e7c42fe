// What the terminal backend draws for a text: every control written out,
// every byte that is no character replaced, and the cells each takes.
#include "framework/terminal/terminal_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// U+FFFD in UTF-8.
const std::string kReplacement = "\xEF\xBF\xBD";

// The locale of a terminal in UTF-8, for the length of a test.
class Utf8Locale {
 public:
  // VisibleGlyphs depends on LC_CTYPE, as the C-locale test shows, so each test that needs UTF-8
  // sets it and gives the old one back.
  Utf8Locale() : saved_(std::setlocale(LC_CTYPE, nullptr)) { std::setlocale(LC_CTYPE, "C.UTF-8"); }
  ~Utf8Locale() { std::setlocale(LC_CTYPE, saved_.c_str()); }

 private:
  std::string saved_;
};

// Turns the glyphs' wide text back into bytes in the current locale, so it can be compared with
// the rows' UTF-8. A character the locale cannot write becomes "(unwritable)", and the comparison
// then fails visibly.
std::string Utf8(const std::wstring& text) {
  std::string out;
  std::mbstate_t state{};
  for (wchar_t ch : text) {
    // MB_LEN_MAX is the most bytes any locale's character needs, so one call never overruns the
    // buffer.
    char bytes[MB_LEN_MAX];
    const size_t n = std::wcrtomb(bytes, ch, &state);
    out += n == static_cast<size_t>(-1) ? std::string("(unwritable)") : std::string(bytes, n);
  }
  return out;
}

struct Row {
  const char* name;
  std::string text;
  std::string shown;  // UTF-8
  // Cells on screen: a caret form takes 2, <U+XXXX> takes 8, U+FFFD takes 1 and a wide character
  // 2.
  int width;
  // Byte offset in `text` where each glyph starts. In "a\xC2\x85z" they are 0, 1 and 3, because
  // the C1 character takes two bytes.
  std::vector<size_t> offsets = {};  // of each glyph, where the row says
};

TEST(TerminalText, ControlsAreWrittenOutAndBadBytesReplaced) {
  Utf8Locale locale;
  // "Evil\b\b\b\tX" gives nine glyphs of one byte each, 4 + 4 × 2 + 1 = 13 cells. "e\xCC\x81t"
  // gives two, with the accent inside the first.
  const Row rows[] = {
      {.name = "a label as the catalogue has it",
       .text = "Flemish (MV-A2 keyboard)",
       .shown = "Flemish (MV-A2 keyboard)",
       .width = 24},
      {.name = "backspaces and a tab",
       .text = "Evil\b\b\b\tX",
       .shown = "Evil^H^H^H^IX",
       .width = 13,
       .offsets = {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {.name = "an escape sequence",
       .text = "\x1b[2J\x1b]0;t\a",
       .shown = "^[[2J^[]0;t^G",
       .width = 13},
      {.name = "carriage return and line feed", .text = "x\r\ny", .shown = "x^M^Jy", .width = 6},
      {.name = "a NUL byte", .text = std::string("a\0b", 3), .shown = "a^@b", .width = 4},
      {.name = "DEL", .text = "\x7f", .shown = "^?", .width = 2},
      {.name = "C1 next line",
       .text = "a\xC2\x85z",
       .shown = "a<U+0085>z",
       .width = 10,
       .offsets = {0, 1, 3}},
      {.name = "C1 control sequence introducer",
       .text = "\302\2332J",
       .shown = "<U+009B>2J",
       .width = 10},
      {.name = "a byte of another encoding",
       .text = "Fran\347ais",
       .shown = "Fran" + kReplacement + "ais",
       .width = 8},
      {.name = "a lone byte that is C1 in an 8-bit encoding",
       .text = "\2332J",
       .shown = kReplacement + "2J",
       .width = 3},
      {.name = "a sequence cut short at the end",
       .text = "ab\xC3",
       .shown = "ab" + kReplacement,
       .width = 3},
      {.name = "an unassigned character", .text = "\xCD\xB8", .shown = "<U+0378>", .width = 8},
      {.name = "wide characters",
       .text = "\xE6\x97\xA5\xE6\x9C\xAC",
       .shown = "\xE6\x97\xA5\xE6\x9C\xAC",
       .width = 4,
       .offsets = {0, 3}},
      {.name = "a combining accent goes with its letter",
       .text = "e\xCC\x81t",
       .shown = "e\xCC\x81t",
       .width = 2,
       .offsets = {0, 3}},
      {.name = "a combining accent with no letter before it",
       .text = "\xCC\x81x",
       .shown = "<U+0301>x",
       .width = 9},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The summed widths must match VisibleWidth too, so the two ways of measuring a text cannot
    // drift apart.
    const std::vector<framework::Glyph> glyphs = framework::VisibleGlyphs(row.text);
    std::wstring shown;
    int width = 0;
    std::vector<size_t> offsets;
    for (const framework::Glyph& glyph : glyphs) {
      shown += glyph.shown;
      width += glyph.width;
      offsets.push_back(glyph.offset);
    }
    EXPECT_EQ(Utf8(shown), row.shown);
    EXPECT_EQ(width, row.width);
    EXPECT_EQ(framework::VisibleWidth(row.text), row.width);
    // Offsets are checked only for the rows that list them.
    if (!row.offsets.empty()) EXPECT_EQ(offsets, row.offsets);
  }
}

TEST(TerminalText, WithoutUtf8EveryByteBeyondAsciiIsAQuestionMark) {
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "C");
  std::wstring shown;
  for (const framework::Glyph& glyph : framework::VisibleGlyphs("\xC2\x85\b\xE9")) {
    shown += glyph.shown;
  }
  // The locale is put back before the check, so a failing EXPECT cannot leave the next test in the
  // C locale.
  std::setlocale(LC_CTYPE, saved.c_str());
  EXPECT_EQ(shown, L"??^H?");
}

}  // namespace
