// A window of the window system: a dialog or one of its controls, with the
// state its class procedure keeps. UI backends read it to show the window.
#pragma once

#include <string>
#include <vector>

#include "framework/dialog_template.h"
#include "framework/window_api.h"

namespace framework {

enum class ControlKind { kDialog, kPushButton, kGroupBox, kEdit, kListBox, kStatic };

// A drawing made while the window painted itself.
struct PaintOp {
  enum Kind { kEraseIconBackground, kDrawIcon } kind;
  int x = 0;
  int y = 0;
  HICON icon = nullptr;
};

struct Window {
  HWND handle = nullptr;
  ControlKind kind = ControlKind::kStatic;
  HWND parent = nullptr;  // a control's dialog; a dialog's owner
  int id = 0;
  std::string text;
  DWORD style = 0;
  RECT rect{};  // dialog units, within the dialog's client area; a dialog's own size
  // The window procedure SendMessageA calls: the class's own, or one that
  // replaced it with SetWindowLongPtrA to see the messages first.
  WNDPROC proc = nullptr;

  // List box.
  std::vector<std::string> items;
  int selection = -1;
  int top = 0;        // first item shown
  int page_rows = 1;  // items shown at once; the backend that shows it sets it

  // Edit field: the caret and the first byte shown, as byte offsets.
  size_t caret = 0;
  size_t scroll = 0;

  // Dialog.
  const DialogTemplate* dialog_template = nullptr;
  std::vector<HWND> controls;  // template order
  HWND focus = nullptr;
  bool ended = false;
  INT_PTR result = 0;
  bool iconic = false;
  std::vector<PaintOp> painted;

  bool enabled() const { return (style & WS_DISABLED) == 0; }
};

}  // namespace framework
