// The window calls of framework/window_api.h over the windows of the
// current window system.
#include <optional>

#include "framework/resources.h"
#include "framework/window/window_system.h"

using framework::ControlKind;
using framework::LookupWindow;
using framework::Window;

// Calls whatever procedure the window holds now, so a procedure installed with SetWindowLongPtrA
// sees the message before the class's own. A handle that names no window answers 0 and calls
// nothing.
LRESULT WINAPI SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  const Window* window = LookupWindow(handle);
  if (window == nullptr) return 0;
  return window->proc(handle, message, wParam, lParam);
}

// A replacing procedure passes messages on through here, to the previous procedure that
// SetWindowLongPtrA returned. A null procedure answers 0.
LRESULT WINAPI CallWindowProcA(WNDPROC procedure, HWND handle, UINT message, WPARAM wParam,
                               LPARAM lParam) {
  return procedure == nullptr ? 0 : procedure(handle, message, wParam, lParam);
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND handle, int index) {
  const Window* window = LookupWindow(handle);
  if (window == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Only the procedure can be read. Both failures return 0 and differ only in what GetLastError
  // then reports.
  if (index != GWLP_WNDPROC) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return reinterpret_cast<LONG_PTR>(window->proc);
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND handle, int index, LONG_PTR value) {
  Window* window = LookupWindow(handle);
  if (window == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // A zero value is refused as a bad index, so this call cannot clear the procedure. The previous
  // procedure is returned for chaining through CallWindowProcA.
  if (index != GWLP_WNDPROC || value == 0) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  const WNDPROC previous = window->proc;
  window->proc = reinterpret_cast<WNDPROC>(value);
  return reinterpret_cast<LONG_PTR>(previous);
}

BOOL WINAPI IsWindow(HWND handle) { return LookupWindow(handle) != nullptr; }

HWND WINAPI GetParent(HWND handle) {
  const Window* window = LookupWindow(handle);
  return window == nullptr ? nullptr : window->parent;
}

HWND WINAPI GetDlgItem(HWND dialog, int id) {
  const Window* window = LookupWindow(dialog);
  if (window == nullptr) return nullptr;
  // Searches in template order, so with duplicate ids the first control wins. An id no control has
  // gives null.
  for (HWND control : window->controls) {
    if (LookupWindow(control)->id == id) return control;
  }
  return nullptr;
}

int WINAPI GetDlgCtrlID(HWND control) {
  const Window* window = LookupWindow(control);
  return window == nullptr ? 0 : window->id;
}

int WINAPI GetWindowTextA(HWND window, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // The buffer is emptied first, so it holds a terminated string even when the procedure writes
  // nothing. The result is whatever WM_GETTEXT answers.
  buffer[0] = '\0';
  return static_cast<int>(SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(size),
                                       reinterpret_cast<LPARAM>(buffer)));
}

int WINAPI GetWindowTextLengthA(HWND window) {
  return static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0));
}

BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text) {
  return static_cast<BOOL>(SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

HWND WINAPI SetFocus(HWND handle) {
  Window* control = LookupWindow(handle);
  // Focus is kept per dialog in its Window::focus, and a dialog itself cannot take it.
  if (control == nullptr || control->kind == ControlKind::kDialog) return nullptr;
  Window* dialog = LookupWindow(control->parent);
  if (dialog == nullptr) return nullptr;
  HWND previous = dialog->focus;
  if (previous == handle) return previous;
  // The new focus is recorded before either message goes out, so handlers of WM_KILLFOCUS and
  // WM_SETFOCUS already see the new control as the dialog's focus. Setting the same control again
  // sends nothing.
  dialog->focus = handle;
  if (previous != nullptr) {
    SendMessageA(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(handle), 0);
  }
  SendMessageA(handle, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
}

HWND WINAPI GetFocus(void) {
  // Only the innermost modal dialog counts. With no modal dialog running, the answer is null.
  const Window* dialog = LookupWindow(framework::CurrentWindowSystem().ActiveDialog());
  return dialog == nullptr ? nullptr : dialog->focus;
}

BOOL WINAPI EnableWindow(HWND handle, BOOL enable) {
  Window* window = LookupWindow(handle);
  if (window == nullptr) return FALSE;
  // Returns whether the window was disabled before the change. No message is sent.
  const BOOL was_disabled = !window->enabled();
  if (enable) {
    window->style &= ~static_cast<DWORD>(WS_DISABLED);
  } else {
    window->style |= WS_DISABLED;
  }
  return was_disabled;
}

BOOL WINAPI IsWindowEnabled(HWND handle) {
  const Window* window = LookupWindow(handle);
  return window != nullptr && window->enabled();
}

BOOL WINAPI IsIconic(HWND handle) {
  const Window* window = LookupWindow(handle);
  return window != nullptr && window->iconic;
}

BOOL WINAPI GetClientRect(HWND handle, LPRECT rect) {
  const Window* window = LookupWindow(handle);
  if (window == nullptr || rect == nullptr) return FALSE;
  *rect = RECT{0, 0, framework::DialogUnitsToPixelsX(window->rect.right - window->rect.left),
               framework::DialogUnitsToPixelsY(window->rect.bottom - window->rect.top)};
  return TRUE;
}

BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
  Window* window = LookupWindow(dialog);
  if (window == nullptr || window->kind != ControlKind::kDialog) return FALSE;
  // This only marks the dialog. The backend's modal loop returns once it sees `ended`. If the
  // dialog ends during WM_INITDIALOG, RunModalDialog skips the loop and returns `result` at once.
  window->ended = true;
  window->result = result;
  return TRUE;
}

int WINAPI GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXICON:
    case SM_CYICON:
      // The metrics are fixed: a 32 by 32 icon and a 640 by 480 screen. Any other index answers 0.
      return 32;
    case SM_CXSCREEN:
      return 640;
    case SM_CYSCREEN:
      return 480;
  }
  return 0;
}

// A window's paint context carries the window's own number.
HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  if (LookupWindow(window) == nullptr) return nullptr;
  // The device context is the window handle reinterpreted, so DrawIcon can find the window again.
  // The paint rectangle is the whole client area.
  HDC dc = reinterpret_cast<HDC>(window);
  if (paint != nullptr) {
    *paint = PAINTSTRUCT{};
    paint->hdc = dc;
    GetClientRect(window, &paint->rcPaint);
  }
  return dc;
}

// There is nothing to release, since BeginPaint allocates nothing.
BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }

HICON WINAPI LoadIconA(HINSTANCE, LPCSTR name) {
  // Only resources named by number exist; the platform's stock icons do not.
  if (name == nullptr || !IS_INTRESOURCE(name)) return nullptr;
  // The icon handle is the IconResource pointer that FindIcon returns, cast. The instance argument
  // is ignored.
  const framework::IconResource* icon = framework::FindIcon(LOWORD(name));
  return reinterpret_cast<HICON>(const_cast<framework::IconResource*>(icon));
}

BOOL WINAPI DrawIcon(HDC dc, int x, int y, HICON icon) {
  Window* window = LookupWindow(reinterpret_cast<HWND>(dc));
  if (window == nullptr || framework::IconFromHandle(icon) == nullptr) return FALSE;
  // Nothing is drawn here. The drawing is recorded in the window's `painted` list for the UI
  // backend to show. The call fails for a context that names no window or for an unknown icon.
  window->painted.push_back(framework::PaintOp{framework::PaintOp::kDrawIcon, x, y, icon});
  return TRUE;
}

// A later request before GetMessageA takes the first one replaces its exit code.
void WINAPI PostQuitMessage(int exit_code) { framework::CurrentWindowSystem().PostQuit(exit_code); }

BOOL WINAPI GetMessageA(LPMSG message, HWND, UINT, UINT) {
  // The quit request is taken once, so the next call fails with -1. The window and range filters
  // are ignored.
  if (const std::optional<int> code = framework::CurrentWindowSystem().TakeQuit()) {
    *message = MSG{};
    message->message = WM_QUIT;
    message->wParam = static_cast<WPARAM>(*code);
    return FALSE;
  }
  // Input reaches the windows only inside the modal loops of the UI
  // backend: outside them, with no quit request posted, no message can ever
  // come, so the call fails instead of waiting for ever.
  SetLastError(ERROR_INVALID_HANDLE);
  return -1;
}

// A null message answers 0. Otherwise this is a plain SendMessageA to the message's window.
LRESULT WINAPI DispatchMessageA(const MSG* message) {
  return message == nullptr
             ? 0
             : SendMessageA(message->hwnd, message->message, message->wParam, message->lParam);
}
