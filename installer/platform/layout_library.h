// The installer's check of a layout library file: whether the keyboard
// driver would load it. On Linux these are the driver's own checks, with the
// library's KbdLayerDescriptor called in the driver's sandbox; a Windows
// build brings its own, which reads the DLL as a file.
#pragma once

#include "nt/win32.h"

// Whether the file at `path`, written as the installer writes paths, is a
// layout library that loads.
BOOL IsLoadableLayoutLibrary(LPCSTR path);
