/*
 * Builds the test station: a temporary system32 directory behind the host files, a driver over an
 * in-memory session, and a scope that installs the files, the registry and the driver.
 */
#include "tests/keyboard/support/driver_station.h"

#include <filesystem>

#include "tests/keyboard/support/test_layout.h"

namespace testing_support {

// Members initialise in declaration order, so system32_ exists before files_ uses it and session_
// before driver_; scope_ is built last, from the others.
DriverStationTest::DriverStationTest()
    : system32_(dir_.Mkdir("station/system32")),
      files_(system32_),
      driver_(session_),
      scope_(nt::Services{.files = &files_, .registry = registry_.get(), .keyboard = &driver_}) {}

void DriverStationTest::AddLibrary(const std::string& fixture, const std::string& file) {
  std::filesystem::copy_file(KeyboardFixture(fixture), system32_ + "/" + file);
}

}  // namespace testing_support
