/*
 * Checks a station for what a layout install or removal could leave inconsistent, appending one
 * line per problem to a CheckReport. CheckStation opens the machine's Keyboard Layouts key and
 * hands it to CheckLayouts, which counts its values, checks each subkey's Layout File and library,
 * and gathers subkey names into a case-insensitive set. Then, for each listed user, a reader run
 * through nt::CurrentUsers() packs that user's Preload values into a zero-separated string. Unpack
 * splits the reply back into pairs, and CheckPreload checks them against the gathered names. The
 * layouts must therefore be checked before any Preload value.
 */
#include "tools/station/station_check.h"

#include <strings.h>

#include <map>
#include <set>

#include "nt/errors.h"
#include "nt/files.h"
#include "nt/keyboard/library.h"
#include "nt/plain_file_name.h"
#include "nt/reg_file.h"
#include "nt/reg_key.h"
#include "nt/registry.h"
#include "nt/seed.h"
#include "nt/station_users.h"
#include "nt/system.h"

namespace station {
namespace {

constexpr char kLayoutsKey[] = "SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts";
constexpr char kPreloadKey[] = "Keyboard Layout\\Preload";

// Names that differ only in letter case compare equal, both for subkey lookups in the seed map and
// in the layout-name set.
struct Folded {
  bool operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }
};

// The "Layout File" of each layout the station is provisioned with.
std::map<std::string, std::string, Folded> SeedLayoutFiles() {
  std::map<std::string, std::string, Folded> files;
  std::vector<nt::RegEdit> edits;
  std::string error;
  // If the seed cannot be parsed, the map is empty, so every missing library is reported rather
  // than excused.
  if (!nt::ParseRegFile(nt::MachineSeed(), &edits, &error)) return files;
  const std::string prefix = std::string(kLayoutsKey) + "\\";
  for (const nt::RegEdit& edit : edits) {
    if (edit.kind == nt::RegEdit::Kind::kSetValue && edit.name == "Layout File" &&
        strncasecmp(edit.path.c_str(), prefix.c_str(), prefix.size()) == 0) {
      // The data is cut at its first zero byte to drop a string terminator; a later edit for the
      // same subkey overwrites an earlier one.
      files[edit.path.substr(prefix.size())] = edit.data.substr(0, edit.data.find('\0'));
    }
  }
  return files;
}

// Preload values as a user's work hands them back: name and data, each
// ended by a zero byte.
std::string Pack(const std::vector<nt::RegValue>& values) {
  std::string text;
  for (const nt::RegValue& value : values) {
    // Each value becomes name, zero, data, zero; values "1"→"A" and "2"→"B" pack to
    // "1\0A\02\0B\0".
    text += value.name + '\0' + value.data.substr(0, value.data.find('\0')) + '\0';
  }
  return text;
}

// Inverse of Pack: "1\0A\02\0B\0" yields (1,A),(2,B); bytes after the last complete pair are
// dropped.
std::vector<std::pair<std::string, std::string>> Unpack(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> values;
  for (size_t at = 0; at < text.size();) {
    const size_t name_end = text.find('\0', at);
    const size_t data_end = text.find('\0', name_end + 1);
    // When name_end is npos, name_end + 1 wraps to 0 and the second find is meaningless, but this
    // test breaks before either value is used.
    if (name_end == std::string::npos || data_end == std::string::npos) break;
    values.emplace_back(text.substr(at, name_end - at),
                        text.substr(name_end + 1, data_end - name_end - 1));
    at = data_end + 1;
  }
  return values;
}

// A Preload position as installs write them: decimal, from 1, no leading zero.
bool IsPosition(const std::string& name, unsigned long* number) {
  // At most nine digits keeps the number under 1,000,000,000, so stoul cannot overflow; "0" and
  // "01" are rejected.
  if (name.empty() || name.size() > 9 || name[0] == '0') return false;
  for (char c : name) {
    if (c < '0' || c > '9') return false;
  }
  *number = std::stoul(name);
  return true;
}

void CheckLayouts(const nt::RegKey& layouts, std::set<std::string, Folded>* names,
                  CheckReport* report) {
  std::vector<std::string> values;
  nt::RegValue value;
  // Any result other than ERROR_SUCCESS ends the enumeration, not only the end of the list.
  for (DWORD i = 0; layouts.ValueAt(i, &value) == ERROR_SUCCESS; ++i) {
    values.push_back(value.name);
  }
  // Zero or one value passes; values A and B give "holds 2 values where installs keep one: A, B".
  if (values.size() > 1) {
    std::string list;
    for (const std::string& name : values) list += (list.empty() ? "" : ", ") + name;
    report->findings.push_back("Keyboard Layouts holds " + std::to_string(values.size()) +
                               " values where installs keep one: " + list);
  }

  std::string directory;
  nt::CurrentFiles().SystemDirectory(&directory);
  const auto seed = SeedLayoutFiles();
  // Each library is loaded at most once per check, but every layout that shares a failing library
  // still gets its own finding.
  std::map<std::string, std::string> loads;  // library -> why it does not load, "" when it does
  std::string name;
  for (DWORD i = 0; layouts.SubkeyName(i, &name) == ERROR_SUCCESS; ++i) {
    // Counted and named before any check, so broken layouts still count, and Preload values naming
    // them are not also reported as naming no subkey.
    ++report->layouts;
    names->insert(name);
    nt::RegKey layout;
    std::string file;
    LONG result = layouts.Open(name, KEY_READ, &layout);
    if (result == ERROR_SUCCESS) result = layout.QueryString("Layout File", &file);
    const std::string what = "layout " + name + ": ";
    // ERROR_FILE_NOT_FOUND from either the open or the query is reported as a missing Layout File.
    if (result != ERROR_SUCCESS) {
      report->findings.push_back(
          what + (result == ERROR_FILE_NOT_FOUND
                      ? std::string("it has no Layout File")
                      : "its Layout File cannot be read: " + nt::DescribeError(result)));
      continue;
    }
    // A name that is not plain is never joined to the directory or loaded.
    if (!nt::IsPlainFileName(file)) {
      report->findings.push_back(what + "its Layout File \"" + file +
                                 "\" is not a plain file name");
      continue;
    }
    const std::string path = nt::ResolvePath(directory + "/" + file);
    DWORD attributes = 0;
    // A missing library is excused only when the seed set this subkey's Layout File to exactly
    // this text; the subkey lookup ignores case, the file comparison does not.
    if (nt::CurrentFiles().GetAttributes(path, &attributes) != ERROR_SUCCESS) {
      const auto provisioned = seed.find(name);
      if (provisioned == seed.end() || provisioned->second != file) {
        report->findings.push_back(what + "its library " + file +
                                   " is not in the system directory");
      }
      continue;
    }
    if (loads.count(file) == 0) {
      nt::kbd::Layout loaded;
      std::string why;
      if (nt::kbd::LoadLayoutLibrary(path, &loaded, &why) != ERROR_SUCCESS) {
        // An empty reason becomes "refused", so a cached failure is never mistaken for the "" that
        // marks success.
        loads[file] = why.empty() ? "refused" : why;
      } else {
        loads[file] = "";
      }
    }
    // operator[] cannot add an entry here, because the block above filled it.
    if (!loads[file].empty()) {
      report->findings.push_back(what + "its library " + file + " does not load: " + loads[file]);
    }
  }
}

void CheckPreload(const std::string& user,
                  const std::vector<std::pair<std::string, std::string>>& values,
                  const std::set<std::string, Folded>& layouts, CheckReport* report) {
  const std::string what = "user " + user + ": Preload value ";
  std::set<unsigned long> positions;
  for (const auto& [name, data] : values) {
    unsigned long number;
    if (IsPosition(name, &number)) {
      positions.insert(number);
    } else {
      report->findings.push_back(what + "\"" + name + "\" is not named by a position (1, 2, ...)");
    }
    // Values with bad position names still get this check; the match ignores case.
    if (layouts.count(data) == 0) {
      report->findings.push_back(what + "\"" + name + "\" names " + data +
                                 ", which is no subkey of Keyboard Layouts");
    }
  }
  if (!positions.empty()) {
    // Gaps from 1 up to the highest are reported: positions {1,3,5} give "2 is missing below 5"
    // and "4 is missing below 5".
    for (unsigned long n = 1; n < *positions.rbegin(); ++n) {
      if (positions.count(n) == 0) {
        report->findings.push_back(what + std::to_string(n) + " is missing below " +
                                   std::to_string(*positions.rbegin()));
      }
    }
  }
}

}  // namespace

