// A station for tests of the keyboard driver: a system directory in a
// temporary folder, the in-memory registry of layouts and Preload values, an
// in-memory session and the driver, all in force for the test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "nt/files.h"
#include "nt/keyboard/driver.h"
#include "nt/keyboard/session_store.h"
#include "nt/system.h"
#include "tests/keyboard/support/layout_registry.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

class DriverStationTest : public testing::Test {
 protected:
  DriverStationTest();

  // Copies the fixture library `fixture` into the system directory as `file`.
  void AddLibrary(const std::string& fixture, const std::string& file);

  TempDir dir_;
  std::string system32_;
  nt::HostFiles files_;
  LayoutRegistry registry_;
  nt::kbd::MemorySessionStore session_;
  nt::kbd::KeyboardDriver driver_;
  nt::ScopedServices scope_;
};

}  // namespace testing_support
