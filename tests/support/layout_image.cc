/*
 * Copies a keyboard layout's KBDTABLES, and every table it points to, into the single byte buffer
 * of a LayoutImage, rewriting each pointer as an address inside the image. Writer appends blocks
 * 8-byte aligned and returns each block's address. SerializeLayout records each address in
 * image.at under a table name and patches the matching pointer in its local copy `top`. At the end
 * it writes `top` back through Put at tables(). A block can hold an address only after its target
 * has been appended, which fixes the order of the steps.
 */
#include "tests/support/layout_image.h"

#include <tuple>

namespace testing_support {
namespace {

class Writer {
 public:
  explicit Writer(LayoutImage* image) : image_(image) {}

  // Appends `size` bytes from `data`, aligned to 8; returns their address.
  uint64_t Append(const void* data, size_t size) {
    while (image_->bytes.size() % 8 != 0) image_->bytes.push_back(0);
    // The address is taken after the zero padding, so every block starts on a multiple of 8 within
    // the buffer.
    const uint64_t address = image_->end();
    const auto* bytes = static_cast<const uint8_t*>(data);
    image_->bytes.insert(image_->bytes.end(), bytes, bytes + size);
    return address;
  }

  template <typename T>
  static size_t Count(const T* entries, bool (*last)(const T&)) {
    // Counts the entries up to and including the first one that `last` accepts, so the terminator
    // is copied too. For example, two entries followed by a zero entry give 3.
    size_t n = 0;
    while (!last(entries[n])) ++n;
    return n + 1;
  }

  static size_t StringBytes(const KBD_WCHAR* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    // The size in bytes of n characters plus the zero terminator.
    return (n + 1) * sizeof(KBD_WCHAR);
  }

  template <typename T>
  static T* Pointer(uint64_t address) {
    // Carries an image address in a pointer-typed field of a copied struct.
    return reinterpret_cast<T*>(static_cast<uintptr_t>(address));
  }

  uint64_t Names(const VSC_LPWSTR* names) {
    // A key-name table ends at an entry whose vsc is 0. Each name string is appended before the
    // table, so the table's entry can hold the string's image address. Null names stay null.
    const size_t count = Count<VSC_LPWSTR>(names, [](const VSC_LPWSTR& e) { return e.vsc == 0; });
    std::vector<VSC_LPWSTR> copy(names, names + count);
    for (VSC_LPWSTR& entry : copy) {
      if (entry.pwsz != nullptr)
        entry.pwsz = Pointer<const KBD_WCHAR>(Append(entry.pwsz, StringBytes(entry.pwsz)));
    }
    return Append(copy.data(), count * sizeof(VSC_LPWSTR));
  }

