// The kit folder of layinst's options: where keyboard.ini and the layout
// libraries are. It is the program's own folder when keyboard.ini is there
// (the kit of a build, build/kit), else the package's library folder,
// ../lib/<triplet>/layinst/ from the program's folder
// (/usr/lib/x86_64-linux-gnu/layinst/ for /usr/bin/layinst).
#pragma once

#include <filesystem>
#include <string>

// The first of the program's kit folders (nt/kit_folders.h) that holds
// keyboard.ini; empty with `error` when none does.
std::filesystem::path FindKitFolder(std::string* error);
