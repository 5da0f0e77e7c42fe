/*
 * Answers what a message box of a given MB_ type shows and what its keys answer, by masking the
 * type's button, default-button and icon fields. Every query except the icon mark rebuilds the
 * button list with MessageBoxButtons, so the default index, the Escape answer and the letter
 * lookup always agree with the buttons shown.
 */
#include "framework/window/message_box.h"

#include <algorithm>
#include <cctype>

namespace framework {

std::vector<MessageBoxButton> MessageBoxButtons(UINT type) {
  const MessageBoxButton ok{IDOK, "OK"}, cancel{IDCANCEL, "Cancel"}, abort{IDABORT, "Abort"},
      retry{IDRETRY, "Retry"}, ignore{IDIGNORE, "Ignore"}, yes{IDYES, "Yes"}, no{IDNO, "No"};
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {ok, cancel};
    case MB_ABORTRETRYIGNORE:
      return {abort, retry, ignore};
    case MB_YESNOCANCEL:
      return {yes, no, cancel};
    case MB_YESNO:
      return {yes, no};
    case MB_RETRYCANCEL:
      return {retry, cancel};
    default:
      return {ok};
  }
}

int MessageBoxDefaultButton(UINT type) {
  const int count = static_cast<int>(MessageBoxButtons(type).size());
  // MB_DEFBUTTON2 gives 1. An index past the last button falls back to the first:
  // MB_OK|MB_DEFBUTTON2 asks for 1 with a count of 1, so the answer is 0.
  const int requested = static_cast<int>((type & MB_DEFMASK) >> 8);
  return requested < count ? requested : 0;
}

int MessageBoxEscapeResult(UINT type) {
  const std::vector<MessageBoxButton> buttons = MessageBoxButtons(type);
  const auto has = [&](int id) {
    return std::any_of(buttons.begin(), buttons.end(),
                       [id](const MessageBoxButton& b) { return b.id == id; });
  };
  if (has(IDCANCEL)) return IDCANCEL;
  if (has(IDNO)) return IDNO;
  // A lone OK still lets Escape close the box. Abort/Retry/Ignore has no Cancel or No button, so
  // Escape answers 0 there.
  if (buttons.size() == 1 && buttons[0].id == IDOK) return IDOK;
  return 0;
}

int MessageBoxButtonForLetter(UINT type, char letter) {
  const int wanted = std::toupper(static_cast<unsigned char>(letter));
  for (const MessageBoxButton& button : MessageBoxButtons(type)) {
    // The first match in display order wins. In Abort/Retry/Ignore, both 'r' and 'R' give IDRETRY.
    if (std::toupper(static_cast<unsigned char>(button.label[0])) == wanted) return button.id;
  }
  return 0;
}

const char* MessageBoxIconMark(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      return "(X)";
    case MB_ICONQUESTION:
      return "(?)";
    case MB_ICONEXCLAMATION:
      return "(!)";
    case MB_ICONASTERISK:
      return "(i)";
    default:
      return "";
  }
}

}  // namespace framework
