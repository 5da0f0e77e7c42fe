// station reg …: reading and changing the station's registry.
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "nt/atomic_write.h"
#include "nt/errors.h"
#include "nt/reg_file.h"
#include "nt/reg_key.h"
#include "nt/registry.h"
#include "tools/station/command.h"

namespace station {
namespace {

// Implements the reg subcommands over the station's registry. Each subcommand parses KEY through
// ParseKey into a root handle and a path, opens the station, and reports registry codes through
// RegFailure. query builds its whole output in a buffer from value and subkey enumeration and
// prints it only on success. export and import go through the REGEDIT file writer and reader, with
// import parsing all of its input before opening the station, and delete removes a key tree or one
// value. kKeyNames is the shared paragraph on how KEY is written, appended to several help texts.
constexpr char kKeyNames[] =
    "KEY is written HKEY_LOCAL_MACHINE\\... or HKLM\\..., HKEY_CURRENT_USER\\... or\n"
    "HKCU\\... (quote it for the shell).\n";

// root and path come from ParseKeyName, and written keeps the user's spelling for messages.
struct Key {
  HKEY root = nullptr;
  std::string path;
  std::string written;  // as the user wrote it, for messages
};

// written is set before parsing, so even a rejected key can be echoed; on rejection *status
// receives the usage error's exit code, which the caller returns.
bool ParseKey(Invocation& invocation, const std::string& text, Key* key, int* status) {
  key->written = text;
  if (nt::ParseKeyName(text, &key->root, &key->path)) return true;
  *status = UsageError(invocation, "\"" + text +
                                       "\" is not a key of HKEY_LOCAL_MACHINE (HKLM) "
                                       "or HKEY_CURRENT_USER (HKCU)");
  return false;
}

int RegFailure(Invocation& invocation, const std::string& what, LONG code) {
  // DescribeError takes a DWORD, so the registry's LONG code is cast.
  return Failure(invocation, what + ": " + nt::DescribeError(static_cast<DWORD>(code)));
}

// Returns nullptr for types without a name, so ValueLine prints those as a hexadecimal number
// instead.
const char* TypeName(DWORD type) {
  switch (type) {
    case REG_NONE:
      return "REG_NONE";
    case REG_SZ:
      return "REG_SZ";
    case REG_EXPAND_SZ:
      return "REG_EXPAND_SZ";
    case REG_BINARY:
      return "REG_BINARY";
    case REG_DWORD:
      return "REG_DWORD";
    case REG_DWORD_BIG_ENDIAN:
      return "REG_DWORD_BIG_ENDIAN";
    case REG_LINK:
      return "REG_LINK";
    case REG_MULTI_SZ:
      return "REG_MULTI_SZ";
    case REG_QWORD:
      return "REG_QWORD";
    default:
      return nullptr;
  }
}

// A value as `reg query` shows it: texts without their terminating zero,
// numbers in hexadecimal, anything else as hexadecimal bytes.
std::string ValueLine(const std::string& name, DWORD type, const std::string& data) {
  std::string line = "    " + (name.empty() ? std::string("(Default)") : name) + "    ";
  char buffer[32];
  if (const char* known = TypeName(type)) {
    line += known;
  } else {
    std::snprintf(buffer, sizeof buffer, "0x%x", type);
    line += buffer;
  }
  line += "    ";
  if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
    std::string text = data;
    // One trailing zero ends a text, and REG_MULTI_SZ also drops a second one that ends its list:
    // "a\0b\0\0" shows as a\0b, with the inner zero written as a backslash and a 0.
    if (!text.empty() && text.back() == '\0') text.pop_back();
    if (type == REG_MULTI_SZ && !text.empty() && text.back() == '\0') text.pop_back();
    for (char c : text) line += c == '\0' ? std::string("\\0") : std::string(1, c);
  } else if ((type == REG_DWORD && data.size() == 4) || (type == REG_QWORD && data.size() == 8)) {
    unsigned long long number = 0;
    for (size_t i = data.size(); i-- > 0;)
      number = number << 8 | static_cast<unsigned char>(data[i]);
    // The 32-byte buffer holds "0x", sixteen hexadecimal digits and the terminator.
    std::snprintf(buffer, sizeof buffer, "0x%llx", number);
    line += buffer;
  } else {
    for (unsigned char c : data) {
      std::snprintf(buffer, sizeof buffer, "%02X", c);
      line += buffer;
    }
  }
  return line;
}

// Output is collected in a buffer and printed only at the end, so a failure partway prints the
// error alone.
int Query(Invocation& invocation) {
  if (invocation.args.empty() || invocation.args.size() > 2) {
    return UsageError(invocation, "query takes KEY and an optional VALUE");
  }
  Key key;
  int status = kOk;
  if (!ParseKey(invocation, invocation.args[0], &key, &status)) return status;
  auto host = OpenStation(invocation);
  if (!host) return kFailed;
  nt::Registry& registry = host->registry();

  std::string stored;
  // StoredKeyPath gives the path as it is spelled in the registry, and the header line shows that
  // instead of the user's text.
  if (LONG e = nt::StoredKeyPath(registry, key.root, key.path, &stored)) {
    return RegFailure(invocation, key.written, e);
  }
  nt::RegKey handle;
  if (LONG e = nt::RegKey::Open(registry, key.root, key.path, KEY_READ, &handle)) {
    return RegFailure(invocation, key.written, e);
  }
  // An empty stored path, meaning the root itself, shows only the root's name.
  const std::string full = nt::RootName(key.root) + (stored.empty() ? "" : "\\" + stored);
  std::ostringstream text;
  text << full << "\n";
  nt::RegValue value;
  LONG rc = ERROR_SUCCESS;
  if (invocation.args.size() == 2) {
    // The one value: found by enumeration, so its name shows as stored.
    const std::string wanted = invocation.args[1];
    // Query reports a value that does not exist; if it does exist, enumeration finds its stored
    // spelling, comparing names without regard to case. An enumeration that ends without a match
    // leaves rc as ERROR_NO_MORE_ITEMS, which is reported.
    rc = handle.Query(wanted, &value);
    for (DWORD i = 0; rc == ERROR_SUCCESS; ++i) {
      rc = handle.ValueAt(i, &value);
      if (rc == ERROR_SUCCESS && strcasecmp(value.name.c_str(), wanted.c_str()) == 0) {
        text << ValueLine(value.name, value.type, value.data) << "\n";
        break;
      }
    }
    if (rc != ERROR_SUCCESS) {
      return RegFailure(invocation, key.written + " value \"" + wanted + "\"", rc);
    }
  } else {
    bool any = false;
    for (DWORD i = 0; (rc = handle.ValueAt(i, &value)) == ERROR_SUCCESS; ++i) {
      text << ValueLine(value.name, value.type, value.data) << "\n";
      any = true;
    }
    if (rc == ERROR_NO_MORE_ITEMS) {
      // A blank line separates values from subkeys only when there were values.
      if (any) text << "\n";
      std::string name;
      for (DWORD i = 0; (rc = handle.SubkeyName(i, &name)) == ERROR_SUCCESS; ++i) {
        text << full << "\\" << name << "\n";
      }
    }
    // Covers both loops: a value enumeration that ended with any other error skips the subkeys and
    // is reported here.
    if (rc != ERROR_NO_MORE_ITEMS) return RegFailure(invocation, key.written, rc);
  }
  invocation.out << text.str();
  return kOk;
}

// The whole key tree is rendered to text before any output, so a failure writes nothing; with FILE
// the text goes through WriteFileAtomically, otherwise to standard output.
int Export(Invocation& invocation) {
  if (invocation.args.empty() || invocation.args.size() > 2) {
    return UsageError(invocation, "export takes KEY and an optional FILE");
  }
  Key key;
  int status = kOk;
  if (!ParseKey(invocation, invocation.args[0], &key, &status)) return status;
  auto host = OpenStation(invocation);
  if (!host) return kFailed;
  std::string text;
  std::string error;
  if (LONG e = nt::ExportRegFile(host->registry(), key.root, key.path, &text, &error)) {
    // ExportRegFile's own message is used when it gives one; otherwise the code is described.
    return error.empty() ? RegFailure(invocation, key.written, e)
                         : Failure(invocation, key.written + ": " + error);
  }
  if (invocation.args.size() == 1) {
    invocation.out << text;
    return kOk;
  }
  if (nt::WriteFileAtomically(invocation.args[1], text, &error)) return Failure(invocation, error);
  return kOk;
}

// The station is opened only after the input has parsed, so a malformed file returns before the
// registry is reached.
int Import(Invocation& invocation) {
  if (invocation.args.size() != 1) return UsageError(invocation, "import takes one FILE");
  const std::string& file = invocation.args[0];
  std::string bytes;
  if (file == "-") {
    // "-" reads standard input to its end, in binary, like a file.
    bytes.assign(std::istreambuf_iterator<char>(std::cin), {});
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) return Failure(invocation, "cannot read " + file + ": " + std::strerror(errno));
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The whole file is read and checked before anything is applied.
  std::vector<nt::RegEdit> edits;
  std::string error;
  if (!nt::ParseRegFile(bytes, &edits, &error)) {
    return Failure(invocation, file + ": " + error + "; nothing was imported");
  }
  auto host = OpenStation(invocation);
  if (!host) return kFailed;
  // ApplyRegEdits' message is prefixed with the file name, which is "-" for standard input.
  if (nt::ApplyRegEdits(host->registry(), edits, &error) != ERROR_SUCCESS) {
    return Failure(invocation, file + ": " + error);
  }
  return kOk;
}

// With only KEY the whole key tree is deleted; with VALUE only that value is, after KEY is opened
// with KEY_ALL_ACCESS.
int Delete(Invocation& invocation) {
  if (invocation.args.empty() || invocation.args.size() > 2) {
    return UsageError(invocation, "delete takes KEY and an optional VALUE");
  }
  Key key;
  int status = kOk;
  if (!ParseKey(invocation, invocation.args[0], &key, &status)) return status;
  // A bare root key is refused before the station opens; the VALUE branch does not check for an
  // empty path.
  if (invocation.args.size() == 1 && key.path.empty()) {
    return Failure(invocation, key.written + ": a root key cannot be deleted");
  }
  auto host = OpenStation(invocation);
  if (!host) return kFailed;
  nt::Registry& registry = host->registry();
  if (invocation.args.size() == 1) {
    if (LONG e = nt::DeleteKeyTree(registry, key.root, key.path)) {
      return RegFailure(invocation, key.written, e);
    }
    return kOk;
  }
  nt::RegKey handle;
  if (LONG e = nt::RegKey::Open(registry, key.root, key.path, KEY_ALL_ACCESS, &handle)) {
    return RegFailure(invocation, key.written, e);
  }
  if (LONG rc = handle.DeleteValue(invocation.args[1])) {
    return RegFailure(invocation, key.written + " value \"" + invocation.args[1] + "\"", rc);
  }
  return kOk;
}

}  // namespace