 private:
  LayoutImage* image_;
};

}  // namespace

LayoutImage SerializeLayout(const KBDTABLES& source, uint64_t base) {
  LayoutImage image;
  image.base = base;
  Writer w(&image);
  KBDTABLES top = source;
  image.at["KbdTables"] = w.Append(&top, sizeof top);

  // The modifiers are copied so that pVkToBit can point at the image's copy of the bit table
  // before the modifiers block itself is appended.
  MODIFIERS modifiers = *source.pCharModifiers;
  const size_t bits =
      Writer::Count<VK_TO_BIT>(modifiers.pVkToBit, [](const VK_TO_BIT& e) { return e.Vk == 0; });
  image.at["aVkToBits"] = w.Append(modifiers.pVkToBit, bits * sizeof(VK_TO_BIT));
  modifiers.pVkToBit = Writer::Pointer<const VK_TO_BIT>(image.at["aVkToBits"]);
  image.at["CharModifiers"] = w.Append(&modifiers, sizeof modifiers);
  top.pCharModifiers = Writer::Pointer<const MODIFIERS>(image.at["CharModifiers"]);

  // The scan-code map has no terminator. Its length is bMaxVSCtoVK entries of 16 bits each.
  image.at["ausVK"] = w.Append(source.pusVSCtoVK, source.bMaxVSCtoVK * sizeof(uint16_t));
  top.pusVSCtoVK = Writer::Pointer<const uint16_t>(image.at["ausVK"]);
  // The E0 and E1 maps are handled the same way. Each ends at a zero Vsc, and its address goes
  // into the matching field of `top`.
  for (auto [name, map, field] : {std::tuple{"aE0VscToVk", source.pVSCtoVK_E0, &top.pVSCtoVK_E0},
                                  std::tuple{"aE1VscToVk", source.pVSCtoVK_E1, &top.pVSCtoVK_E1}}) {
    const size_t n = Writer::Count<VSC_VK>(map, [](const VSC_VK& e) { return e.Vsc == 0; });
    image.at[name] = w.Append(map, n * sizeof(VSC_VK));
    *field = Writer::Pointer<const VSC_VK>(image.at[name]);
  }

  std::vector<VK_TO_WCHAR_TABLE> index;
  // The list of tables ends at an entry whose pVkToWchars is null. That entry is kept in `index`
  // as the terminator.
  for (const VK_TO_WCHAR_TABLE* t = source.pVkToWcharTable;; ++t) {
    index.push_back(*t);
    if (t->pVkToWchars == nullptr) break;
    // Rows are cbSize bytes long. Counting stops at the first row whose first byte, the virtual
    // key, is 0, and that row is copied too.
    size_t rows = 0;
    const auto* row = reinterpret_cast<const uint8_t*>(t->pVkToWchars);
    while (row[rows * t->cbSize] != 0) ++rows;
    // Each table is named after its modification count, for example aVkToWch2 for a count of 2.
    const std::string name = "aVkToWch" + std::to_string(t->nModifications);
    image.at[name] = w.Append(row, (rows + 1) * t->cbSize);
    index.back().pVkToWchars = Writer::Pointer<const VK_TO_WCHARS1>(image.at[name]);
  }
  image.at["aVkToWcharTable"] = w.Append(index.data(), index.size() * sizeof(VK_TO_WCHAR_TABLE));
  top.pVkToWcharTable = Writer::Pointer<const VK_TO_WCHAR_TABLE>(image.at["aVkToWcharTable"]);

  // Dead keys end at an entry whose dwBoth is 0.
  const size_t dead =
      Writer::Count<DEADKEY>(source.pDeadKey, [](const DEADKEY& e) { return e.dwBoth == 0; });
  image.at["aDeadKey"] = w.Append(source.pDeadKey, dead * sizeof(DEADKEY));
  top.pDeadKey = Writer::Pointer<const DEADKEY>(image.at["aDeadKey"]);

  image.at["aKeyNames"] = w.Names(source.pKeyNames);
  top.pKeyNames = Writer::Pointer<const VSC_LPWSTR>(image.at["aKeyNames"]);
  image.at["aKeyNamesExt"] = w.Names(source.pKeyNamesExt);
  top.pKeyNamesExt = Writer::Pointer<const VSC_LPWSTR>(image.at["aKeyNamesExt"]);

  // The strings are appended first. Then the array of their addresses is appended, with a null
  // added at the end.
  std::vector<const KBD_WCHAR*> dead_names;
  for (const KBD_WCHAR* const* name = source.pKeyNamesDead; *name != nullptr; ++name) {
    dead_names.push_back(
        Writer::Pointer<const KBD_WCHAR>(w.Append(*name, Writer::StringBytes(*name))));
  }
  dead_names.push_back(nullptr);
  image.at["aKeyNamesDead"] =
      w.Append(dead_names.data(), dead_names.size() * sizeof(const KBD_WCHAR*));
  top.pKeyNamesDead = Writer::Pointer<const KBD_WCHAR* const>(image.at["aKeyNamesDead"]);

  // Runs last, once every pointer in `top` holds an image address. Until then, the first block
  // appended still holds the source's pointers.
  image.Put(image.tables(), top);
  return image;
}

}  // namespace testing_support
