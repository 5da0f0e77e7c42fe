/*
 * Finds the UI backend by downcasting the current user-interface service.
 */
#include "framework/window/ui_backend.h"

#include "nt/system.h"

namespace framework {

UiBackend* CurrentBackend() { return dynamic_cast<UiBackend*>(nt::Current().ui); }

}  // namespace framework
