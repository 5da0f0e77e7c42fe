/*
 * Builds key-event sequences and replays them through the layout's own Translator and through
 * libxkbcommon, then collects where the two disagree. SideBySide holds the layout, its XKB export,
 * a map from scan code to keycode taken from that export, and an XkbTypist built on either the
 * exported keymap or one compiled from layout names. Driver and Xkb each start from a fresh
 * keyboard state, so any event list can go to both. The two Every... functions loop over keys,
 * levels and lock states, and turn each mismatch into a Difference row for Table, except for the
 * known differences, which they count.
 */
#include "tests/layout_tools/side_by_side.h"

#include <algorithm>
#include <cstdio>

#include "layouts/common/layout_tables.h"
#include "nt/keyboard/lookup.h"
#include "nt/keyboard/strokes.h"
#include "tests/support/kit_layouts.h"
#include "tools/layout/key_cells.h"

namespace layout_tools_test {

using testing_support::KitLayout;

std::vector<Event> Locks(bool caps_lock, bool num_lock) {
  std::vector<Event> events;
  // Caps Lock comes before Num Lock. Each lock key is pressed and released, so it ends switched on
  // with no key held.
  for (auto [on, key] : {std::pair{caps_lock, kCapsLockKey}, std::pair{num_lock, kNumLockKey}}) {
    if (!on) continue;
    events.push_back({key, true});
    events.push_back({key, false});
  }
  return events;
}

std::vector<Event> Stroke(ScanCode key, int level) {
  // Modifiers are released in reverse order. Level 3, for example, gives Shift down, AltGr down,
  // key down, key up, AltGr up, Shift up.
  const bool shift = level == 1 || level == 3;
  const bool alt_gr = level >= 2;
  std::vector<Event> events;
  if (shift) events.push_back({kShiftKey, true});
  if (alt_gr) events.push_back({kAltGrKey, true});
  events.push_back({key, true});
  events.push_back({key, false});
  if (alt_gr) events.push_back({kAltGrKey, false});
  if (shift) events.push_back({kShiftKey, false});
  return events;
}

std::vector<Event> Join(std::vector<Event> a, const std::vector<Event>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string Describe(const Typed& typed) {
  std::string out;
  for (char16_t c : nt::kbd::FromUtf8(typed.text)) {
    // Control characters, DEL and the combining marks U+0300 to U+036F are printed as code points
    // so that they stay visible in a table. A lone U+0301, for example, prints as "<U+0301>".
    if (c < 0x20 || c == 0x7F || (c >= 0x0300 && c <= 0x036F)) {
      char code[16];
      std::snprintf(code, sizeof code, "<U+%04X>", static_cast<unsigned>(c));
      out += code;
    } else {
      out += nt::kbd::ToUtf8(std::u16string(1, c));
    }
  }
  if (typed.pending != 0) {
    char code[32];
    std::snprintf(code, sizeof code, "[dead U+%04X]", static_cast<unsigned>(typed.pending));
    out += code;
  }
  return out.empty() ? "(nothing)" : out;
}

// LeakSanitizer's switches, there when the program runs under it.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

std::unique_ptr<layout_tools::XkbTypist> TypistFromNames(const std::string& layouts,
                                                         const std::string& compose_path,
                                                         std::string* error,
                                                         std::string* warnings) {
  // The weak symbols are null when the program is built without LeakSanitizer, so each call is
  // guarded. The pair covers only the keymap compile.
  if (__lsan_disable != nullptr) __lsan_disable();
  auto typist = layout_tools::XkbTypist::CreateFromNames(layouts, compose_path, error, warnings);
  if (__lsan_enable != nullptr) __lsan_enable();
  return typist;
}

SideBySide::SideBySide(const std::string& library) : layout_(KitLayout(library)) {
  exported_ = layout_tools::ExportXkb(layout_, library);
  // The map is keyed by code and prefix, so E0 keys stay apart from their plain twins. Scan codes
  // the export left out have no entry.
  for (const layout_tools::XkbKey& key : exported_.keys)
    keycodes_[{key.scan.code, key.scan.prefix}] = key.keycode;
  // Create is given the path that Write returns, so the Compose text has to exist as a file in
  // dir_.
  const std::string compose = dir_.Write(library + ".XCompose", exported_.compose);
  typist_ = layout_tools::XkbTypist::Create(exported_.keymap, compose, &error_, &warnings_);
}

SideBySide::SideBySide(const std::string& library, const std::string& layouts,
                       xkb_layout_index_t group, const std::string& compose_path)
    : layout_(KitLayout(library)) {
  // The keycodes still come from the export, even though the typist compiles its own keymap from
  // names.
  exported_ = layout_tools::ExportXkb(layout_, library);
  for (const layout_tools::XkbKey& key : exported_.keys) {
    keycodes_[{key.scan.code, key.scan.prefix}] = key.keycode;
  }
  typist_ = TypistFromNames(layouts, compose_path, &error_, &warnings_);
  // The layout is set only if the compile succeeded. On failure typist_ stays null, ready() is
  // false and error_ holds the reason.
  if (typist_ != nullptr) typist_->SetLayout(group);
}

std::string SideBySide::XkbKeyName(ScanCode scan) const {
  const auto it = keycodes_.find({scan.code, scan.prefix});
  const char* name =
      it == keycodes_.end() ? nullptr : xkb_keymap_key_get_name(typist_->keymap(), it->second);
  return name != nullptr ? name : "";
}

std::string SideBySide::XkbModifiersHeld(ScanCode scan) {
  // Reset clears anything latched or locked by an earlier call. The key is pressed and never
  // released, so the modifiers read are those held while it is down.
  typist_->Reset();
  const auto it = keycodes_.find({scan.code, scan.prefix});
  if (it == keycodes_.end()) return "(no key)";
  std::string ignored;
  typist_->Key(it->second, true, &ignored);
  std::string held;
  // The eight real modifiers are tested in this fixed order, so that a result such as "Shift+Lock"
  // is stable. A name the keymap lacks gives XKB_MOD_INVALID and is skipped.
  for (const char* name : {"Shift", "Lock", "Control", "Mod1", "Mod2", "Mod3", "Mod4", "Mod5"}) {
    const xkb_mod_index_t index = xkb_keymap_mod_get_index(typist_->keymap(), name);
    if (index != XKB_MOD_INVALID && typist_->ModifierActive(index)) {
      held += (held.empty() ? "" : "+") + std::string(name);
    }
  }
  return held.empty() ? "none" : held;
}

Typed SideBySide::Driver(const std::vector<Event>& events) const {
  nt::kbd::Translator translator(layout_);
  std::u16string out;
  // A new Translator for each call is the driver's fresh keyboard. Its pending accent is read
  // after the last event.
  for (const Event& event : events) translator.Scan(event.scan, event.down, &out);
  return {nt::kbd::ToUtf8(out), translator.PendingAccent()};
}

Typed SideBySide::Xkb(const std::vector<Event>& events) {
  typist_->Reset();
  std::string out;
  for (const Event& event : events) {
    const auto it = keycodes_.find({event.scan.code, event.scan.prefix});
    // Events for keys the export left out still reach the driver but are dropped here.
    if (it != keycodes_.end()) typist_->Key(it->second, event.down, &out);
  }
  Typed typed{out, 0};
  // The waiting dead keysym is mapped back to its accent through the export's table. NoSymbol, or
  // a keysym not in the table, leaves pending at 0.
  for (const layout_tools::DeadKeysym& dead : exported_.dead_keysyms) {
    if (typist_->PendingDeadKeysym() != XKB_KEY_NoSymbol &&
        dead.keysym == typist_->PendingDeadKeysym()) {
      typed.pending = dead.accent;
    }
  }
  return typed;
}

std::string SideBySide::KeyTitle(ScanCode scan) const {
  std::string title = layout_tools::DescribeScanCode(scan);
  const std::string name = nt::kbd::ToUtf8(nt::kbd::KeyName(layout_, scan));
  return name.empty() ? title : title + " \"" + name + "\"";
}

std::string Table(const std::vector<Difference>& differences) {
  // The minimum widths are the header lengths: "key" 3, "state" 5, "driver" 6. Each column is
  // padded to two spaces past its widest cell, and the last column is not padded.
  size_t widths[3] = {3, 5, 6};
  for (const Difference& d : differences) {
    widths[0] = std::max(widths[0], d.key.size());
    widths[1] = std::max(widths[1], d.state.size());
    widths[2] = std::max(widths[2], d.driver.size());
  }
  auto pad = [](const std::string& text, size_t width) {
    return text + std::string(width - text.size() + 2, ' ');
  };
  std::string out =
      pad("key", widths[0]) + pad("state", widths[1]) + pad("driver", widths[2]) + "libxkbcommon\n";
  for (const Difference& d : differences) {
    out +=
        pad(d.key, widths[0]) + pad(d.state, widths[1]) + pad(d.driver, widths[2]) + d.xkb + "\n";
  }
  return out;
}

namespace {

std::string State(int level, bool caps_lock, bool num_lock) {
  // The level must be a valid index into kLevelNames. Level 1 with both locks, for example, gives
  // kLevelNames[1] + ", Caps Lock, Num Lock".
  std::string state = layout_tools::kLevelNames[static_cast<size_t>(level)];
  if (caps_lock) state += ", Caps Lock";
  if (num_lock) state += ", Num Lock";
  return state;
}

// The one difference of single strokes: libxkbcommon gives the Delete key's
// keysym the text U+007F, where the layout's tables have no character.
bool KnownDifference(ScanCode scan, const Typed& driver, const Typed& xkb) {
  // Only an empty driver result together with exactly "\x7f" and nothing pending is excused. Any
  // other result on this key stays a difference.
  return scan.code == 0x53 && scan.prefix == Prefix::kE0 && driver == Typed{} &&
         xkb == Typed{"\x7f", 0};
}

}  // namespace

int Levels(const nt::kbd::Layout& layout) {
  // Without KLLF_ALTGR only levels 0 and 1 (base and Shift) are tried.
  return (layout.locale_flags & KLLF_ALTGR) != 0 ? layout_tools::kLevels : 2;
}

// Each key gets Levels × 4 comparisons, one for each setting of the two locks, so Delete's known
// difference is counted Levels × 4 times. The counters are reset here.
std::vector<Difference> EveryKeyAtEveryLevel(SideBySide& side, int* compared, int* known) {
  std::vector<Difference> differences;
  *compared = 0;
  *known = 0;
  for (const layout_tools::XkbKey& key : side.exported().keys) {
    for (int level = 0; level < Levels(side.layout()); ++level) {
      for (bool caps_lock : {false, true}) {
        for (bool num_lock : {false, true}) {
          const auto events = Join(Locks(caps_lock, num_lock), Stroke(key.scan, level));
          const Typed driver = side.Driver(events);
          const Typed xkb = side.Xkb(events);
          ++*compared;
          if (driver == xkb) continue;
          if (KnownDifference(key.scan, driver, xkb)) {
            ++*known;
          } else {
            differences.push_back({side.KeyTitle(key.scan), State(level, caps_lock, num_lock),
                                   Describe(driver), Describe(xkb)});
          }
        }
      }
    }
  }
  return differences;
}

std::vector<Difference> EveryDeadKeyFollowedByEveryKey(SideBySide& side,
                                                       DeadKeyCoverage* coverage) {
  using layout_tools::CellKind;
  const nt::kbd::Layout& layout = side.layout();
  std::vector<Difference> differences;
  for (bool caps_lock : {false, true}) {
    for (bool num_lock : {false, true}) {
      for (const layout_tools::XkbKey& dead : side.exported().keys) {
        // Only the virtual key's low byte goes to CellOf. The cell is looked up with the current
        // Caps Lock state, so an accent counts as reached in that state only.
        const uint8_t dead_vk = nt::kbd::VirtualKeyOf(layout, dead.scan) & 0xFF;
        for (int dead_level = 0; dead_level < Levels(layout); ++dead_level) {
          const layout_tools::Cell accent =
              layout_tools::CellOf(layout, dead_vk, dead_level, caps_lock);
          // Only strokes that leave an accent get the inner loops over every next key and level.
          if (accent.kind != CellKind::kDead) continue;
          coverage->reached.insert(accent.c);
          for (const layout_tools::XkbKey& next : side.exported().keys) {
            for (int level = 0; level < Levels(layout); ++level) {
              const auto events =
                  Join(Join(Locks(caps_lock, num_lock), Stroke(dead.scan, dead_level)),
                       Stroke(next.scan, level));
              const Typed driver = side.Driver(events);
              const Typed xkb = side.Xkb(events);
              // The known difference: a key that types nothing leaves the accent waiting for the
              // driver, while XKB's compose drops it.
              if (driver == Typed{"", accent.c} && xkb == Typed{}) {
                ++coverage->dropped;
              } else if (driver != xkb) {
                differences.push_back(
                    {side.KeyTitle(dead.scan) + " then " + side.KeyTitle(next.scan),
                     State(dead_level, caps_lock, num_lock) + " / " +
                         layout_tools::kLevelNames[static_cast<size_t>(level)],
                     Describe(driver), Describe(xkb)});
              }
              // Coverage is recorded whether or not the two sides agreed. Num Lock runs add
              // nothing to composed or typed.
              const uint8_t vk = nt::kbd::VirtualKeyOf(layout, next.scan) & 0xFF;
              const layout_tools::Cell base = layout_tools::CellOf(layout, vk, level, caps_lock);
              if (base.kind == CellKind::kChar && !num_lock) {
                coverage->composed.insert({accent.c, base.c});
                coverage->typed.insert(base.c);
              }
            }
          }
        }
      }
    }
  }
  return differences;
}

}  // namespace layout_tools_test