// Builds the reg command table; kKeyNames is appended to the help of the command itself and of
// query, export and delete, but not of import, whose key names come from its file.
Command RegCommands() {
  return {
      .name = "reg",
      .summary = "read and change the station's registry",
      .help = "Reads and changes the station's registry.\n" + std::string(kKeyNames),
      .subcommands =
          {
              {.name = "query",
               .arguments = "KEY [VALUE]",
               .summary = "show a key's values and subkeys, or one value",
               .help = "Shows the values of KEY in creation order, then its subkeys; or only\n"
                       "its VALUE (\"\" for the unnamed value).\n" +
                       std::string(kKeyNames),
               .run = Query},
              {.name = "export",
               .arguments = "KEY [FILE]",
               .summary = "write a key and everything below it as a REGEDIT4 file",
               .help = "Writes KEY, its values and all keys below it in REGEDIT4 form, in\n"
                       "enumeration order, to FILE or to standard output. Text that would not\n"
                       "read back byte for byte (no terminating zero) is written as hex(1):.\n" +
                       std::string(kKeyNames),
               .run = Export},
              {.name = "import",
               .arguments = "FILE",
               .summary = "apply a .reg file",
               .help = "Applies FILE (\"-\" for standard input): REGEDIT4, or \"Windows Registry\n"
                       "Editor Version 5.00\" in UTF-16LE with a byte-order mark. [-KEY] deletes\n"
                       "a key with everything below it, \"name\"=- a value. The whole file is\n"
                       "checked first: a malformed line, a NUL in a key path or value name, a key\n"
                       "name over 255 characters or a key path deeper than 512 levels refuses it\n"
                       "with its line number, and nothing is applied. Then it is applied whole or\n"
                       "not at all, but for one case the message names: the machine hive failing\n"
                       "to commit after the user hive has.\n",
               .run = Import},
              {.name = "delete",
               .arguments = "KEY [VALUE]",
               .summary = "delete a key with everything below it, or one value",
               .help = "Deletes KEY with its values and all keys below it, or only its VALUE.\n" +
                       std::string(kKeyNames),
               .run = Delete},
          },
  };
}

}  // namespace station
