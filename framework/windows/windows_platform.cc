// The framework's platform (framework/platform.h) over user32 and kernel32:
// modal dialogs from the program's DIALOG resources, the hourglass, the
// program's module.
#include <cstring>
#include <string>
#include <vector>

#include "framework/platform.h"
#include "framework/windows/handler_exception.h"

namespace framework::windows {
namespace {

std::exception_ptr& KeptException() {
  static std::exception_ptr kept;
  return kept;
}

}  // namespace

std::exception_ptr TakeHandlerException() {
  std::exception_ptr kept = KeptException();
  KeptException() = nullptr;
  return kept;
}

}  // namespace framework::windows

namespace framework::platform {
namespace {

using windows::KeptException;
using windows::TakeHandlerException;

// The modal dialogs that run, innermost last.
struct ModalRun {
  const std::function<void(HWND)>* attach;
  HHOOK hook = nullptr;
  HWND dialog = nullptr;
};

std::vector<ModalRun*>& ModalRuns() {
  static std::vector<ModalRun*> runs;
  return runs;
}

bool IsDialogClass(HWND window) {
  char name[16] = {};
  return GetClassNameA(window, name, sizeof name) > 0 && std::string(name) == "#32770";
}

// The dialog template `template_id` as the program's resources hold it, with
// DS_CENTER added: the framework opens its dialogs centred on the screen.
// Empty when the program has no such template.
std::vector<BYTE> CentredTemplate(HINSTANCE module, UINT template_id) {
  HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(template_id), RT_DIALOG);
  HGLOBAL loaded = resource == nullptr ? nullptr : LoadResource(module, resource);
  const BYTE* data = loaded == nullptr ? nullptr : static_cast<const BYTE*>(LockResource(loaded));
  const DWORD size = resource == nullptr ? 0 : SizeofResource(module, resource);
  if (data == nullptr || size < sizeof(DLGTEMPLATE)) return {};
  std::vector<BYTE> copy(data, data + size);
  // An extended template (version 1, signature 0xFFFF) keeps its style after
  // its help id and extended style.
  const bool extended =
      size >= 16 && copy[0] == 1 && copy[1] == 0 && copy[2] == 0xFF && copy[3] == 0xFF;
  const size_t at = extended ? 12 : 0;
  DWORD style;
  std::memcpy(&style, &copy[at], sizeof style);
  style |= DS_CENTER;
  std::memcpy(&copy[at], &style, sizeof style);
  return copy;
}

// Sees the dialog window of the innermost run being made, before its first
// message, and hands it to the run's attach: the framework wants its object
// attached before WM_INITDIALOG.
LRESULT CALLBACK CreationHook(int code, WPARAM wParam, LPARAM lParam) {
  ModalRun* run = ModalRuns().empty() ? nullptr : ModalRuns().back();
  HHOOK hook = run == nullptr ? nullptr : run->hook;
  if (code == HCBT_CREATEWND && run != nullptr && run->dialog == nullptr) {
    HWND window = reinterpret_cast<HWND>(wParam);
    // Other windows made first (an input method's) are not ours.
    if (IsDialogClass(window)) {
      run->dialog = window;
      UnhookWindowsHookEx(run->hook);
      run->hook = nullptr;
      try {
        (*run->attach)(window);
      } catch (...) {
        KeepHandlerException(std::current_exception());
      }
    }
  }
  return CallNextHookEx(hook, code, wParam, lParam);
}

// The dialog's own procedure leaves everything to the dialog manager: the
// framework's object, attached at creation, sees each message first.
INT_PTR CALLBACK DialogProcedure(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

int g_wait_count = 0;
HCURSOR g_cursor_before_wait = nullptr;

}  // namespace

INT_PTR RunModalDialog(UINT template_id, HWND owner, const std::function<void(HWND)>& attach) {
  HINSTANCE module = ModuleInstance();
  const std::vector<BYTE> dialog_template = CentredTemplate(module, template_id);
  if (dialog_template.empty()) return -1;
  ModalRun run{&attach};
  run.hook = SetWindowsHookExA(WH_CBT, CreationHook, nullptr, GetCurrentThreadId());
  if (run.hook == nullptr) return -1;
  ModalRuns().push_back(&run);
  const INT_PTR result = DialogBoxIndirectParamA(
      module, reinterpret_cast<LPCDLGTEMPLATEA>(dialog_template.data()), owner, DialogProcedure, 0);
  ModalRuns().pop_back();
  if (run.hook != nullptr) UnhookWindowsHookEx(run.hook);
  if (std::exception_ptr kept = TakeHandlerException()) std::rethrow_exception(kept);
  return result;
}

void KeepHandlerException(std::exception_ptr exception) {
  if (!KeptException()) KeptException() = exception;
  if (ModalRuns().empty()) {
    PostQuitMessage(1);  // the application's message loop
  } else if (ModalRuns().back()->dialog != nullptr) {
    EndDialog(ModalRuns().back()->dialog, -1);
  }
}

void DoWaitCursor(int code) {
  HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  if (code == 0) {
    if (g_wait_count > 0) SetCursor(wait);
    return;
  }
  if (code > 0) {
    if (g_wait_count++ == 0) g_cursor_before_wait = SetCursor(wait);
    return;
  }
  if (g_wait_count == 0) return;
  if (--g_wait_count == 0) {
    SetCursor(g_cursor_before_wait != nullptr ? g_cursor_before_wait
                                              : LoadCursorA(nullptr, IDC_ARROW));
  }
}

std::string ModuleName() {
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return "program";
  std::string name(path, length);
  const size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  // The last extension only ("layinst.exe" -> "layinst").
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

HINSTANCE ModuleInstance() { return GetModuleHandleA(nullptr); }

}  // namespace framework::platform
