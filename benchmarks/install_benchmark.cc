// One whole install through the scripted user interface: the dialog opens,
// Install is clicked (the library is checked, copied, checked again and
// registered under the install mutex), the success box is answered, the
// dialog closes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/cwinapp.h"
#include "framework/scripted_ui.h"
#include "installer/dialog/install_dlg.h"
#include "installer/dialog/resource.h"
#include "nt/files.h"
#include "nt/keyboard.h"
#include "nt/profile.h"
#include "nt/registry.h"
#include "nt/registry/hive_file.h"
#include "nt/security.h"
#include "nt/synchronization.h"
#include "nt/system.h"

namespace {

// Reports the kit directory as the current directory; every other call is left to FilesWrapper
// over `target`.
class KitFiles : public nt::FilesWrapper {
 public:
  KitFiles(nt::Files& target, std::string kit) : nt::FilesWrapper(target), kit_(std::move(kit)) {}
  DWORD CurrentDirectory(std::string* path) override {
    *path = kit_;
    return ERROR_SUCCESS;
  }

 private:
  std::string kit_;
};

// Remembers the name of the last layout loaded with KLF_ACTIVATE and reports it as the active one,
// so a check of the active layout after loading sees what was loaded.
class ActiveKeyboard : public nt::KeyboardLayouts {
 public:
  DWORD Load(const std::string& name, UINT flags, HKL* layout) override {
    // Loads without KLF_ACTIVATE succeed but leave the active name as it was.
    if (flags & KLF_ACTIVATE) active_ = name;
    *layout = reinterpret_cast<HKL>(1);
    return ERROR_SUCCESS;
  }
  DWORD ActiveName(std::string* name) override {
    *name = active_;
    return ERROR_SUCCESS;
  }

 private:
  // The same name as the Preload "1" value written into the user hive below, so the two agree
  // before any install.
  std::string active_ = "00000409";
};

void Write(const std::string& path, const std::string& text) {
  // Parent directories are made first because the kit folder does not exist yet in the fresh
  // temporary root. The stream is a temporary, so it is closed at the end of the statement.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

// With a null `name`, only makes sure the key exists. The stored length comes from strlen, so it
// excludes the terminating zero.
void Put(nt::Registry& registry, HKEY root, const char* path, const char* name, const char* data) {
  HKEY key;
  registry.CreateKey(root, path, "", KEY_ALL_ACCESS, &key, nullptr);
  if (name)
    registry.SetValue(key, name, REG_SZ, reinterpret_cast<const BYTE*>(data),
                      static_cast<DWORD>(std::strlen(data)));
  registry.CloseKey(key);
}

// `sqlite`: the station's hives on disk, else the in-memory registry.
void BM_Install(benchmark::State& state) {
  const bool sqlite = state.range(0) != 0;
  std::string root = std::filesystem::temp_directory_path().string() + "/layinst-bench-XXXXXX";
  mkdtemp(root.data());
  // [OptionsTextENG] gives language 0418 its display name and [Options] maps it to the library
  // file, which is copied next to it.
  Write(root + "/kit/keyboard.ini",
        "[OptionsTextENG]\n0418=\"Romanian\"\n[Options]\n0418=romakeys.so\n");
  std::filesystem::copy_file(std::string(KIT_DIR) + "/romakeys.so", root + "/kit/romakeys.so");
  std::filesystem::create_directories(root + "/system32");
  std::filesystem::create_directories(root + "/registry/users");

  std::unique_ptr<nt::Registry> registry;
  std::string error;
  if (sqlite) {
    nt::CreateHiveFile(root + "/registry/machine.db", 0644, &error);
    nt::CreateHiveFile(root + "/registry/users/u.db", 0600, &error);
    registry =
        nt::OpenHiveRegistry(root + "/registry/machine.db", root + "/registry/users/u.db", &error);
  } else {
    registry = nt::MakeMemoryRegistry();
  }
  const char* layouts = "SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts";
  Put(*registry, HKEY_LOCAL_MACHINE, layouts, nullptr, nullptr);
  // Sixty existing layout keys, where language and variant both vary. For example, i = 5 gives 1
  // << 16 | 0x406, written as "00010406", and i = 23 gives "00030418". So language 0418 already
  // has a key before the install runs.
  for (int i = 0; i < 60; ++i) {
    char key[64];
    std::snprintf(key, sizeof key, "%s\\%08x", layouts, (i % 4) << 16 | (0x401 + i));
    Put(*registry, HKEY_LOCAL_MACHINE, key, "Layout File", "x.so");
  }
  Put(*registry, HKEY_CURRENT_USER, "Keyboard Layout\\Preload", "1", "00000409");

  nt::HostFiles host_files(root + "/system32");
  KitFiles files(host_files, root + "/kit");
  nt::IniProfileReader profile(files);
  framework::ScriptedUi ui;
  ActiveKeyboard keyboard;
  nt::StationMutexes mutexes(nt::StationPaths{root});
  nt::ScopedServices scope(nt::Services{.files = &files,
                                        .profile = &profile,
                                        .ui = &ui,
                                        .registry = registry.get(),
                                        .keyboard = &keyboard,
                                        .sync = &mutexes});
  CWinApp app("bench");
  for (auto _ : state) {
    ui.ClearBoxes();
    // The scripted steps run inside DoModal: Install is clicked first, then Escape.
    ui.Click(IDC_INSTALL).Escape();
    CInstallDlg dialog;
    dialog.DoModal();
    // Success is judged by the caption of the last message box. The loop stops at the first
    // failure, so later iterations do not run after a failed install.
    if (ui.boxes().empty() || ui.boxes().back().caption != "Keyboard installation") {
      state.SkipWithError("the install failed");
      break;
    }
  }
  state.SetLabel(sqlite ? "SQLite hives" : "memory registry");
  // The registry object is destroyed before the directory that holds its hive files is removed.
  registry.reset();
  std::filesystem::remove_all(root);
}
// Arg 0 runs on the in-memory registry and Arg 1 on the SQLite hives.
BENCHMARK(BM_Install)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
