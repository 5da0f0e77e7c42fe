// Typing through libxkbcommon the way a desktop application does: a key's
// keysym goes through the compose state, and what it types comes out as
// UTF-8. The other side of the comparison with our driver.
#pragma once

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <string>

namespace layout_tools {

class XkbTypist {
 public:
  // Compiles `keymap` (a complete keymap: no include path is searched) and
  // reads the Compose file at `compose_path`. Null with *error on failure;
  // *warnings gets what libxkbcommon logged at warning level or above.
  static std::unique_ptr<XkbTypist> Create(const std::string& keymap,
                                           const std::string& compose_path, std::string* error,
                                           std::string* warnings = nullptr);
  // As a desktop makes its keymap: the "evdev" rules and a list of layouts
  // ("us,romakeys"), found where libxkbcommon looks by default, the user's
  // and the machine's XKB folders first. The first layout is active.
  static std::unique_ptr<XkbTypist> CreateFromNames(const std::string& layouts,
                                                    const std::string& compose_path,
                                                    std::string* error,
                                                    std::string* warnings = nullptr);
  ~XkbTypist();
  XkbTypist(const XkbTypist&) = delete;
  XkbTypist& operator=(const XkbTypist&) = delete;

  // A key pressed or released; what it types is appended to *out.
  void Key(xkb_keycode_t keycode, bool down, std::string* out);
  // Back to no key down, no lock, nothing composing, the active layout.
  void Reset();
  // Which of the keymap's layouts types, from the next Reset on (0 the first).
  void SetLayout(xkb_layout_index_t layout) { layout_ = layout; }

  // The dead keysym a composition waits on after, or NoSymbol.
  xkb_keysym_t PendingDeadKeysym() const { return pending_; }
  xkb_keymap* keymap() const { return keymap_; }
  // Whether the modifier is in effect in the state the keys left.
  bool ModifierActive(xkb_mod_index_t index) const {
    return xkb_state_mod_index_is_active(state_, index, XKB_STATE_MODS_EFFECTIVE) > 0;
  }

 private:
  XkbTypist() = default;
  // Makes the context that logs into log_, as Create and CreateFromNames need it.
  bool MakeContext(xkb_context_flags flags, std::string* error);
  // Reads the Compose file and makes the states, once the keymap is there.
  bool Finish(const std::string& compose_path, std::string* error, std::string* warnings);

  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
  xkb_compose_table* table_ = nullptr;
  xkb_compose_state* compose_ = nullptr;
  xkb_keysym_t pending_ = XKB_KEY_NoSymbol;
  xkb_layout_index_t layout_ = 0;
  std::string log_;
};

}  // namespace layout_tools
