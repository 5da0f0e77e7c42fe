/*
 * Defines the window procedures for dialogs, list boxes, edit fields and buttons. Each keeps its
 * state in the Window record that LookupWindow finds, and each returns 0 for an unknown handle.
 * ClassProcedure maps a ControlKind to its procedure. Anything a procedure does not handle goes to
 * DefWindowProcA, which keeps the window's text.
 */
#include "framework/window/class_procedures.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "framework/window/window_system.h"

namespace framework {
namespace {

// Copies `text` into a caller's buffer of `size` bytes, cut to fit and
// ending in a zero; returns the bytes copied without the zero.
LRESULT CopyText(const std::string& text, WPARAM size, LPARAM buffer) {
  char* out = reinterpret_cast<char*>(buffer);
  if (out == nullptr || size == 0) return 0;
  // One byte is kept for the zero: "Install" into a 4-byte buffer copies "Ins" and returns 3. A
  // size of 0 copies nothing.
  const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<LRESULT>(n);
}

void ScrollSelectionIntoView(Window& list) {
  if (list.selection < 0) return;
  // Keeps the selected row inside the page_rows rows from top, treating a page_rows below 1 as 1.
  // With top 0, 5 rows and selection 7, top becomes 3.
  if (list.selection < list.top) list.top = list.selection;
  const int rows = std::max(1, list.page_rows);
  if (list.selection >= list.top + rows) list.top = list.selection - rows + 1;
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
  // Case is folded with tolower on unsigned char, so high bytes do not turn into negative values.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) <
           std::tolower(static_cast<unsigned char>(y));
  });
}

LRESULT CALLBACK ListBoxProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* found = LookupWindow(handle);
  if (found == nullptr) return 0;
  Window& list = *found;
  const int count = static_cast<int>(list.items.size());
  const int index = static_cast<int>(wParam);
  switch (message) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      const char* text = reinterpret_cast<const char*>(lParam);
      std::string item = text == nullptr ? "" : text;
      int at = count;
      // A valid index inserts there. LB_INSERTSTRING with -1 appends, and any other bad index
      // gives LB_ERR: with 3 items, index 10 fails. A sorted LB_ADDSTRING goes after any items
      // that compare equal, and an unsorted one goes at the end.
      if (message == LB_INSERTSTRING && index >= 0 && index <= count) {
        at = index;
      } else if (message == LB_ADDSTRING && (list.style & LBS_SORT) != 0) {
        at = static_cast<int>(
            std::upper_bound(list.items.begin(), list.items.end(), item, LessIgnoringCase) -
            list.items.begin());
      } else if (message == LB_INSERTSTRING && index != -1) {
        return LB_ERR;
      }
      list.items.insert(list.items.begin() + at, std::move(item));
      // Shifting the selection keeps the same item selected. A selection of -1 is left alone.
      if (list.selection >= at) ++list.selection;
      return at;
    }
    case LB_DELETESTRING:
      if (index < 0 || index >= count) return LB_ERR;
      list.items.erase(list.items.begin() + index);
      // Deleting the selected item clears the selection, and a selection after it moves up one.
      if (list.selection == index) list.selection = -1;
      if (list.selection > index) --list.selection;
      // The new last index is count - 2, so with 5 items top ends at most at 3. It is 0 once the
      // list is empty.
      list.top = std::clamp(list.top, 0, std::max(0, count - 2));
      // The result is the number of items left.
      return count - 1;
    case LB_RESETCONTENT:
      list.items.clear();
      list.selection = -1;
      list.top = 0;
      return 0;
    case LB_SETCURSEL:
      if (index < 0 || index >= count) {
        // -1 clears the selection but still returns LB_ERR.
        if (index == -1) list.selection = -1;
        return LB_ERR;
      }
      list.selection = index;
      ScrollSelectionIntoView(list);
      return index;
    case LB_GETCURSEL:
      return list.selection;
    case LB_GETTEXT:
      if (index < 0 || index >= count) return LB_ERR;
      // The caller's buffer holds LB_GETTEXTLEN bytes and a zero.
      std::memcpy(reinterpret_cast<char*>(lParam), list.items[index].c_str(),
                  list.items[index].size() + 1);
      return static_cast<LRESULT>(list.items[index].size());
    case LB_GETTEXTLEN:
      if (index < 0 || index >= count) return LB_ERR;
      return static_cast<LRESULT>(list.items[index].size());
    case LB_GETCOUNT:
      return count;
    case LB_GETTOPINDEX:
      return list.top;
    case LB_SETTOPINDEX:
      // Top 0 is accepted on an empty list.
      if (index < 0 || (index >= count && count > 0)) return LB_ERR;
      list.top = index;
      return LB_OKAY;
    case LB_FINDSTRINGEXACT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      for (int i = 0; i < count && text != nullptr; ++i) {
        // The search starts after index and wraps around. With 4 items, index 2 checks 3, 0, 1 and
        // 2, and index -1 starts at 0. An empty list or a null text gives LB_ERR.
        const int at = (index + 1 + i) % count;
        if (strcasecmp(list.items[at].c_str(), text) == 0) return at;
      }
      return LB_ERR;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (list.style & LBS_NOTIFY) {
        NotifyParent(list, message == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
      }
      return 0;
  }
  return DefWindowProcA(handle, message, wParam, lParam);
}

