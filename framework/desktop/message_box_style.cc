/*
 * Translates an MB_ message box type into the style, buttons and Escape id of a wxWidgets message
 * dialog, and maps the dialog's wx answer back to an ID... result. WxMessageBoxStyle builds the
 * button table with ButtonsOf, then adds the icon, the default flag and the Escape id.
 * MessageBoxResultOf later reads that same table, so the style a box was shown with is the one to
 * pass back with its answer.
 */
#include "framework/desktop/message_box_style.h"

#include <wx/defs.h>

#include <algorithm>

#include "framework/window/message_box.h"

namespace framework {
namespace {

// wx's button for each of the type's buttons. wx lays its buttons out in
// the order No, Cancel, Yes (or Cancel, OK), so Abort/Retry/Ignore take the
// No, Cancel and Yes buttons to read left to right.
std::vector<WxBoxButton> ButtonsOf(UINT type, long* style) {
  // Only the button bits count here, since icon and default-button bits are masked off; any type
  // not listed falls back to a lone OK.
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      *style = wxOK | wxCANCEL;
      return {{wxID_OK, IDOK, nullptr}, {wxID_CANCEL, IDCANCEL, nullptr}};
    case MB_ABORTRETRYIGNORE:
      *style = wxYES_NO | wxCANCEL;
      return {{wxID_NO, IDABORT, "&Abort"},
              {wxID_CANCEL, IDRETRY, "&Retry"},
              {wxID_YES, IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL:
      *style = wxYES_NO | wxCANCEL;
      return {
          {wxID_YES, IDYES, nullptr}, {wxID_NO, IDNO, nullptr}, {wxID_CANCEL, IDCANCEL, nullptr}};
    case MB_YESNO:
      *style = wxYES_NO;
      return {{wxID_YES, IDYES, nullptr}, {wxID_NO, IDNO, nullptr}};
    case MB_RETRYCANCEL:
      *style = wxOK | wxCANCEL;
      // Retry/Cancel borrows wx's OK button and relabels it, so a wx OK answer reads back as
      // IDRETRY.
      return {{wxID_OK, IDRETRY, "&Retry"}, {wxID_CANCEL, IDCANCEL, nullptr}};
    default:
      *style = wxOK;
      return {{wxID_OK, IDOK, nullptr}};
  }
}

long IconOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      return wxICON_ERROR;
    case MB_ICONQUESTION:
      return wxICON_QUESTION;
    case MB_ICONEXCLAMATION:
      return wxICON_WARNING;
    case MB_ICONASTERISK:
      return wxICON_INFORMATION;
    default:
      return wxICON_NONE;
  }
}

long DefaultFlagOf(int wx_id) {
  switch (wx_id) {
    case wxID_NO:
      return wxNO_DEFAULT;
    case wxID_CANCEL:
      return wxCANCEL_DEFAULT;
    default:
      return 0;  // wxYES_DEFAULT and wxOK_DEFAULT are wx's defaults
  }
}

// The button found by its ID... result; null when the box has no button for it.
const WxBoxButton* ByResult(const std::vector<WxBoxButton>& buttons, int result) {
  auto it = std::find_if(buttons.begin(), buttons.end(),
                         [result](const WxBoxButton& b) { return b.result == result; });
  return it == buttons.end() ? nullptr : &*it;
}

}  // namespace

WxBoxStyle WxMessageBoxStyle(UINT type) {
  WxBoxStyle box;
  box.buttons = ButtonsOf(type, &box.style);
  box.style |= IconOf(type);
  // The default is picked by index in the framework's button list, then matched to its wx button
  // by result, since only the result ties the two lists together: a Retry default (IDRETRY) of
  // Abort/Retry/Ignore lands on wxID_CANCEL and sets wxCANCEL_DEFAULT.
  const int default_result = MessageBoxButtons(type)[MessageBoxDefaultButton(type)].id;
  box.style |= DefaultFlagOf(ByResult(box.buttons, default_result)->wx_id);
  const WxBoxButton* escape = ByResult(box.buttons, MessageBoxEscapeResult(type));
  // An Escape result that no button stands for also gives wxID_NONE.
  box.escape_id = escape == nullptr ? wxID_NONE : escape->wx_id;
  return box;
}

int MessageBoxResultOf(const WxBoxStyle& style, UINT type, int wx_id) {
  for (const WxBoxButton& button : style.buttons) {
    if (button.wx_id == wx_id) return button.result;
  }
  // A zero Escape result means the box has none, so the default button's result is returned
  // instead.
  if (const int escape = MessageBoxEscapeResult(type)) return escape;
  return MessageBoxButtons(type)[MessageBoxDefaultButton(type)].id;
}

}  // namespace framework
