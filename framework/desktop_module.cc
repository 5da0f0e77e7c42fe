/*
 * Finds the desktop module at run time and asks it for a UI backend. OpenDesktopModule locates the
 * program through /proc/self/exe and tries the paths of DesktopModulePaths in turn. It stops at
 * the first path that exists: a load failure or a missing entry point there is reported, and the
 * next path is not tried.
 */
#include "framework/desktop_module.h"

#include <dlfcn.h>

#include <system_error>

namespace framework {

std::vector<std::filesystem::path> DesktopModulePaths(const std::filesystem::path& program) {
  const std::filesystem::path folder = program.parent_path();
  std::vector<std::filesystem::path> paths = {folder / LAYINST_DESKTOP_MODULE};
  // An empty architecture, fixed at build time, leaves only the path beside the program; otherwise
  // the package path is normalized, e.g. a program in /usr/bin gives
  // /usr/lib/<architecture>/layinst/<module>.
  const std::string architecture = LAYINST_LIBRARY_ARCHITECTURE;
  if (!architecture.empty()) {
    paths.push_back((folder / ".." / "lib" / architecture / "layinst" / LAYINST_DESKTOP_MODULE)
                        .lexically_normal());
  }
  return paths;
}

std::unique_ptr<UiBackend> OpenDesktopModule(std::string* error) {
  std::error_code failure;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failure);
  if (failure) {
    *error = "cannot find the program's own file to look for the desktop module beside it: " +
             failure.message();
    return nullptr;
  }
  const std::vector<std::filesystem::path> paths = DesktopModulePaths(program);
  for (const std::filesystem::path& path : paths) {
    // A path whose existence cannot be checked is skipped like a missing one.
    if (!std::filesystem::exists(path, failure)) continue;
    // Every symbol bound now, so that a module that does not fit the program
    // fails here and not in the middle of a dialog; never unloaded, as the
    // libraries it brings leave handlers behind them.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (module == nullptr) {
      *error = std::string("cannot load the desktop module: ") + dlerror();
      return nullptr;
    }
    auto* open =
        reinterpret_cast<decltype(&LayinstOpenDesktop)>(dlsym(module, "LayinstOpenDesktop"));
    if (open == nullptr) {
      *error = "the desktop module " + path.string() + " has no LayinstOpenDesktop";
      return nullptr;
    }
    // A null from the entry point means the display did not open, and `error` is left untouched
    // then.
    return std::unique_ptr<UiBackend>(open());
  }
  *error = "the desktop module " + std::string(LAYINST_DESKTOP_MODULE) + " is not in " +
           paths.front().parent_path().string();
  // The message names each folder searched: the program's folder and, when there is one, the
  // package folder.
  if (paths.size() > 1) *error += " nor in " + paths.back().parent_path().string();
  return nullptr;
}

}  // namespace framework
