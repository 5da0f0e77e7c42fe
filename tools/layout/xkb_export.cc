/*
 * Turns a layout's tables into XKB text: a full keymap for the X server, the files for an XKB
 * folder that the system's rules read, and a Compose file for the dead keys. An Exporter is used
 * once. Collect first gives each accent a dead keysym, then walks the scan codes and builds a
 * KeySymbols for each key, holding its key type and what each level sends; along the way it
 * records left-out keys and notes in result_. Export then writes the keymap and the Compose file,
 * while LayoutFiles writes the symbols, types and Compose files. Every file's header lists the
 * notes, so notes must be complete before a header is written.
 */
#include "tools/layout/xkb_export.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "layouts/common/layout_tables.h"
#include "layouts/common/virtual_keys.h"
#include "nt/keyboard/lookup.h"
#include "nt/keyboard/strokes.h"
#include "nt/keyboard/vk_names.h"
#include "tools/layout/glyphs.h"
#include "tools/layout/key_cells.h"
#include "tools/layout/xkb_keys.h"

namespace layout_tools {
namespace {

using nt::kbd::Prefix;
using nt::kbd::ScanCode;

// Key types in the keymap, spare ones included (see WriteKeymap).
constexpr int kTypesForTheXServer = 48;
// How many chained accents the Compose file follows.
constexpr int kMaxChain = 3;
// Evdev code 84, which no keyboard sends: the system's keycodes give its
// keycode to the key that binds AltGr's modifier, which must stay.
constexpr xkb_keycode_t kUnsentKeycode = 84 + 8;
constexpr char kExportTool[] = "station layout export-xkb";
constexpr char kInstallTool[] = "station layout install-xkb";
// IsMadeForLayout looks for "NAME" followed by kTitle and the prefix shared by both tool names, so
// files made by either tool are recognized.
constexpr char kTitle[] = ": made from the layout library's tables by \"";

// This file's own modifier bits; ModifierNames maps each bit to a real or a virtual XKB modifier.
enum Mod : unsigned { kShift = 1, kLock = 2, kNumLock = 4, kLevelThree = 8 };

// level maps a combination of bits within mask to a 1-based level, and level_names needs at least
// levels entries.
struct KeyType {
  const char* name;
  unsigned mask;
  int levels;
  int (*level)(unsigned mods);  // 1-based
  const char* level_names[8];
};

// Base is 1, Shift is 2, AltGr is 3 and Shift with AltGr is 4.
int FourLevels(bool shift, bool third) { return (third ? 3 : 1) + (shift ? 1 : 0); }

// Caps Lock acts as Shift on a CAPLOK row, except with AltGr; on other rows not at all.
const KeyType kPlain{"NT_PLAIN",
                     kShift | kLock | kLevelThree,
                     4,
                     [](unsigned m) { return FourLevels(m & kShift, m & kLevelThree); },
                     {"Base", "Shift", "AltGr", "Shift AltGr"}};
const KeyType kCapLok{"NT_CAPLOK",
                      kShift | kLock | kLevelThree,
                      4,
                      [](unsigned m) {
                        const bool third = m & kLevelThree;
                        // Lock inverts Shift unless AltGr is held: Lock alone gives 2, Lock with
                        // Shift gives 1, and Lock with AltGr gives 3.
                        return FourLevels(((m & kShift) != 0) != ((m & kLock) != 0 && !third),
                                          third);
                      },
                      {"Base", "Shift", "AltGr", "Shift AltGr"}};
// Levels 1-4: the key's own virtual key; 5-8: its digit, with Num Lock and without Shift.
const KeyType kKeypad{"NT_KEYPAD",
                      kShift | kLock | kNumLock | kLevelThree,
                      8,
                      [](unsigned m) {
                        const int level = FourLevels(m & kShift, m & kLevelThree);
                        // Num Lock adds 4 only when Shift is up: Num Lock with AltGr gives 7, and
                        // Num Lock with Shift gives 2.
                        return (m & kNumLock) != 0 && (m & kShift) == 0 ? level + 4 : level;
                      },
                      {"Base", "Shift", "AltGr", "Shift AltGr", "Num Lock", "Num Lock Shift",
                       "Num Lock AltGr", "Num Lock Shift AltGr"}};

// Num Lock and AltGr by their real modifiers (Mod2, Mod5), or by the virtual
// ones that a system's keymap binds to whichever real modifiers it uses.
std::string ModifierNames(unsigned mods, bool virtual_mods) {
  // For example, kShift|kLevelThree becomes "Shift+Mod5", or "Shift+LevelThree" with virtual_mods;
  // no bits at all become "none".
  std::string text;
  const std::pair<unsigned, const char*> names[] = {
      {kShift, "Shift"},
      {kLock, "Lock"},
      {kNumLock, virtual_mods ? "NumLock" : "Mod2"},
      {kLevelThree, virtual_mods ? "LevelThree" : "Mod5"}};
  for (const auto& [bit, name] : names) {
    if ((mods & bit) == 0) continue;
    if (!text.empty()) text += "+";
    text += name;
  }
  return text.empty() ? "none" : text;
}

void WriteType(std::ostream& out, const KeyType& type, bool virtual_mods) {
  out << "    type \"" << type.name << "\" {\n";
  out << "        modifiers = " << ModifierNames(type.mask, virtual_mods) << ";\n";
  // Counts through every nonzero combination up to mask and skips those with a bit outside it; for
  // kPlain, whose mask is 11, this skips 4 to 7. Only combinations whose level is not 1 are
  // written, because XKB gives Level1 to any combination a type leaves unmapped.
  for (unsigned mods = 1; mods <= type.mask; ++mods) {
    if ((mods & ~type.mask) != 0) continue;
    const int level = type.level(mods);
    if (level != 1) {
      out << "        map[" << ModifierNames(mods, virtual_mods) << "] = Level" << level << ";\n";
    }
  }
  for (int level = 0; level < type.levels; ++level) {
    out << "        level_name[Level" << level + 1 << "] = \"" << type.level_names[level]
        << "\";\n";
  }
  out << "    };\n";
}

// What one level of a key sends.
struct Symbol {
  xkb_keysym_t keysym = XKB_KEY_NoSymbol;
  char16_t c = 0;  // the character, or the accent of a dead keysym
  bool dead = false;
};

struct KeySymbols {
  XkbKey key = {};
  // A key without a type has a single level, written without any type.
  const KeyType* type = nullptr;  // null: one level
  std::vector<Symbol> levels = {};
  std::string comment = {};
};

class Exporter {
 public:
  Exporter(const nt::kbd::Layout& layout, std::string name, const char* tool)
      : layout_(layout), name_(std::move(name)), tool_(tool) {}

