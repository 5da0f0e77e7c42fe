// The layout libraries of the build's kit, each loaded once per test program.
#pragma once

#include <string>
#include <vector>

#include "nt/keyboard/layout.h"

namespace testing_support {

// romakeys, svenkeys, ellkeys, vlamkeys and uskeys.
const std::vector<std::string>& KitLibraries();
// The library file of `name` ("romakeys") in the kit.
std::string KitLibraryPath(const std::string& name);
// The library of `name` as the keyboard driver loads it; a library that does
// not load fails the test and gives an empty layout.
const nt::kbd::Layout& KitLayout(const std::string& name);

}  // namespace testing_support