LRESULT CALLBACK EditProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* found = LookupWindow(handle);
  if (found == nullptr) return 0;
  Window& edit = *found;
  switch (message) {
    case WM_SETTEXT: {
      // The default procedure stores the text, and the caret and scroll then go back to the start.
      const LRESULT result = DefWindowProcA(handle, message, wParam, lParam);
      edit.caret = 0;
      edit.scroll = 0;
      return result;
    }
    case WM_SETFOCUS:
      // Taking the focus puts the caret after the last byte.
      edit.caret = edit.text.size();
      NotifyParent(edit, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      NotifyParent(edit, EN_KILLFOCUS);
      return 0;
    case EM_SETSEL:
      // No selection is kept: the caret goes to the end of the range.
      edit.caret = std::min(static_cast<size_t>(wParam), edit.text.size());
      return 0;
    case EM_GETSEL:
      // Start and end are the same offset, since only a caret is kept.
      return MAKELONG(edit.caret, edit.caret);
  }
  return DefWindowProcA(handle, message, wParam, lParam);
}

LRESULT CALLBACK ButtonProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* button = LookupWindow(handle);
  if (button == nullptr) return 0;
  if (message == BM_CLICK) {
    // A disabled button ignores the click.
    if (button->enabled()) NotifyParent(*button, BN_CLICKED);
    return 0;
  }
  return DefWindowProcA(handle, message, wParam, lParam);
}

// The dialog class's procedure, which the platform calls DefDlgProc.
LRESULT CALLBACK DialogProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* dialog = LookupWindow(handle);
  if (dialog == nullptr) return 0;
  switch (message) {
    case WM_SYSCOMMAND:
      // The low four bits of a system command are masked off before it is matched.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          // The close command becomes WM_CLOSE, which in turn clicks Cancel.
          return SendMessageA(handle, WM_CLOSE, 0, 0);
        case SC_MINIMIZE:
          // The dialog is marked iconic and then repainted.
          dialog->iconic = true;
          SendMessageA(handle, WM_PAINT, 0, 0);
          return 0;
        case SC_RESTORE:
          dialog->iconic = false;
          SendMessageA(handle, WM_PAINT, 0, 0);
          return 0;
      }
      // Any other system command is ignored.
      return 0;
    case WM_CLOSE: {
      // The close box acts as the cancel button, unless that is disabled.
      HWND cancel = GetDlgItem(handle, IDCANCEL);
      // A disabled Cancel makes the close box do nothing. When there is no Cancel control, the
      // command is still sent, with a null control.
      if (cancel != nullptr && !IsWindowEnabled(cancel)) return 0;
      return SendMessageA(handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                          reinterpret_cast<LPARAM>(cancel));
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(handle, &paint);
      EndPaint(handle, &paint);
      return 0;
    }
    case WM_ICONERASEBKGND:
      // Records the erase in painted, and returning 1 reports the background as erased.
      dialog->painted.push_back(PaintOp{PaintOp::kEraseIconBackground});
      return 1;
    case WM_INITDIALOG:
      return TRUE;
    case DM_GETDEFID:
      // The first BS_DEFPUSHBUTTON in template order wins. When there is none, the result is 0,
      // and its HIWORD is not DC_HASDEFID.
      for (HWND control_handle : dialog->controls) {
        const Window* control = LookupWindow(control_handle);
        if (control->kind == ControlKind::kPushButton &&
            (control->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
          return MAKELONG(control->id, DC_HASDEFID);
        }
      }
      return 0;
  }
  return DefWindowProcA(handle, message, wParam, lParam);
}

}  // namespace

WNDPROC ClassProcedure(ControlKind kind) {
  switch (kind) {
    case ControlKind::kDialog:
      return DialogProc;
    case ControlKind::kListBox:
      return ListBoxProc;
    case ControlKind::kEdit:
      return EditProc;
    case ControlKind::kPushButton:
      return ButtonProc;
    case ControlKind::kGroupBox:
    // Group boxes and static controls only keep their text, through DefWindowProcA.
    case ControlKind::kStatic:
      break;
  }
  return DefWindowProcA;
}

}  // namespace framework

// Stores the text and answers text queries for every class. A null text becomes empty, and unknown
// messages return 0.
LRESULT WINAPI DefWindowProcA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  framework::Window* window = framework::LookupWindow(handle);
  if (window == nullptr) return 0;
  switch (message) {
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      window->text = text == nullptr ? "" : text;
      return TRUE;
    }
    case WM_GETTEXT:
      return framework::CopyText(window->text, wParam, lParam);
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(window->text.size());
  }
  return 0;
}
