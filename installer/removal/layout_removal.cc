#include "installer/removal/layout_removal.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "installer/catalogue/catalogue.h"
#include "installer/platform/install_mutex.h"
#include "installer/platform/registry_text.h"
#include "installer/platform/system_error.h"
#include "installer/platform/user_layouts.h"
#include "installer/registration/layout_numbers.h"
#include "installer/registration/registry_paths.h"
#include "nt/plain_file_name.h"

namespace {

constexpr UINT kWarning = MB_OK | MB_ICONEXCLAMATION;      // 48
constexpr UINT kInformation = MB_OK | MB_ICONINFORMATION;  // 64
constexpr DWORD kDirectorySize = 4096;

// Layout keys and library names as the registry and the file system match
// them: without regard to letter case.
bool SameName(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

struct PreloadValue {
  std::string name;
  std::string data;
};

// A Preload position: "1", "2", ... as the installer writes them.
bool PositionOf(const std::string& name, uint64_t* number) {
  return !name.empty() && name[0] != '0' && ParsePreloadPosition(name, number) && *number > 0;
}

// The current user's Preload values in enumeration order; none without the key.
LONG ReadPreload(std::vector<PreloadValue>* values) {
  HKEY preload;
  LONG result = RegOpenKeyExA(HKEY_CURRENT_USER, kPreloadPath, 0, KEY_ALL_ACCESS, &preload);
  if (result == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (result != ERROR_SUCCESS) return result;
  for (DWORD index = 0;; ++index) {
    PreloadValue value;
    result = EnumValueText(preload, index, &value.name, &value.data);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS) {
      RegCloseKey(preload);
      return result;
    }
    values->push_back(std::move(value));
  }
  RegCloseKey(preload);
  return ERROR_SUCCESS;
}

// Preload values as a user's work hands them back: name and data, each
// ended by a zero byte, which neither can hold.
std::string Pack(const std::vector<PreloadValue>& values) {
  std::string text;
  for (const PreloadValue& value : values) {
    text += value.name + '\0' + value.data + '\0';
  }
  return text;
}

std::vector<PreloadValue> Unpack(const std::string& text) {
  std::vector<PreloadValue> values;
  for (size_t at = 0; at < text.size();) {
    const size_t name_end = text.find('\0', at);
    const size_t data_end = text.find('\0', name_end + 1);
    if (name_end == std::string::npos || data_end == std::string::npos) break;
    values.push_back(
        {text.substr(at, name_end - at), text.substr(name_end + 1, data_end - name_end - 1)});
    at = data_end + 1;
  }
  return values;
}

// What taking `layout` out of the Preload values writes: its values go and
// the positions after each renamed down, so the names stay 1, 2, ... in the
// same order. Values are written before any is deleted, so that without a
// transaction a failure leaves a layout twice rather than none.
struct PreloadChange {
  std::vector<PreloadValue> written;
  std::vector<std::string> deleted;
  std::string first;  // value "1" afterwards; empty when there is none
};

PreloadChange PlanPreload(const std::vector<PreloadValue>& values, const std::string& layout) {
  std::vector<uint64_t> removed;  // positions that go
  for (const PreloadValue& value : values) {
    uint64_t number;
    if (SameName(value.data, layout) && PositionOf(value.name, &number)) removed.push_back(number);
  }
  std::map<std::string, std::string> after;  // name -> data
  std::map<uint64_t, PreloadValue> renamed;  // by new position, for the order of writing
  for (const PreloadValue& value : values) {
    if (SameName(value.data, layout)) continue;
    uint64_t number;
    if (!PositionOf(value.name, &number)) {
      after[value.name] = value.data;
      continue;
    }
    const auto below =
        std::count_if(removed.begin(), removed.end(), [number](uint64_t r) { return r < number; });
    const std::string name = std::to_string(number - static_cast<uint64_t>(below));
    after[name] = value.data;
    if (name != value.name) renamed[number - static_cast<uint64_t>(below)] = {name, value.data};
  }
  PreloadChange change;
  for (const auto& [position, value] : renamed) change.written.push_back(value);
  for (const PreloadValue& value : values) {
    if (after.count(value.name) == 0) change.deleted.push_back(value.name);
  }
  if (auto first = after.find("1"); first != after.end()) change.first = first->second;
  return change;
}

// The current user's work: takes `layout` out of the Preload values; hands
// back value "1" afterwards, the layout to fall back on.
DWORD RewritePreload(const std::string& layout, std::string* reply) {
  std::vector<PreloadValue> values;
  if (LONG result = ReadPreload(&values)) return static_cast<DWORD>(result);
  const PreloadChange change = PlanPreload(values, layout);
  *reply = change.first;
  if (change.written.empty() && change.deleted.empty()) return ERROR_SUCCESS;
  HKEY preload;
  LONG result = RegOpenKeyExA(HKEY_CURRENT_USER, kPreloadPath, 0, KEY_ALL_ACCESS, &preload);
  if (result != ERROR_SUCCESS) return static_cast<DWORD>(result);
  for (const PreloadValue& value : change.written) {
    if (result == ERROR_SUCCESS) result = SetValueText(preload, value.name.c_str(), value.data);
  }
  for (const std::string& name : change.deleted) {
    if (result == ERROR_SUCCESS) result = RegDeleteValueA(preload, name.c_str());
  }
  RegCloseKey(preload);
  return static_cast<DWORD>(result);
}

// The "Layout File" of the subkey `name` of the open Keyboard Layouts key;
// empty when it has none.
LONG ReadLayoutFile(const std::string& name, std::string* file) {
  const std::string path = std::string(kKeyboardLayoutsPath) + "\\" + name;
  HKEY key;
  LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key);
  if (result != ERROR_SUCCESS) return result;
  file->clear();
  for (DWORD index = 0;; ++index) {
    std::string value, data;
    result = EnumValueText(key, index, &value, &data);
    if (result != ERROR_SUCCESS) break;
    if (value == "Layout File") *file = data;
  }
  RegCloseKey(key);
  return result == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : result;
}

// The library's path in the system directory; empty, with the last error
// set, when that is not known.
std::string SystemLibraryPath(const std::string& file) {
  std::vector<char> directory(kDirectorySize);
  const UINT length = GetSystemDirectoryA(directory.data(), kDirectorySize);
  if (length >= kDirectorySize) SetLastError(ERROR_FILENAME_EXCED_RANGE);
  if (length == 0 || length >= kDirectorySize) return {};
  return std::string(directory.data(), length) + "\\" + file;
}

}  // namespace