  // result_ is moved out, so this Exporter cannot produce a second export.
  XkbExport Export() {
    Collect();
    std::ostringstream keymap;
    WriteKeymap(keymap);
    result_.keymap = keymap.str();
    std::ostringstream compose;
    WriteCompose(compose);
    result_.compose = compose.str();
    return std::move(result_);
  }

  XkbLayoutFiles LayoutFiles(const std::string& description,
                             const std::map<xkb_keycode_t, std::string>& system_keycodes) {
    Collect();
    XkbLayoutFiles files;
    std::ostringstream symbols;
    // The symbols file comes before the Compose file because it adds notes, and these must appear
    // in the Compose file's header too. The types file has no header of notes.
    WriteSymbolsFile(symbols, description, system_keycodes);
    files.symbols = symbols.str();
    std::ostringstream types;
    WriteTypesFile(types);
    files.types = types.str();
    std::ostringstream compose;
    WriteCompose(compose);
    files.compose = compose.str();
    files.notes = std::move(result_.notes);
    return files;
  }

 private:
  // The accents' dead keysyms, and the keys with what each level sends.
  void Collect() {
    // An accent with no keysym is still kept in dead_keysyms; DeadOf and WriteCompose skip it.
    result_.dead_keysyms = AssignDeadKeysyms(layout_);
    for (const DeadKeysym& dead : result_.dead_keysyms) {
      if (dead.keysym == XKB_KEY_NoSymbol) {
        result_.notes.push_back("accent " + Describe(dead.accent) +
                                " has no dead keysym free: left out");
      } else if (dead.stand_in) {
        result_.notes.push_back(
            "accent " + Describe(dead.accent) +
            " has no dead keysym of its own in XKB: " + KeysymName(dead.keysym) + " stands for it");
      }
    }
    CollectKeys();
  }

  // An accent's code point followed by its glyph.
  static std::string Describe(char16_t c) { return CodePoint(c) + " " + Glyph(c); }

