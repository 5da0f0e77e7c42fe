/*
 * Implements the "type" and "keyboard" commands on the station's keyboard driver. Both first open
 * the station through OpenStation; "keyboard" also checks the hives, then RunKeyboard picks
 * between showing the session, load and how. TakeLayoutOption and OpenLayout turn an optional
 * --layout into a loaded layout. That layout is either a library file that FindLayoutLibrary finds
 * or a layout registered in the station. LayoutValue reads a registered layout's values from the
 * registry for the session listing.
 */
#include "tools/station/keyboard_commands.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "nt/errors.h"
#include "nt/keyboard/library.h"
#include "nt/keyboard/lookup.h"
#include "nt/keyboard/strokes.h"
#include "nt/keyboard/vk_names.h"
#include "nt/kit_folders.h"
#include "nt/reg_key.h"
#include "nt/system.h"

namespace station {
namespace {

// Ends in a backslash, so a layout name can be appended to make its key path.
constexpr char kLayoutsKey[] = "SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts\\";

// Takes "--layout X" out of `args`; false (with a message) when X is missing.
bool TakeLayoutOption(Invocation& invocation, std::vector<std::string>& args,
                      std::optional<std::string>* layout) {
  // Only the first --layout is taken; any later one stays in args.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--layout") continue;
    if (i + 1 >= args.size()) {
      UsageError(invocation, "--layout needs a library file or a layout name");
      return false;
    }
    *layout = args[i + 1];
    // Removes both the option and its value, so the remaining words are the command's own.
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    return true;
  }
  return true;
}

// The layout to work with: a registered name, a library file, or the active layout.
bool OpenLayout(Invocation& invocation, const std::optional<std::string>& given,
                nt::kbd::KeyboardDriver& driver, nt::kbd::Layout* layout) {
  std::string name;
  DWORD error = ERROR_SUCCESS;
  std::string detail;
  // Anything IsLayoutName rejects is treated as a library file name.
  if (given && !nt::kbd::IsLayoutName(*given)) {
    name = *given;
    error = nt::kbd::LoadLayoutLibrary(FindLayoutLibrary(*given), layout, &detail);
  } else {
    if (given) {
      name = *given;
    } else if ((error = driver.ActiveName(&name)) != ERROR_SUCCESS) {
      Failure(invocation, "there is no active keyboard layout: " + nt::DescribeError(error));
      return false;
    }
    std::string spelling;
    error = driver.LoadRegistered(name, layout, &spelling);
    // The driver's own detail is taken after the load, for the failure message.
    detail = driver.error();
  }
  if (error != ERROR_SUCCESS) {
    Failure(invocation, "cannot load keyboard layout " + name + ": " + nt::DescribeError(error) +
                            (detail.empty() ? "" : " (" + detail + ")"));
    return false;
  }
  return true;
}

int ShowSession(Invocation& invocation, nt::kbd::KeyboardDriver& driver) {
  std::ostream& out = invocation.out;
  nt::kbd::KeyboardSession session;
  // Any nonzero error code is a failure.
  if (DWORD error = driver.Session(&session)) {
    return Failure(invocation, "cannot read the keyboard session: " + nt::DescribeError(error));
  }
  if (session.layouts.empty()) {
    out << "no keyboard layout is loaded\n";
    return 0;
  }
  for (const std::string& name : session.layouts) {
    // The active layout is marked with "* ". The others get two spaces, so the names line up.
    out << (name == session.active ? "* " : "  ") << name;
    const std::string file = LayoutValue(name, "Layout File");
    const std::string text = LayoutValue(name, "Layout Text");
    // A layout file or text that cannot be read is left out of the line.
    if (!file.empty()) out << "  " << file;
    if (!text.empty()) out << "  " << text;
    out << "\n";
  }
  return 0;
}

int Load(Invocation& invocation, const std::vector<std::string>& args,
         nt::kbd::KeyboardDriver& driver) {
  if (args.empty() || args.size() > 2)
    return UsageError(invocation, "load takes a layout name and optional flags");
  UINT flags = KLF_ACTIVATE;
  if (args.size() == 2) {
    char* end = nullptr;
    // strtoul with base 0 takes "4", "0x10" or "010" (octal 8). An empty word, or one with
    // characters after the number, is rejected below.
    flags = static_cast<UINT>(std::strtoul(args[1].c_str(), &end, 0));
    if (args[1].empty() || *end != '\0')
      return UsageError(invocation, "\"" + args[1] + "\" is no flag value");
  }
  HKL layout = nullptr;
  if (DWORD error = driver.Load(args[0], flags, &layout)) {
    return Failure(invocation, "cannot load keyboard layout " + args[0] + ": " +
                                   nt::DescribeError(error) +
                                   (driver.error().empty() ? "" : " (" + driver.error() + ")"));
  }
  // After a successful load, the resulting session is printed.
  return ShowSession(invocation, driver);
}

int How(Invocation& invocation, std::vector<std::string> args, nt::kbd::KeyboardDriver& driver) {
  std::optional<std::string> given;
  if (!TakeLayoutOption(invocation, args, &given)) return kUsage;
  // Exactly one UTF-16 unit is required, so a character outside the Basic Multilingual Plane,
  // which makes two units, is refused.
  const std::u16string character = args.size() == 1 ? nt::kbd::FromUtf8(args[0]) : u"";
  if (character.size() != 1) return UsageError(invocation, "how takes one character");
  nt::kbd::Layout layout;
  if (!OpenLayout(invocation, given, driver, &layout)) return kFailed;
  const std::vector<nt::kbd::Way> ways = nt::kbd::WaysToType(layout, character[0]);
  if (ways.empty()) return Failure(invocation, "no key of this layout types " + args[0]);
  std::ostream& out = invocation.out;
  for (const nt::kbd::Way& way : ways) {
    std::string line;
    std::string notes;
    for (const nt::kbd::Stroke& stroke : way) {
      if (!line.empty()) line += " ";
      line += nt::kbd::DescribeStroke(layout, stroke);
      bool num_lock = false;
      // A note is added when no scan code gives the stroke's virtual key, or when one does only
      // with Num Lock on.
      if (!nt::kbd::ScanCodeFor(layout, stroke.vk, &num_lock)) {
        notes += "  (no scan code yields " + nt::kbd::VirtualKeyName(stroke.vk) + ")";
      } else if (num_lock) {
        notes += "  (with Num Lock)";
      }
    }
    out << line << notes << "\n";
  }
  return 0;
}

}  // namespace

