// Runs the installer's check of a copied layout library, as layinst.exe
// makes it, over files:
//
//   layout_library_check FILE...
//
// prints one line a file: "pass" or "fail: WHY", and whether
// IsLoadableLayoutLibrary agrees ("agreed" or "disagreed") before it.
#include <cstdio>
#include <string>

#include "installer/platform/layout_library.h"
#include "installer/platform/layout_library_windows.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string error;
    const bool passed = CheckLayoutLibraryPath(argv[i], &error);
    const bool loadable = IsLoadableLayoutLibrary(argv[i]) != FALSE;
    std::printf("%s %s\n", loadable == passed ? "agreed" : "disagreed",
                passed ? "pass" : ("fail: " + error).c_str());
  }
  return 0;
}
