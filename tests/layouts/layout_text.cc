/*
 * Renders a LayoutSnapshot as text in a fixed order: modifiers, columns, character tables and
 * their rows, dead keys, key names, scan codes, the e0 and e1 pairs, then the locale flags. The
 * helper Line appends its label when it is built and a newline when it is destroyed. A temporary
 * Line with chained calls therefore writes one whole line by the end of its statement, and a named
 * Line ends its line when its scope closes. Numbers are lowercase hex with a fixed minimum width,
 * so equal snapshots give equal text.
 */
#include "tests/layouts/layout_text.h"

#include <algorithm>
#include <cstdio>

namespace layout_test {
namespace {

// One line of the text: a label, then words separated by blanks.
class Line {
 public:
  Line(std::string& text, const char* label) : text_(text) { text_ += label; }
  ~Line() { text_ += '\n'; }
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  // The digits are a minimum width: Hex(0x1b, 2) writes " 1b", Hex(0x41, 4) writes " 0041", and
  // Hex(0x123, 2) still writes all three digits.
  Line& Hex(unsigned value, int digits) {
    char word[16];
    std::snprintf(word, sizeof word, " %0*x", digits, value);
    text_ += word;
    return *this;
  }
  Line& Number(unsigned value) { return Word(std::to_string(value)); }
  Line& Word(const std::string& word) {
    text_ += ' ';
    text_ += word;
    return *this;
  }
  // Printable ASCII as it is, every other code unit as <hhhh>.
  Line& Name(const std::u16string& name) {
    text_ += ' ';
    for (char16_t c : name) {
      // '<' is escaped as well, so a literal '<' cannot be taken for the start of an escape: u"a<"
      // prints as " a<003c>".
      if (c >= 0x20 && c < 0x7F && c != '<') {
        text_ += char(c);
      } else {
        char unit[8];
        std::snprintf(unit, sizeof unit, "<%04x>", unsigned(c));
        text_ += unit;
      }
    }
    return *this;
  }

 private:
  std::string& text_;
};

}  // namespace

std::string LayoutText(const LayoutSnapshot& layout) {
  std::string text;
  for (const auto& [vk, bits] : layout.vk_to_bits) Line(text, "modifier").Hex(vk, 2).Hex(bits, 2);
  Line(text, "max modifier bits").Hex(layout.max_mod_bits, 4);
  {
    Line columns(text, "columns");
    for (uint8_t column : layout.mod_number) columns.Hex(column, 2);
  }
  for (const CharTable& table : layout.tables) {
    Line(text, "table").Number(table.columns).Word("columns").Number(table.row_size).Word("bytes");
    for (const Row& row : table.rows) {
      Line line(text, " ");
      line.Hex(row.vk, 2).Hex(row.attributes, 2);
      for (char16_t cell : row.cells) line.Hex(cell, 4);
    }
  }
  for (const DeadKey& key : layout.dead_keys) {
    Line(text, "dead key").Hex(key.both, 8).Hex(key.composed, 4).Hex(key.flags, 4);
  }
  for (const KeyName& name : layout.key_names)
    Line(text, "key name").Hex(name.scan, 2).Name(name.name);
  for (const KeyName& name : layout.key_names_ext) {
    Line(text, "extended key name").Hex(name.scan, 2).Name(name.name);
  }
  for (const std::u16string& name : layout.dead_key_names) Line(text, "dead key name").Name(name);
  Line(text, "scan codes").Number(unsigned(layout.scan_to_vk.size()));
  // Sixteen scan-code entries a line: 40 entries print as lines of 16, 16 and 8.
  for (size_t first = 0; first < layout.scan_to_vk.size(); first += 16) {
    Line line(text, " ");
    for (size_t i = first; i < std::min(first + 16, layout.scan_to_vk.size()); ++i) {
      line.Hex(layout.scan_to_vk[i], 4);
    }
  }
  for (const ScanVk& pair : layout.e0) Line(text, "e0").Hex(pair.scan, 2).Hex(pair.vk, 4);
  for (const ScanVk& pair : layout.e1) Line(text, "e1").Hex(pair.scan, 2).Hex(pair.vk, 4);
  Line(text, "locale flags").Hex(layout.locale_flags, 8);
  return text;
}

}  // namespace layout_test
