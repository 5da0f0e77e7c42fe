/*
 * Turns the user's keys, typed text and clicks into changes on dialog windows. Focus, list
 * selection and caret live in the Window records. PressKey handles the keys that act on the whole
 * dialog first, then hands the rest to the focused control. Selection changes go through
 * SendMessageA(LB_SETCURSEL), edit changes write the record directly, and both report to the
 * parent through NotifyParent.
 */
#include "framework/window/dialog_manager.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "framework/window/utf8.h"
#include "framework/window/window_system.h"

namespace framework {
namespace {

bool IsTabStop(const Window& control) {
  // Group boxes and static controls never take the focus, even with WS_TABSTOP, and neither does a
  // disabled control.
  return (control.style & WS_TABSTOP) != 0 && control.enabled() &&
         control.kind != ControlKind::kGroupBox && control.kind != ControlKind::kStatic;
}

void SendCommand(HWND dialog, int id) {
  // Sends the same WM_COMMAND as a click. The control handle is null when no control has the id.
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void SelectItem(Window& list, int index) {
  const int count = static_cast<int>(list.items.size());
  // An empty list ignores the key. The index is clamped, so Down on the last item stays put, and
  // no notification goes out when nothing changed.
  if (count == 0) return;
  index = std::clamp(index, 0, count - 1);
  if (index == list.selection) return;
  SendMessageA(list.handle, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  if (list.style & LBS_NOTIFY) NotifyParent(list, LBN_SELCHANGE);
}

void ListKey(Window& list, Key key) {
  // A page moves one row less than is visible, so one row stays in view. 10 rows move by 9, and
  // page_rows of 0 or 1 move by 1.
  const int page = std::max(1, list.page_rows - 1);
  const int at = list.selection;
  switch (key) {
    case Key::kUp:
      // With no selection, every movement key selects the first item.
      SelectItem(list, at < 0 ? 0 : at - 1);
      break;
    case Key::kDown:
      SelectItem(list, at < 0 ? 0 : at + 1);
      break;
    case Key::kPageUp:
      SelectItem(list, at < 0 ? 0 : at - page);
      break;
    case Key::kPageDown:
      SelectItem(list, at < 0 ? 0 : at + page);
      break;
    case Key::kHome:
      SelectItem(list, 0);
      break;
    case Key::kEnd:
      SelectItem(list, static_cast<int>(list.items.size()) - 1);
      break;
    default:
      break;
  }
}

void Changed(Window& edit) { NotifyParent(edit, EN_CHANGE); }

void EditKey(Window& edit, Key key) {
  std::string& text = edit.text;
  // A read-only field still lets the caret move.
  const bool editable = (edit.style & ES_READONLY) == 0;
  switch (key) {
    case Key::kLeft:
      // The caret is a byte offset and moves by whole UTF-8 characters, so a two-byte "é" is
      // stepped over in one move.
      edit.caret = PreviousCharStart(text, edit.caret);
      break;
    case Key::kRight:
      edit.caret = NextCharStart(text, edit.caret);
      break;
    case Key::kHome:
      edit.caret = 0;
      break;
    case Key::kEnd:
      edit.caret = text.size();
      break;
    case Key::kBackspace:
      if (editable && edit.caret > 0) {
        const size_t from = PreviousCharStart(text, edit.caret);
        // Backspace removes the whole character before the caret, not only its last byte.
        text.erase(from, edit.caret - from);
        edit.caret = from;
        Changed(edit);
      }
      break;
    case Key::kDelete:
      if (editable && edit.caret < text.size()) {
        text.erase(edit.caret, NextCharStart(text, edit.caret) - edit.caret);
        Changed(edit);
      }
      break;
    default:
      break;
  }
}

// Type-ahead: the next item after the selection that starts with `c`.
void ListLetter(Window& list, char c) {
  const int count = static_cast<int>(list.items.size());
  const auto lower = [](char x) { return std::tolower(static_cast<unsigned char>(x)); };
  for (int i = 1; i <= count; ++i) {
    // The scan starts after the selection and wraps, checking the selected item last. With 3 items
    // and selection 1 it checks 2, 0 and 1; selection -1 starts at 0. An empty list does nothing.
    const int at = (std::max(list.selection, -1) + i + count) % count;
    if (!list.items[at].empty() && lower(list.items[at][0]) == lower(c)) {
      SelectItem(list, at);
      return;
    }
  }
}

Window* Focused(HWND dialog) {
  Window* window = LookupWindow(dialog);
  // Null when the dialog is unknown or nothing has the focus.
  return window == nullptr ? nullptr : LookupWindow(window->focus);
}

}  // namespace

HWND NextTabStop(HWND dialog, HWND from, bool backwards) {
  const Window* window = LookupWindow(dialog);
  if (window == nullptr) return nullptr;
  const std::vector<HWND>& controls = window->controls;
  const int count = static_cast<int>(controls.size());
  int at = static_cast<int>(std::find(controls.begin(), controls.end(), from) - controls.begin());
  // When from is not found, a forward search begins at index 0 and a backward one at count - 1.
  // The double modulo keeps negative sums in range.
  if (at == count) at = backwards ? 0 : -1;
  for (int step = 1; step <= count; ++step) {
    const int i = ((backwards ? at - step : at + step) % count + count) % count;
    // Each control is checked at most once, with from itself last, so a lone tab stop returns
    // itself.
    if (IsTabStop(*LookupWindow(controls[i]))) return controls[i];
  }
  return nullptr;
}

HWND CurrentDefaultButton(HWND dialog) {
  if (const Window* focus = Focused(dialog);
      focus != nullptr && focus->kind == ControlKind::kPushButton) {
    return focus->handle;
  }
  const LRESULT def_id = SendMessageA(dialog, DM_GETDEFID, 0, 0);
  if (HIWORD(def_id) != DC_HASDEFID) return nullptr;
  return GetDlgItem(dialog, LOWORD(def_id));
}

void PressKey(HWND dialog, Key key) {
  Window* window = LookupWindow(dialog);
  if (window == nullptr) return;
  switch (key) {
    case Key::kTab:
    case Key::kBackTab:
      if (HWND next = NextTabStop(dialog, window->focus, key == Key::kBackTab)) SetFocus(next);
      return;
    case Key::kEscape:
      SendCommand(dialog, IDCANCEL);
      return;
    case Key::kEnter: {
      HWND button = CurrentDefaultButton(dialog);
      // With no default button, Enter still sends IDOK. A disabled default button makes Enter do
      // nothing.
      if (button == nullptr) {
        SendCommand(dialog, IDOK);
      } else if (IsWindowEnabled(button)) {
        SendCommand(dialog, GetDlgCtrlID(button));
      }
      return;
    }
    default:
      break;
  }
  // All other keys go to the focused control.
  Window* focus = LookupWindow(window->focus);
  if (focus == nullptr) return;
  switch (focus->kind) {
    case ControlKind::kListBox:
      ListKey(*focus, key);
      break;
    case ControlKind::kEdit:
      EditKey(*focus, key);
      break;
    case ControlKind::kPushButton:
      // On a button, the arrows move the focus as Tab and Shift+Tab do.
      if (key == Key::kUp || key == Key::kLeft || key == Key::kDown || key == Key::kRight) {
        const bool back = key == Key::kUp || key == Key::kLeft;
        if (HWND next = NextTabStop(dialog, focus->handle, back)) SetFocus(next);
      }
      break;
    default:
      break;
  }
}

void TypeText(HWND dialog, std::string_view text) {
  std::string printable;
  for (char c : text) {
    // Bytes below 0x20 and DEL are dropped. Bytes from 0x80 up are kept, so UTF-8 passes through
    // whole.
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) printable += c;
  }
  Window* focus = Focused(dialog);
  if (focus == nullptr || printable.empty()) return;
  switch (focus->kind) {
    case ControlKind::kEdit:
      if (focus->style & ES_READONLY) return;
      // The bytes go in at the caret, and the caret moves past them.
      focus->text.insert(focus->caret, printable);
      focus->caret += printable.size();
      Changed(*focus);
      break;
    case ControlKind::kListBox:
      // Each letter runs its own type-ahead step in turn.
      for (char c : printable) ListLetter(*focus, c);
      break;
    case ControlKind::kPushButton:
      // Typing a space presses the focused button.
      if (printable.find(' ') != std::string::npos) SendCommand(dialog, focus->id);
      break;
    default:
      break;
  }
}

void ClickButton(HWND button) {
  if (!IsWindowEnabled(button)) return;
  // The focus moves before the click, so the handler sees the clicked button focused.
  SetFocus(button);
  SendMessageA(button, BM_CLICK, 0, 0);
}

void ClickListItem(HWND list, int index) {
  Window* window = LookupWindow(list);
  if (window == nullptr || !window->enabled()) return;
  SetFocus(list);
  // The list takes the focus even when index is out of range, as with a click below the last item.
  if (index >= 0 && index < static_cast<int>(window->items.size())) SelectItem(*window, index);
}

void CloseDialog(HWND dialog) { SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }

void EditFieldChanged(HWND edit, std::string_view text, size_t caret) {
  Window* window = LookupWindow(edit);
  if (window == nullptr || window->kind != ControlKind::kEdit || !window->enabled() ||
      (window->style & ES_READONLY) != 0) {
    return;
  }
  const bool changed = window->text != text;
  window->text = text;
  // The caret is clamped to the new length. EN_CHANGE is sent only when the text actually differs.
  window->caret = std::min(caret, window->text.size());
  if (changed) Changed(*window);
}

}  // namespace framework
