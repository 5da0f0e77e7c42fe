/*
 * Implements the Translator's state machine. Feed joins prefix bytes into a ScanCode. Scan maps
 * the code through one of the layout's three tables and applies Num Lock. Key records whether the
 * key is down, then either recomputes the modifier bits, toggles a lock, or takes the character in
 * the key's row at the column for the current bits. Emit combines that character with a pending
 * dead-key accent. Modifier keys produce no characters, and only presses, not releases, produce
 * output.
 */
#include "nt/keyboard/translator.h"

#include "layouts/common/layout_tables.h"
#include "layouts/common/virtual_keys.h"

namespace nt::kbd {
namespace {

// Left, right and either-side Shift, Ctrl and Alt: keys whose state only feeds bits_.
bool IsModifier(uint8_t vk) {
  switch (vk) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Only codes below 0x80 index the tables; higher codes yield kNoKey.
uint16_t VirtualKeyOf(const Layout& layout, ScanCode scan) {
  if (scan.code >= 0x80) return kNoKey;
  switch (scan.prefix) {
    case Prefix::kE0:
      return layout.e0_vk[scan.code];
    case Prefix::kE1:
      return layout.e1_vk[scan.code];
    default:
      return layout.plain_vk[scan.code];
  }
}

// Navigation keys become keypad digits, for example VK_HOME gives VK_NUMPAD7. A 0 result leaves
// Scan's key unchanged.
uint8_t NumLockVirtualKey(uint8_t vk) {
  switch (vk) {
    case VK_INSERT:
      return VK_NUMPAD0;
    case VK_END:
      return VK_NUMPAD1;
    case VK_DOWN:
      return VK_NUMPAD2;
    case VK_NEXT:
      return VK_NUMPAD3;
    case VK_LEFT:
      return VK_NUMPAD4;
    case VK_CLEAR:
      return VK_NUMPAD5;
    case VK_RIGHT:
      return VK_NUMPAD6;
    case VK_HOME:
      return VK_NUMPAD7;
    case VK_UP:
      return VK_NUMPAD8;
    case VK_PRIOR:
      return VK_NUMPAD9;
    case VK_DELETE:
      return VK_DECIMAL;
    default:
      return 0;
  }
}

void Translator::Scan(ScanCode scan, bool down, std::u16string* out) {
  const uint16_t vk = VirtualKeyOf(layout_, scan);
  // Only the low byte is compared, since the high byte carries flags such as KBDNUMPAD.
  if ((vk & 0xFF) == kNoKey) return;
  uint8_t key = static_cast<uint8_t>(vk);
  // With Num Lock on, the keypad gives digits; Shift reverses it for the
  // time it is held, as on the platform.
  if ((vk & KBDNUMPAD) != 0 && num_ && (bits_ & KBDSHIFT) == 0) {
    if (const uint8_t digit = NumLockVirtualKey(key)) key = digit;
  }
  Key(key, down, out);
}

void Translator::Feed(uint8_t byte, std::u16string* out) {
  if (e1_left_ > 0) {
    // E1 1D 45: the first byte after the prefix is the key, the second ends the sequence.
    if (e1_left_-- == 2)
      Scan({static_cast<uint8_t>(byte & 0x7F), Prefix::kE1}, (byte & 0x80) == 0, out);
    return;
  }
  if (byte == 0xE0) {
    prefix_ = Prefix::kE0;
    return;
  }
  if (byte == 0xE1) {
    prefix_ = Prefix::kNone;
    e1_left_ = 2;
    return;
  }
  // E0 applies to the next byte only, so it is cleared before Scan runs.
  const Prefix prefix = prefix_;
  prefix_ = Prefix::kNone;
  Scan({static_cast<uint8_t>(byte & 0x7F), prefix}, (byte & 0x80) == 0, out);
}

// Entries for generic VK_SHIFT, VK_CONTROL and VK_MENU light when the generic, left or right key
// is down. On a KLLF_ALTGR layout, right Alt also counts as Control, so AltGr lights both the
// Control and Menu entries. Any other entry lights only when its own key is down.
void Translator::UpdateModifiers() {
  const bool alt_gr = (layout_.locale_flags & KLLF_ALTGR) != 0 && IsDown(VK_RMENU);
  const bool shift = IsDown(VK_SHIFT) || IsDown(VK_LSHIFT) || IsDown(VK_RSHIFT);
  const bool control = IsDown(VK_CONTROL) || IsDown(VK_LCONTROL) || IsDown(VK_RCONTROL) || alt_gr;
  const bool menu = IsDown(VK_MENU) || IsDown(VK_LMENU) || IsDown(VK_RMENU);
  bits_ = 0;
  for (const auto& [vk, bits] : layout_.vk_to_bits) {
    if ((vk == VK_SHIFT && shift) || (vk == VK_CONTROL && control) || (vk == VK_MENU && menu) ||
        (vk != VK_SHIFT && vk != VK_CONTROL && vk != VK_MENU && IsDown(vk))) {
      bits_ |= bits;
    }
  }
}

void Translator::Key(uint8_t vk, bool down, std::u16string* out) {
  // down_ is updated before the modifier check so that UpdateModifiers sees the change. was_down
  // stops a repeated press without a release from toggling a lock a second time.
  const bool was_down = down_[vk];
  down_[vk] = down;
  if (IsModifier(vk)) {
    UpdateModifiers();
    return;
  }
  if (!down) return;
  if (vk == VK_CAPITAL) {
    if (!was_down) caps_ = !caps_;
    return;
  }
  if (vk == VK_NUMLOCK) {
    if (!was_down) num_ = !num_;
    return;
  }
  const CharRow* row = layout_.RowOf(vk);
  if (row == nullptr) return;
  unsigned bits = bits_;
  // Caps Lock acts as Shift on a CAPLOK key, unless Ctrl or Alt is held.
  if ((row->attributes & CAPLOK) != 0 && caps_ && (bits & (KBDCTRL | KBDALT)) == 0)
    bits ^= KBDSHIFT;
  const uint8_t column = layout_.Column(bits);
  // A column beyond what the row holds produces nothing.
  if (column >= row->columns) return;
  const char16_t c = row->chars[column];
  if (c == WCH_NONE) return;
  if (c == WCH_DEAD) {
    Emit(row->accents[column], true, out);
  } else {
    Emit(c, false, out);
  }
}

// With no accent pending, a dead key's accent is stored and any other character is appended. With
// one pending, a composition either appends its result or, when chained, becomes the new pending
// accent.
void Translator::Emit(char16_t c, bool dead, std::u16string* out) {
  if (accent_ == 0) {
    if (dead) {
      accent_ = c;
    } else {
      out->push_back(c);
    }
    return;
  }
  const char16_t accent = accent_;
  accent_ = 0;
  if (const DeadKey* entry = layout_.Compose(accent, c)) {
    if ((entry->flags & DEADKEY_CHAINED) != 0) {
      accent_ = entry->composed;
    } else {
      out->push_back(entry->composed);
    }
    return;
  }
  // An accent that does not compose with what follows stands as itself,
  // followed by that character (or by the second accent).
  out->push_back(accent);
  out->push_back(c);
}

}  // namespace nt::kbd
