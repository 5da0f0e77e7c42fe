// One layout typed through our driver and through libxkbcommon on the
// layout's exported keymap and Compose file, key event by key event.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "nt/keyboard/layout.h"
#include "nt/keyboard/translator.h"
#include "tests/support/temp_dir.h"
#include "tools/layout/xkb_export.h"
#include "tools/layout/xkb_typist.h"

namespace layout_tools_test {

using nt::kbd::Prefix;
using nt::kbd::ScanCode;

inline constexpr ScanCode kShiftKey{0x2A, Prefix::kNone};
inline constexpr ScanCode kAltGrKey{0x38, Prefix::kE0};
inline constexpr ScanCode kCapsLockKey{0x3A, Prefix::kNone};
inline constexpr ScanCode kNumLockKey{0x45, Prefix::kNone};

struct Event {
  ScanCode scan;
  bool down = true;
};

// Caps Lock and Num Lock switched on as asked, then nothing held.
std::vector<Event> Locks(bool caps_lock, bool num_lock);
// `key` pressed and released at `level` (0 base, 1 Shift, 2 AltGr, 3 Shift+AltGr).
std::vector<Event> Stroke(ScanCode key, int level);
std::vector<Event> Join(std::vector<Event> a, const std::vector<Event>& b);

// What a run typed: the text, and the accent a dead key left waiting.
struct Typed {
  std::string text;
  char16_t pending = 0;
  bool operator==(const Typed&) const = default;
};
std::string Describe(const Typed& typed);

// XkbTypist::CreateFromNames. libxkbcommon 1.5 loses a few strings each time
// a rules file includes another, as a user's rules/evdev includes the
// system's: LeakSanitizer is not told of what it allocates meanwhile.
std::unique_ptr<layout_tools::XkbTypist> TypistFromNames(const std::string& layouts,
                                                         const std::string& compose_path,
                                                         std::string* error, std::string* warnings);

class SideBySide {
 public:
  // libxkbcommon on the library's exported keymap and Compose file.
  explicit SideBySide(const std::string& library);
  // libxkbcommon on the keymap that the "evdev" rules make of `layouts`
  // ("us,romakeys") where it finds them by default, typing in layout
  // `group` (0 the first), with the Compose file at `compose_path`.
  SideBySide(const std::string& library, const std::string& layouts, xkb_layout_index_t group,
             const std::string& compose_path);

  bool ready() const { return typist_ != nullptr; }
  const std::string& error() const { return error_; }
  const std::string& warnings() const { return warnings_; }
  const nt::kbd::Layout& layout() const { return layout_; }
  const layout_tools::XkbExport& exported() const { return exported_; }

  // Each from a fresh keyboard.
  Typed Driver(const std::vector<Event>& events) const;
  Typed Xkb(const std::vector<Event>& events);
  // The real modifiers ("Mod1+Mod5") that libxkbcommon sets while the key is held.
  std::string XkbModifiersHeld(ScanCode scan);
  // The key's name in libxkbcommon's keymap ("AE01").
  std::string XkbKeyName(ScanCode scan) const;

  // "0x1e \"A\"" for a key of the keymap.
  std::string KeyTitle(ScanCode scan) const;

 private:
  nt::kbd::Layout layout_;
  layout_tools::XkbExport exported_;
  testing_support::TempDir dir_;
  std::unique_ptr<layout_tools::XkbTypist> typist_;
  std::map<std::pair<uint8_t, Prefix>, xkb_keycode_t> keycodes_;
  std::string error_;
  std::string warnings_;
};

// Differences as a table: one row per key and state.
struct Difference {
  std::string key;
  std::string state;
  std::string driver;
  std::string xkb;
};
std::string Table(const std::vector<Difference>& differences);

// The levels a layout's keys reach: the AltGr levels only where the right
// Alt key is AltGr.
int Levels(const nt::kbd::Layout& layout);

// Every key of the keymap at every level, with Caps Lock and Num Lock off
// and on, through both. *compared counts the strokes, *known those where
// the Delete key types U+007F under libxkbcommon and nothing in the layout.
std::vector<Difference> EveryKeyAtEveryLevel(SideBySide& side, int* compared, int* known);

// What the dead keys tried: which accents were reached, and with which
// characters after them.
struct DeadKeyCoverage {
  std::set<std::pair<char16_t, char16_t>> composed;  // accent, base character typed after it
  std::set<char16_t> typed;                          // characters some stroke types
  std::set<char16_t> reached;                        // accents some stroke leaves waiting
  int dropped = 0;  // a key that types nothing after the accent: XKB drops it, the driver keeps it
};

// Every dead key followed by every key, at every level, with Caps Lock and
// Num Lock off and on, through both.
std::vector<Difference> EveryDeadKeyFollowedByEveryKey(SideBySide& side, DeadKeyCoverage* coverage);

}  // namespace layout_tools_test