  std::string KeyTitle(ScanCode scan) const {
    std::string title = DescribeScanCode(scan);
    const std::string key_name = nt::kbd::ToUtf8(nt::kbd::KeyName(layout_, scan));
    if (!key_name.empty()) title += " \"" + key_name + "\"";
    return title;
  }

  // Returns the first entry for the accent that has a keysym, so a dead cell for an accent that
  // was left out gets no symbol.
  const DeadKeysym* DeadOf(char16_t accent) const {
    for (const DeadKeysym& dead : result_.dead_keysyms) {
      if (dead.accent == accent && dead.keysym != XKB_KEY_NoSymbol) return &dead;
    }
    return nullptr;
  }

  Symbol SymbolOf(ScanCode scan, const Cell& cell) const {
    switch (cell.kind) {
      case CellKind::kChar:
        return {CharacterKeysym(scan, cell.c), cell.c, false};
      case CellKind::kDead:
        if (const DeadKeysym* dead = DeadOf(cell.c)) return {dead->keysym, cell.c, true};
        // A dead key whose accent has no keysym yields an empty Symbol, which leaves that level
        // without a keysym.
        return {};
      case CellKind::kNone:
        break;
    }
    return {};
  }

  // Appends kLevels symbols, one for each level of vk on this key.
  void AddLevels(ScanCode scan, uint8_t vk, std::vector<Symbol>* levels) const {
    for (int level = 0; level < kLevels; ++level)
      levels->push_back(SymbolOf(scan, CellOf(layout_, vk, level, false)));
  }

  // Every scan code that yields a virtual key: plain, then E0, then E1.
  std::vector<ScanCode> ScanCodes() const {
    std::vector<ScanCode> scans;
    // Plain codes are limited to both the table's size and 0x80.
    for (size_t code = 0; code < layout_.scan_to_vk.size() && code < 0x80; ++code) {
      scans.push_back({static_cast<uint8_t>(code), Prefix::kNone});
    }
    // An E0 or E1 code is taken once even when several entries list it, and codes from 0x80 up are
    // skipped.
    for (auto [list, prefix] :
         {std::pair{&layout_.e0_to_vk, Prefix::kE0}, std::pair{&layout_.e1_to_vk, Prefix::kE1}}) {
      std::set<uint8_t> seen;
      for (const nt::kbd::ScanVk& entry : *list) {
        if (entry.scan < 0x80 && seen.insert(entry.scan).second)
          scans.push_back({entry.scan, prefix});
      }
    }
    return scans;
  }

  void CollectKeys() {
    const bool alt_gr = (layout_.locale_flags & KLLF_ALTGR) != 0;
    std::set<xkb_keycode_t> used;
    for (const ScanCode scan : ScanCodes()) {
      const uint16_t vkf = nt::kbd::VirtualKeyOf(layout_, scan);
      // The low byte is the virtual key, and the high byte holds flags such as KBDNUMPAD.
      const uint8_t vk = vkf & 0xFF;
      if (vk == nt::kbd::kNoKey || vk == 0) continue;
      const auto keycode = KeycodeOf(scan, vk);
      // A later scan code whose keycode is already taken is left out; because plain codes come
      // first, they win over E0 and E1 codes.
      if (!keycode || !used.insert(*keycode).second) {
        result_.left_out.push_back(scan);
        continue;
      }
      const XkbKey key{scan, *keycode};
      result_.keys.push_back(key);
      KeySymbols symbols{.key = key};
      symbols.comment = KeyTitle(scan) + ", " + nt::kbd::VirtualKeyName(vk);
      // A keypad key with a Num Lock digit gets the eight-level type: its own levels first, then
      // the digit's.
      const uint8_t digit = (vkf & KBDNUMPAD) != 0 ? nt::kbd::NumLockVirtualKey(vk) : 0;
      const nt::kbd::CharRow* row = layout_.RowOf(vk);
      if (digit != 0) {
        symbols.type = &kKeypad;
        if (row != nullptr) {
          AddLevels(scan, vk, &symbols.levels);
        } else {
          // Without a character row, level 0 gets the key's function keysym and the other own
          // levels stay empty, so the digit's levels still start after kLevels.
          symbols.levels.resize(kLevels);
          symbols.levels[0].keysym = FunctionKeysym(vkf, alt_gr);
        }
        AddLevels(scan, digit, &symbols.levels);
        symbols.comment += " / " + nt::kbd::VirtualKeyName(digit);
      } else if (row != nullptr) {
        symbols.type = (row->attributes & CAPLOK) != 0 ? &kCapLok : &kPlain;
        AddLevels(scan, vk, &symbols.levels);
      } else if (const xkb_keysym_t keysym = FunctionKeysym(vkf, alt_gr);
                 keysym != XKB_KEY_NoSymbol) {
        symbols.levels.push_back({keysym});
      } else {
        result_.notes.push_back("key " + KeyTitle(scan) + ": virtual key " +
                                nt::kbd::VirtualKeyName(vk) + " types nothing and has no keysym");
      }
      // A key with no keysym on any level is dropped from the symbols, though it stays in
      // result_.keys and in the keymap's keycodes.
      const bool any = std::any_of(symbols.levels.begin(), symbols.levels.end(),
                                   [](const Symbol& s) { return s.keysym != XKB_KEY_NoSymbol; });
      if (any) symbols_.push_back(std::move(symbols));
    }
    if (!result_.left_out.empty()) {
      std::string line = "left out, having no keycode of their own under Linux:";
      for (const ScanCode scan : result_.left_out) {
        line += " " + DescribeScanCode(scan) + " (" +
                nt::kbd::VirtualKeyName(nt::kbd::VirtualKeyOf(layout_, scan) & 0xFF) + ")";
      }
      result_.notes.push_back(line);
    }
  }

