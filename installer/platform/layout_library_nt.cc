// The check of a layout library on the station: the keyboard driver's load.
#include <string>

#include "installer/platform/layout_library.h"
#include "nt/files.h"
#include "nt/keyboard/library.h"

BOOL IsLoadableLayoutLibrary(LPCSTR path) {
  nt::kbd::Layout layout;
  std::string error;
  return nt::kbd::LoadLayoutLibrary(nt::ResolvePath(path), &layout, &error) == ERROR_SUCCESS;
}
