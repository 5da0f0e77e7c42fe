/*
 * Reads and writes registry .reg text. ParseRegFile decodes a UTF-16LE or UTF-8 body, checks the
 * REGEDIT4 or version 5 header, and lets Parser turn each key and value line into a RegEdit,
 * checking names, depths and data before anything reaches a registry. ApplyRegEdits applies the
 * edits of each hive inside nested transactions, so a failure leaves both hives as they were
 * except when the outer commit alone fails. ExportRegFile walks a key tree with an explicit stack
 * and writes REGEDIT4 text, where ValueLine formats each value so that parsing it gives back the
 * same type and bytes.
 */
#include "nt/reg_file.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

#include "nt/errors.h"
#include "nt/reg_key.h"
#include "nt/utf8.h"

namespace nt {
namespace {

constexpr std::string_view kRegedit4 = "REGEDIT4";
constexpr std::string_view kVersion5 = "Windows Registry Editor Version 5.00";

// Tells a bad surrogate apart from a cut final unit, so the error text can name which one it is.
enum class Utf16 { kGood, kLoneSurrogate, kOddByte };

// UTF-16LE to UTF-8. On a lone surrogate or an odd last byte, `out` holds the
// text before it.
Utf16 Utf16ToUtf8(std::string_view bytes, std::string* out) {
  out->clear();
  auto unit = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
  };
  // A trailing odd byte is left out of the loop and reported after the rest decodes.
  const size_t even = bytes.size() & ~size_t{1};
  for (size_t i = 0; i < even; i += 2) {
    uint32_t code = unit(i);
    if (code >= 0xD800 && code < 0xDC00) {
      // A high surrogate needs a whole following unit, so i + 3 must lie inside the even length.
      if (i + 3 >= even) return Utf16::kLoneSurrogate;
      const uint32_t low = unit(i + 2);
      if (low < 0xDC00 || low >= 0xE000) return Utf16::kLoneSurrogate;
      // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    } else if (code >= 0xDC00 && code < 0xE000) {
      return Utf16::kLoneSurrogate;
    }
    AppendUtf8(static_cast<char32_t>(code), out);
  }
  return even == bytes.size() ? Utf16::kGood : Utf16::kOddByte;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void SkipBlanks(std::string_view* text) {
  while (!text->empty() && (text->front() == ' ' || text->front() == '\t')) text->remove_prefix(1);
}

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

class Parser {
 public:
  // Splits at LF only; a CR at a line's end is trimmed per line, and text ending in LF yields a
  // last empty line, which Run skips.
  Parser(std::string_view text, bool version5, std::vector<RegEdit>* edits)
      : version5_(version5), edits_(edits) {
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      lines_.push_back(text.substr(start, end - start));
      start = end + 1;
    }
  }

  bool Run(std::string* error, int* error_line) {
    // Index 0 is the header, which ParseRegFile has already checked.
    for (line_ = 1; line_ < static_cast<int>(lines_.size()); ++line_) {
      std::string_view text = TrimRight(lines_[line_]);
      SkipBlanks(&text);
      std::string reason;
      bool ok = true;
      if (text.empty() || text.front() == ';') continue;
      if (text.front() == '[') {
        ok = KeyLine(text, &reason);
      } else if (text.front() == '"' || text.front() == '@') {
        ok = ValueLine(text, &reason);
      } else {
        ok = false;
        reason = "expected a [key] or a value";
      }
      if (!ok) {
        *error = "line " + std::to_string(line_ + 1) + ": " + reason;
        if (error_line) *error_line = line_ + 1;
        return false;
      }
    }
    return true;
  }

