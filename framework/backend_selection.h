// Which UI backend shows the program: the desktop when a display is there
// and the desktop backend was built, else the terminal when the process has
// a controlling terminal, else none.
#pragma once

#include <memory>
#include <string>

#include "framework/window/ui_backend.h"

namespace framework {

enum class BackendKind { kDesktop, kTerminal, kNone };

struct BackendEnvironment {
  bool display = false;               // DISPLAY or WAYLAND_DISPLAY is set
  bool desktop_built = false;         // the desktop module was built with the program
  bool controlling_terminal = false;  // /dev/tty opens
};

BackendKind ChooseBackend(const BackendEnvironment& environment);
BackendEnvironment ProbeBackendEnvironment();
// Null for kNone, and for a desktop that does not open: `error` then says
// why when the desktop module is missing or does not load.
std::unique_ptr<UiBackend> MakeBackend(BackendKind kind, std::string* error);

}  // namespace framework
