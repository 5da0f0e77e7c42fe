// The layout commands of the station tool:
//   station layout show NAME|FILE [--svg FILE] [--png FILE]
//   station layout export-xkb NAME|FILE [DIR]
//   station layout install-xkb NAME|FILE [--system]
//   station layout uninstall-xkb XKBNAME [--system]
// NAME is a registered layout (eight hexadecimal digits) or a library's name
// (romakeys: romakeys.so here or in this program's kit folders); FILE a
// library file.
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "nt/atomic_write.h"
#include "nt/errors.h"
#include "nt/keyboard/driver.h"
#include "nt/keyboard/library.h"
#include "nt/kit_folders.h"
#include "nt/unique_fd.h"
#include "tools/layout/layout_catalogue.h"
#include "tools/layout/svg_picture.h"
#include "tools/layout/text_picture.h"
#include "tools/layout/xkb_export.h"
#include "tools/layout/xkb_install.h"
#include "tools/layout/xkb_languages.h"
#include "tools/layout/xkb_system.h"
#include "tools/station/command.h"
#include "tools/station/keyboard_commands.h"

// Implements the station's layout subcommands. Each one loads its layout argument through
// OpenNamedLayout, which reads either a registered layout from the station or a library file, and
// gives it a file-safe name, a picture title, a description and a language. show prints a text
// picture or writes an SVG, and for PNG it pipes that SVG through rsvg-convert. export-xkb writes
// a keymap and a Compose file into a folder, while install-xkb and uninstall-xkb work in an XKB
// folder chosen from the environment and --system. Options are taken out of a copy of the
// arguments before the remaining count is checked, and environ gives posix_spawnp the environment
// to pass on to rsvg-convert.
extern char** environ;

