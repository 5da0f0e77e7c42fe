// station init, station info: the station itself.
#include <unistd.h>

#include "nt/provision.h"
#include "nt/registry/hive_file.h"
#include "nt/station.h"
#include "tools/station/command.h"
#include "tools/station/station_check.h"

namespace station {
namespace {

// An existing station is not an error; the created flag only chooses the message.
int Init(Invocation& invocation) {
  if (!invocation.args.empty()) return UsageError(invocation, "init takes no arguments");
  const nt::StationPaths paths = nt::DefaultStation();
  std::string error;
  bool created = false;
  if (nt::ProvisionStation(paths, nt::CurrentUserName(), {.us_library = nt::BundledUsLibrary()},
                           &error, &created) != ERROR_SUCCESS) {
    return Failure(invocation, error);
  }
  invocation.out << (created ? "Provisioned a new station at " : "The station exists at ")
                 << paths.root << "\n";
  return kOk;
}

int Info(Invocation& invocation) {
  if (!invocation.args.empty()) return UsageError(invocation, "info takes no arguments");
  const nt::StationPaths paths = nt::DefaultStation();
  const std::string user = nt::CurrentUserName();
  std::string provisioned = "no";
  // "provisioned" depends only on whether the machine hive file exists; readability is checked
  // only then.
  if (access(paths.MachineHive().c_str(), F_OK) == 0) {
    std::string problem;
    provisioned = StationHivesReadable(paths, user, &problem) ? "yes" : "yes, but " + problem;
  }
  invocation.out << "root:             " << paths.root << "\n"
                 << "system directory: " << paths.SystemDirectory() << "\n"
                 << "machine hive:     " << paths.MachineHive() << "\n"
                 << "user hive:        " << paths.UserHive(user) << "\n"
                 << "user:             " << user << "\n"
                 << "provisioned:      " << provisioned << "\n"
                 << "administrator:    " << (nt::MayWriteMachineHive(paths) ? "yes" : "no") << "\n";
  return kOk;
}

int Check(Invocation& invocation) {
  if (!invocation.args.empty()) return UsageError(invocation, "check takes no arguments");
  // A null host has already been reported by OpenStation, so only the exit code is returned; the
  // host stays in scope until Check returns.
  auto host = OpenStation(invocation);
  if (host == nullptr) return kFailed;
  CheckReport report;
  std::string error;
  // This error means the check could not run, not that inconsistencies were found.
  if (CheckStation(&report, &error) != ERROR_SUCCESS) return Failure(invocation, error);
  for (const std::string& finding : report.findings) invocation.out << finding << "\n";
  // Users left unchecked go to standard error and do not change the exit code, which depends on
  // findings alone.
  for (const std::string& why : report.unchecked) {
    invocation.err << invocation.name << ": not checked: " << why << "\n";
  }
  // Any finding fails the command and suppresses the summary line.
  if (!report.findings.empty()) return kFailed;
  invocation.out << "consistent: " << report.layouts << " layouts, " << report.users
                 << (report.users == 1 ? " user\n" : " users\n");
  return kOk;
}

}  // namespace

// Returns true when both hives pass; CheckHiveReadable signals a problem by returning true and
// filling reason. The machine hive is checked with the directory as owner, the user hive with the
// process user as owner.
bool StationHivesReadable(const nt::StationPaths& paths, const std::string& user,
                          std::string* error) {
  std::string reason;
  if (nt::CheckHiveReadable(paths.MachineHive(), nt::HiveOwner::kDirectory, &reason)) {
    *error = "the machine hive cannot be read: " + reason;
    return false;
  }
  const std::string hive = paths.UserHive(user);
  // A user hive that does not exist yet is not a problem, since init gives a new user a hive.
  if (access(hive.c_str(), F_OK) == 0 &&
      nt::CheckHiveReadable(hive, nt::HiveOwner::kProcessUser, &reason)) {
    *error = "the user hive cannot be read: " + reason;
    return false;
  }
  return true;
}

std::unique_ptr<nt::HostServices> OpenStation(Invocation& invocation) {
  std::string error;
  auto host = nt::HostServices::Open(nt::DefaultStation(), {}, &error);
  // Failure's result is dropped here; callers see only the null pointer and return kFailed
  // themselves.
  if (host == nullptr) Failure(invocation, error);
  return host;
}

// Each help text is printed to users as is and describes behavior implemented in Init, Info, Check
// and CheckStation, so it should change along with them.
std::vector<Command> StationCommands() {
  return {
      {.name = "init",
       .summary = "provision the station if it does not exist",
       .help = "Makes the station: its system directory with our US layout library (uskeys.so\n"
               "from beside this program or from the package's library folder, when it is\n"
               "there), the machine hive with the Keyboard Layouts key and the user's hive.\n"
               "A station that exists is left as it is; a user new to it gets a hive of\n"
               "their own.\n",
       .run = Init},
      {.name = "info",
       .summary = "show where the station and its hives are",
       .help = "Shows the station's root, system directory and hives, the user, whether\n"
               "the station is provisioned and its hives can be read, and whether this user\n"
               "is its administrator (may write the machine hive). Provisions nothing.\n",
       .run = Info},
      {.name = "check",
       .summary = "report what an install or a removal left inconsistent",
       .help = "Reports, one line each, every inconsistency that an install or a removal of a\n"
               "layout could leave, and exits with 1 when there is one:\n"
               "  - more than one value directly under the Keyboard Layouts key;\n"
               "  - a layout without a Layout File, or whose library is not a plain file name,\n"
               "    is missing from the system directory or fails the keyboard driver's checks\n"
               "    (the layouts of a new station, whose libraries the station does not carry\n"
               "    but uskeys.so, count while they stand as provisioned);\n"
               "  - a user's Preload value that is not named 1, 2, ..., a position missing\n"
               "    below the highest, or a value naming no layout.\n"
               "Root checks every user's hive; another user checks their own, and says on\n"
               "standard error which hives were left out. A consistent station gets one line:\n"
               "how many layouts and users were checked.\n",
       .run = Check},
  };
}

}  // namespace station
