// The framework's platform (framework/platform.h) over our window system
// and the current UI backend.
#include <filesystem>
#include <stdexcept>

#include "framework/platform.h"
#include "framework/resources.h"
#include "framework/window/dialog_manager.h"
#include "framework/window/ui_backend.h"
#include "framework/window/window_system.h"

namespace framework::platform {

INT_PTR RunModalDialog(UINT template_id, HWND owner, const std::function<void(HWND)>& attach) {
  const DialogTemplate* dialog_template = FindDialogTemplate(template_id);
  if (dialog_template == nullptr) return -1;
  UiBackend* backend = CurrentBackend();
  if (backend == nullptr) {
    throw std::logic_error("the user-interface service cannot show dialogs");
  }
  WindowSystem& windows = CurrentWindowSystem();
  HWND dialog = windows.CreateDialogWindow(*dialog_template, owner);
  windows.PushModalDialog(dialog);
  // Also on an exception from a handler: the window goes, and whatever was
  // attached to it and its controls hears of it.
  struct Cleanup {
    WindowSystem& windows;
    HWND dialog;
    ~Cleanup() {
      windows.PopModalDialog(dialog);
      windows.DestroyDialogWindow(dialog);
    }
  } cleanup{windows, dialog};

  attach(dialog);
  HWND first = NextTabStop(dialog, nullptr, false);
  if (SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), 0) && first != nullptr) {
    SetFocus(first);
  }
  const Window& window = *windows.Find(dialog);
  if (!window.ended) backend->RunModalLoop(dialog);
  return window.result;
}

void DoWaitCursor(int code) {
  WindowSystem& windows = CurrentWindowSystem();
  if (!windows.CountWaitCursor(code)) return;
  if (UiBackend* backend = CurrentBackend()) backend->ShowWaitCursor(windows.wait_cursor_shown());
}

std::string ModuleName() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "program";
  // The platform takes away the last extension only ("layinst.exe" -> "layinst").
  return exe.stem().string();
}

// The program's one module; resources are looked up in it whatever the handle.
HINSTANCE ModuleInstance() { return reinterpret_cast<HINSTANCE>(0x400000); }

}  // namespace framework::platform