RemovalOutcome LayoutRemoval::Remove(const CString& label) {
  std::vector<char> directory(kDirectorySize);
  const DWORD length = GetCurrentDirectoryA(kDirectorySize, directory.data());
  const CString source(directory.data(), length < kDirectorySize ? static_cast<int>(length) : 0);
  std::vector<char> buffer(kCatalogueSectionSize);
  CStringList labels;
  CMapStringToString label_to_key(10);
  ListCatalogue(source, buffer.data(), labels, label_to_key);
  CString key;
  if (!label_to_key.Lookup(label, key)) {
    owner_.MessageBox("Keyboard Not Availaible", "Error", kWarning);
    return RemovalOutcome::kNotAvailable;
  }
  const std::string file = LookupCatalogue(source + "\\", "Options", key, buffer.data()).str();

  // No install changes the registration or the users' layouts meanwhile.
  const InstallMutex mutex;
  if (!mutex.held()) {
    ReportSystemError(owner_, kWarning);
    return Failed(label);
  }
  Registration registration;
  if (!FindRegistration(key.str(), file, &registration)) return Failed(label);
  // A name with a directory part was never copied: no library of it to delete.
  const bool plain = nt::IsPlainFileName(file);
  const std::string library = plain ? SystemLibraryPath(file) : std::string();
  if (plain && library.empty()) {
    ReportSystemError(owner_, kWarning);
    return Failed(label);
  }

  if (registration.layout_key.empty()) {
    // An earlier removal that stopped before its last step left the library,
    // which no layout names any more: that step is what is left to do.
    const DWORD attributes =
        library.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(library.c_str());
    if (registration.library_named_elsewhere || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      owner_.MessageBox("The keyboard \"" + label + "\" is not installed", "Keyboard removal",
                        kWarning);
      return RemovalOutcome::kNotInstalled;
    }
  } else {
    std::vector<std::string> users, refusing;
    if (!UsersWithOnlyThisLayout(registration.layout_key, &users, &refusing)) {
      return Failed(label);
    }
    if (!refusing.empty()) {
      std::string names;
      for (const std::string& user : refusing) names += (names.empty() ? "" : ", ") + user;
      owner_.MessageBox("\"" + label + "\" is the only keyboard of " +
                            (refusing.size() == 1 ? "the user " : "the users ") + names.c_str() +
                            " \n It is not removed.",
                        "Keyboard removal refused !", kWarning);
      return RemovalOutcome::kRefused;
    }
    if (!TakeOutOfUsers(users, registration.layout_key)) return Failed(label);
    if (!DeleteRegistration(registration.layout_key)) return Failed(label);
  }
  if (!registration.library_named_elsewhere && !library.empty() && !DeleteLibrary(library)) {
    return Failed(label);
  }
  owner_.MessageBox("Keyboard \"" + label + "\" successfully removed", "Keyboard removal",
                    kInformation);
  return RemovalOutcome::kRemoved;
}

