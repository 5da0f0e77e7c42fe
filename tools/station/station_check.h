// What an install or a removal of a layout could leave inconsistent on a
// station, each inconsistency found told in one line:
// - more than one value directly under the Keyboard Layouts key;
// - a subkey of it without a "Layout File", or whose library is not a plain
//   file name, is missing from the system directory or fails the keyboard
//   driver's checks (the layouts the station was provisioned with, whose
//   libraries no station carries but uskeys.so, are left out while they
//   stand as provisioned);
// - a user's Preload value named otherwise than "1", "2", ..., a position
//   missing below the highest, or a value naming no subkey.
#pragma once

#include <string>
#include <vector>

#include "nt/win32.h"

namespace station {

struct CheckReport {
  std::vector<std::string> findings;   // the inconsistencies
  std::vector<std::string> unchecked;  // users whose hive this process may not read, and why
  size_t layouts = 0;                  // subkeys checked
  size_t users = 0;                    // hives checked
};

// Checks the station of the current services: the registry, the system
// directory and the hives of the station's users (nt::CurrentUsers()).
// ERROR_SUCCESS, or the error that kept it from checking with `error`.
DWORD CheckStation(CheckReport* report, std::string* error);

}  // namespace station
