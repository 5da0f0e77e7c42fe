/*
 * Lists, in search order, the folders where a program's companion files are looked for, either
 * from a given program path or from the running program found through /proc/self/exe.
 */
#include "nt/kit_folders.h"

#include <string>
#include <system_error>

namespace nt {

std::vector<std::filesystem::path> KitFolders(const std::filesystem::path& program) {
  const std::filesystem::path folder = program.parent_path();
  std::vector<std::filesystem::path> folders = {folder};
  const std::string architecture = LAYINST_LIBRARY_ARCHITECTURE;
  if (!architecture.empty()) {
    // lexically_normal folds the ".." on paths alone: /usr/bin/layinst gives
    // /usr/lib/<architecture>/layinst.
    folders.push_back((folder / ".." / "lib" / architecture / "layinst").lexically_normal());
  }
  return folders;
}

std::vector<std::filesystem::path> OwnKitFolders() {
  std::error_code failure;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failure);
  // An unreadable link gives no folders at all.
  if (failure) return {};
  return KitFolders(program);
}

}  // namespace nt