  void WriteHeader(std::ostream& out, const char* comment) const {
    // The first line becomes, for example, "// NAME: made from ... by "station layout
    // export-xkb"." followed by one comment line for each note.
    out << comment << " " << name_ << kTitle << tool_ << "\".\n";
    for (const std::string& note : result_.notes) out << comment << " " << note << "\n";
  }

  void WriteKeymap(std::ostream& out) const {
    WriteHeader(out, "//");
    // The keycodes are written in keycode order, while result_.keys keeps the order of the scan
    // codes.
    std::vector<XkbKey> by_keycode = result_.keys;
    std::sort(by_keycode.begin(), by_keycode.end(),
              [](const XkbKey& a, const XkbKey& b) { return a.keycode < b.keycode; });
    out << "xkb_keymap {\n";
    out << "xkb_keycodes \"" << name_ << "\" {\n    minimum = 8;\n    maximum = 255;\n";
    for (const XkbKey& key : by_keycode)
      out << "    " << KeycodeName(key.keycode) << " = " << key.keycode << ";\n";
    out << "    indicator 1 = \"Caps Lock\";\n    indicator 2 = \"Num Lock\";\n};\n\n";

    out << "xkb_types \"" << name_ << "\" {\n";
    // Types name the real modifiers that Num Lock (Mod2) and AltGr (Mod5) set:
    // the X server checks the types before virtual modifiers are bound.
    // The four types it requires come first, as it expects them.
    out << R"(    type "ONE_LEVEL" {
        modifiers = none;
        level_name[Level1] = "Any";
    };
    type "TWO_LEVEL" {
        modifiers = Shift;
        map[Shift] = Level2;
        level_name[Level1] = "Base";
        level_name[Level2] = "Shift";
    };
    type "ALPHABETIC" {
        modifiers = Shift+Lock;
        map[Shift] = Level2;
        map[Lock] = Level2;
        level_name[Level1] = "Base";
        level_name[Level2] = "Caps";
    };
    type "KEYPAD" {
        modifiers = Shift+Mod2;
        map[Shift] = Level2;
        map[Mod2] = Level2;
        level_name[Level1] = "Base";
        level_name[Level2] = "Number";
    };
)";
    // These use the real modifiers, for the reason given in the comment above.
    for (const KeyType* type : {&kPlain, &kCapLok, &kKeypad}) WriteType(out, *type, false);
    // The X server checks the keys' old types against the new list while it
    // takes a keymap (xkbcomp to a display), so a list shorter than the one
    // it has is refused: spare types keep the list as long as the usual ones.
    for (int spare = 7; spare < kTypesForTheXServer; ++spare) {
      out << "    type \"SPARE_" << spare
          << "\" { modifiers = none; level_name[Level1] = \"Any\"; };\n";
    }
    out << "};\n\n";