DWORD CheckStation(CheckReport* report, std::string* error) {
  nt::RegKey layouts;
  std::set<std::string, Folded> names;
  const LONG opened =
      nt::RegKey::Open(nt::CurrentRegistry(), HKEY_LOCAL_MACHINE, kLayoutsKey, KEY_READ, &layouts);
  if (opened == ERROR_SUCCESS) {
    CheckLayouts(layouts, &names, report);
  } else if (nt::IsHiveFailure(opened)) {
    *error = "the machine hive cannot be read: " + nt::DescribeError(opened);
    return static_cast<DWORD>(opened);
  } else {
    report->findings.push_back("the Keyboard Layouts key is missing");
  }

  std::vector<std::string> users;
  // A failure to list users aborts, with error filled by List.
  if (DWORD e = nt::CurrentUsers().List(&users, error)) return e;
  for (const std::string& user : users) {
    std::string reply, why;
    // The lambda captures nothing; it opens HKEY_CURRENT_USER through nt::CurrentRegistry() as Run
    // presents it, and it returns data only through out.
    const DWORD read = nt::CurrentUsers().Run(
        user,
        [](std::string* out) {
          nt::RegKey preload;
          LONG result = nt::RegKey::Open(nt::CurrentRegistry(), HKEY_CURRENT_USER, kPreloadKey,
                                         KEY_READ, &preload);
          // A user without a Preload key succeeds with an empty reply and gets no findings.
          if (result == ERROR_FILE_NOT_FOUND) return static_cast<DWORD>(ERROR_SUCCESS);
          if (result != ERROR_SUCCESS) return static_cast<DWORD>(result);
          std::vector<nt::RegValue> values;
          nt::RegValue value;
          DWORD i = 0;
          while ((result = preload.ValueAt(i++, &value)) == ERROR_SUCCESS) values.push_back(value);
          *out = Pack(values);
          // Only ERROR_NO_MORE_ITEMS counts as a normal end of the values; any other stop is
          // returned as the read's error.
          return static_cast<DWORD>(result == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : result);
        },
        &reply, &why);
    // Denied users are set aside without a finding and are not counted in users.
    if (read == ERROR_ACCESS_DENIED) {
      report->unchecked.push_back(why);
      continue;
    }
    // Counted before the error check, so hives that fail to read still count as checked.
    ++report->users;
    if (read != ERROR_SUCCESS) {
      report->findings.push_back("user " + user + ": the hive cannot be read: " +
                                 (why.empty() ? nt::DescribeError(read) : why));
      continue;
    }
    CheckPreload(user, Unpack(reply), names, report);
  }
  return ERROR_SUCCESS;
}

}  // namespace station
