// The hive of one user of a station, in a directory that is the user's alone
// (StationPaths::UserDirectory): no other user can make, replace or write it
// or the files SQLite keeps beside it.
#pragma once

#include <string>

#include "nt/station.h"
#include "nt/win32.h"

namespace nt {

// Makes the user's directory and hive when they are missing; a hive that the
// station kept in its earlier layout (registry/users/<user>.db, in a
// directory every user may write) is moved into the user's directory, with
// what its write-ahead log holds. Safe when several processes do it at once.
// The hive and its files must belong to the user running the process, else
// nothing is made or moved. ERROR_SUCCESS, or the platform's code with `error`.
LONG EnsureUserHive(const StationPaths& paths, const std::string& user, std::string* error);

}  // namespace nt
