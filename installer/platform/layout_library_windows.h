// The check of a layout library on Windows: the file read whole, never
// loaded, and checked by CheckLayoutLibraryFile for the machine that this
// Windows runs the installer on (an i386 one for the 32-bit installer on
// 64-bit Windows, whose system directory is the 32-bit one).
#pragma once

#include <string>

#include "nt/win32.h"

// True when the file at `path` passes; otherwise false, and *error says why.
bool CheckLayoutLibraryPath(LPCSTR path, std::string* error);
