/*
 * Checks nt::kbd::ReadLayout against an in-memory image of the test layout's tables, built by
 * SerializeLayout with ReadLayout given the image and the address of its top KBDTABLES record.
 * Every failing case starts from a well-formed image and patches it in one of two ways: it
 * rewrites a field of an existing record through a Get/modify/Put round trip, or it appends new
 * bytes past the end and points a field at them. A successful read is checked against counts and
 * characters of the test layout. A refused one must return false and leave an explanation
 * containing a given phrase in the problem string.
 */
#include "nt/keyboard/layout_reader.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/keyboard/support/test_layout.h"
#include "tests/support/layout_image.h"

namespace {

using testing_support::LayoutImage;
using testing_support::SerializeLayout;

// Appends bytes at the end of the image; returns their address.
uint64_t AppendAtEnd(LayoutImage& image, const std::vector<uint8_t>& bytes) {
  while (image.bytes.size() % 8 != 0) image.bytes.push_back(0);
  // end() is read after the padding and before the insert, so the returned address is where the
  // appended bytes begin.
  const uint64_t address = image.end();
  image.bytes.insert(image.bytes.end(), bytes.begin(), bytes.end());
  return address;
}

// Copies the raw object bytes of items, so structs holding pointers are serialised with those
// pointer values as plain numbers. For example, Bytes<VSC_LPWSTR>({{0x01, nullptr}, {0, nullptr}})
// yields 2 * sizeof(VSC_LPWSTR) bytes.
template <typename T>
std::vector<uint8_t> Bytes(const std::vector<T>& items) {
  std::vector<uint8_t> bytes(items.size() * sizeof(T));
  std::memcpy(bytes.data(), items.data(), bytes.size());
  return bytes;
}

// Sets a field of the KbdTables record.
template <typename Field>
void SetTop(LayoutImage& image, Field KBDTABLES::*field, Field value) {
  // Works on a copy of the top record and writes the whole record back, so every other field keeps
  // its serialised value.
  KBDTABLES top = image.Get<KBDTABLES>(image.tables());
  top.*field = value;
  image.Put(image.tables(), top);
}

template <typename T>
const T* At(uint64_t address) {
  // Turns an image address into the pointer type a record field holds; here such pointers are only
  // stored into records, never dereferenced.
  return reinterpret_cast<const T*>(static_cast<uintptr_t>(address));
}

// The index entry of the four-column table.
uint64_t Table4Entry(const LayoutImage& image) {
  // The entry after the first in the aVkToWcharTable index.
  return image.at.at("aVkToWcharTable") + sizeof(VK_TO_WCHAR_TABLE);
}

// Only pVkToWchars changes, so cbSize and nModifications stay those of the four-column table and
// appended VK_TO_WCHARS4 rows are read with four columns; the field's VK_TO_WCHARS1 pointer type
// does not affect that.
void PointTable4At(LayoutImage& image, uint64_t rows) {
  VK_TO_WCHAR_TABLE entry = image.Get<VK_TO_WCHAR_TABLE>(Table4Entry(image));
  entry.pVkToWchars = At<VK_TO_WCHARS1>(rows);
  image.Put(Table4Entry(image), entry);
}

TEST(LayoutReaderTest, ReadsEveryTableOfAWellFormedImage) {
  const LayoutImage image = SerializeLayout(*KbdLayerDescriptor());
  nt::kbd::Layout layout;
  std::string problem;
  ASSERT_TRUE(nt::kbd::ReadLayout(image.image(), image.tables(), &layout, &problem)) << problem;
  EXPECT_EQ(layout.max_mod_bits, 7);
  EXPECT_EQ(layout.vk_to_bits.size(), 3u);
  EXPECT_EQ(layout.scan_to_vk.size(), 0x54u);
  EXPECT_EQ(layout.e0_to_vk.size(), 6u);
  EXPECT_EQ(layout.e1_to_vk.size(), 1u);
  ASSERT_EQ(layout.tables.size(), 4u);
  EXPECT_EQ(layout.tables[0].columns, 3);
  // Folding the continuation row into its dead-key row is why the first table counts 4 rows.
  EXPECT_EQ(layout.tables[0].row_count, 4u) << "the continuation row is folded into its dead key";
  // The total over all four tables after folding: 4 from the first table plus 3, 7 and 10 from the
  // others.
  EXPECT_EQ(layout.rows.size(), 4u + 3 + 7 + 10);
  const nt::kbd::CharRow* oem6 = layout.RowOf(0xDD);
  ASSERT_NE(oem6, nullptr);
  // accents holds the continuation row's characters by column: column 0 gives the unshifted
  // accent, column 1 the shifted one.
  EXPECT_EQ(oem6->accents[0], u'^');
  EXPECT_EQ(oem6->accents[1], u'\u00A8');
  EXPECT_EQ(layout.dead_keys.size(), 11u);
  EXPECT_EQ(layout.key_names.back().name, u"F17");
  EXPECT_EQ(layout.key_names_ext.size(), 3u);
  // A dead-key name keeps its accent character in front of the words; DeadKeyName in the lookup
  // tests finds "Caron" by that leading character.
  EXPECT_EQ(layout.dead_key_names[2],
            u"\u030C"
            u"Caron");
  EXPECT_EQ(layout.locale_flags, uint32_t{KLLF_ALTGR});
}

// These three pointers may be null, and each gives an empty vector rather than a refusal, unlike
// pCharModifiers, pusVSCtoVK and pVkToWcharTable, which the next test shows are required.
TEST(LayoutReaderTest, TablesTheFormatLeavesOptionalMayBeMissing) {
  LayoutImage image = SerializeLayout(*KbdLayerDescriptor());
  SetTop(image, &KBDTABLES::pDeadKey, static_cast<const DEADKEY*>(nullptr));
  SetTop(image, &KBDTABLES::pKeyNamesExt, static_cast<const VSC_LPWSTR*>(nullptr));
  SetTop(image, &KBDTABLES::pVSCtoVK_E1, static_cast<const VSC_VK*>(nullptr));
  nt::kbd::Layout layout;
  std::string problem;
  ASSERT_TRUE(nt::kbd::ReadLayout(image.image(), image.tables(), &layout, &problem)) << problem;
  EXPECT_TRUE(layout.dead_keys.empty());
  EXPECT_TRUE(layout.key_names_ext.empty());
  EXPECT_TRUE(layout.e1_to_vk.empty());
}

TEST(LayoutReaderTest, RefusesEveryKindOfMalformedTable) {
  using Mutation = std::function<void(LayoutImage&)>;
  // name labels the failure through SCOPED_TRACE, mutate patches a fresh image, and problem must
  // appear somewhere in the reader's message.
  struct Row {
    const char* name;
    Mutation mutate;
    const char* problem;  // a part of the expected explanation
  } rows[] = {
      {.name = "top record past the end",
       .mutate = [](LayoutImage& i) { i.at["KbdTables"] = i.end() - 8; },
       .problem = "KBDTABLES record"},
      {.name = "no modifier record",
       .mutate =
           [](LayoutImage& i) {
             SetTop(i, &KBDTABLES::pCharModifiers, static_cast<const MODIFIERS*>(nullptr));
           },
       .problem = "pCharModifiers is null"},
      {.name = "modifier record outside",
       .mutate =
           [](LayoutImage& i) {
             // 64 bytes past the end places the whole record outside the image.
             SetTop(i, &KBDTABLES::pCharModifiers, At<MODIFIERS>(i.end() + 64));
           },
       .problem = "MODIFIERS record"},
      {.name = "modifier record cut by the end",
       .mutate =
           [](LayoutImage& i) {
             // Here the record starts inside the image, but MODIFIERS is longer than the 8 bytes
             // left, so it fails the same bounds check as the previous case.
             SetTop(i, &KBDTABLES::pCharModifiers, At<MODIFIERS>(i.end() - 8));
           },
       .problem = "MODIFIERS record"},
      {.name = "wMaxModBits beyond ModNumber",
       .mutate =
           [](LayoutImage& i) {
             MODIFIERS m = i.Get<MODIFIERS>(i.at["CharModifiers"]);
             // Raises the bound from the 7 the well-formed image carries to 8.
             m.wMaxModBits = 8;
             i.Put(i.at["CharModifiers"], m);
           },
       .problem = "wMaxModBits 8"},
      {.name = "ModNumber entry no column",
       .mutate =
           [](LayoutImage& i) {
             MODIFIERS m = i.Get<MODIFIERS>(i.at["CharModifiers"]);
             // Maps modifier combination 6 to a column that no character table has.
             m.ModNumber[6] = 0x10;
             i.Put(i.at["CharModifiers"], m);
           },
       .problem = "ModNumber[6]"},
      {.name = "aVkToBits unterminated",
       .mutate =
           [](LayoutImage& i) {
             MODIFIERS m = i.Get<MODIFIERS>(i.at["CharModifiers"]);
             // Two VK_TO_BIT pairs with no zero pair after them; because they are the last bytes
             // of the image, the scan reaches the end before any terminator.
             m.pVkToBit = At<VK_TO_BIT>(AppendAtEnd(i, {0x10, 1, 0x11, 2}));
             i.Put(i.at["CharModifiers"], m);
           },
       .problem = "aVkToBits at 0x"},
      {.name = "scan map longer than the image",
       .mutate =
           [](LayoutImage& i) { SetTop(i, &KBDTABLES::pusVSCtoVK, At<uint16_t>(i.end() - 16)); },
       .problem = "(bMaxVSCtoVK) do not fit"},
      {.name = "no scan map",
       .mutate =
           [](LayoutImage& i) {
             SetTop(i, &KBDTABLES::pusVSCtoVK, static_cast<const uint16_t*>(nullptr));
           },
       .problem = "pusVSCtoVK is null"},
      {.name = "E0 map unterminated",
       .mutate =
           [](LayoutImage& i) {
             // Two VSC_VK pairs with no terminating zero pair, placed at the very end of the
             // image.
             SetTop(i, &KBDTABLES::pVSCtoVK_E0,
                    At<VSC_VK>(AppendAtEnd(i, Bytes<VSC_VK>({{0x1C, 0x10D}, {0x1D, 0x1A3}}))));
           },
       .problem = "pVSCtoVK_E0 at 0x"},
      {.name = "E1 map misaligned",
       .mutate =
           [](LayoutImage& i) {
             // One byte into the real E1 map gives an address that is odd, which does not suit
             // VSC_VK's 16-bit fields.
             SetTop(i, &KBDTABLES::pVSCtoVK_E1, At<VSC_VK>(i.at["aE1VscToVk"] + 1));
           },
       .problem = "misaligned"},
      {.name = "no character tables",
       .mutate =
           [](LayoutImage& i) {
             SetTop(i, &KBDTABLES::pVkToWcharTable, static_cast<const VK_TO_WCHAR_TABLE*>(nullptr));
           },
       .problem = "pVkToWcharTable is null"},
      {.name = "index unterminated",
       .mutate =
           [](LayoutImage& i) {
             VK_TO_WCHAR_TABLE first = i.Get<VK_TO_WCHAR_TABLE>(i.at["aVkToWcharTable"]);
             // A copy of the real first index entry, appended alone: the entry is valid, but no
             // zero entry follows it.
             SetTop(i, &KBDTABLES::pVkToWcharTable,
                    At<VK_TO_WCHAR_TABLE>(AppendAtEnd(i, Bytes<VK_TO_WCHAR_TABLE>({first}))));
           },
       .problem = "aVkToWcharTable index at 0x"},
      {.name = "row size wrong for the columns",
       .mutate =
           [](LayoutImage& i) {
             VK_TO_WCHAR_TABLE entry = i.Get<VK_TO_WCHAR_TABLE>(Table4Entry(i));
             // A row of n columns takes 2 + 2 * n bytes (virtual key, attributes, then one 16-bit
             // character per column), so four columns need 10, not 12.
             entry.cbSize = 12;
             i.Put(Table4Entry(i), entry);
           },
       .problem = "row size 12 does not match 4 columns"},
      {.name = "no columns",
       .mutate =
           [](LayoutImage& i) {
             VK_TO_WCHAR_TABLE entry = i.Get<VK_TO_WCHAR_TABLE>(Table4Entry(i));
             entry.nModifications = 0;
             // A cbSize of 2 = 2 + 2 * 0 keeps the size consistent, so only the zero column count
             // is refused.
             entry.cbSize = 2;
             i.Put(Table4Entry(i), entry);
           },
       .problem = "has 0 columns"},
      {.name = "more columns than modifiers can select",
       .mutate =
           [](LayoutImage& i) {
             VK_TO_WCHAR_TABLE entry = i.Get<VK_TO_WCHAR_TABLE>(Table4Entry(i));
             entry.nModifications = 16;
             // A cbSize of 34 = 2 + 2 * 16 again satisfies the size rule, so the refusal comes
             // from the column count exceeding what the modifiers can select.
             entry.cbSize = 34;
             i.Put(Table4Entry(i), entry);
           },
       .problem = "has 16 columns"},
      {.name = "rows unterminated",
       .mutate =
           [](LayoutImage& i) {
             // A single row with no zero row after it, at the end of the image.
             PointTable4At(
                 i, AppendAtEnd(i, Bytes<VK_TO_WCHARS4>({{'E', 1, {'e', 'E', 0xF000, 0xF000}}})));
           },
       .problem = "character table 2 at 0x"},
      {.name = "dead key at the end of the image",
       .mutate =
           [](LayoutImage& i) {
             // A row with WCH_DEAD in column 0 must be followed by its continuation row; as the
             // last bytes of the image, nothing follows it.
             PointTable4At(i, AppendAtEnd(i, Bytes<VK_TO_WCHARS4>(
                                                 {{0xDD, 0, {WCH_DEAD, 0xF000, 0xF000, 0xF000}}})));
           },
       .problem = "has no continuation row"},
      {.name = "dead key followed by another key",
       .mutate =
           [](LayoutImage& i) {
             // The row after the dead key belongs to an ordinary key rather than being the 0xFF
             // continuation row, so the dead key's accents are missing.
             PointTable4At(
                 i,
                 AppendAtEnd(i, Bytes<VK_TO_WCHARS4>({{0xDD, 0, {WCH_DEAD, 0xF000, 0xF000, 0xF000}},
                                                      {'E', 0, {'e', 'E', 0xF000, 0xF000}},
                                                      {0, 0, {0, 0, 0, 0}}})));
           },
       .problem = "has no continuation row"},
      {.name = "dead key followed by the terminator",
       .mutate =
           [](LayoutImage& i) {
             PointTable4At(
                 i,
                 AppendAtEnd(i, Bytes<VK_TO_WCHARS4>({{0xDD, 0, {WCH_DEAD, 0xF000, 0xF000, 0xF000}},
                                                      {0, 0, {0, 0, 0, 0}}})));
           },
       .problem = "has no continuation row"},
      {.name = "continuation row without accent",
       .mutate =
           [](LayoutImage& i) {
             // The 0xFF continuation row is present, but column 0 is WCH_NONE, so the dead key's
             // unmodified state has no accent.
             PointTable4At(
                 i,
                 AppendAtEnd(i, Bytes<VK_TO_WCHARS4>({{0xDD, 0, {WCH_DEAD, 0xF000, 0xF000, 0xF000}},
                                                      {0xFF, 0, {WCH_NONE, 0xF000, 0xF000, 0xF000}},
                                                      {0, 0, {0, 0, 0, 0}}})));
           },
       .problem = "holds no accent in column 0"},
      {.name = "continuation row after no dead key",
       .mutate =
           [](LayoutImage& i) {
             // A continuation row as the very first row, with no WCH_DEAD row before it to attach
             // to.
             PointTable4At(
                 i, AppendAtEnd(i, Bytes<VK_TO_WCHARS4>({{0xFF, 0, {'^', 0xF000, 0xF000, 0xF000}},
                                                         {0, 0, {0, 0, 0, 0}}})));
           },
       .problem = "follows no dead key"},
      {.name = "dead-key table unterminated",
       .mutate =
           [](LayoutImage& i) {
             // One DEADTRANS entry with no zero entry after it.
             SetTop(i, &KBDTABLES::pDeadKey,
                    At<DEADKEY>(AppendAtEnd(i, Bytes<DEADKEY>({DEADTRANS('a', '^', 0xE2, 0)}))));
           },
       .problem = "aDeadKey at 0x"},
      {.name = "dead-key table misaligned",
       .mutate =
           [](LayoutImage& i) {
             // Two bytes into the real table is not a multiple of the 4-byte alignment that
             // DEADKEY's 32-bit member needs.
             SetTop(i, &KBDTABLES::pDeadKey, At<DEADKEY>(i.at["aDeadKey"] + 2));
           },
       .problem = "misaligned"},
      {.name = "key names outside the image",
       .mutate =
           [](LayoutImage& i) {
             SetTop(i, &KBDTABLES::pKeyNames, At<VSC_LPWSTR>(i.end() + 0x1000));
           },
       .problem = "pKeyNames at 0x"},
      {.name = "key name null",
       .mutate =
           [](LayoutImage& i) {
             // The first entry's name pointer is null; the second entry is the zero terminator, so
             // the list itself is well formed. The message writes the scan code in unpadded
             // lowercase hex.
             SetTop(i, &KBDTABLES::pKeyNames,
                    At<VSC_LPWSTR>(
                        AppendAtEnd(i, Bytes<VSC_LPWSTR>({{0x01, nullptr}, {0, nullptr}}))));
           },
       .problem = "the name of scan code 0x1 is null"},
      {.name = "key name unterminated",
       .mutate =
           [](LayoutImage& i) {
             // Two zeroed slots are reserved first, so the second stays the terminator and the
             // text appended next becomes the image's final bytes.
             const uint64_t names = AppendAtEnd(i, std::vector<uint8_t>(2 * sizeof(VSC_LPWSTR)));
             // "Esc" with no trailing zero character; since nothing follows it in the image, the
             // reader cannot find an end to the string.
             const uint64_t text = AppendAtEnd(i, Bytes<char16_t>({u'E', u's', u'c'}));
             // Fills only the first reserved slot, pointing it at the text.
             i.Put(names, VSC_LPWSTR{0x01, At<KBD_WCHAR>(text)});
             SetTop(i, &KBDTABLES::pKeyNames, At<VSC_LPWSTR>(names));
           },
       .problem = "is not terminated"},
      {.name = "key name pointing outside",
       .mutate =
           [](LayoutImage& i) {
             // The name points 64 bytes below the image base, and the message is prefixed with the
             // field being read.
             SetTop(i, &KBDTABLES::pKeyNamesExt,
                    At<VSC_LPWSTR>(AppendAtEnd(
                        i, Bytes<VSC_LPWSTR>({{0x1D, At<KBD_WCHAR>(i.base - 64)}, {0, nullptr}}))));
           },
       .problem = "pKeyNamesExt: the name of scan code 0x1d"},
      {.name = "dead-key names unterminated",
       .mutate =
           [](LayoutImage& i) {
             // Reads the first name pointer of the real list as a raw 64-bit value, so it can be
             // re-appended alone without a null pointer after it.
             const uint64_t first = i.Get<uint64_t>(i.at["aKeyNamesDead"]);
             SetTop(i, &KBDTABLES::pKeyNamesDead,
                    At<const KBD_WCHAR*>(AppendAtEnd(i, Bytes<uint64_t>({first}))));
           },
       .problem = "pKeyNamesDead at 0x"},
      {.name = "dead-key name without accent",
       .mutate =
           [](LayoutImage& i) {
             // Two zero bytes form an empty 16-bit string; the list after it is that pointer plus
             // a null terminator, so the name lacks the leading accent character that dead-key
             // names carry.
             const uint64_t empty = AppendAtEnd(i, {0, 0});
             SetTop(i, &KBDTABLES::pKeyNamesDead,
                    At<const KBD_WCHAR*>(AppendAtEnd(i, Bytes<uint64_t>({empty, 0}))));
           },
       .problem = "lacks its accent"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each case starts from a fresh image, so mutations never stack.
    LayoutImage image = SerializeLayout(*KbdLayerDescriptor());
    row.mutate(image);
    nt::kbd::Layout layout;
    std::string problem;
    // A refusal must both return false and explain itself with the row's phrase.
    EXPECT_FALSE(nt::kbd::ReadLayout(image.image(), image.tables(), &layout, &problem));
    EXPECT_NE(problem.find(row.problem), std::string::npos) << problem;
  }
}

TEST(LayoutReaderTest, ReadsOnlyFromTheImageItWasGiven) {
  // The same tables copied to an address far from the buffer: any read that
  // bypassed the image would fault or read something else.
  const LayoutImage image = SerializeLayout(*KbdLayerDescriptor(), 0x7f0000000000);
  nt::kbd::Layout layout;
  std::string problem;
  // The same tables, placed at a distant base address, still read correctly.
  EXPECT_TRUE(nt::kbd::ReadLayout(image.image(), image.tables(), &layout, &problem)) << problem;
  // A top-record address of 0 yields the same "returned no tables" message the library loader
  // gives for a descriptor that returns null.
  EXPECT_FALSE(nt::kbd::ReadLayout(image.image(), 0, &layout, &problem));
  EXPECT_NE(problem.find("returned no tables"), std::string::npos);
}

}  // namespace