    out << R"(xkb_compat ")" << name_ << R"(" {
    virtual_modifiers NumLock,LevelThree,Alt,Super;
    interpret.useModMapMods = AnyLevel;
    interpret.repeat = False;
    interpret Shift_L { action = SetMods(modifiers=Shift); };
    interpret Shift_R { action = SetMods(modifiers=Shift); };
    interpret Control_L { action = SetMods(modifiers=Control); };
    interpret Control_R { action = SetMods(modifiers=Control); };
    interpret Alt_L { virtualModifier = Alt; action = SetMods(modifiers=Alt); };
    interpret Alt_R { virtualModifier = Alt; action = SetMods(modifiers=Alt); };
    interpret ISO_Level3_Shift { virtualModifier = LevelThree; useModMapMods = level1; action = SetMods(modifiers=LevelThree); };
    interpret Caps_Lock { action = LockMods(modifiers=Lock); };
    interpret Num_Lock { virtualModifier = NumLock; action = LockMods(modifiers=NumLock); };
    interpret Super_L { virtualModifier = Super; action = SetMods(modifiers=Super); };
    interpret Super_R { virtualModifier = Super; action = SetMods(modifiers=Super); };
    indicator "Caps Lock" { whichModState = Locked; modifiers = Lock; };
    indicator "Num Lock" { whichModState = Locked; modifiers = NumLock; };
};

)";
    out << "xkb_symbols \"" << name_ << "\" {\n    name[Group1] = \"" << name_ << "\";\n";
    std::map<std::string, std::vector<std::string>> modifier_map;
    for (const KeySymbols& symbols : symbols_) {
      out << "    // " << symbols.comment << "\n";
      out << "    key " << KeycodeName(symbols.key.keycode) << " { ";
      if (symbols.type != nullptr) out << "type = \"" << symbols.type->name << "\", ";
      out << "symbols[Group1] = [ " << LevelList(symbols.levels) << " ] };\n";
      // The modifier map is chosen by each key's first-level keysym; std::map writes the modifiers
      // sorted by name.
      const char* real = RealModifier(symbols.levels[0].keysym);
      if (real != nullptr) modifier_map[real].push_back(KeycodeName(symbols.key.keycode));
    }
    for (const auto& [modifier, keys] : modifier_map) {
      out << "    modifier_map " << modifier << " { ";
      for (size_t i = 0; i < keys.size(); ++i) out << (i ? ", " : "") << keys[i];
      out << " };\n";
    }
    out << "};\n};\n";
  }

  void WriteTypesFile(std::ostream& out) const {
    out << "// " << name_ << kTitle << tool_ << "\".\n";
    out << "default xkb_types \"basic\" {\n    virtual_modifiers NumLock,LevelThree;\n";
    // On virtual modifiers, which the system's keymaps bind to whichever real ones they use.
    for (const KeyType* type : {&kPlain, &kCapLok, &kKeypad}) WriteType(out, *type, true);
    out << "};\n";
  }

  // One group of symbols that the system's rules put after its own: its
  // keycodes' names, its key types for keys we leave untyped, and its
  // modifier map, which binds the modifier keys by their keysyms.
  void WriteSymbolsFile(std::ostream& out, const std::string& description,
                        const std::map<xkb_keycode_t, std::string>& system_keycodes) {
    // The key lines are buffered because this loop adds notes, and the header that lists the notes
    // has to be written afterwards.
    std::ostringstream keys;
    for (const KeySymbols& symbols : symbols_) {
      const xkb_keycode_t keycode = symbols.key.keycode;
      const auto name = system_keycodes.find(keycode);
      // Checked before the name lookup, so such a key is left out even if the system's keycodes
      // name it.
      if (keycode == kUnsentKeycode) {
        result_.notes.push_back("key " + KeyTitle(symbols.key.scan) +
                                " left out: its keycode binds AltGr in the system's keymaps");
        continue;
      }
      if (name == system_keycodes.end()) {
        result_.notes.push_back("key " + KeyTitle(symbols.key.scan) +
                                " left out: the system's keycodes have no keycode " +
                                std::to_string(keycode));
        continue;
      }
      keys << "    // " << symbols.comment << "\n";
      keys << "    key <" << name->second << "> { ";
      // An explicit type also cuts off the levels the system gives the key
      // beyond its own: AltGr's key must not keep the Meta_R of right Alt.
      const char* type = symbols.type != nullptr ? symbols.type->name : nullptr;
      if (type == nullptr && symbols.levels[0].keysym == XKB_KEY_ISO_Level3_Shift) {
        type = "ONE_LEVEL";
      }
      if (type != nullptr) keys << "type[Group1] = \"" << type << "\", ";
      // Where the system's rules define the key too (the keypad, Tab,
      // Return), its keysyms would show through a level without one of ours:
      // VoidSymbol says there is none.
      std::vector<Symbol> levels = symbols.levels;
      // Only typed keys are padded: resize adds empty symbols up to the type's level count, and
      // every empty symbol then becomes VoidSymbol.
      if (symbols.type != nullptr) {
        levels.resize(static_cast<size_t>(symbols.type->levels));
        for (Symbol& level : levels) {
          if (level.keysym == XKB_KEY_NoSymbol) level.keysym = XKB_KEY_VoidSymbol;
        }
      }
      keys << "symbols[Group1] = [ " << LevelList(levels) << " ] };\n";
    }
    WriteHeader(out, "//");
    out << "default xkb_symbols \"basic\" {\n";
    // The description is quoted with escapes, so a quote or a control character in it cannot end
    // the string early.
    out << "    name[Group1] = " << Quote(nt::kbd::FromUtf8(description)) << ";\n";
    out << keys.str() << "};\n";
  }

  // The keysyms of the levels, up to the last that has one.
  static std::string LevelList(const std::vector<Symbol>& levels) {
    // Trailing levels without a keysym are dropped, but at least one is kept: a, A, none, none is
    // written as "a, A".
    size_t count = levels.size();
    while (count > 1 && levels[count - 1].keysym == XKB_KEY_NoSymbol) --count;
    std::string list;
    for (size_t i = 0; i < count; ++i) list += (i ? ", " : "") + KeysymName(levels[i].keysym);
    return list;
  }

  static const char* RealModifier(xkb_keysym_t keysym) {
    switch (keysym) {
      case XKB_KEY_Shift_L:
      case XKB_KEY_Shift_R:
        return "Shift";
      case XKB_KEY_Caps_Lock:
        return "Lock";
      case XKB_KEY_Control_L:
      case XKB_KEY_Control_R:
        return "Control";
      case XKB_KEY_Alt_L:
      case XKB_KEY_Alt_R:
        return "Mod1";
      case XKB_KEY_Num_Lock:
        return "Mod2";
      case XKB_KEY_Super_L:
      case XKB_KEY_Super_R:
        return "Mod4";
      case XKB_KEY_ISO_Level3_Shift:
        return "Mod5";
      default:
        return nullptr;
    }
  }

  // Quotes and backslashes are preceded by a backslash, and control characters become three-digit
  // octal escapes, so a tab (0x09) becomes \011.
  static std::string Quote(const std::u16string& text) {
    std::string out = "\"";
    for (char16_t c : text) {
      if (c == u'"' || c == u'\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c < 0x20 || c == 0x7F) {
        char octal[8];
        // Eight bytes hold the backslash, three octal digits and the terminator.
        std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(c));
        out += octal;
      } else {
        out += nt::kbd::ToUtf8(std::u16string(1, c));
      }
    }
    return out + "\"";
  }

  void WriteCompose(std::ostream& out) const {
    WriteHeader(out, "#");
    // What follows a dead key: every keysym with a character that the keymap
    // has, and every dead keysym on a key (which stands for its accent).
    std::map<xkb_keysym_t, char16_t> next;
    // emplace keeps the first character seen for each keysym; the map orders keysyms by value.
    std::set<xkb_keysym_t> on_keys;
    for (const KeySymbols& symbols : symbols_) {
      for (const Symbol& symbol : symbols.levels) {
        if (symbol.keysym == XKB_KEY_NoSymbol || symbol.c == 0) continue;
        next.emplace(symbol.keysym, symbol.c);
        if (symbol.dead) on_keys.insert(symbol.keysym);
      }
    }
    for (const DeadKeysym& dead : result_.dead_keysyms) {
      if (dead.keysym == XKB_KEY_NoSymbol) continue;
      // An accent that no key types still gets its table's compositions but not the other keys'
      // characters.
      const bool reached = on_keys.count(dead.keysym) != 0;
      out << "\n# " << Describe(dead.accent);
      const std::u16string name = nt::kbd::DeadKeyName(layout_, dead.accent);
      if (!name.empty()) out << " \"" << nt::kbd::ToUtf8(name) << "\"";
      out << " as " << KeysymName(dead.keysym) << (reached ? "" : ": no key types it") << "\n";
      // Its compositions in table order, then the keys it does not combine with.
      std::set<xkb_keysym_t> written;
      // Each table entry's base is matched to every keysym that types it, and when the keymap has
      // none the keysym comes from the base's code point. written keeps a keysym from getting two
      // lines under one accent.
      for (const nt::kbd::DeadKey& entry : layout_.dead_keys) {
        if (entry.accent != dead.accent) continue;
        std::vector<xkb_keysym_t> keysyms;
        for (const auto& [keysym, c] : next) {
          if (c == entry.base) keysyms.push_back(keysym);
        }
        if (keysyms.empty()) keysyms.push_back(xkb_utf32_to_keysym(entry.base));
        for (xkb_keysym_t keysym : keysyms) {
          if (written.insert(keysym).second)
            Entry(out, {dead.keysym}, dead.accent, keysym, entry.base, 1);
        }
      }
      if (!reached) continue;
      // Every other keysym that has a character gets a line typing the accent and that character,
      // through Entry with no composition found.
      for (const auto& [keysym, c] : next) {
        if (written.insert(keysym).second) Entry(out, {dead.keysym}, dead.accent, keysym, c, 1);
      }
    }
  }

  // The line for `accent` (waiting after `prefix`) followed by `keysym`, which types `c`.
  void Entry(std::ostream& out, std::vector<xkb_keysym_t> prefix, char16_t accent,
             xkb_keysym_t keysym, char16_t c, int depth) const {
    prefix.push_back(keysym);
    const nt::kbd::DeadKey* entry = layout_.Compose(accent, c);
    // A chained entry's composed character is itself an accent, so every keysym with a character
    // may follow it. At depth kMaxChain nothing is written, which ends the recursion.
    if (entry != nullptr && (entry->flags & DEADKEY_CHAINED) != 0) {
      if (depth >= kMaxChain) return;
      std::set<xkb_keysym_t> seen;
      for (const KeySymbols& symbols : symbols_) {
        for (const Symbol& symbol : symbols.levels) {
          if (symbol.keysym != XKB_KEY_NoSymbol && symbol.c != 0 &&
              seen.insert(symbol.keysym).second) {
            Entry(out, prefix, entry->composed, symbol.keysym, symbol.c, depth + 1);
          }
        }
      }
      return;
    }
    // Without a composition, the line types the accent followed by the character.
    const std::u16string text =
        entry != nullptr ? std::u16string(1, entry->composed) : std::u16string{accent, c};
    for (xkb_keysym_t k : prefix) out << "<" << KeysymName(k) << "> ";
    out << ": " << Quote(text) << "\n";
  }

  const nt::kbd::Layout& layout_;
  std::string name_;
  std::string tool_;
  XkbExport result_;
  std::vector<KeySymbols> symbols_;
};

}  // namespace

