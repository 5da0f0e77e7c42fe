// The system's XKB data (/usr/share/X11/xkb) as libxkbcommon reads it: its
// layouts and the names its keycodes have.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <map>
#include <string>

namespace layout_tools {

// Whether the system's data at `root` has a layout called `name`.
bool IsSystemLayout(const std::string& root, const std::string& name);

// The name of each keycode in the keymaps the system's "evdev" rules make,
// read from `root` alone.
bool SystemKeycodeNames(const std::string& root, std::map<xkb_keycode_t, std::string>* names,
                        std::string* error);

}  // namespace layout_tools
