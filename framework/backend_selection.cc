/*
 * Picks and builds the UI backend. ProbeBackendEnvironment reads the process environment,
 * ChooseBackend turns those facts into a kind (desktop first, then terminal, else none), and
 * MakeBackend creates that backend. ChooseBackend depends only on the BackendEnvironment it is
 * given.
 */
#include "framework/backend_selection.h"

#include <cstdlib>

#include "framework/desktop_module.h"
#include "framework/terminal/terminal_session.h"
#include "framework/terminal/terminal_ui.h"

#ifdef LAYINST_DESKTOP_BACKEND
// Set by the build; MakeBackend also checks it, so kDesktop yields null when the desktop backend
// was not built.
constexpr bool kDesktopBuilt = true;
#else
constexpr bool kDesktopBuilt = false;
#endif

namespace framework {
namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to the empty string counts as unset.
  return value != nullptr && *value != '\0';
}

}  // namespace

BackendKind ChooseBackend(const BackendEnvironment& environment) {
  if (environment.display && environment.desktop_built) return BackendKind::kDesktop;
  if (environment.controlling_terminal) return BackendKind::kTerminal;
  return BackendKind::kNone;
}

BackendEnvironment ProbeBackendEnvironment() {
  return BackendEnvironment{
      .display = IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"),
      .desktop_built = kDesktopBuilt,
      .controlling_terminal = TerminalSession::HasControllingTerminal(),
  };
}

std::unique_ptr<UiBackend> MakeBackend(BackendKind kind, std::string* error) {
  switch (kind) {
    case BackendKind::kDesktop:
      return kDesktopBuilt ? OpenDesktopModule(error) : nullptr;
    case BackendKind::kTerminal:
      // Only kDesktop and kTerminal produce a backend; kNone falls through to null.
      return std::make_unique<TerminalUi>();
    case BackendKind::kNone:
      break;
  }
  return nullptr;
}

}  // namespace framework
