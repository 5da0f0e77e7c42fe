/*
 * Finds the station's root from the environment, names the process's user, and tells whether that
 * user may write the machine hive.
 */
#include "nt/station.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "nt/registry/hive_file.h"

namespace nt {

StationPaths DefaultStation() {
  if (const char* root = std::getenv("STATION_ROOT"); root != nullptr && *root != '\0') {
    return StationPaths{root};
  }
  std::string data;
  // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules require.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
    data = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
      const passwd* pw = getpwuid(getuid());
      home = pw != nullptr ? pw->pw_dir : "/tmp";
    }
    data = std::string(home) + "/.local/share";
  }
  return StationPaths{data + "/layinst/station"};
}

std::string CurrentUserName() {
  const passwd* pw = getpwuid(geteuid());
  if (pw != nullptr && pw->pw_name != nullptr) return pw->pw_name;
  // Without an account entry, effective uid 1000 yields "uid1000".
  return "uid" + std::to_string(geteuid());
}

bool MayWriteMachineHive(const StationPaths& station) {
  return HiveWritable(station.MachineHive());
}

}  // namespace nt
