// What the framework needs of the platform beyond the window calls of
// framework/window_api.h, where user32 has no one call for it: running a
// modal dialog from its template, the wait cursor, and the program's own
// module. framework/window/ implements it over our window system;
// framework/windows/ implements it over user32 and kernel32.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "framework/window_api.h"

namespace framework::platform {

// Creates the dialog of template `template_id` owned by `owner`, hands its
// window to `attach` before the dialog's first message, sends WM_INITDIALOG
// (a TRUE result gives the focus to the first control in Tab order) and runs
// the dialog until EndDialog. The dialog is destroyed before this returns,
// also when a handler throws. Returns EndDialog's result, or -1 when the
// program has no template of that id.
INT_PTR RunModalDialog(UINT template_id, HWND owner, const std::function<void(HWND)>& attach);

// Counts the wait cursor up (1) or down (-1), or shows it again while it is
// counted (0): it shows from the first count up to the last count down, and
// a count down too many changes nothing.
void DoWaitCursor(int code);

// The running program's file name without directory and extension.
std::string ModuleName();
// The program's module, in which its resources are looked up.
HINSTANCE ModuleInstance();

#ifdef _WIN32
// An exception must not unwind through user32's frames: a window procedure
// hands what its handler threw to this instead. The innermost modal dialog
// ends, and RunModalDialog throws the first such exception again once the
// dialog is gone (AfxWinMain, when no dialog runs).
void KeepHandlerException(std::exception_ptr exception);
#endif

}  // namespace framework::platform
