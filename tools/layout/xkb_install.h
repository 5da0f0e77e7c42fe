// A layout installed into an XKB folder that libxkbcommon reads before the
// system's data ($XDG_CONFIG_HOME/xkb for a user, /etc/xkb for the
// machine), so that desktops list it and compile it by name:
//   symbols/NAME, types/NAME, NAME.XCompose   our own files
//   rules/evdev, rules/evdev.xml             shared: only our lines change
#pragma once

#include <string>
#include <vector>

#include "tools/layout/xkb_export.h"
#include "tools/layout/xkb_registry_file.h"

namespace layout_tools {

// A layout name that XKB's rules and file names take: a letter, then
// letters, digits, "_" and "-".
bool IsXkbLayoutName(const std::string& name);

// The layout's own files in `dir`, the ones install writes.
std::vector<std::string> XkbLayoutFilePaths(const std::string& dir, const std::string& name);

// Writes the layout's files into `dir` and lists it in the rules and the
// list of layouts, replacing what an earlier install of `entry.name` wrote.
// Writes nothing when a file it would replace was not made for the layout,
// or a shared file cannot be read or edited. *done gets one line per file.
bool InstallXkbLayout(const std::string& dir, const XkbRegistryEntry& entry,
                      const XkbLayoutFiles& files, std::vector<std::string>* done,
                      std::string* error);

// Takes the layout out of the list of layouts and the rules, and removes its
// files; a shared file left with nothing but what install would start it
// with goes too, and so do folders left empty. A file of that name that was
// not made for the layout is kept, and said so in *done. False when the
// layout is not installed in `dir`.
bool UninstallXkbLayout(const std::string& dir, const std::string& name,
                        std::vector<std::string>* done, std::string* error);

}  // namespace layout_tools
