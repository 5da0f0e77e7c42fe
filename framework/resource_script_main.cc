// resource_script DIR: writes the resources the program is linked with, its
// dialog templates and icons, as DIR/resources.rc and one DIR/icon_<id>.ico
// per icon, for windres with DIR on its include path. Each file is written only when its content
// changed, so that a Windows build compiles the script again only then.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "framework/resource_script.h"
#include "nt/atomic_write.h"

namespace {

bool WriteIfChanged(const std::filesystem::path& path, const std::string& content) {
  std::ifstream in(path, std::ios::binary);
  const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in && old == content) return true;
  in.close();
  std::string error;
  if (nt::WriteFileAtomically(path.string(), content, &error) == ERROR_SUCCESS) return true;
  std::fprintf(stderr, "resource_script: %s\n", error.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: resource_script DIR\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::absolute(argv[1]);
  std::filesystem::create_directories(dir);
  std::string error;
  std::ostringstream script;
  script << "/* The program's dialogs and icons, written by resource_script from the\n"
            "   templates the program is built with. Do not edit. */\n"
            "LANGUAGE 9, 1\n\n";
  for (const framework::IconResource* icon : framework::AllIcons()) {
    const std::vector<uint8_t> file = framework::IconFile(*icon, &error);
    const std::string name = "icon_" + std::to_string(icon->id) + ".ico";
    const std::filesystem::path path = dir / name;
    if (file.empty() || !WriteIfChanged(path, std::string(file.begin(), file.end()))) {
      std::fprintf(stderr, "resource_script: icon %u: %s\n", icon->id,
                   error.empty() ? ("cannot write " + path.string()).c_str() : error.c_str());
      return 1;
    }
    script << icon->id << " ICON \"" << name << "\"\n\n";
  }
  for (const DialogTemplate* dialog : framework::AllDialogTemplates()) {
    const std::string statement = framework::DialogScript(*dialog, &error);
    if (statement.empty()) {
      std::fprintf(stderr, "resource_script: %s\n", error.c_str());
      return 1;
    }
    script << statement << "\n";
  }
  if (!WriteIfChanged(dir / "resources.rc", script.str())) {
    std::fprintf(stderr, "resource_script: cannot write %s\n", (dir / "resources.rc").c_str());
    return 1;
  }
  return 0;
}
