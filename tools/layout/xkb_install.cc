/*
 * Installs and uninstalls an XKB layout under one folder: three files of the layout's own
 * (symbols, types and Compose) and two shared lists, the evdev rules and their XML registry. The
 * text of the shared lists is edited through the rules-file and registry-file helpers. Both
 * operations first read and check every file they touch and build each list's new text in memory.
 * Only then do they write or remove anything, adding one line to *done per step. Install writes
 * its own files before the lists, uninstall edits the lists before its own files, and new files
 * and folders are made readable by all.
 */
#include "tools/layout/xkb_install.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "nt/atomic_write.h"
#include "tools/layout/xkb_rules_file.h"

namespace layout_tools {
namespace {

namespace fs = std::filesystem;

struct Paths {
  fs::path symbols;
  fs::path types;
  fs::path compose;
  fs::path rules;
  fs::path registry;
};

// For dir "/etc/xkb" and name "mylayout": /etc/xkb/symbols/mylayout, /etc/xkb/types/mylayout,
// /etc/xkb/mylayout.XCompose, /etc/xkb/rules/evdev and /etc/xkb/rules/evdev.xml; the two rules
// paths are the same for every name.
Paths PathsOf(const std::string& dir, const std::string& name) {
  const fs::path root(dir);
  return {root / "symbols" / name, root / "types" / name, root / (name + ".XCompose"),
          root / "rules" / "evdev", root / "rules" / "evdev.xml"};
}

// A file's contents; *exists is false when there is none.
bool ReadFile(const fs::path& path, std::string* contents, bool* exists, std::string* error) {
  std::error_code ec;
  *exists = fs::exists(fs::symlink_status(path, ec));
  contents->clear();
  if (!*exists) return true;
  std::ifstream in(path, std::ios::binary);
  if (in.is_open()) contents->assign(std::istreambuf_iterator<char>(in), {});
  // A file that exists but cannot be opened or read fully is an error, never an absent file.
  if (!in.is_open() || in.bad()) {
    *error = "cannot read " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool Remove(const fs::path& path, std::string* error) {
  std::error_code ec;
  // fs::remove returns false with no error code when the path is already gone, so removing a
  // missing file succeeds; only a set error code fails.
  if (fs::remove(path, ec) || !ec) return true;
  *error = "cannot remove " + path.string() + ": " + ec.message();
  return false;
}

// XKB data is read by every user's desktop session, whatever the umask of
// the one who installs it: a new file is readable by all, a replaced one
// keeps its mode.
bool WriteXkbFile(const fs::path& path, std::string_view contents, std::string* error) {
  std::error_code ec;
  nt::AtomicWriteOptions options;
  // Only a file absent now gets 0644; an existence check that errs also counts as absent.
  if (!fs::exists(path, ec)) options.mode = 0644;
  // The callback ignores its error argument and writes all of `contents` to the descriptor;
  // anything but ERROR_SUCCESS from the writer is failure.
  return nt::WriteFileAtomically(
             path.string(), [&](int fd, std::string*) { return nt::WriteAll(fd, contents); },
             options, error) == ERROR_SUCCESS;
}

// Makes `folder` and the folders above it, each new one readable by all.
bool MakeFolders(const fs::path& folder, std::string* error) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  // The recursion stops at the first folder that already exists, or at a root, whose parent is
  // itself, so parents are made top-down before `folder`.
  if (folder.has_parent_path() && folder.parent_path() != folder &&
      !MakeFolders(folder.parent_path(), error)) {
    return false;
  }
  // create_directory is true only for a folder it made, so an existing folder keeps its
  // permissions; a new one is set to 0755 explicitly, so the installer's umask cannot narrow it.
  // An error from either call fails.
  if (fs::create_directory(folder, ec)) fs::permissions(folder, fs::perms(0755), ec);
  if (ec) {
    *error = "cannot make " + folder.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// A shared file as it is now and as it will be.
struct SharedEdit {
  fs::path path;
  bool exists = false;
  bool listed = false;  // the layout was in it
  // The file's new text, built before any write.
  std::string after = {};
};

}  // namespace

// "us_intl-2" passes; "2us", "" and "a.b" fail. The cast to unsigned char keeps isalpha and
// isalnum defined for bytes above 0x7F.
bool IsXkbLayoutName(const std::string& name) {
  if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
}

std::vector<std::string> XkbLayoutFilePaths(const std::string& dir, const std::string& name) {
  const Paths paths = PathsOf(dir, name);
  return {paths.symbols.string(), paths.types.string(), paths.compose.string()};
}

bool InstallXkbLayout(const std::string& dir, const XkbRegistryEntry& entry,
                      const XkbLayoutFiles& files, std::vector<std::string>* done,
                      std::string* error) {
  const std::string& name = entry.name;
  // The name becomes a path segment, so it is checked before any path is built; "../x" fails here
  // because its first character is not a letter.
  if (!IsXkbLayoutName(name)) {
    *error = "\"" + name + "\" cannot name an XKB layout";
    return false;
  }
  const Paths paths = PathsOf(dir, name);
  // Everything is read and checked before anything is written.
  const std::pair<const fs::path*, const std::string*> own[] = {{&paths.symbols, &files.symbols},
                                                                {&paths.types, &files.types},
                                                                {&paths.compose, &files.compose}};
  for (const auto& [path, contents] : own) {
    std::string old;
    bool exists = false;
    if (!ReadFile(*path, &old, &exists, error)) return false;
    // An absent file is fine; one that exists but that IsMadeForLayout rejects stops the install
    // before anything is written.
    if (exists && !IsMadeForLayout(old, name)) {
      *error = path->string() + " was not made for the layout " + name +
               "; move it away to install the layout";
      return false;
    }
  }
  SharedEdit rules{paths.rules}, registry{paths.registry};
  std::string text, unused, why;
  if (!ReadFile(rules.path, &text, &rules.exists, error)) return false;
  // A missing rules file starts as NewRulesFile's text, so the first install creates it.
  if (!rules.exists) text = NewRulesFile();
  // RemoveFromRulesFile runs only to set rules.listed, and its text goes to `unused`;
  // AddToRulesFile is given the file as read, not Remove's output. listed later picks "replaced"
  // or "added" in *done.
  if (!RemoveFromRulesFile(text, name, &unused, &rules.listed, &why) ||
      !AddToRulesFile(text, name, &rules.after, &why)) {
    *error = rules.path.string() + ": " + why;
    return false;
  }
  if (!ReadFile(registry.path, &text, &registry.exists, error)) return false;
  if (!registry.exists) text = NewRegistryFile();
  // As with the rules, Remove only sets listed; AddToRegistryFile replaces an existing entry of
  // the same name in place.
  if (!RemoveFromRegistryFile(text, name, &unused, &registry.listed, &why) ||
      !AddToRegistryFile(text, entry, &registry.after, &why)) {
    *error = registry.path.string() + ": " + why;
    return false;
  }

  // MakeFolders on symbols/, types/ and rules/ also makes dir itself, where the Compose file goes,
  // as their common parent.
  for (const fs::path* folder : {&paths.symbols, &paths.types, &paths.rules}) {
    if (!MakeFolders(folder->parent_path(), error)) return false;
  }
  // The layout's files first, so that the lists never name a layout without them.
  for (const auto& [path, contents] : own) {
    // A failed write stops the install here; files already written stay, and *done names them.
    if (!WriteXkbFile(*path, *contents, error)) return false;
    done->push_back("wrote " + path->string());
  }
  for (const SharedEdit* edit : {&rules, &registry}) {
    if (!WriteXkbFile(edit->path, edit->after, error)) return false;
    done->push_back((edit->listed ? "replaced " + name + " in " : "added " + name + " to ") +
                    edit->path.string());
  }
  return true;
}

bool UninstallXkbLayout(const std::string& dir, const std::string& name,
                        std::vector<std::string>* done, std::string* error) {
  if (!IsXkbLayoutName(name)) {
    *error = "\"" + name + "\" cannot name an XKB layout";
    return false;
  }
  const Paths paths = PathsOf(dir, name);
  SharedEdit rules{paths.rules}, registry{paths.registry};
  std::string text, why;
  // Registry first, then rules; a missing shared file is no error and leaves listed false, so it
  // is not rewritten.
  if (!ReadFile(registry.path, &text, &registry.exists, error)) return false;
  if (registry.exists &&
      !RemoveFromRegistryFile(text, name, &registry.after, &registry.listed, &why)) {
    *error = registry.path.string() + ": " + why;
    return false;
  }
  if (!ReadFile(rules.path, &text, &rules.exists, error)) return false;
  if (rules.exists && !RemoveFromRulesFile(text, name, &rules.after, &rules.listed, &why)) {
    *error = rules.path.string() + ": " + why;
    return false;
  }
  struct Own {
    fs::path path;
    bool exists = false;
    bool ours = false;
  };
  std::vector<Own> own{{paths.symbols}, {paths.types}, {paths.compose}};
  // True when any of the five files shows the layout, either listed in a shared file or an own
  // file made for it; so an install with only some of its files left can still be removed.
  bool found = rules.listed || registry.listed;
  for (Own& file : own) {
    if (!ReadFile(file.path, &text, &file.exists, error)) return false;
    file.ours = file.exists && IsMadeForLayout(text, name);
    found = found || file.ours;
  }
  if (!found) {
    *error = name + " is not installed in " + dir;
    return false;
  }

  // The lists first, so that they never name a layout without its files.
  const std::pair<SharedEdit*, std::string> shared[] = {{&registry, NewRegistryFile()},
                                                        {&rules, NewRulesFile()}};
  for (const auto& [edit, empty] : shared) {
    if (!edit->listed) continue;
    // Exact text comparison: a list that is now just what NewRegistryFile or NewRulesFile produces
    // is deleted rather than written, and any other difference, even in spacing, keeps the file.
    if (edit->after == empty) {
      if (!Remove(edit->path, error)) return false;
      done->push_back("removed " + edit->path.string());
    } else {
      if (!WriteXkbFile(edit->path, edit->after, error)) return false;
      done->push_back("removed " + name + " from " + edit->path.string());
    }
  }
  // A file that IsMadeForLayout rejected is left in place and only reported.
  for (const Own& file : own) {
    if (file.ours) {
      if (!Remove(file.path, error)) return false;
      done->push_back("removed " + file.path.string());
    } else if (file.exists) {
      done->push_back("kept " + file.path.string() + ": it was not made for the layout " + name);
    }
  }
  // dir comes last, since it can be empty only after its subfolders are gone. A missing or
  // non-empty folder is left, and a failed removal is ignored, so this step never fails the
  // uninstall.
  for (const fs::path& folder : {paths.symbols.parent_path(), paths.types.parent_path(),
                                 paths.rules.parent_path(), fs::path(dir)}) {
    std::error_code ec;
    if (fs::is_empty(folder, ec) && !ec) fs::remove(folder, ec);
  }
  return true;
}

}  // namespace layout_tools