 private:
  // What the registry would refuse of a key path, found before anything is applied.
  static bool CheckKeyPath(std::string_view path, std::string* error) {
    // Counts components: "a\b" has depth 2, and each component's length is checked before the
    // depth grows.
    size_t depth = 0;
    while (!path.empty()) {
      const size_t end = path.find('\\');
      // substr(0, npos) is the whole remainder, so the last component is checked too.
      if (path.substr(0, end).size() > kMaxKeyNameLength) {
        *error = "a key name longer than " + std::to_string(kMaxKeyNameLength) + " characters";
        return false;
      }
      if (++depth > kMaxRegFileDepth) {
        *error = "a key path deeper than " + std::to_string(kMaxRegFileDepth) + " levels";
        return false;
      }
      if (end == std::string_view::npos) break;
      path.remove_prefix(end + 1);
    }
    return true;
  }

  bool KeyLine(std::string_view text, std::string* error) {
    if (text.back() != ']') {
      *error = "a key line must end with ]";
      return false;
    }
    // Drops the brackets; "[]" leaves empty text for ParseKeyName to judge.
    text = text.substr(1, text.size() - 2);
    const bool remove = !text.empty() && text.front() == '-';
    // A leading '-' marks deletion of the key and the tree under it.
    if (remove) text.remove_prefix(1);
    RegEdit edit;
    edit.line = line_ + 1;
    // The registry's calls take names up to a zero: one inside would cut the name short.
    if (text.find('\0') != std::string_view::npos) {
      *error = "a NUL character in the key path";
      return false;
    }
    if (!ParseKeyName(text, &edit.root, &edit.path)) {
      *error = "unknown root key in \"" + std::string(text) + "\"";
      return false;
    }
    // A doubled or leading backslash would mean an empty component.
    if (edit.path.find("\\\\") != std::string::npos ||
        (!edit.path.empty() && edit.path[0] == '\\')) {
      *error = "empty key name in \"" + std::string(text) + "\"";
      return false;
    }
    if (remove && edit.path.empty()) {
      *error = "a root key cannot be deleted";
      return false;
    }
    if (!CheckKeyPath(edit.path, error)) return false;
    edit.kind = remove ? RegEdit::Kind::kDeleteKey : RegEdit::Kind::kCreateKey;
    // Values after a deleted key have no key to go to, so have_key_ is cleared and such lines
    // fail.
    have_key_ = !remove;
    // Each later value line starts from a copy of this edit, which gives it the root and path.
    key_ = edit;
    edits_->push_back(std::move(edit));
    return true;
  }

  bool ValueLine(std::string_view text, std::string* error) {
    if (!have_key_) {
      *error = "a value outside of a key";
      return false;
    }
    RegEdit edit = key_;
    edit.line = line_ + 1;
    // '@' is the default value and keeps the empty name.
    if (text.front() == '@') {
      text.remove_prefix(1);
    } else if (!Quoted(&text, &edit.name, error)) {
      return false;
    }
    if (edit.name.find('\0') != std::string::npos) {
      *error = "a NUL character in the value name";
      return false;
    }
    if (edit.name.size() > kMaxValueNameLength) {
      *error = "a value name longer than " + std::to_string(kMaxValueNameLength) + " characters";
      return false;
    }
    SkipBlanks(&text);
    if (text.empty() || text.front() != '=') {
      *error = "expected = after the value name";
      return false;
    }
    text.remove_prefix(1);
    SkipBlanks(&text);
    if (!Data(text, &edit, error)) return false;
    edits_->push_back(std::move(edit));
    return true;
  }

  // A double-quoted text with \\ and \" escapes; `text` moves past it.
  bool Quoted(std::string_view* text, std::string* out, std::string* error) {
    out->clear();
    // Starts after the opening quote, which the callers have seen at index 0.
    size_t i = 1;
    for (; i < text->size() && (*text)[i] != '"'; ++i) {
      char c = (*text)[i];
      if (c == '\\') {
        if (i + 1 >= text->size() || ((*text)[i + 1] != '\\' && (*text)[i + 1] != '"')) {
          *error = "a backslash in quotes must precede \\ or \"";
          return false;
        }
        c = (*text)[++i];
      }
      *out += c;
    }
    if (i >= text->size()) {
      *error = "text without its closing quote";
      return false;
    }
    // Consumes the closing quote too.
    text->remove_prefix(i + 1);
    return true;
  }

