#include "installer/app/kit_folder.h"

#include <system_error>

#include "nt/kit_folders.h"

namespace fs = std::filesystem;

fs::path FindKitFolder(std::string* error) {
  const std::vector<fs::path> folders = nt::OwnKitFolders();
  if (folders.empty()) {
    *error = "cannot find the program's own file";
    return {};
  }
  // With an error_code passed in, a failing check counts as no file instead of throwing.
  std::error_code failure;
  for (const fs::path& folder : folders) {
    if (fs::is_regular_file(folder / "keyboard.ini", failure)) return folder;
  }
  *error = "no keyboard.ini in " + folders.front().string();
  if (folders.size() > 1) *error += " nor in " + folders.back().string();
  return {};
}
