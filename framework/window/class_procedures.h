// The procedures of the window classes: what a dialog, a list box, an edit
// field and a button do with a message. Each falls back to DefWindowProcA,
// which keeps the window's text.
#pragma once

#include "framework/window/window.h"

namespace framework {

WNDPROC ClassProcedure(ControlKind kind);

}  // namespace framework