// An existing path, or any name with a '/', is returned as it is. Otherwise "." and then each kit
// folder is searched for the name, then the name plus ".so", and the first regular file wins. For
// "romakeys", "./romakeys.so" is found if it exists. If nothing matches, the name comes back
// unchanged, so the load error names it.
std::string FindLayoutLibrary(const std::string& given) {
  std::error_code ec;
  if (std::filesystem::exists(given, ec) || given.find('/') != std::string::npos) return given;
  std::vector<std::filesystem::path> dirs{"."};
  for (const std::filesystem::path& folder : nt::OwnKitFolders()) dirs.push_back(folder);
  for (const std::filesystem::path& dir : dirs) {
    for (const std::string& candidate : {given, given + ".so"}) {
      if (std::filesystem::is_regular_file(dir / candidate, ec)) return (dir / candidate).string();
    }
  }
  return given;
}

// Returns an empty string both when the layout's key is missing and when the value is.
std::string LayoutValue(const std::string& name, const char* value) {
  nt::RegKey key;
  std::string text;
  if (nt::RegKey::Open(nt::CurrentRegistry(), HKEY_LOCAL_MACHINE, kLayoutsKey + name, KEY_READ,
                       &key) != ERROR_SUCCESS ||
      key.QueryString(value, &text) != ERROR_SUCCESS) {
    return "";
  }
  return text;
}

