/*
 * Answers questions about a copied Layout by scanning its tables in order, so the first match
 * found is the one the header promises. Cells finds the table cells that hold a character and
 * keeps only those some modifier bits reach, using ModifierBitsFor. WaysToType combines Cells with
 * the dead-key list, and FirstWayToType takes its first result. ScanCodeFor tries plain, E0, E1
 * and then keypad entries, and the name lookups scan their lists.
 */
#include "nt/keyboard/lookup.h"

#include "layouts/common/layout_tables.h"
#include "layouts/common/virtual_keys.h"

namespace nt::kbd {
namespace {

// Every cell holding `c` (or, with `dead`, every dead cell of accent `c`), in table order.
std::vector<Stroke> Cells(const Layout& layout, char16_t c, bool dead) {
  std::vector<Stroke> strokes;
  for (const CharRow& row : layout.rows) {
    for (unsigned column = 0; column < row.columns; ++column) {
      // WCH_NONE and WCH_DEAD never match as characters, so asking for them gives no cells; a dead
      // cell matches by its accent instead.
      const bool match = dead ? row.chars[column] == WCH_DEAD && row.accents[column] == c
                              : row.chars[column] == c && c != WCH_NONE && c != WCH_DEAD;
      if (!match) continue;
      if (auto bits = ModifierBitsFor(layout, column)) strokes.push_back({row.virtual_key, *bits});
    }
  }
  return strokes;
}

}  // namespace

std::optional<uint8_t> ModifierBitsFor(const Layout& layout, unsigned column) {
  // Counts up from 0 and stops at the first hit, so if mod_number[1] and mod_number[3] both equal
  // the column, 1 is returned.
  for (unsigned bits = 0; bits <= layout.max_mod_bits && bits < layout.mod_number.size(); ++bits) {
    if (layout.mod_number[bits] == column) return static_cast<uint8_t>(bits);
  }
  return std::nullopt;
}

std::vector<Way> WaysToType(const Layout& layout, char16_t c) {
  std::vector<Way> ways;
  for (const Stroke& stroke : Cells(layout, c, false)) ways.push_back({stroke});
  for (const DeadKey& entry : layout.dead_keys) {
    // Only entries that compose `c` and have no flags set count.
    if (entry.composed != c || entry.flags != 0) continue;
    // Only the first entry for an accent and base character is ever used.
    if (layout.Compose(entry.accent, entry.base) != nullptr &&
        layout.Compose(entry.accent, entry.base)->composed != c) {
      continue;
    }
    // The accent must sit on a dead cell and the base on a plain cell; taking only the first of
    // each adds at most one two-stroke way per entry.
    const std::vector<Stroke> accents = Cells(layout, entry.accent, true);
    const std::vector<Stroke> bases = Cells(layout, entry.base, false);
    if (accents.empty() || bases.empty()) continue;
    ways.push_back({accents.front(), bases.front()});
  }
  return ways;
}

Way FirstWayToType(const Layout& layout, char16_t c) {
  std::vector<Way> ways = WaysToType(layout, c);
  return ways.empty() ? Way{} : ways.front();
}

std::optional<ScanCode> ScanCodeFor(const Layout& layout, uint8_t vk, bool* num_lock) {
  // Cleared first so it is false unless the keypad pass below finds the key.
  if (num_lock != nullptr) *num_lock = false;
  for (size_t scan = 0; scan < layout.plain_vk.size(); ++scan) {
    // Only the low byte is the virtual key; the upper bits carry flags such as KBDNUMPAD, which
    // the last pass reads.
    if ((layout.plain_vk[scan] & 0xFF) == vk && vk != kNoKey)
      return ScanCode{static_cast<uint8_t>(scan)};
  }
  for (const ScanVk& entry : layout.e0_to_vk) {
    if ((entry.vk & 0xFF) == vk && entry.scan < 0x80) return ScanCode{entry.scan, Prefix::kE0};
  }
  for (const ScanVk& entry : layout.e1_to_vk) {
    if ((entry.vk & 0xFF) == vk && entry.scan < 0x80) return ScanCode{entry.scan, Prefix::kE1};
  }
  // Runs last, so a key that gives `vk` outright wins over one that gives it only with Num Lock
  // on.
  for (size_t scan = 0; scan < layout.plain_vk.size(); ++scan) {
    const uint16_t entry = layout.plain_vk[scan];
    if ((entry & KBDNUMPAD) != 0 && NumLockVirtualKey(static_cast<uint8_t>(entry)) == vk &&
        vk != 0) {
      if (num_lock != nullptr) *num_lock = true;
      return ScanCode{static_cast<uint8_t>(scan)};
    }
  }
  return std::nullopt;
}

std::u16string KeyName(const Layout& layout, ScanCode scan) {
  // E1 codes have no name table and get an empty name.
  const std::vector<ScanName>* names = scan.prefix == Prefix::kNone ? &layout.key_names
                                       : scan.prefix == Prefix::kE0 ? &layout.key_names_ext
                                                                    : nullptr;
  if (names == nullptr) return {};
  for (const auto& entry : *names) {
    if (entry.scan == scan.code) return entry.name;
  }
  return {};
}

std::u16string DeadKeyName(const Layout& layout, char16_t accent) {
  for (const std::u16string& entry : layout.dead_key_names) {
    // Each entry starts with its accent and the name follows, so an entry u"^circumflex" asked for
    // '^' gives u"circumflex".
    if (entry[0] == accent) return entry.substr(1);
  }
  return {};
}

}  // namespace nt::kbd
