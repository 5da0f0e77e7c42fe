/*
 * Starts the global application on a platform other than Windows. It finds the application object,
 * probes the environment, builds the chosen UI backend and retries once without a display when the
 * desktop backend cannot be made. It then installs the backend as the UI service for the run.
 * Every failure goes to standard error after the module name. An exception from the run is
 * reported only after the backend is gone.
 */
#include "framework/winmain.h"

#include <cstdio>
#include <exception>
#include <string>

#include "framework/backend_selection.h"
#include "framework/cwinapp.h"
#include "framework/platform.h"
#include "nt/system.h"

int AfxWinMain(int, char**) {
  const std::string program = framework::platform::ModuleName();
  CWinApp* app = AfxGetApp();
  if (app == nullptr) {
    std::fprintf(stderr, "%s: the program has no application object\n", program.c_str());
    return 1;
  }
  framework::BackendEnvironment environment = framework::ProbeBackendEnvironment();
  const framework::BackendKind kind = framework::ChooseBackend(environment);
  std::string error;
  std::unique_ptr<framework::UiBackend> backend = framework::MakeBackend(kind, &error);
  if (backend == nullptr && kind == framework::BackendKind::kDesktop) {
    // A display that does not open (a stale DISPLAY) or no desktop module:
    // the terminal, if there is one.
    if (!error.empty()) std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
    // With the display cleared, ChooseBackend no longer sees one, so the retry asks for a backend
    // that does not need a display.
    environment.display = false;
    backend = framework::MakeBackend(framework::ChooseBackend(environment), &error);
  }
  if (backend == nullptr) {
    std::fprintf(stderr,
                 "%s: cannot show the dialog: there is no display (DISPLAY or "
                 "WAYLAND_DISPLAY) and no controlling terminal\n",
                 program.c_str());
    return 1;
  }
  std::string failure;
  // Stays 1 when RunApplication throws.
  int status = 1;
  try {
    // The services live only inside the try block, so the backend is no longer the UI service by
    // the time it is reset below.
    nt::ScopedServices services({.ui = backend.get()});
    status = framework::RunApplication(*app);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // The terminal is the user's again before anything is said on it.
  backend.reset();
  if (!failure.empty()) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), failure.c_str());
    return 1;
  }
  return status;
}
