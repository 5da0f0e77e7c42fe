/*
 * Wraps libxkbcommon's context, keymap, key state and compose state to turn key events into the
 * UTF-8 an application would get. Create and CreateFromNames each make the context through
 * MakeContext, compile the keymap their own way, then call Finish, which reads the Compose file
 * and makes both states. Everything the context logs collects in log_ and feeds error and warning
 * text. Key feeds each press's keysym to the compose state before updating the key state. Reset
 * rebuilds the key state on the layout chosen by SetLayout.
 */
#include "tools/layout/xkb_typist.h"

#include <cstdarg>
#include <cstdio>

namespace layout_tools {
namespace {

void Log(xkb_context* context, xkb_log_level, const char* format, va_list args) {
  auto* log = static_cast<std::string*>(xkb_context_get_user_data(context));
  // Messages over 1023 bytes are cut off.
  char line[1024];
  std::vsnprintf(line, sizeof line, format, args);
  *log += line;
}

}  // namespace

bool XkbTypist::MakeContext(xkb_context_flags flags, std::string* error) {
  context_ = xkb_context_new(flags);
  if (context_ == nullptr) {
    *error = "cannot make an xkb context";
    return false;
  }
  xkb_context_set_user_data(context_, &log_);
  xkb_context_set_log_fn(context_, Log);
  // Warning level, so log_ holds warnings as well as errors for Finish to hand back.
  xkb_context_set_log_level(context_, XKB_LOG_LEVEL_WARNING);
  return true;
}

std::unique_ptr<XkbTypist> XkbTypist::Create(const std::string& keymap,
                                             const std::string& compose_path, std::string* error,
                                             std::string* warnings) {
  std::unique_ptr<XkbTypist> typist(new XkbTypist);
  // With no default include paths, the keymap text must compile on its own.
  if (!typist->MakeContext(static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES |
                                                          XKB_CONTEXT_NO_ENVIRONMENT_NAMES),
                           error)) {
    return nullptr;
  }
  // The keymap is compiled from the string; on failure log_ holds libxkbcommon's reasons.
  typist->keymap_ = xkb_keymap_new_from_string(
      typist->context_, keymap.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (typist->keymap_ == nullptr) {
    *error = "the keymap does not compile: " + typist->log_;
    return nullptr;
  }
  if (!typist->Finish(compose_path, error, warnings)) return nullptr;
  return typist;
}

std::unique_ptr<XkbTypist> XkbTypist::CreateFromNames(const std::string& layouts,
                                                      const std::string& compose_path,
                                                      std::string* error, std::string* warnings) {
  std::unique_ptr<XkbTypist> typist(new XkbTypist);
  // The default include paths stay, so the user's and the machine's XKB folders are searched.
  // Environment variables cannot change the rule names given below.
  if (!typist->MakeContext(XKB_CONTEXT_NO_ENVIRONMENT_NAMES, error)) return nullptr;
  const xkb_rule_names names{
      .rules = "evdev", .model = "pc105", .layout = layouts.c_str(), .variant = "", .options = ""};
  typist->keymap_ =
      xkb_keymap_new_from_names(typist->context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (typist->keymap_ == nullptr) {
    *error = "no keymap for the layouts " + layouts + ": " + typist->log_;
    return nullptr;
  }
  if (!typist->Finish(compose_path, error, warnings)) return nullptr;
  return typist;
}

bool XkbTypist::Finish(const std::string& compose_path, std::string* error, std::string* warnings) {
  FILE* file = std::fopen(compose_path.c_str(), "r");
  if (file == nullptr) {
    *error = "cannot open " + compose_path;
    return false;
  }
  // The "C" locale is passed to the Compose table.
  table_ = xkb_compose_table_new_from_file(context_, file, "C", XKB_COMPOSE_FORMAT_TEXT_V1,
                                           XKB_COMPOSE_COMPILE_NO_FLAGS);
  // The table has been read by now, so the file can be closed whatever the result.
  std::fclose(file);
  if (table_ == nullptr) {
    *error = "the Compose file does not compile: " + log_;
    return false;
  }
  state_ = xkb_state_new(keymap_);
  compose_ = xkb_compose_state_new(table_, XKB_COMPOSE_STATE_NO_FLAGS);
  if (state_ == nullptr || compose_ == nullptr) {
    *error = "cannot make the keyboard state";
    return false;
  }
  // The log covers the keymap's compilation as well as the Compose file's.
  if (warnings != nullptr) *warnings = log_;
  return true;
}

// Also runs for a typist that Create or CreateFromNames gave up on, when later pointers are still
// null.
XkbTypist::~XkbTypist() {
  xkb_compose_state_unref(compose_);
  xkb_compose_table_unref(table_);
  xkb_state_unref(state_);
  xkb_keymap_unref(keymap_);
  xkb_context_unref(context_);
}

void XkbTypist::Key(xkb_keycode_t keycode, bool down, std::string* out) {
  // A release only changes the key state; it never types.
  if (!down) {
    xkb_state_update_key(state_, keycode, XKB_KEY_UP);
    return;
  }
  // The keysym is read before the key is marked down, so a modifier key's own press does not
  // change its own keysym.
  const xkb_keysym_t keysym = xkb_state_key_get_one_sym(state_, keycode);
  if (keysym != XKB_KEY_NoSymbol &&
      xkb_compose_state_feed(compose_, keysym) == XKB_COMPOSE_FEED_ACCEPTED) {
    char text[64];
    switch (xkb_compose_state_get_status(compose_)) {
      case XKB_COMPOSE_COMPOSING:
        // A dead key waits here; its keysym is kept so PendingDeadKeysym can report it.
        pending_ = keysym;
        break;
      case XKB_COMPOSE_COMPOSED:
        // Output longer than 63 bytes is cut off by the 64-byte buffer.
        xkb_compose_state_get_utf8(compose_, text, sizeof text);
        *out += text;
        xkb_compose_state_reset(compose_);
        pending_ = XKB_KEY_NoSymbol;
        break;
      case XKB_COMPOSE_CANCELLED:
        xkb_compose_state_reset(compose_);
        pending_ = XKB_KEY_NoSymbol;
        break;
      case XKB_COMPOSE_NOTHING:
        // Not part of any sequence, so the key types what the state gives it directly.
        xkb_state_key_get_utf8(state_, keycode, text, sizeof text);
        *out += text;
        break;
    }
  }
  // The state is updated last, so a modifier applies to the keys pressed after it.
  xkb_state_update_key(state_, keycode, XKB_KEY_DOWN);
}

void XkbTypist::Reset() {
  xkb_state_unref(state_);
  state_ = xkb_state_new(keymap_);
  // The layout is locked, with no modifiers depressed, latched or locked. Layout 0 needs no
  // update, as the new state starts on it.
  if (layout_ != 0) xkb_state_update_mask(state_, 0, 0, 0, 0, 0, layout_);
  xkb_compose_state_reset(compose_);
  pending_ = XKB_KEY_NoSymbol;
}

}  // namespace layout_tools