namespace station {
namespace {

namespace fs = std::filesystem;

// Everything the commands need about one loaded layout; only name passes through SafeName, while
// title and description may keep any characters.
struct NamedLayout {
  nt::kbd::Layout layout;
  std::string name;              // for file names and keymap sections
  std::string title;             // for pictures
  std::string description = {};  // the layout's text where known, else its name
  uint16_t language = 0;         // its language identifier where known
};

// Letters, digits, "_", "-" and "." only: the name goes into file names and keymap strings.
std::string SafeName(const std::string& name) {
  std::string safe;
  for (char c : name)
    safe +=
        std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ? c : '_';
  // Each other byte, including each byte of a multibyte UTF-8 character, becomes one "_", so "my
  // layout!" gives "my_layout_"; an empty input gives "layout", so it never yields a bare ".xkb"
  // file name.
  return safe.empty() ? "layout" : safe;
}

// Loads `given` as a registered layout when IsLayoutName accepts it, which needs the station to be
// opened, or else as a library file located by FindLayoutLibrary; on a load failure it reports the
// error with the loader's detail and returns nullopt, so callers only need to return kFailed.
std::optional<NamedLayout> OpenNamedLayout(Invocation& invocation, const std::string& given) {
  NamedLayout named;
  DWORD error = ERROR_SUCCESS;
  std::string detail;
  if (nt::kbd::IsLayoutName(given)) {
    auto host = OpenStation(invocation);
    if (host == nullptr) return std::nullopt;
    std::string spelling;
    // spelling receives the registered name as stored; the registry lookups and the title use it
    // instead of the user's text.
    error = host->keyboard().LoadRegistered(given, &named.layout, &spelling);
    detail = host->keyboard().error();
    if (error == ERROR_SUCCESS) {
      const std::string file = LayoutValue(spelling, "Layout File");
      const std::string text = LayoutValue(spelling, "Layout Text");
      // With a "Layout File" value the name is that file's stem, so kbdxx.dll gives "kbdxx";
      // without one it is the registered name itself.
      named.name = SafeName(file.empty() ? spelling : fs::path(file).stem().string());
      named.title =
          spelling + (text.empty() ? "" : " " + text) + (file.empty() ? "" : " (" + file + ")");
      named.description = text.empty() ? named.name : text;
      // The low 16 bits of the eight-digit hexadecimal name are the language: "0001040C" gives
      // 0x040C.
      named.language = static_cast<uint16_t>(std::strtoul(spelling.c_str(), nullptr, 16) & 0xFFFF);
    }
  } else {
    // Library branch: the station is not opened, and name, title and description start as the
    // file's stem; they are set before the error check but are discarded with the result when
    // loading failed.
    const std::string path = FindLayoutLibrary(given);
    error = nt::kbd::LoadLayoutLibrary(path, &named.layout, &detail);
    named.name = SafeName(fs::path(path).stem().string());
    named.title = named.name;
    named.description = named.name;
    layout_tools::CatalogueEntry entry;
    // A catalogue entry for this path may supply text and language; an entry with empty text keeps
    // the stem as description but still sets the language.
    if (layout_tools::FindCatalogueEntry(path, &entry)) {
      if (!entry.text.empty()) named.description = entry.text;
      named.language = entry.language;
    }
  }
  // One check serves both branches; the detail from the driver or library loader is appended in
  // parentheses only when it is non-empty.
  if (error != ERROR_SUCCESS) {
    Failure(invocation, "cannot load keyboard layout " + given + ": " + nt::DescribeError(error) +
                            (detail.empty() ? "" : " (" + detail + ")"));
    return std::nullopt;
  }
  return named;
}

// rsvg-convert's PNG of `svg`, through in-memory files for its standard input
// and output.
bool RenderPng(const std::string& svg, std::string* png, std::string* error) {
  // Both memfds carry MFD_CLOEXEC, yet the child still gets them as its descriptors 0 and 1,
  // because the dup2 copies made by the spawn actions do not keep that flag.
  nt::UniqueFd in(memfd_create("svg", MFD_CLOEXEC));
  nt::UniqueFd out(memfd_create("png", MFD_CLOEXEC));
  // Rewinding `in` after writing is required: the child's standard input shares this file offset
  // and would otherwise start reading at the end and get nothing.
  if (in.get() < 0 || out.get() < 0 || nt::WriteAll(in.get(), svg) != ERROR_SUCCESS ||
      lseek(in.get(), 0, SEEK_SET) != 0) {
    *error = std::string("cannot convert the picture to PNG: ") + std::strerror(errno);
    return false;
  }
  // args owns the strings whose data pointers argv hands to the child, so it must outlive the
  // spawn; --zoom 1.5 draws the PNG at one and a half times the SVG's size.
  std::vector<std::string> args{"rsvg-convert", "--zoom", "1.5", "--format", "png"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out.get(), STDOUT_FILENO);
  pid_t child = 0;
  // posix_spawnp searches PATH and returns an error number instead of setting errno; the message
  // choice below uses that number.
  const int spawned = posix_spawnp(&child, "rsvg-convert", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // Waiting is needed so the whole PNG is in `out` before it is read; when spawning failed, status
  // stays 0, but the check below tests `spawned` first.
  if (spawned == 0) waitpid(child, &status, 0);
  if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = spawned == ENOENT ? "rsvg-convert is not installed (Debian package librsvg2-bin)"
             : spawned != 0    ? std::string("cannot run rsvg-convert: ") + std::strerror(spawned)
                               : "rsvg-convert could not convert the picture";
    return false;
  }
  // The child's writes advanced the shared offset, so seeking to the end yields the PNG's size;
  // pread reads from 0 regardless of that offset, and a short read counts as a failure.
  const off_t size = lseek(out.get(), 0, SEEK_END);
  png->assign(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (size < 0 || pread(out.get(), png->data(), png->size(), 0) != size) {
    *error = std::string("cannot read rsvg-convert's picture: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// Takes "OPTION VALUE" out of `args`; false (after a usage message) when VALUE is missing.
bool TakeOption(Invocation& invocation, std::vector<std::string>& args, const std::string& option,
                std::optional<std::string>* value) {
  // Only the first occurrence is taken; when the option is absent, value stays unset and the
  // result is still true. {"x", "--svg", "a.svg"} leaves {"x"} with value "a.svg".
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != option) continue;
    if (i + 1 >= args.size()) {
      UsageError(invocation, option + " needs a file name");
      return false;
    }
    *value = args[i + 1];
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    return true;
  }
  return true;
}

// Both options are removed before the count check, so they may stand before or after the layout.
// With neither option the text picture is printed; with both, one SVG picture is written as SVG
// and also rendered to PNG.
int Show(Invocation& invocation) {
  std::vector<std::string> args = invocation.args;
  std::optional<std::string> svg, png;
  if (!TakeOption(invocation, args, "--svg", &svg) || !TakeOption(invocation, args, "--png", &png))
    return kUsage;
  if (args.size() != 1) return UsageError(invocation, "show takes one layout");
  const auto named = OpenNamedLayout(invocation, args[0]);
  if (!named) return kFailed;
  if (!svg && !png) {
    invocation.out << layout_tools::TextPicture(named->layout, named->title);
    return kOk;
  }
  const std::string picture = layout_tools::SvgPicture(named->layout, named->title);
  std::string error;
  // The SVG file is handled before the PNG is rendered, so a PNG failure comes after the SVG step
  // has run.
  if (svg) {
    if (nt::WriteFileAtomically(*svg, picture, &error)) return Failure(invocation, error);
    invocation.out << "wrote " << *svg << "\n";
  }
  if (png) {
    std::string image;
    if (!RenderPng(picture, &image, &error) || nt::WriteFileAtomically(*png, image, &error)) {
      return Failure(invocation, error);
    }
    invocation.out << "wrote " << *png << "\n";
  }
  return kOk;
}

// Takes the layout and an optional folder (the current one by default), creating the folder and
// its parents. The keymap is written before the Compose file, a failure on the first stops before
// the second, and the exporter's notes are printed only after both.
int ExportXkb(Invocation& invocation) {
  const std::vector<std::string>& args = invocation.args;
  if (args.empty() || args.size() > 2)
    return UsageError(invocation, "export-xkb takes a layout and a directory");
  const auto named = OpenNamedLayout(invocation, args[0]);
  if (!named) return kFailed;
  const fs::path dir = args.size() == 2 ? args[1] : ".";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Failure(invocation, "cannot make " + dir.string() + ": " + ec.message());
  const layout_tools::XkbExport exported = layout_tools::ExportXkb(named->layout, named->name);
  std::string error;
  // The pairs hold pointers to the strings inside `exported`, so the list does not copy the file
  // contents.
  for (const auto& [file, contents] :
       {std::pair{dir / (named->name + ".xkb"), &exported.keymap},
        std::pair{dir / (named->name + ".XCompose"), &exported.compose}}) {
    if (nt::WriteFileAtomically(file.string(), *contents, &error)) {
      return Failure(invocation, error);
    }
    invocation.out << "wrote " << file.string() << "\n";
  }
  for (const std::string& note : exported.notes) invocation.out << "note: " << note << "\n";
  return kOk;
}

// The XKB folders, from the variables libxkbcommon reads too.
struct XkbFolders {
  std::string user;    // $XDG_CONFIG_HOME/xkb, else $HOME/.config/xkb; empty when neither is set
  std::string system;  // $XKB_CONFIG_EXTRA_PATH, else /etc/xkb
  std::string root;    // the system's data: $XKB_CONFIG_ROOT, else /usr/share/X11/xkb
};

XkbFolders FoldersFromEnvironment() {
  const auto variable = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value != nullptr ? value : "");
  };
  XkbFolders folders;
  // XDG_CONFIG_HOME wins over HOME: with HOME=/home/u and no XDG_CONFIG_HOME, the user folder is
  // /home/u/.config/xkb.
  if (!variable("XDG_CONFIG_HOME").empty()) {
    folders.user = variable("XDG_CONFIG_HOME") + "/xkb";
  } else if (!variable("HOME").empty()) {
    folders.user = variable("HOME") + "/.config/xkb";
  }
  folders.system =
      variable("XKB_CONFIG_EXTRA_PATH").empty() ? "/etc/xkb" : variable("XKB_CONFIG_EXTRA_PATH");
  folders.root =
      variable("XKB_CONFIG_ROOT").empty() ? "/usr/share/X11/xkb" : variable("XKB_CONFIG_ROOT");
  return folders;
}

// Takes --system out of `args`: the folder to work in, or empty after an error.
std::string XkbFolder(Invocation& invocation, std::vector<std::string>& args,
                      const XkbFolders& folders) {
  // --system is removed wherever it stands, so the caller's count of arguments sees only the
  // layout or name.
  const auto system = std::find(args.begin(), args.end(), "--system");
  if (system != args.end()) {
    args.erase(system);
    return folders.system;
  }
  // The failure is reported here, and the empty return tells the caller to stop with kFailed
  // without a second message.
  if (folders.user.empty()) Failure(invocation, "neither XDG_CONFIG_HOME nor HOME is set");
  return folders.user;
}

// How ~/.XCompose names the Compose file: from the home folder where it is in it.
std::string ComposeInclude(const std::string& path) {
  const char* home = std::getenv("HOME");
  // The trailing "/" keeps HOME=/home/u from matching a path under /home/u2.
  const std::string prefix = home != nullptr && *home != '\0' ? std::string(home) + "/" : "";
  // With HOME=/home/u, /home/u/.config/xkb/x.XCompose becomes "%H/.config/xkb/x.XCompose"; paths
  // outside the home folder, or with HOME unset or empty, come back unchanged.
  if (!prefix.empty() && path.compare(0, prefix.size(), prefix) == 0) {
    return "%H/" + path.substr(prefix.size());
  }
  return path;
}

// The folder is chosen before the argument count is checked, because XkbFolder removes --system
// from args. The layout must then have a valid XKB name, must not share a name with a system
// layout, and the system's keycode names must be readable; only after these checks are the files
// generated and installed.
int InstallXkb(Invocation& invocation) {
  std::vector<std::string> args = invocation.args;
  const XkbFolders folders = FoldersFromEnvironment();
  const std::string dir = XkbFolder(invocation, args, folders);
  if (dir.empty()) return kFailed;
  if (args.size() != 1) return UsageError(invocation, "install-xkb takes one layout");
  const auto named = OpenNamedLayout(invocation, args[0]);
  if (!named) return kFailed;
  if (!layout_tools::IsXkbLayoutName(named->name)) {
    return Failure(invocation, "\"" + named->name +
                                   "\" cannot name an XKB layout: it needs a letter first, "
                                   "then letters, digits, \"_\" or \"-\"");
  }
  // A layout installed under a system layout's name would hide that layout, so the clash is
  // refused before anything is written.
  if (layout_tools::IsSystemLayout(folders.root, named->name)) {
    return Failure(invocation, named->name + " is a layout of the system's XKB data in " +
                                   folders.root + "; a layout of that name would hide it");
  }
  std::map<xkb_keycode_t, std::string> keycodes;
  std::string error;
  // Keycode names are read from the system data under root, not from the install folder, and are
  // fed into ExportXkbLayoutFiles.
  if (!layout_tools::SystemKeycodeNames(folders.root, &keycodes, &error)) {
    return Failure(invocation, error);
  }
  const layout_tools::XkbLayoutFiles files =
      layout_tools::ExportXkbLayoutFiles(named->layout, named->name, named->description, keycodes);
  layout_tools::XkbRegistryEntry entry{.name = named->name, .description = named->description};
  layout_tools::XkbLanguage language;
  // Language data goes into the registry entry only for a nonzero language that LanguageOf knows;
  // otherwise the entry carries just the name and description.
  if (named->language != 0 && layout_tools::LanguageOf(named->language, &language)) {
    entry.brief = language.brief;
    entry.languages = {language.iso639};
    if (!language.country.empty()) entry.countries = {language.country};
  }
  std::vector<std::string> done;
  const bool installed = layout_tools::InstallXkbLayout(dir, entry, files, &done, &error);
  // The steps done are printed even when the install fails, so a partial install shows.
  for (const std::string& line : done) invocation.out << line << "\n";
  if (!installed) return Failure(invocation, error);
  for (const std::string& note : files.notes) invocation.out << "note: " << note << "\n";
  invocation.out << "The layout is \"" << named->description << "\", XKB name " << named->name
                 << ", for the desktops that read " << dir << ".\n"
                 << "For its dead keys, ~/.XCompose needs these lines:\n"
                 << "  include \"%L\"\n"
                 << "  include \""
                 << ComposeInclude(layout_tools::XkbLayoutFilePaths(dir, named->name)[2]) << "\"\n";
  return kOk;
}

// Works from the XKB name alone: no layout is loaded and the station is not opened; because it
// uses the same folder rules as InstallXkb, --system removes from the same place.
int UninstallXkb(Invocation& invocation) {
  std::vector<std::string> args = invocation.args;
  const std::string dir = XkbFolder(invocation, args, FoldersFromEnvironment());
  if (dir.empty()) return kFailed;
  if (args.size() != 1) return UsageError(invocation, "uninstall-xkb takes one XKB layout name");
  std::vector<std::string> done;
  std::string error;
  const bool removed = layout_tools::UninstallXkbLayout(dir, args[0], &done, &error);
  for (const std::string& line : done) invocation.out << line << "\n";
  return removed ? kOk : Failure(invocation, error);
}

}  // namespace

// Builds the layout command table; each run function reads its own arguments from invocation.args,
// and the help texts describe the checks and files handled above.
Command LayoutCommands() {
  return {
      .name = "layout",
      .summary = "show a keyboard layout, export it for XKB or install it there",
      .help =
          "Reads a layout library through KbdLayerDescriptor. NAME is a registered layout\n"
          "(eight hexadecimal digits) or a library's name (romakeys: romakeys.so in the\n"
          "current directory, beside this program or in the package's library folder);\n"
          "FILE is a library file.\n",
      .subcommands =
          {
              {.name = "show",
               .arguments = "NAME|FILE [--svg FILE] [--png FILE]",
               .summary = "draw the keyboard with the layout's characters",
               .help =
                   "Draws the main block of a 102-key keyboard, each character key with its\n"
                   "Shift and Shift+AltGr characters above, base and AltGr below; a dead key\n"
                   "is followed by \"\u2022\". --svg writes the picture as SVG (dead keys in a "
                   "colour\n"
                   "of their own), --png as PNG (through rsvg-convert) instead of printing it.\n",
               .run = Show},
              {.name = "export-xkb",
               .arguments = "NAME|FILE [DIR]",
               .summary = "write an XKB keymap and a Compose file for the layout",
               .help =
                   "Writes DIR/NAME.xkb, a complete XKB keymap (keycodes of Linux's evdev, four\n"
                   "levels with the right Alt key as AltGr, Caps Lock as the layout has it),\n"
                   "and DIR/NAME.XCompose, the dead keys' compositions (DIR defaults to the\n"
                   "current directory). Load them with\n"
                   "  xkbcomp NAME.xkb $DISPLAY\n"
                   "  XCOMPOSEFILE=NAME.XCompose (or include it from ~/.XCompose)\n"
                   "Keys the keymap cannot hold, and accents without a dead keysym, are noted.\n",
               .run = ExportXkb},
              {.name = "install-xkb",
               .arguments = "NAME|FILE [--system]",
               .summary = "add the layout to the desktop's XKB layouts",
               .help = "Installs the layout as the XKB layout named after its library (romakeys)\n"
                       "into $XDG_CONFIG_HOME/xkb (default ~/.config/xkb), or with --system into\n"
                       "$XKB_CONFIG_EXTRA_PATH (default /etc/xkb), where libxkbcommon reads it\n"
                       "beside the system's layouts: symbols/NAME, types/NAME, NAME.XCompose,\n"
                       "and its lines in rules/evdev and rules/evdev.xml, which keep the lines of\n"
                       "other layouts. The layout's text and language come from the registry or\n"
                       "the keyboard.ini beside the library. Running it again replaces what it\n"
                       "wrote. The layout is then chosen by name, as \"us,romakeys\".\n",
               .run = InstallXkb},
              {.name = "uninstall-xkb",
               .arguments = "XKBNAME [--system]",
               .summary = "remove a layout that install-xkb added",
               .help = "Removes the layout's files and its lines in rules/evdev and\n"
                       "rules/evdev.xml from the folder install-xkb wrote them to; the files\n"
                       "of other layouts stay.\n",
               .run = UninstallXkb},
          },
  };
}

}  // namespace station