  bool Data(std::string_view text, RegEdit* edit, std::string* error) {
    // Only a bare "-" deletes; any other data sets the value.
    if (text == "-") {
      edit->kind = RegEdit::Kind::kDeleteValue;
      return true;
    }
    edit->kind = RegEdit::Kind::kSetValue;
    if (text.empty()) {
      *error = "no value data after =";
      return false;
    }
    if (text.front() == '"') {
      if (!Quoted(&text, &edit->data, error)) return false;
      if (!text.empty()) {
        *error = "unexpected text after the closing quote";
        return false;
      }
      edit->type = REG_SZ;
      // REG_SZ keeps its terminating zero, the form ExportsAsText expects back.
      edit->data += '\0';
      return true;
    }
    if (text.starts_with("dword:")) {
      text.remove_prefix(6);
      uint32_t number = 0;
      // At most eight digits, so the shifts never overflow 32 bits.
      if (text.empty() || text.size() > 8) {
        *error = "dword: needs one to eight hexadecimal digits";
        return false;
      }
      for (char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) {
          *error = "dword: needs one to eight hexadecimal digits";
          return false;
        }
        number = number << 4 | static_cast<uint32_t>(digit);
      }
      edit->type = REG_DWORD;
      // Stored little-endian: dword:00000102 gives the bytes 02 01 00 00.
      for (int i = 0; i < 4; ++i) edit->data += static_cast<char>(number >> (8 * i) & 0xFF);
      return true;
    }
    if (text.starts_with("hex:")) {
      text.remove_prefix(4);
      edit->type = REG_BINARY;
    } else if (text.starts_with("hex(")) {
      text.remove_prefix(4);
      const size_t close = text.find("):");
      uint32_t type = 0;
      // close == 0 is "hex():" with no digits; more than eight digits would overflow the 32-bit
      // type.
      if (close == 0 || close == std::string_view::npos || close > 8) {
        *error = "hex(n): needs a hexadecimal type number";
        return false;
      }
      for (char c : text.substr(0, close)) {
        const int digit = HexDigit(c);
        if (digit < 0) {
          *error = "hex(n): needs a hexadecimal type number";
          return false;
        }
        type = type << 4 | static_cast<uint32_t>(digit);
      }
      text.remove_prefix(close + 2);
      edit->type = type;
    } else {
      *error = "unrecognised value data";
      return false;
    }
    if (!HexBytes(text, &edit->data, error)) return false;
    // Version 5 files hold hex(1), hex(2) and hex(7) text as UTF-16LE bytes, which are stored as
    // UTF-8; hex: binary data and REGEDIT4 files keep their bytes.
    if (version5_ &&
        (edit->type == REG_SZ || edit->type == REG_EXPAND_SZ || edit->type == REG_MULTI_SZ)) {
      std::string narrow;
      if (Utf16ToUtf8(edit->data, &narrow) != Utf16::kGood) {
        *error = "text data that is not UTF-16";
        return false;
      }
      edit->data = std::move(narrow);
    }
    return true;
  }

  // "xx,xx,..." with a trailing backslash continuing on the next line.
  bool HexBytes(std::string_view text, std::string* out, std::string* error) {
    for (;;) {
      SkipBlanks(&text);
      if (text.empty()) return true;
      // A lone backslash continues the bytes on the next raw line and moves line_ there, so later
      // errors name that line.
      if (text == "\\") {
        if (++line_ >= static_cast<int>(lines_.size())) {
          *error = "the file ends inside hex data";
          --line_;
          return false;
        }
        text = TrimRight(lines_[line_]);
        continue;
      }
      if (text.size() < 2 || HexDigit(text[0]) < 0 || HexDigit(text[1]) < 0) {
        *error = "expected two hexadecimal digits";
        return false;
      }
      *out += static_cast<char>(HexDigit(text[0]) << 4 | HexDigit(text[1]));
      text.remove_prefix(2);
      SkipBlanks(&text);
      // Data that ends after a byte without a comma ends the value.
      if (text.empty()) return true;
      if (text.front() == ',') {
        text.remove_prefix(1);
        SkipBlanks(&text);
        if (text.empty()) {
          *error = "a comma ends the hex data";
          return false;
        }
      } else if (text != "\\") {
        *error = "expected a comma between bytes";
        return false;
      }
    }
  }

