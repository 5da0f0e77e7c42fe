// The window system behind the window calls of framework/window_api.h: the
// windows of one session, the dialogs whose modal loops run, the thread's
// quit request and the wait cursor's count, in one context object.
//
// A program uses the default one from start to end; a test installs its
// own for a scope, so that nothing of one test's windows reaches another:
//
//   framework::WindowSystem windows;
//   framework::ScopedWindowSystem scope(windows);
//
// The window system knows windows and their procedures only: whoever wants
// a window's messages first (CWnd) replaces its procedure with
// SetWindowLongPtrA. UI backends read the windows to show them and change
// them only through the dialog manager (framework/window/dialog_manager.h).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "framework/dialog_template.h"
#include "framework/window/window.h"

namespace framework {

class WindowSystem {
 public:
  WindowSystem();
  // Forgets the windows left without sending them anything.
  ~WindowSystem();
  WindowSystem(const WindowSystem&) = delete;
  WindowSystem& operator=(const WindowSystem&) = delete;

  // The window of `handle`; null for a handle that names none of ours.
  Window* Find(HWND handle);

  // Creates a dialog and its controls from `dialog_template`, each with its
  // class's procedure.
  HWND CreateDialogWindow(const DialogTemplate& dialog_template, HWND owner);
  // Sends WM_DESTROY and WM_NCDESTROY to the dialog and its controls and
  // forgets them.
  void DestroyDialogWindow(HWND dialog);

  // The dialogs whose modal loops run, innermost last.
  void PushModalDialog(HWND dialog);
  void PopModalDialog(HWND dialog);
  HWND ActiveDialog() const;

  void PostQuit(int exit_code);
  // The quit request's exit code, once: the request is taken.
  std::optional<int> TakeQuit();

  // Counts the wait cursor (see framework/platform.h); true when that made
  // it appear or go.
  bool CountWaitCursor(int code);
  bool wait_cursor_shown() const { return wait_cursor_count_ > 0; }

 private:
  std::map<HWND, std::unique_ptr<Window>> windows_;
  std::vector<HWND> modal_;
  std::optional<int> quit_;
  int wait_cursor_count_ = 0;
};

// The window system in force: the innermost one installed, else the
// program's default one.
WindowSystem& CurrentWindowSystem();

// Makes `windows` the current window system for the lifetime of this object.
class ScopedWindowSystem {
 public:
  explicit ScopedWindowSystem(WindowSystem& windows);
  ~ScopedWindowSystem();
  ScopedWindowSystem(const ScopedWindowSystem&) = delete;
  ScopedWindowSystem& operator=(const ScopedWindowSystem&) = delete;

 private:
  WindowSystem* saved_;
};

// The window of `handle` in the current window system.
Window* LookupWindow(HWND handle);

// Sends WM_COMMAND with `code` from `control` to its dialog.
void NotifyParent(const Window& control, WORD code);

// Pixel sizes of dialog units in the template's font (MS Sans Serif 8).
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);

}  // namespace framework
