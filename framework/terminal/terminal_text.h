// Text as the terminal backend draws it: UTF-8 decoded in the terminal's
// locale, with every character the terminal would act on instead of
// showing it written out visibly, so that nothing a label, a message box or
// an edit field holds can move the cursor or reach the terminal raw.
//
//   C0 controls and DEL   caret notation: ^H, ^I, ^[, ^@, ^?
//   C1 controls           <U+0085>; any other character the locale calls
//                         unprintable likewise
//   a byte that is no character of the locale   U+FFFD (? where the locale
//                         has no such character)
//
// A character of no width (a combining accent) goes with the character
// before it; at the start of a text it is shown as <U+0301>.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace framework {

// One character as drawn.
struct Glyph {
  std::wstring shown;  // what is drawn for it
  size_t offset;       // where its bytes start in the text
  int width;           // the cells `shown` takes
};

std::vector<Glyph> VisibleGlyphs(std::string_view text);
// The cells the whole text takes when drawn.
int VisibleWidth(std::string_view text);

}  // namespace framework