std::string DescribeScanCode(ScanCode scan) {
  // Sixteen bytes hold the longest text, such as "e0 0x38", with room left over.
  char text[16];
  std::snprintf(text, sizeof text, "%s0x%02x",
                scan.prefix == Prefix::kE0   ? "e0 "
                : scan.prefix == Prefix::kE1 ? "e1 "
                                             : "",
                scan.code);
  return text;
}

XkbExport ExportXkb(const nt::kbd::Layout& layout, const std::string& name) {
  return Exporter(layout, name, kExportTool).Export();
}

XkbLayoutFiles ExportXkbLayoutFiles(const nt::kbd::Layout& layout, const std::string& name,
                                    const std::string& description,
                                    const std::map<xkb_keycode_t, std::string>& system_keycodes) {
  return Exporter(layout, name, kInstallTool).LayoutFiles(description, system_keycodes);
}

bool IsMadeForLayout(const std::string& contents, const std::string& name) {
  const std::string title = name + kTitle + "station layout ";
  // The file must begin with "// " or "# " directly followed by the title; the second comparison
  // is reached only when the first has matched, so the contents are long enough for its start
  // position.
  for (const char* comment : {"// ", "# "}) {
    if (contents.compare(0, std::strlen(comment), comment) == 0 &&
        contents.compare(std::strlen(comment), title.size(), title) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace layout_tools
