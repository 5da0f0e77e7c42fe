// Scratch XKB folders for one test, and the station's commands run on them.
// While a ScratchXkb lives, XDG_CONFIG_HOME, HOME, XKB_CONFIG_EXTRA_PATH and
// STATION_ROOT point into its own directory, so that the station's commands,
// libxkbcommon and libxkbregistry write and read there and never in the
// real ~/.config/xkb, /etc/xkb or station. The system's data stays the
// system's.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace layout_tools_test {

class ScratchXkb {
 public:
  ScratchXkb();
  ~ScratchXkb();
  ScratchXkb(const ScratchXkb&) = delete;
  ScratchXkb& operator=(const ScratchXkb&) = delete;

  const std::string& user() const { return user_; }      // $XDG_CONFIG_HOME/xkb, in $HOME
  const std::string& system() const { return system_; }  // $XKB_CONFIG_EXTRA_PATH
  const std::string& home() const { return home_; }
  const testing_support::TempDir& dir() const { return dir_; }

 private:
  testing_support::TempDir dir_;
  std::string user_, system_, home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct StationResult {
  int code;
  std::string out;
  std::string err;
};
StationResult RunStation(const std::vector<std::string>& args);

// Every file under `dir` by its path from there, with its contents; folders
// end in "/" and have none.
std::map<std::string, std::string> Snapshot(const std::string& dir);

}  // namespace layout_tools_test