BOOL LayoutRemoval::FindRegistration(const std::string& catalogue_key, const std::string& file,
                                     Registration* registration) {
  uint32_t catalogue_number = 0;
  const bool has_language = ParseCatalogueKey(catalogue_key, &catalogue_number);
  HKEY layouts;
  const LONG opened =
      RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKeyboardLayoutsPath, 0, KEY_ALL_ACCESS, &layouts);
  if (opened == ERROR_FILE_NOT_FOUND) return TRUE;  // nothing is registered
  if (opened != ERROR_SUCCESS) {
    ReportSystemError(owner_, kWarning);
    return FALSE;
  }
  for (DWORD index = 0;; ++index) {
    std::string name, layout_file;
    LONG result = EnumSubkeyName(layouts, index, &name);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result == ERROR_SUCCESS) result = ReadLayoutFile(name, &layout_file);
    if (result != ERROR_SUCCESS) {
      SetLastError(static_cast<DWORD>(result));
      ReportSystemError(owner_, kWarning);
      RegCloseKey(layouts);
      return FALSE;
    }
    // The subkey that the allocation would match: the first of the
    // language that names the library, exactly as the catalogue does.
    uint32_t number = 0;
    if (registration->layout_key.empty() && has_language && layout_file == file &&
        ParseLayoutNumber(name, &number) && (number & 0xFFFF) == (catalogue_number & 0xFFFF)) {
      registration->layout_key = name;
    } else if (SameName(layout_file, file)) {
      registration->library_named_elsewhere = true;
    }
  }
  RegCloseKey(layouts);
  return TRUE;
}

BOOL LayoutRemoval::UsersWithOnlyThisLayout(const std::string& layout_key,
                                            std::vector<std::string>* users,
                                            std::vector<std::string>* refusing) {
  std::string problem;
  if (!ListUsers(users, &problem)) {
    ReportProblem(problem);
    return FALSE;
  }
  for (const std::string& user : *users) {
    std::string reply;
    const UserWork read = [](std::string* out) {
      std::vector<PreloadValue> values;
      const LONG result = ReadPreload(&values);
      *out = Pack(values);
      return static_cast<DWORD>(result);
    };
    if (!RunForUser(user, read, &reply, &problem)) {
      ReportProblem(problem);
      return FALSE;
    }
    const std::vector<PreloadValue> values = Unpack(reply);
    if (!values.empty() && std::all_of(values.begin(), values.end(), [&](const PreloadValue& v) {
          return SameName(v.data, layout_key);
        })) {
      refusing->push_back(user);
    }
  }
  return TRUE;
}

BOOL LayoutRemoval::TakeOutOfUsers(const std::vector<std::string>& users,
                                   const std::string& layout_key) {
  for (const std::string& user : users) {
    std::string first, problem;
    const UserWork rewrite = [&layout_key](std::string* out) {
      return RewritePreload(layout_key, out);
    };
    if (!RunForUser(user, rewrite, &first, &problem) ||
        !UnloadUserLayout(user, layout_key, first, &problem)) {
      ReportProblem(problem);
      return FALSE;
    }
  }
  return TRUE;
}

BOOL LayoutRemoval::DeleteRegistration(const std::string& layout_key) {
  HKEY layouts;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKeyboardLayoutsPath, 0, KEY_ALL_ACCESS, &layouts) !=
      ERROR_SUCCESS) {
    ReportSystemError(owner_, kWarning);
    return FALSE;
  }
  // The last-installation value first: a value that names no subkey would
  // be left behind for good once the subkey had gone.
  std::vector<std::string> names;
  LONG result = ERROR_SUCCESS;
  for (DWORD index = 0; result == ERROR_SUCCESS; ++index) {
    std::string name, data;
    result = EnumValueText(layouts, index, &name, &data);
    if (result == ERROR_SUCCESS && SameName(name, layout_key)) names.push_back(name);
  }
  if (result == ERROR_NO_MORE_ITEMS) result = ERROR_SUCCESS;
  for (const std::string& name : names) {
    if (result == ERROR_SUCCESS) result = RegDeleteValueA(layouts, name.c_str());
  }
  if (result == ERROR_SUCCESS) result = RegDeleteKeyA(layouts, layout_key.c_str());
  RegCloseKey(layouts);
  if (result != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(result));
    ReportSystemError(owner_, kWarning);
    return FALSE;
  }
  return TRUE;
}

BOOL LayoutRemoval::DeleteLibrary(const std::string& library) {
  if (DeleteFileA(library.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return TRUE;
  ReportSystemError(owner_, kWarning);
  return FALSE;
}

RemovalOutcome LayoutRemoval::Failed(const CString& label) {
  owner_.MessageBox("The keyboard \"" + label +
                        "\" is NOT completely removed ! \n Run the removal again to complete it.",
                    "Keyboard removal failed !!", kWarning);
  return RemovalOutcome::kFailed;
}

void LayoutRemoval::ReportProblem(const std::string& problem) {
  owner_.MessageBox(problem.c_str(), "GetLastError", kWarning);
}
