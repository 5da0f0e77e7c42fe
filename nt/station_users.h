// The users of a station, for an administrator's program that changes what
// each of them has: taking a layout away takes it out of every user's Preload
// key and keyboard session. Each user's hive is that user's alone, so another
// user's hive is changed by a process that runs as that user.
//
//   std::vector<std::string> users;
//   nt::CurrentUsers().List(&users, &error);
//   nt::CurrentUsers().Run("ana", [](std::string* reply) {
//     // RegOpenKeyExA(HKEY_CURRENT_USER, ...) reaches ana's hive here
//     return ERROR_SUCCESS;
//   }, &reply, &error);
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "nt/station.h"
#include "nt/win32.h"

namespace nt {

class StationUsers {
 public:
  // Work on one user's hive, which is HKEY_CURRENT_USER while it runs. It may
  // run in a process of its own: it hands what it found back as text in
  // *reply, and shows no message.
  using Work = std::function<DWORD(std::string* reply)>;

  virtual ~StationUsers() = default;

  // Each call returns ERROR_SUCCESS or the platform's code, with `error`
  // saying what failed.
  // The users who have a hive on the station, in name order.
  virtual DWORD List(std::vector<std::string>* users, std::string* error) = 0;
  // Runs `work` on the hive of `user` as one transaction: when it returns
  // anything but ERROR_SUCCESS, or its process dies, none of its changes
  // remain. Returns work's result, or the error that kept it from running
  // or from being committed.
  virtual DWORD Run(const std::string& user, const Work& work, std::string* reply,
                    std::string* error) = 0;
  // Takes the layout `name` out of the keyboard session of `user`, who has
  // one once they have used the keyboard: it is unloaded and, if it was the
  // active layout, `fallback` is active instead (see kbd::UnloadFromSession).
  virtual DWORD Unload(const std::string& user, const std::string& name,
                       const std::string& fallback, std::string* error) = 0;
};

// The users of the station at `paths`. A hive that belongs to the user this
// process runs as is opened here; another user's in a child process that
// runs as that user, which only root may make. Others are refused with
// ERROR_ACCESS_DENIED.
class HostStationUsers : public StationUsers {
 public:
  explicit HostStationUsers(StationPaths paths) : paths_(std::move(paths)) {}

  DWORD List(std::vector<std::string>* users, std::string* error) override;
  DWORD Run(const std::string& user, const Work& work, std::string* reply,
            std::string* error) override;
  DWORD Unload(const std::string& user, const std::string& name, const std::string& fallback,
               std::string* error) override;

 private:
  // What Run and Unload do once the process runs as the hive's owner.
  using AsOwner = std::function<DWORD(std::string* reply, std::string* error)>;
  DWORD RunAsOwner(const std::string& user, const AsOwner& body, std::string* reply,
                   std::string* error);

  StationPaths paths_;
};

}  // namespace nt
