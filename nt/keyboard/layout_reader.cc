/*
 * Follows the pointers of a layout library's KBDTABLES record through an Image, copying every
 * table into a Layout so the result holds no library addresses. Reader::Read visits the modifiers,
 * scan maps, character tables, dead keys and name lists in order. It stops at the first failure
 * and leaves that reason in *error_. Each list is walked entry by entry to its terminator, and
 * running out of image first is a failure. ReadLayout builds and indexes a local Layout, and
 * touches the caller's only on success.
 */
#include "nt/keyboard/layout_reader.h"

#include <cstddef>
#include <cstdio>

#include "layouts/common/layout_tables.h"

namespace nt::kbd {
namespace {

// Pointer fields in the copied records are image addresses; this turns them into numbers for Image
// lookups and messages.
uint64_t Address(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

class Reader {
 public:
  Reader(const Image& image, std::string* error) : image_(image), error_(error) {}

  bool Read(uint64_t tables, Layout* layout) {
    KBDTABLES top;
    // A zero address from KbdLayerDescriptor is refused before any read.
    if (tables == 0) return Fail("KbdLayerDescriptor returned no tables");
    if (!image_.Read(tables, &top))
      return Fail("the KBDTABLES record at " + Hex(tables) + " lies outside the image");
    layout->locale_flags = top.fLocaleFlags;
    // The && chain stops at the first failing reader, so *error_ names only that failure. Optional
    // tables (prefix maps, dead keys, name lists) return true for a null pointer, while required
    // ones fail.
    return ReadModifiers(Address(top.pCharModifiers), layout) &&
           ReadScanMap(Address(top.pusVSCtoVK), top.bMaxVSCtoVK, layout) &&
           ReadPrefixMap("pVSCtoVK_E0", Address(top.pVSCtoVK_E0), &layout->e0_to_vk) &&
           ReadPrefixMap("pVSCtoVK_E1", Address(top.pVSCtoVK_E1), &layout->e1_to_vk) &&
           ReadCharTables(Address(top.pVkToWcharTable), layout) &&
           ReadDeadKeys(Address(top.pDeadKey), layout) &&
           ReadKeyNames("pKeyNames", Address(top.pKeyNames), &layout->key_names) &&
           ReadKeyNames("pKeyNamesExt", Address(top.pKeyNamesExt), &layout->key_names_ext) &&
           ReadDeadKeyNames(Address(top.pKeyNamesDead), layout);
  }

 private:
  bool Fail(const std::string& what) {
    *error_ = what;
    return false;
  }

  bool Outside(const std::string& what, uint64_t address) {
    return Fail(what + " at " + Hex(address) + " lies outside the image or is misaligned");
  }

  bool ReadModifiers(uint64_t address, Layout* layout) {
    MODIFIERS modifiers;
    if (address == 0) return Fail("pCharModifiers is null");
    if (!image_.Read(address, &modifiers)) return Outside("the MODIFIERS record", address);
    // wMaxModBits indexes the eight ModNumber entries, so a value of 8 or more would read past
    // them.
    if (modifiers.wMaxModBits >= sizeof modifiers.ModNumber) {
      return Fail("wMaxModBits " + std::to_string(modifiers.wMaxModBits) +
                  " exceeds the eight ModNumber entries");
    }
    for (unsigned bits = 0; bits <= modifiers.wMaxModBits; ++bits) {
      if (modifiers.ModNumber[bits] > SHFT_INVALID) {
        return Fail("ModNumber[" + std::to_string(bits) + "] is no column");
      }
    }
    layout->max_mod_bits = modifiers.wMaxModBits;
    // Entries above wMaxModBits become SHFT_INVALID. With wMaxModBits 3, entries 0..3 come from
    // the library and 4..7 are invalid.
    for (size_t i = 0; i < layout->mod_number.size(); ++i) {
      layout->mod_number[i] = i <= modifiers.wMaxModBits ? modifiers.ModNumber[i] : SHFT_INVALID;
    }
    const uint64_t bits = Address(modifiers.pVkToBit);
    if (bits == 0) return Fail("pVkToBit is null");
    // The VK_TO_BIT list ends at an entry whose Vk is 0, and that terminator is not stored.
    for (uint64_t at = bits;; at += sizeof(VK_TO_BIT)) {
      VK_TO_BIT entry;
      if (!image_.Read(at, &entry)) return Unterminated("aVkToBits", bits, at);
      if (entry.Vk == 0) break;
      layout->vk_to_bits.emplace_back(entry.Vk, entry.ModBits);
    }
    return true;
  }

  bool Unterminated(const std::string& what, uint64_t start, uint64_t at) {
    // Failing on the first entry means the pointer itself is bad, which is reported as outside;
    // failing later means the list ran off the image.
    if (at == start) return Outside(what, start);
    return Fail(what + " at " + Hex(start) + " is not terminated within the image");
  }

  bool ReadScanMap(uint64_t address, unsigned count, Layout* layout) {
    if (address == 0) return Fail("pusVSCtoVK is null");
    const uint8_t* bytes = nullptr;
    // All bMaxVSCtoVK entries must be available at once from an aligned address; 127 entries need
    // 254 bytes. A count of 0 gives an empty map.
    if (address % alignof(uint16_t) != 0 ||
        image_.Available(address, &bytes) < count * sizeof(uint16_t) || bytes == nullptr) {
      return Fail("the " + std::to_string(count) + " entries of pusVSCtoVK at " + Hex(address) +
                  " (bMaxVSCtoVK) do not fit in the image");
    }
    layout->scan_to_vk.resize(count);
    if (count != 0) std::memcpy(layout->scan_to_vk.data(), bytes, count * sizeof(uint16_t));
    return true;
  }

  // A missing prefix map means no prefixed scan code has a key.
  bool ReadPrefixMap(const std::string& what, uint64_t address, std::vector<ScanVk>* map) {
    if (address == 0) return true;
    for (uint64_t at = address;; at += sizeof(VSC_VK)) {
      VSC_VK entry;
      if (!image_.Read(at, &entry)) return Unterminated(what, address, at);
      if (entry.Vsc == 0) break;
      map->push_back({entry.Vsc, entry.Vk});
    }
    return true;
  }

  bool ReadCharTables(uint64_t address, Layout* layout) {
    if (address == 0) return Fail("pVkToWcharTable is null");
    for (uint64_t at = address;; at += sizeof(VK_TO_WCHAR_TABLE)) {
      VK_TO_WCHAR_TABLE entry;
      if (!image_.Read(at, &entry)) return Unterminated("the aVkToWcharTable index", address, at);
      if (entry.pVkToWchars == nullptr) break;
      const std::string name = "character table " + std::to_string(layout->tables.size() + 1);
      // Rows store their table's position in a uint8_t, so at most 255 tables fit; `name` uses the
      // 1-based table number.
      if (layout->tables.size() >= 0xFF) return Fail("aVkToWcharTable lists too many tables");
      if (entry.nModifications == 0 || entry.nModifications > kMaxColumns) {
        return Fail(name + " has " + std::to_string(entry.nModifications) + " columns");
      }
      // A row is a virtual-key byte, an attributes byte and one 16-bit cell per column, so 3
      // columns need cbSize 8; ReadRows steps by cbSize.
      if (entry.cbSize != 2 + 2 * entry.nModifications) {
        return Fail(name + ": row size " + std::to_string(entry.cbSize) + " does not match " +
                    std::to_string(entry.nModifications) + " columns");
      }
      if (!ReadRows(name, Address(entry.pVkToWchars), entry.nModifications, entry.cbSize, layout)) {
        return false;
      }
    }
    return true;
  }

  bool ReadRows(const std::string& name, uint64_t address, unsigned columns, unsigned row_size,
                Layout* layout) {
    CharTable table;
    table.columns = static_cast<uint8_t>(columns);
    table.first_row = static_cast<uint32_t>(layout->rows.size());
    const uint8_t table_index = static_cast<uint8_t>(layout->tables.size());
    // Set by a row with any WCH_DEAD cell: the very next row must be its continuation, which
    // supplies the accent for each dead column.
    bool awaiting_continuation = false;
    for (uint64_t at = address;; at += row_size) {
      const uint8_t* bytes = nullptr;
      // An unaligned or unavailable row ends the walk. If a dead key is still waiting, its missing
      // continuation is reported instead of a missing terminator.
      if (at % alignof(char16_t) != 0 || image_.Available(at, &bytes) < row_size) {
        if (awaiting_continuation)
          return Fail(name + ": a dead key at " + Hex(at - row_size) + " has no continuation row");
        return Unterminated(name, address, at);
      }
      const uint8_t vk = bytes[0];
      char16_t cells[kMaxColumns];
      // The caller has limited columns to kMaxColumns, so the copy fits in cells, and row_size
      // bytes are available.
      std::memcpy(cells, bytes + 2, 2 * columns);
      // The continuation check comes before the terminator test, so a zero virtual key right after
      // a dead key is refused rather than ending the table.
      if (awaiting_continuation) {
        awaiting_continuation = false;
        if (vk != kContinuationKey) {
          return Fail(name + ": a dead key at " + Hex(at - row_size) + " has no continuation row");
        }
        CharRow& dead = layout->rows.back();
        for (unsigned c = 0; c < columns; ++c) {
          if (dead.chars[c] != WCH_DEAD) continue;
          // Only dead columns take an accent, and it must be a real character; the continuation
          // row itself is not stored as a row.
          if (cells[c] == WCH_NONE || cells[c] == WCH_DEAD || cells[c] == 0) {
            return Fail(name + ": the continuation row at " + Hex(at) +
                        " holds no accent in column " + std::to_string(c));
          }
          dead.accents[c] = cells[c];
        }
        continue;
      }
      if (vk == 0) break;
      if (vk == kContinuationKey) {
        return Fail(name + ": the continuation row at " + Hex(at) + " follows no dead key");
      }
      CharRow row;
      row.virtual_key = vk;
      row.attributes = bytes[1];
      row.columns = static_cast<uint8_t>(columns);
      row.table = table_index;
      // Unused columns are WCH_NONE, so a lookup past `columns` finds no character.
      row.chars.fill(WCH_NONE);
      for (unsigned c = 0; c < columns; ++c) {
        row.chars[c] = cells[c];
        if (cells[c] == WCH_DEAD) awaiting_continuation = true;
      }
      layout->rows.push_back(row);
    }
    // first_row and row_count give this table's slice of the shared rows vector, which holds all
    // tables' rows in index order.
    table.row_count = static_cast<uint32_t>(layout->rows.size()) - table.first_row;
    layout->tables.push_back(table);
    return true;
  }

  // A missing dead-key table means no accent composes.
  bool ReadDeadKeys(uint64_t address, Layout* layout) {
    if (address == 0) return true;
    for (uint64_t at = address;; at += sizeof(DEADKEY)) {
      DEADKEY entry;
      if (!image_.Read(at, &entry)) return Unterminated("aDeadKey", address, at);
      if (entry.dwBoth == 0) break;
      // dwBoth packs the accent in its high 16 bits and the base in its low 16, so 0x12345678
      // gives accent 0x1234 and base 0x5678. The list ends at dwBoth 0.
      layout->dead_keys.push_back({static_cast<char16_t>(entry.dwBoth >> 16),
                                   static_cast<char16_t>(entry.dwBoth & 0xFFFF), entry.wchComposed,
                                   entry.uFlags});
    }
    return true;
  }

  bool ReadString(const std::string& what, uint64_t address, std::u16string* text) {
    const uint8_t* bytes = nullptr;
    const size_t available =
        address % alignof(char16_t) == 0 ? image_.Available(address, &bytes) : 0;
    if (available < sizeof(char16_t)) return Outside(what, address);
    // Only whole 16-bit units are read, so a final odd byte is ignored; no NUL within the
    // available bytes means the string is unterminated.
    for (size_t i = 0; i + 1 < available; i += 2) {
      char16_t c;
      std::memcpy(&c, bytes + i, sizeof c);
      if (c == 0) return true;
      text->push_back(c);
    }
    return Fail(what + " at " + Hex(address) + " is not terminated within the image");
  }

  bool ReadKeyNames(const std::string& what, uint64_t address, std::vector<ScanName>* names) {
    if (address == 0) return true;
    for (uint64_t at = address;; at += sizeof(VSC_LPWSTR)) {
      VSC_LPWSTR entry;
      if (!image_.Read(at, &entry)) return Unterminated(what, address, at);
      if (entry.vsc == 0) break;
      // Only vsc 0 ends the list, so a null name inside it is refused.
      if (entry.pwsz == nullptr) {
        return Fail(what + ": the name of scan code " + Hex(entry.vsc) + " is null");
      }
      ScanName name{entry.vsc, {}};
      if (!ReadString(what + ": the name of scan code " + Hex(entry.vsc), Address(entry.pwsz),
                      &name.name)) {
        return false;
      }
      names->push_back(std::move(name));
    }
    return true;
  }

  bool ReadDeadKeyNames(uint64_t address, Layout* layout) {
    if (address == 0) return true;
    // pKeyNamesDead is an array of string pointers ending with a null pointer.
    for (uint64_t at = address;; at += sizeof(const KBD_WCHAR*)) {
      const KBD_WCHAR* entry = nullptr;
      if (!image_.Read(at, &entry)) return Unterminated("pKeyNamesDead", address, at);
      if (entry == nullptr) break;
      std::u16string name;
      const std::string what = "dead-key name " + std::to_string(layout->dead_key_names.size() + 1);
      if (!ReadString(what, Address(entry), &name)) return false;
      // Each name starts with its accent character, so an empty one cannot be matched to an
      // accent.
      if (name.empty()) return Fail(what + " lacks its accent");
      layout->dead_key_names.push_back(std::move(name));
    }
    return true;
  }

  const Image& image_;
  std::string* error_;
};

}  // namespace

bool ReadLayout(const Image& image, uint64_t tables, Layout* layout, std::string* error) {
  Layout read;
  std::string reason;
  // Reading into a local Layout and reason keeps the caller's layout untouched on failure.
  if (!Reader(image, &reason).Read(tables, &read)) {
    if (error != nullptr) *error = reason;
    return false;
  }
  // Index() runs only once all tables are read, since it builds from rows, scan maps and dead keys
  // together.
  read.Index();
  *layout = std::move(read);
  return true;
}

}  // namespace nt::kbd
