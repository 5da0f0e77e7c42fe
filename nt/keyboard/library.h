// Loading a layout library file: checked before anything of it is mapped,
// its KbdLayerDescriptor called in a sandboxed child process
// (nt/keyboard/sandbox.h), and the tables it hands back checked and copied.
// No code of the library ever runs in the calling process.
#pragma once

#include <string>

#include "nt/keyboard/layout.h"
#include "nt/win32.h"

namespace nt::kbd {

// Loads the layout library at `path` (a host path) into *layout. Returns
// ERROR_SUCCESS, or the error with *error saying what is wrong:
// ERROR_MOD_NOT_FOUND and other file errors, ERROR_BAD_EXE_FORMAT for a file
// that is no clean layout library, whose KbdLayerDescriptor crashes, loops,
// runs out of memory or makes a system call, or whose tables do not check
// out, ERROR_PROC_NOT_FOUND when it does not export KbdLayerDescriptor,
// ERROR_NOT_ENOUGH_MEMORY or ERROR_NO_SYSTEM_RESOURCES when the library's
// memory or the process that calls it cannot be had.
DWORD LoadLayoutLibrary(const std::string& path, Layout* layout, std::string* error);

}  // namespace nt::kbd