  bool version5_;
  std::vector<RegEdit>* edits_;
  std::vector<std::string_view> lines_;
  int line_ = 0;  // index into lines_; reported from 1
  bool have_key_ = false;
  // The last key line's edit, the template for value edits until the next key line.
  RegEdit key_;
};

std::string Escape(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Text that reads back as the same bytes: one terminating zero, none inside,
// and no line break.
bool ExportsAsText(std::string_view data) {
  // REG_SZ without a terminating zero, with a zero inside, or with a line break would not read
  // back the same from a quoted line, so it goes out as hex(1).
  if (data.empty() || data.back() != '\0') return false;
  return data.substr(0, data.size() - 1).find_first_of(std::string_view("\0\r\n", 3)) ==
         std::string_view::npos;
}

std::string ValueLine(const std::string& name, DWORD type, const std::string& data) {
  std::string line = name.empty() ? "@=" : Escape(name) + "=";
  if (type == REG_SZ && ExportsAsText(data)) {
    return line + Escape(std::string_view(data).substr(0, data.size() - 1));
  }
  // Only exactly four bytes print as a dword; any other length keeps its bytes as hex(4).
  if (type == REG_DWORD && data.size() == 4) {
    uint32_t number = 0;
    // Reassembles little-endian: bytes 02 01 00 00 give 0x00000102, printed as dword:00000102.
    for (int i = 3; i >= 0; --i) number = number << 8 | static_cast<unsigned char>(data[i]);
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", number);
    return line + text;
  }
  char prefix[24];
  if (type == REG_BINARY) {
    std::snprintf(prefix, sizeof prefix, "hex:");
  } else {
    // The type is written in hexadecimal, which Data reads back digit by digit.
    std::snprintf(prefix, sizeof prefix, "hex(%x):", type);
  }
  line += prefix;
  // Wrapped before 80 columns, continued lines indented by two blanks.
  size_t column = line.size();
  for (size_t i = 0; i < data.size(); ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(data[i]));
    const bool last = i + 1 == data.size();
    // A byte that is not last takes three columns ("xx,") and the last one takes two; wrapping
    // beyond 78 leaves room for the backslash before column 80.
    if (column + (last ? 2 : 3) > 78) {
      // The backslash follows the comma, which HexBytes takes as a lone "\" after skipping blanks.
      line += "\\\n  ";
      column = 2;
    }
    line += byte;
    if (!last) line += ',';
    column += last ? 2 : 3;
  }
  return line;
}

// The line of `name` and the lines of its values.
LONG ExportValues(const RegKey& key, const std::string& name, std::string* text) {
  *text += "[" + name + "]\n";
  RegValue value;
  for (DWORD i = 0;; ++i) {
    // Reads values by index until ERROR_NO_MORE_ITEMS; any other error ends the export.
    const LONG rc = key.ValueAt(i, &value);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return rc;
    *text += ValueLine(value.name, value.type, value.data) + "\n";
  }
  *text += "\n";
  return ERROR_SUCCESS;
}

std::string KeyName(HKEY root, const std::string& path) {
  return path.empty() ? RootName(root) : RootName(root) + "\\" + path;
}

size_t Depth(const std::string& path) {
  // Components are counted as backslashes plus one: "A\B" is 2, and the root itself is 0.
  return path.empty() ? 0 : static_cast<size_t>(std::count(path.begin(), path.end(), '\\')) + 1;
}

