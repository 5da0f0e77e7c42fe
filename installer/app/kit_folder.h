// The kit folder of layinst's options: where keyboard.ini and the layout
// libraries are. It is the program's own folder when keyboard.ini is there
// (the kit of a build, build/kit), else the package's library folder,
// ../lib/<triplet>/layinst/ from the program's folder
// (/usr/lib/x86_64-linux-gnu/layinst/ for /usr/bin/layinst).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Where the kit folder is looked for, in order, for the program at `program`.
std::vector<std::filesystem::path> KitFolderCandidates(const std::filesystem::path& program);

// The first candidate for this program that holds keyboard.ini; empty with
// `error` when none does.
std::filesystem::path FindKitFolder(std::string* error);
