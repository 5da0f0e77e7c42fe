// The users of the machine on the station: the hives of its users.
#include "installer/platform/user_layouts.h"
#include "nt/station_users.h"
#include "nt/system.h"

namespace {

// Turns a code from the station's users into the BOOL-and-last-error form the header describes:
// TRUE for ERROR_SUCCESS, otherwise FALSE with the code as last error.
BOOL Result(DWORD code) {
  if (code == ERROR_SUCCESS) return TRUE;
  SetLastError(code);
  return FALSE;
}

}  // namespace

// Each wrapper passes its arguments through and converts only the returned code.
BOOL ListUsers(std::vector<std::string>* users, std::string* error) {
  return Result(nt::CurrentUsers().List(users, error));
}

BOOL RunForUser(const std::string& user, const UserWork& work, std::string* reply,
                std::string* error) {
  return Result(nt::CurrentUsers().Run(user, work, reply, error));
}

BOOL UnloadUserLayout(const std::string& user, const std::string& layout,
                      const std::string& fallback, std::string* error) {
  return Result(nt::CurrentUsers().Unload(user, layout, fallback, error));
}
