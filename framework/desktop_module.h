// The desktop backend lives in a module of its own (layinst-desktop.so),
// opened only when a display is there, so that a program in a terminal
// maps no GTK or wxWidgets library. The module takes the framework's
// functions from the program, which exports them.
//
// The module is looked for beside the program (the kit folder), then in
// the package's library folder, ../lib/<triplet>/layinst/ from the
// program's folder; the program is found through /proc/self/exe, never
// through LD_LIBRARY_PATH or the current directory.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/window/ui_backend.h"

namespace framework {

// Where the module is looked for, in order, for the program at `program`.
std::vector<std::filesystem::path> DesktopModulePaths(const std::filesystem::path& program);

// Loads the module and opens the desktop on the display. Null when the
// module is not there or does not load (`error` says why, in one line) and
// when the display does not open (`error` stays empty).
std::unique_ptr<UiBackend> OpenDesktopModule(std::string* error);

}  // namespace framework

// What the module exports: a new desktop backend on the display, or null
// when the display does not open.
extern "C" framework::UiBackend* LayinstOpenDesktop();
