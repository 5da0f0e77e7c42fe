/*
 * Reads what a key types at each of four levels. It maps the level to modifier bits, looks up the
 * key's character row and the column those bits select, and turns that entry into an empty,
 * character or dead-key cell.
 */
#include "tools/layout/key_cells.h"

#include "layouts/common/layout_tables.h"

namespace layout_tools {

const std::array<unsigned, kLevels> kLevelBits = {0, KBDSHIFT, KBDCTRL | KBDALT,
                                                  KBDSHIFT | KBDCTRL | KBDALT};
const std::array<const char*, kLevels> kLevelNames = {"base", "Shift", "AltGr", "Shift+AltGr"};

Cell CellOf(const nt::kbd::Layout& layout, uint8_t vk, int level, bool caps_lock) {
  const nt::kbd::CharRow* row = layout.RowOf(vk);
  if (row == nullptr) return {};
  unsigned bits = kLevelBits[static_cast<size_t>(level)];
  // Caps Lock on a CAPLOK row flips Shift only for levels without Ctrl or Alt. The base level then
  // reads the Shift column and Shift reads the base column, while both AltGr levels are unchanged.
  if ((row->attributes & CAPLOK) != 0 && caps_lock && (bits & (KBDCTRL | KBDALT)) == 0)
    bits ^= KBDSHIFT;
  const uint8_t column = layout.Column(bits);
  // A row with fewer columns than this modifier state needs gives an empty cell.
  if (column >= row->columns) return {};
  const char16_t c = row->chars[column];
  if (c == WCH_NONE) return {};
  if (c == WCH_DEAD) return {CellKind::kDead, row->accents[column]};
  return {CellKind::kChar, c};
}

std::array<Cell, kLevels> CellsOf(const nt::kbd::Layout& layout, nt::kbd::ScanCode scan) {
  std::array<Cell, kLevels> cells{};
  const uint16_t vk = nt::kbd::VirtualKeyOf(layout, scan);
  // A scan code with no virtual key gives four empty cells.
  if ((vk & 0xFF) == nt::kbd::kNoKey) return cells;
  for (int level = 0; level < kLevels; ++level)
    cells[static_cast<size_t>(level)] = CellOf(layout, vk & 0xFF, level, false);
  return cells;
}

bool FollowsCapsLock(const nt::kbd::Layout& layout, uint8_t vk) {
  const nt::kbd::CharRow* row = layout.RowOf(vk);
  return row != nullptr && (row->attributes & CAPLOK) != 0;
}

}  // namespace layout_tools
