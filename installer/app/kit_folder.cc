#include "installer/app/kit_folder.h"

#include <system_error>

namespace fs = std::filesystem;

std::vector<fs::path> KitFolderCandidates(const fs::path& program) {
  const fs::path folder = program.parent_path();
  std::vector<fs::path> folders = {folder};
  const std::string architecture = LAYINST_LIBRARY_ARCHITECTURE;
  if (!architecture.empty()) {
    folders.push_back((folder / ".." / "lib" / architecture / "layinst").lexically_normal());
  }
  return folders;
}

fs::path FindKitFolder(std::string* error) {
  std::error_code failure;
  const fs::path program = fs::read_symlink("/proc/self/exe", failure);
  if (failure) {
    *error = "cannot find the program's own file: " + failure.message();
    return {};
  }
  const std::vector<fs::path> folders = KitFolderCandidates(program);
  for (const fs::path& folder : folders) {
    if (fs::is_regular_file(folder / "keyboard.ini", failure)) return folder;
  }
  *error = "no keyboard.ini in " + folders.front().string();
  if (folders.size() > 1) *error += " nor in " + folders.back().string();
  return {};
}
