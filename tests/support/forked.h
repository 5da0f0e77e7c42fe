// Code of a test run in a child process, as the test's user or as another.
#pragma once

#include <sys/types.h>

#include <functional>

namespace testing_support {

// Runs `body` in a forked child and returns its exit status (body's result),
// or -1 when the child did not exit by itself.
int RunForked(const std::function<int()>& body);

// The same as the unprivileged user nobody, with no supplementary groups;
// the test must run as root. The child exits 125 when it cannot change user.
int RunAsNobody(const std::function<int()>& body);

// The user and group ids of nobody.
uid_t NobodyUid();
gid_t NobodyGid();

}  // namespace testing_support
