// Where a program of ours finds the files that come with it (the layout
// libraries, keyboard.ini): its own folder, the kit of a build, then the
// package's library folder, ../lib/<triplet>/layinst/ from its folder
// (/usr/lib/x86_64-linux-gnu/layinst/ for /usr/bin/layinst).
#pragma once

#include <filesystem>
#include <vector>

namespace nt {

// The folders for the program at `program`, in the order they are looked in.
std::vector<std::filesystem::path> KitFolders(const std::filesystem::path& program);

// The folders for the running program; none when its file cannot be found.
std::vector<std::filesystem::path> OwnKitFolders();

}  // namespace nt