LONG ApplyEdit(Registry& registry, const RegEdit& edit) {
  RegKey key;
  switch (edit.kind) {
    case RegEdit::Kind::kCreateKey:
    case RegEdit::Kind::kSetValue: {
      if (LONG e = RegKey::Create(registry, edit.root, edit.path, &key)) return e;
      // A key line only ensures that the key exists; a value line creates its key too and then
      // sets the value.
      if (edit.kind == RegEdit::Kind::kCreateKey) return ERROR_SUCCESS;
      return key.Set(edit.name, edit.type, edit.data);
    }
    case RegEdit::Kind::kDeleteKey: {
      const LONG rc = DeleteKeyTree(registry, edit.root, edit.path);
      // Deleting a key or value that is not there counts as success.
      return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
    }
    case RegEdit::Kind::kDeleteValue: {
      LONG rc = RegKey::Open(registry, edit.root, edit.path, KEY_ALL_ACCESS, &key);
      if (rc == ERROR_SUCCESS) rc = key.DeleteValue(edit.name);
      return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
    }
  }
  // Reached only for a kind outside the four cases.
  return ERROR_INVALID_PARAMETER;
}

// The line of a malformed UTF-16 file that holds what is wrong: the one after
// the last line break of the text decoded before it.
int LineAfter(std::string_view decoded) {
  return 1 + static_cast<int>(std::count(decoded.begin(), decoded.end(), '\n'));
}

}  // namespace

bool ParseRegFile(std::string_view bytes, std::vector<RegEdit>* edits, std::string* error,
                  int* error_line) {
  // Cleared on entry and on failure, so a failed parse leaves no edits.
  edits->clear();
  auto fail = [&](int line, const std::string& reason) {
    *error = "line " + std::to_string(line) + ": " + reason;
    if (error_line) *error_line = line;
    return false;
  };
  std::string decoded;
  bool wide = false;
  // FF FE is the UTF-16LE byte-order mark, and the rest is decoded whole before parsing.
  if (bytes.starts_with("\xFF\xFE")) {
    switch (Utf16ToUtf8(bytes.substr(2), &decoded)) {
      case Utf16::kGood:
        break;
      case Utf16::kLoneSurrogate:
        return fail(LineAfter(decoded), "the file is not valid UTF-16");
      case Utf16::kOddByte:
        return fail(LineAfter(decoded), "the file ends in half a UTF-16 character");
    }
    // bytes now views `decoded`, which lives until the parse ends.
    bytes = decoded;
    wide = true;
  } else if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
  }
  // The header is the first line up to LF, with trailing blanks and CR dropped.
  const std::string_view header = TrimRight(bytes.substr(0, bytes.find('\n')));
  bool version5 = false;
  if (header == kVersion5) {
    version5 = true;
  } else if (wide) {
    return fail(1, "expected \"" + std::string(kVersion5) + "\"");
  } else if (header != kRegedit4) {
    return fail(
        1, "expected \"" + std::string(kRegedit4) + "\" or \"" + std::string(kVersion5) + "\"");
  }
  Parser parser(bytes, version5, edits);
  if (parser.Run(error, error_line)) return true;
  edits->clear();
  return false;
}

