// A keyboard layout as the driver uses it: the tables of a layout library,
// checked and copied out of the library's image, plus lookup arrays built
// from them. Nothing here points into the library.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace nt::kbd {

// Columns a character row may have; column 15 is SHFT_INVALID.
inline constexpr int kMaxColumns = 15;
// The virtual key of a scan code that has none.
inline constexpr uint16_t kNoKey = 0x00FF;
// The virtual key of a dead key's continuation row.
inline constexpr uint8_t kContinuationKey = 0xFF;

struct CharRow {
  uint8_t virtual_key = 0;
  uint8_t attributes = 0;
  uint8_t columns = 0;
  uint8_t table = 0;  // position of its table in the index
  std::array<char16_t, kMaxColumns> chars{};
  // For a WCH_DEAD cell, the accent that its continuation row holds.
  std::array<char16_t, kMaxColumns> accents{};
};

struct CharTable {
  uint8_t columns = 0;
  uint32_t first_row = 0;  // into Layout::rows
  uint32_t row_count = 0;
};

struct DeadKey {
  char16_t accent = 0;
  char16_t base = 0;
  char16_t composed = 0;
  uint16_t flags = 0;
};

struct ScanName {
  uint8_t scan = 0;
  std::u16string name;
};

struct ScanVk {
  uint8_t scan = 0;
  uint16_t vk = 0;
};

struct Layout {
  // The modifier record.
  std::vector<std::pair<uint8_t, uint8_t>> vk_to_bits;  // virtual key, modifier bits
  uint16_t max_mod_bits = 0;
  std::array<uint8_t, 8> mod_number{};
  // The scan-code maps, as the library lists them.
  std::vector<uint16_t> scan_to_vk;
  std::vector<ScanVk> e0_to_vk;
  std::vector<ScanVk> e1_to_vk;
  // The character tables in index order; rows of all tables, continuation rows left out.
  std::vector<CharTable> tables;
  std::vector<CharRow> rows;
  std::vector<DeadKey> dead_keys;
  std::vector<ScanName> key_names;
  std::vector<ScanName> key_names_ext;
  std::vector<std::u16string> dead_key_names;  // accent followed by its name
  uint32_t locale_flags = 0;

  // Lookups built by Index(): each scan code's virtual key (with flags) and
  // the first row of each virtual key (-1: none).
  std::array<uint16_t, 128> plain_vk{};
  std::array<uint16_t, 128> e0_vk{};
  std::array<uint16_t, 128> e1_vk{};
  std::array<int32_t, 256> row_of_vk{};
  // Dead-key entries ordered by (accent, base), first occurrence kept.
  std::vector<DeadKey> dead_index;

  void Index();
  // The column for held modifier bits, or SHFT_INVALID.
  uint8_t Column(unsigned mod_bits) const {
    return mod_bits <= max_mod_bits && mod_bits < mod_number.size() ? mod_number[mod_bits] : 0x0F;
  }
  // The composition of `accent` with `base`, or null.
  const DeadKey* Compose(char16_t accent, char16_t base) const;
  const CharRow* RowOf(uint8_t vk) const {
    const int32_t i = row_of_vk[vk];
    return i < 0 ? nullptr : &rows[static_cast<size_t>(i)];
  }
};

}  // namespace nt::kbd
