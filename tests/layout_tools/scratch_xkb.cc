/*
 * Gives one test its own XKB folders by pointing four environment variables into a temporary
 * directory, and puts back each variable's earlier value or absence when the object is destroyed.
 * RunStation runs a station command in this process and returns its exit code with the text it
 * printed. Snapshot turns a directory tree into a map from relative path to contents, so that two
 * states of a folder can be compared.
 */
#include "tests/layout_tools/scratch_xkb.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tools/station/command.h"

namespace layout_tools_test {

ScratchXkb::ScratchXkb() {
  home_ = dir_.Mkdir("home");
  user_ = home_ + "/.config/xkb";
  system_ = dir_.Mkdir("etc-xkb");
  const std::pair<const char*, std::string> variables[] = {
      {"HOME", home_},
      {"XDG_CONFIG_HOME", dir_.Mkdir("home/.config")},
      {"XKB_CONFIG_EXTRA_PATH", system_},
      {"STATION_ROOT", dir_.path() + "/station"}};
  for (const auto& [name, value] : variables) {
    const char* old = getenv(name);
    // An unset variable is saved as nullopt rather than as "". The destructor can then unset it
    // again instead of setting it to an empty value.
    saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }
}

ScratchXkb::~ScratchXkb() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
}

StationResult RunStation(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = station::Dispatch(station::AllCommands(), args, out, err);
  return {code, out.str(), err.str()};
}

std::map<std::string, std::string> Snapshot(const std::string& dir) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  std::error_code ec;
  // An error in opening or advancing the walk ends it quietly, so a missing directory gives an
  // empty map.
  for (auto it = fs::recursive_directory_iterator(dir, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string relative = fs::relative(it->path(), dir).string();
    if (it->is_directory()) {
      files[relative + "/"] = "";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      files[relative] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return files;
}

}  // namespace layout_tools_test
