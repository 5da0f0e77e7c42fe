/*
 * Loads keyboard layouts registered under the machine's Keyboard Layouts key and keeps a stored
 * per-user session: the list of loaded layouts and the active one. LoadRegistered checks a name,
 * reads its layout file from the registry and loads that library from the system directory.
 * Establish seeds a session from the user's Preload list. Load, Session and Unload go through
 * session_'s Read and Update, while ApplyLoadFlags and UnloadFromSession only edit the list. Names
 * compare without regard to letter case.
 */
#include "nt/keyboard/driver.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "nt/files.h"
#include "nt/keyboard/library.h"
#include "nt/plain_file_name.h"
#include "nt/reg_key.h"
#include "nt/registry.h"
#include "nt/system.h"

namespace nt::kbd {
namespace {

constexpr char kLayoutsKey[] = "SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts";
constexpr char kPreloadKey[] = "Keyboard Layout\\Preload";

bool SameName(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Reads the name as hexadecimal, and the low 16 bits are taken as the language: "00020409" gives
// 0x00020409, language 0x0409.
uint32_t NameValue(const std::string& name) {
  return static_cast<uint32_t>(std::strtoul(name.c_str(), nullptr, 16));
}

std::vector<std::string>::iterator Find(std::vector<std::string>& names, const std::string& name) {
  return std::find_if(names.begin(), names.end(),
                      [&](const std::string& n) { return SameName(n, name); });
}

// The subkey of the Keyboard Layouts key whose name equals `name` but for letter case.
std::string Spelling(const std::string& name) {
  RegKey layouts;
  // If the key cannot be opened, the name is kept as given. Otherwise subkeys are enumerated until
  // the first failure, and the first case-blind match supplies the stored spelling.
  if (RegKey::Open(CurrentRegistry(), HKEY_LOCAL_MACHINE, kLayoutsKey, KEY_READ, &layouts)) {
    return name;
  }
  std::string subkey;
  for (DWORD i = 0; layouts.SubkeyName(i, &subkey) == ERROR_SUCCESS; ++i) {
    if (SameName(subkey, name)) return subkey;
  }
  return name;
}

}  // namespace

// The name must be exactly eight hex digits with a nonzero low word: "00000409" passes, while
// "00010000" and "0409" do not.
bool IsLayoutName(const std::string& name) {
  return name.size() == 8 &&
         std::all_of(name.begin(), name.end(),
                     [](unsigned char c) { return std::isxdigit(c) != 0; }) &&
         (NameValue(name) & 0xFFFF) != 0;
}

HKL LayoutHandle(const std::string& name) {
  const uint32_t value = NameValue(name);
  const uint32_t language = value & 0xFFFF;
  // A name with no high word repeats its low word there: "00000409" gives 0x04090409, while
  // "00010409" stays 0x00010409.
  const uint32_t handle = (value >> 16) != 0 ? value : (language << 16) | language;
  return reinterpret_cast<HKL>(static_cast<uintptr_t>(handle));
}

void ApplyLoadFlags(KeyboardSession& session, const std::string& name, UINT flags) {
  std::vector<std::string>& layouts = session.layouts;
  // This is taken before any change, so KLF_UNLOADPREVIOUS drops what was active when the call
  // began.
  const std::string previous = session.active;
  auto at = Find(layouts, name);
  if ((flags & KLF_REPLACELANG) != 0) {
    const uint32_t language = NameValue(name) & 0xFFFF;
    auto same = std::find_if(layouts.begin(), layouts.end(), [&](const std::string& n) {
      return !SameName(n, name) && (NameValue(n) & 0xFFFF) == language;
    });
    // Given [00000409, 00000407] with 00000409 active, loading 00020409 replaces the match in
    // place, giving [00020409, 00000407] with 00020409 active. If the name was already loaded, the
    // other entry is erased instead, and at is found again because erasing moves elements.
    if (same != layouts.end()) {
      if (SameName(session.active, *same)) session.active = name;
      if (at != layouts.end()) {
        layouts.erase(same);
      } else {
        *same = name;
      }
      at = Find(layouts, name);
    }
  }
  if (at == layouts.end()) {
    layouts.push_back(name);
    at = layouts.end() - 1;
  } else {
    *at = name;  // the spelling of the registry
  }
  if (SameName(session.active, name)) session.active = name;
  if ((flags & KLF_REORDER) != 0) {
    // Moves the layout to the front and keeps the others in order: [A, B, C] with C gives [C, A,
    // B].
    std::rotate(layouts.begin(), at, at + 1);
    session.active = name;
  }
  if ((flags & KLF_ACTIVATE) != 0) {
    session.active = name;
    if ((flags & KLF_UNLOADPREVIOUS) != 0 && !previous.empty() && !SameName(previous, name)) {
      if (auto old = Find(layouts, previous); old != layouts.end()) layouts.erase(old);
    }
  }
  // Whatever the flags did, the active layout ends up being one in the list, falling back to the
  // one just loaded.
  if (session.active.empty() || Find(layouts, session.active) == layouts.end())
    session.active = name;
}

void UnloadFromSession(KeyboardSession& session, const std::string& name,
                       const std::string& fallback) {
  std::vector<std::string>& layouts = session.layouts;
  // Every case-blind match is removed; the active layout changes only when it was the one
  // unloaded.
  std::erase_if(layouts, [&](const std::string& n) { return SameName(n, name); });
  if (!SameName(session.active, name)) return;
  if (!fallback.empty()) {
    // A fallback missing from the list is put first, and the active name takes the spelling stored
    // for it.
    if (Find(layouts, fallback) == layouts.end()) layouts.insert(layouts.begin(), fallback);
    session.active = *Find(layouts, fallback);
  } else {
    session.active = layouts.empty() ? "" : layouts.front();
  }
}

DWORD KeyboardDriver::LoadRegistered(const std::string& name, Layout* layout,
                                     std::string* spelling) {
  error_.clear();
  if (!IsLayoutName(name)) {
    error_ = "\"" + name + "\" is no layout name";
    return ERROR_INVALID_PARAMETER;
  }
  RegKey key;
  std::string file;
  LONG error = RegKey::Open(CurrentRegistry(), HKEY_LOCAL_MACHINE,
                            std::string(kLayoutsKey) + "\\" + name, KEY_READ, &key);
  if (error == ERROR_SUCCESS) error = key.QueryString("Layout File", &file);
  if (error != ERROR_SUCCESS) {
    error_ = "layout " + name + " is not registered with a layout file";
    return static_cast<DWORD>(error);
  }
  if (!nt::IsPlainFileName(file)) {
    error_ = "the layout file \"" + file + "\" of layout " + name + " is not a plain file name";
    return ERROR_INVALID_NAME;
  }
  char directory[MAX_PATH];
  // This goes through the current Files service. A result at least the buffer size is the size
  // needed, so the path did not fit.
  const UINT length = GetSystemDirectoryA(directory, sizeof directory);
  if (length == 0 || length >= sizeof directory) {
    error_ = "the system directory is not known";
    return length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
  }
  if (DWORD loaded =
          LoadLayoutLibrary(ResolvePath(std::string(directory) + "\\" + file), layout, &error_)) {
    error_ = file + ": " + error_;
    return loaded;
  }
  // A name of digits only has no letter case, so the registry is searched only when it holds a
  // letter.
  const bool letters =
      std::any_of(name.begin(), name.end(), [](unsigned char c) { return std::isalpha(c); });
  *spelling = letters ? Spelling(name) : name;
  return ERROR_SUCCESS;
}

DWORD KeyboardDriver::Establish(KeyboardSession& session) {
  // Layouts that are missing or do not load are left out; a hive that cannot
  // be read fails the session instead of leaving it empty.
  RegKey preload;
  if (LONG error =
          RegKey::Open(CurrentRegistry(), HKEY_CURRENT_USER, kPreloadKey, KEY_READ, &preload)) {
    return IsHiveFailure(error) ? static_cast<DWORD>(error) : ERROR_SUCCESS;
  }
  std::string first;
  // Reads values "1", "2" and so on, stopping at the first missing one, so with 1, 2 and 4
  // present, value 4 is never read.
  for (int i = 1;; ++i) {
    std::string name;
    if (LONG error = preload.QueryString(std::to_string(i), &name)) {
      if (IsHiveFailure(error)) return static_cast<DWORD>(error);
      break;
    }
    Layout layout;
    std::string spelling;
    if (DWORD error = LoadRegistered(name, &layout, &spelling)) {
      if (IsHiveFailure(static_cast<LONG>(error))) return error;
      continue;
    }
    if (Find(session.layouts, spelling) != session.layouts.end()) continue;
    session.layouts.push_back(spelling);
    // Only value "1" names the preferred active layout. If it fails to load and 2 = 00000409
    // loads, 00000409 becomes active as the front of the list.
    if (i == 1) first = spelling;
  }
  session.active = !first.empty() ? first : session.layouts.empty() ? "" : session.layouts.front();
  return ERROR_SUCCESS;
}

DWORD KeyboardDriver::Load(const std::string& name, UINT flags, HKL* layout) {
  Layout loaded;
  std::string spelling;
  if (DWORD error = LoadRegistered(name, &loaded, &spelling)) return error;
  // Establish may call LoadRegistered and overwrite error_, so this load's message is saved and
  // put back afterwards.
  const std::string load_error = error_;
  // A session not yet stored is first built from Preload, and then the flags are applied, all
  // inside one Update.
  const DWORD error = session_.Update([&](KeyboardSession& session, bool stored) {
    if (!stored) {
      if (DWORD failed = Establish(session)) return failed;
    }
    ApplyLoadFlags(session, spelling, flags);
    return static_cast<DWORD>(ERROR_SUCCESS);
  });
  error_ = load_error;
  if (error != ERROR_SUCCESS) return error;
  *layout = LayoutHandle(spelling);
  return ERROR_SUCCESS;
}

DWORD KeyboardDriver::Session(KeyboardSession* session) {
  bool stored = false;
  if (DWORD error = session_.Read(session, &stored)) return error;
  // A stored session comes from Read alone. Update runs only when none is stored, and it takes its
  // own stored flag before building one.
  if (stored) return ERROR_SUCCESS;
  return session_.Update([&](KeyboardSession& current, bool stored_now) {
    if (!stored_now) {
      if (DWORD failed = Establish(current)) return failed;
    }
    *session = current;
    return static_cast<DWORD>(ERROR_SUCCESS);
  });
}

DWORD KeyboardDriver::Unload(const std::string& name, const std::string& fallback) {
  KeyboardSession session;
  bool stored = false;
  if (DWORD error = session_.Read(&session, &stored)) return error;
  // With no stored session, nothing is loaded, so no session is built just to unload from it.
  if (!stored) return ERROR_SUCCESS;
  // The fallback is looked at only when it is needed, and only one that loads will do.
  std::string spelling;
  if (SameName(session.active, name) && !fallback.empty()) {
    Layout layout;
    // A fallback that fails to load is dropped, so UnloadFromSession picks the first remaining
    // layout.
    if (LoadRegistered(fallback, &layout, &spelling) != ERROR_SUCCESS) spelling.clear();
  }
  // Marks a session found missing inside Update; it is turned into success below.
  constexpr DWORD kNoSession = ERROR_NO_MORE_ITEMS;
  const DWORD error = session_.Update([&](KeyboardSession& current, bool stored_now) {
    if (!stored_now) return kNoSession;
    UnloadFromSession(current, name, spelling);
    return static_cast<DWORD>(ERROR_SUCCESS);
  });
  return error == kNoSession ? ERROR_SUCCESS : error;
}

DWORD KeyboardDriver::ActiveName(std::string* name) {
  KeyboardSession session;
  if (DWORD error = Session(&session)) return error;
  // The session may be built here from Preload.
  if (session.active.empty()) return ERROR_INVALID_KEYBOARD_HANDLE;
  *name = session.active;
  return ERROR_SUCCESS;
}

}  // namespace nt::kbd