int RunType(Invocation& invocation, nt::kbd::KeyboardDriver& driver) {
  std::vector<std::string> args = invocation.args;
  std::optional<std::string> given;
  if (!TakeLayoutOption(invocation, args, &given)) return kUsage;
  if (args.empty()) return UsageError(invocation, "a stroke is missing");
  // All strokes are checked before a layout is loaded, so a bad stroke is a usage error even if
  // the layout could not load.
  for (const std::string& stroke : args) {
    std::string error;
    if (!nt::kbd::ParseStroke(stroke, &error)) return UsageError(invocation, error);
  }
  nt::kbd::Layout layout;
  if (!OpenLayout(invocation, given, driver, &layout)) return kFailed;
  std::u16string text;
  std::string error;
  nt::kbd::TypeText(layout, args, &text, &error);
  invocation.out << nt::kbd::ToUtf8(text) << "\n";
  return kOk;
}

int RunKeyboard(Invocation& invocation, nt::kbd::KeyboardDriver& driver) {
  const std::vector<std::string>& args = invocation.args;
  if (args.empty()) return ShowSession(invocation, driver);
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "load") return Load(invocation, rest, driver);
  if (args[0] == "how") return How(invocation, rest, driver);
  return UsageError(invocation, "no keyboard command \"" + args[0] + "\"");
}

namespace {

int Type(Invocation& invocation) {
  auto host = OpenStation(invocation);
  // The driver belongs to host, which stays alive until RunType returns.
  return host == nullptr ? kFailed : RunType(invocation, host->keyboard());
}

int Keyboard(Invocation& invocation) {
  auto host = OpenStation(invocation);
  if (host == nullptr) return kFailed;
  // A session read from a damaged hive may look whole; the hives say.
  std::string error;
  if (!StationHivesReadable(host->paths(), host->user(), &error)) {
    return Failure(invocation, error);
  }
  return RunKeyboard(invocation, host->keyboard());
}

}  // namespace

// Each command's help is the text --help prints below its usage line.
std::vector<Command> KeyboardCommands() {
  return {
      {.name = "type",
       .arguments = "[--layout FILE|NAME] STROKE...",
       .summary = "type strokes with a keyboard layout and print the characters",
       .help = "Types the strokes with the layout library FILE, the registered layout NAME\n"
               "(eight hexadecimal digits) or the active layout, and prints the characters\n"
               "produced as UTF-8 and a newline; control characters are printed as they are.\n"
               "A stroke is optional modifiers Shift, Ctrl, Alt, AltGr joined by \"+\", then\n"
               "a key: sc:XX, sc:e0:XX or sc:e1:XX (hexadecimal scan code, pressed and\n"
               "released), a virtual-key name such as VK_OEM_4, a letter A-Z or digit 0-9\n"
               "naming that virtual key, CapsLock or NumLock (each toggles its lock).\n"
               "Example: station type --layout romakeys.so AltGr+2 E\n",
       .run = Type},
      {.name = "keyboard",
       .arguments = "[load NAME [FLAGS] | how [--layout FILE|NAME] CHAR]",
       .summary = "show or change the user's keyboard layouts",
       .help = "Without arguments: the user's loaded layouts in order, the active one marked\n"
               "with \"*\", each with its layout file and text.\n"
               "load NAME [FLAGS]: LoadKeyboardLayoutA with FLAGS (default 1, KLF_ACTIVATE;\n"
               "KLF_UNLOADPREVIOUS 4, KLF_REORDER 8, KLF_REPLACELANG 16), then the layouts.\n"
               "how CHAR: every way to type CHAR, first the keys in table order, then the\n"
               "dead keys; each line can be given to \"station type\".\n",
       .run = Keyboard},
  };
}

}  // namespace station
