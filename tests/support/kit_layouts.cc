/*
 * Names the kit's layout libraries and builds their paths from the KIT_DIR macro. Each layout is
 * loaded at most once into a function-static map, which later calls reuse.
 */
#include "tests/support/kit_layouts.h"

#include <gtest/gtest.h>

#include <map>

#include "nt/keyboard/library.h"

namespace testing_support {

const std::vector<std::string>& KitLibraries() {
  static const std::vector<std::string> kNames{"romakeys", "svenkeys", "ellkeys", "vlamkeys",
                                               "uskeys"};
  return kNames;
}

std::string KitLibraryPath(const std::string& name) {
  return std::string(KIT_DIR) + "/" + name + ".so";
}

const nt::kbd::Layout& KitLayout(const std::string& name) {
  static std::map<std::string, nt::kbd::Layout> loaded;
  auto it = loaded.find(name);
  if (it == loaded.end()) {
    nt::kbd::Layout layout;
    std::string problem;
    // A failed load is recorded as a non-fatal test failure. The layout is still cached under its
    // name, so later calls return it without loading it again.
    EXPECT_EQ(nt::kbd::LoadLayoutLibrary(KitLibraryPath(name), &layout, &problem), ERROR_SUCCESS)
        << name << ": " << problem;
    it = loaded.emplace(name, std::move(layout)).first;
  }
  return it->second;
}

}  // namespace testing_support
