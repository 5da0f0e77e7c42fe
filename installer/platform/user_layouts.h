// The users of the machine, whose preloaded layouts and keyboard sessions the
// removal of a layout changes. On the station these are the hives of its
// users (nt/station_users.h); a Windows build would reach them through
// HKEY_USERS.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "nt/win32.h"

// Work on one user's hive: HKEY_CURRENT_USER is that user's while it runs.
// It shows no message and hands what it found back as text in *reply.
using UserWork = std::function<DWORD(std::string* reply)>;

// Each call is false after a failure, with the last error set and `error`
// saying what failed.
// The users, in name order.
BOOL ListUsers(std::vector<std::string>* users, std::string* error);
// Runs `work` for `user`; its changes stand or fall together.
BOOL RunForUser(const std::string& user, const UserWork& work, std::string* reply,
                std::string* error);
// Takes `layout` out of the user's keyboard session; if it was the active
// layout, `fallback` becomes active.
BOOL UnloadUserLayout(const std::string& user, const std::string& layout,
                      const std::string& fallback, std::string* error);
