/*
 * Builds each host backend of a station in dependency order and installs them together as the
 * current services. Provisioning runs before the hives are opened, and the files service exists
 * before the profile reader that takes a reference to it. The ScopedServices is made last, once
 * every backend it points to exists.
 */
#include "nt/host_services.h"

namespace nt {

std::unique_ptr<HostServices> HostServices::Open(const StationPaths& paths,
                                                 const HostOptions& options, std::string* error) {
  std::unique_ptr<HostServices> host(new HostServices);
  host->paths_ = paths;
  host->user_ = CurrentUserName();
  if (options.provision) {
    ProvisionOptions provision{.us_library = options.us_library.empty() ? BundledUsLibrary()
                                                                        : options.us_library};
    if (ProvisionStation(paths, host->user_, provision, error) != ERROR_SUCCESS) return nullptr;
  }
  host->registry_ = OpenHiveRegistry(paths.MachineHive(), paths.UserHive(host->user_), error);
  // On failure the partly built object is destroyed; scope_ is still empty, so nothing has been
  // installed.
  if (host->registry_ == nullptr) return nullptr;
  host->files_ = std::make_unique<HostFiles>(paths.SystemDirectory());
  host->profile_ = std::make_unique<IniProfileReader>(*host->files_);
  // The administrator's privileges go to whoever may write the machine hive.
  host->security_ = std::make_unique<HostSecurity>([paths] { return MayWriteMachineHive(paths); });
  host->keyboard_ = std::make_unique<kbd::StationKeyboard>(paths, host->user_);
  host->mutexes_ = std::make_unique<StationMutexes>(paths);
  host->users_ = std::make_unique<HostStationUsers>(paths);
  host->scope_ = std::make_unique<ScopedServices>(Services{
      .files = host->files_.get(),
      .profile = host->profile_.get(),
      .registry = host->registry_.get(),
      .security = host->security_.get(),
      .keyboard = &host->keyboard_->driver(),
      .sync = host->mutexes_.get(),
      .users = host->users_.get(),
  });
  return host;
}

// Uninstalls the services before any backend they point to is destroyed.
HostServices::~HostServices() { scope_.reset(); }

}  // namespace nt
