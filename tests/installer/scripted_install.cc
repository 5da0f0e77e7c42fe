// Installs keyboards as layinst does, without a terminal: the install
// command through the scripted user interface, on the station of
// STATION_ROOT, from the catalogue and libraries of the current directory.
// For tests that run installers as real processes.
//
//   scripted_install [--go FILE] [--forever] LABEL...
//
// Selects each LABEL in turn and clicks Install; the overwrite question gets
// Yes. --go prints "ready" once the station is open and waits until FILE
// exists, so that several can start at once; --forever installs the labels
// over and over. Prints each message box as "caption: text"; exits 0 when
// every install ended in the success message.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "framework/cwinapp.h"
#include "framework/scripted_ui.h"
#include "installer/dialog/install_dlg.h"
#include "installer/dialog/resource.h"
#include "nt/host_services.h"

int main(int argc, char** argv) {
  std::string go;
  bool forever = false;
  std::vector<std::string> labels;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--go") == 0 && i + 1 < argc) {
      go = argv[++i];
    } else if (std::strcmp(argv[i], "--forever") == 0) {
      forever = true;
    } else {
      labels.push_back(argv[i]);
    }
  }
  std::string error;
  auto host = nt::HostServices::Open(nt::DefaultStation(), {.us_library = US_LIBRARY}, &error);
  if (host == nullptr) {
    std::fprintf(stderr, "scripted_install: %s\n", error.c_str());
    return 2;
  }
  framework::ScriptedUi ui;
  nt::ScopedServices scope(nt::Services{.ui = &ui});
  CWinApp app("scripted_install");
  if (!go.empty()) {
    std::printf("ready\n");
    std::fflush(stdout);
    while (access(go.c_str(), F_OK) != 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  bool installed = true;
  do {
    for (const std::string& label : labels) {
      ui.ClearBoxes();
      ui.Select(IDC_KEYBOARD_LIST, label).Click(IDC_INSTALL).Escape();
      CInstallDlg dialog;
      dialog.DoModal();
      for (const framework::BoxRecord& box : ui.boxes()) {
        std::printf("%s: %s\n", box.caption.c_str(), box.text.c_str());
      }
      std::fflush(stdout);
      installed =
          installed && !ui.boxes().empty() && ui.boxes().back().caption == "Keyboard installation";
    }
  } while (forever);
  return installed ? 0 : 1;
}