LONG ApplyRegEdits(Registry& registry, const std::vector<RegEdit>& edits, std::string* error) {
  std::vector<HKEY> hives;
  // Machine before user: the order in which the transactions nest.
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    if (std::any_of(edits.begin(), edits.end(),
                    [root](const RegEdit& edit) { return edit.root == root; })) {
      hives.push_back(root);
    }
  }
  // The hives' transactions nest: the machine hive's stays open while the
  // user hive's runs and commits, so that a failure anywhere before that
  // last commit leaves both hives as they were.
  const RegEdit* failed = nullptr;
  HKEY failed_hive = nullptr;
  std::vector<HKEY> committed;
  // Recursion makes the nesting: hive i's transaction applies its edits and then runs hive i + 1's
  // whole transaction before it returns.
  std::function<LONG(size_t)> apply = [&](size_t i) -> LONG {
    if (i == hives.size()) return ERROR_SUCCESS;
    const LONG rc = registry.Transact(hives[i], [&]() -> LONG {
      for (const RegEdit& edit : edits) {
        if (edit.root != hives[i]) continue;
        if (LONG e = ApplyEdit(registry, edit)) {
          failed = &edit;
          return e;
        }
      }
      // The inner hive's result becomes this body's result, so an inner failure fails the outer
      // transaction as well.
      return apply(i + 1);
    });
    if (rc == ERROR_SUCCESS) {
      // Inner hives finish first, so the user hive comes before the machine hive in committed.
      committed.push_back(hives[i]);
    } else if (failed_hive == nullptr) {
      // The innermost failing hive returns first and is the one recorded.
      failed_hive = hives[i];
    }
    return rc;
  };
  const LONG rc = apply(0);
  if (rc == ERROR_SUCCESS) return ERROR_SUCCESS;
  const std::string reason = DescribeError(static_cast<DWORD>(rc));
  // failed is set only when an edit itself failed; otherwise a transaction itself failed.
  if (failed != nullptr) {
    *error = "cannot apply line " + std::to_string(failed->line) + " to " +
             KeyName(failed->root, failed->path) + ": " + reason;
  } else {
    *error = "cannot apply the edits of " + RootName(failed_hive) + ": " + reason;
  }
  if (committed.empty()) {
    *error += " Nothing was applied.";
  } else {
    // Only the outer hive's own commit failed, after the inner one's.
    *error += " The edits of " + RootName(committed.front()) + " were applied all the same.";
  }
  return rc;
}

LONG ExportRegFile(Registry& registry, HKEY root, const std::string& path, std::string* text,
                   std::string* error) {
  std::string stored;
  // Exported names use `stored`, the path that StoredKeyPath gives for `path`.
  if (LONG e = StoredKeyPath(registry, root, path, &stored)) return e;
  // A walk with one open key per level on a stack of our own, so that no key
  // is too deep for it; a .reg file holds no key deeper than import takes.
  struct Level {
    RegKey key;
    size_t name_length;  // of `name` down to this key
    DWORD next = 0;      // the subkey to go down to next
  };
  std::vector<Level> levels(1);
  if (LONG e = RegKey::Open(registry, root, path, KEY_READ, &levels[0].key)) return e;
  std::string name = KeyName(root, stored);
  levels[0].name_length = name.size();
  // The start key's own depth; each open level adds one below it.
  const size_t depth = Depth(stored);
  auto too_deep = [&](const std::string& what) {
    if (error != nullptr) {
      *error = what + " is deeper than " + std::to_string(kMaxRegFileDepth) +
               " levels, more than a .reg file holds";
    }
    return ERROR_FILENAME_EXCED_RANGE;
  };
  if (depth > kMaxRegFileDepth) return too_deep("the key");
  *text = std::string(kRegedit4) + "\n\n";
  if (LONG e = ExportValues(levels[0].key, name, text)) return e;
  while (!levels.empty()) {
    std::string child;
    // next indexes the parent's subkeys, so the walk is depth-first and each key's section comes
    // before those of its subkeys.
    const LONG rc = levels.back().key.SubkeyName(levels.back().next, &child);
    if (rc == ERROR_NO_MORE_ITEMS) {
      levels.pop_back();
      // Cutting back to the parent's length drops the "\child" suffix of the finished child.
      if (!levels.empty()) name.resize(levels.back().name_length);
      continue;
    }
    if (rc != ERROR_SUCCESS) return rc;
    ++levels.back().next;
    // levels[0] is the start key, so the child's depth is depth + levels.size(): with the start
    // key at depth 3 and two levels open, the child is at depth 5.
    if (depth + levels.size() > kMaxRegFileDepth) return too_deep("a key below it");
    Level next;
    if (LONG e = levels.back().key.Open(child, KEY_READ, &next.key)) return e;
    name += "\\" + child;
    next.name_length = name.size();
    if (LONG e = ExportValues(next.key, name, text)) return e;
    // Pushed after its values are written, so its own subkeys are exported next.
    levels.push_back(std::move(next));
  }
  return ERROR_SUCCESS;
}

}  // namespace nt
