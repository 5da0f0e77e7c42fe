/*
 * Reads the system's XKB data at a given root with libxkbcommon. Default include paths and
 * environment names are turned off, so only that root counts. IsSystemLayout only checks that a
 * symbols file exists. SystemKeycodeNames compiles an evdev/pc105/us keymap and collects the name
 * of each keycode. Through KeepLog it gathers libxkbcommon's error log into a string that goes
 * into the failure message.
 */
#include "tools/layout/xkb_system.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace layout_tools {
namespace {

struct ContextUnref {
  void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct KeymapUnref {
  void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};

// The context's user data must already point at a std::string before anything is logged. Messages
// longer than 511 bytes are cut off by vsnprintf.
void KeepLog(xkb_context* context, xkb_log_level, const char* format, va_list args) {
  char line[512];
  std::vsnprintf(line, sizeof line, format, args);
  *static_cast<std::string*>(xkb_context_get_user_data(context)) += line;
}

}  // namespace

bool IsSystemLayout(const std::string& root, const std::string& name) {
  std::error_code ec;
  // The error_code overload returns false rather than throwing when the path cannot be checked.
  return std::filesystem::exists(std::filesystem::path(root) / "symbols" / name, ec);
}

bool SystemKeycodeNames(const std::string& root, std::map<xkb_keycode_t, std::string>* names,
                        std::string* error) {
  std::unique_ptr<xkb_context, ContextUnref> context(xkb_context_new(static_cast<xkb_context_flags>(
      XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES)));
  std::string log;
  if (context == nullptr || xkb_context_include_path_append(context.get(), root.c_str()) == 0) {
    *error = "cannot read the system's XKB data in " + root;
    return false;
  }
  // The user data is set before the log function, so KeepLog never runs without its string.
  xkb_context_set_user_data(context.get(), &log);
  xkb_context_set_log_fn(context.get(), KeepLog);
  xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_ERROR);
  // Every layout takes the keycodes from the model; "us" is always there.
  const xkb_rule_names rules{
      .rules = "evdev", .model = "pc105", .layout = "us", .variant = "", .options = ""};
  std::unique_ptr<xkb_keymap, KeymapUnref> keymap(
      xkb_keymap_new_from_names(context.get(), &rules, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (keymap == nullptr) {
    *error = "the system's XKB data in " + root + " makes no keymap: " + log;
    return false;
  }
  names->clear();
  // Codes from min to max inclusive. Keycodes without a name are left out of the map.
  for (xkb_keycode_t keycode = xkb_keymap_min_keycode(keymap.get());
       keycode <= xkb_keymap_max_keycode(keymap.get()); ++keycode) {
    if (const char* name = xkb_keymap_key_get_name(keymap.get(), keycode)) {
      names->emplace(keycode, name);
    }
  }
  return true;
}

}  // namespace layout_tools
