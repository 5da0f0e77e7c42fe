/*
 * Runs a test body in a forked child, either as the test's user or after switching to nobody. The
 * child's wait status becomes the body's return value, or -1.
 */
#include "tests/support/forked.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace testing_support {
namespace {

int Wait(pid_t child) {
  if (child < 0) return -1;
  int status = 0;
  pid_t waited;
  // Retries waitpid when a signal interrupts it. A child killed by a signal, or one that was never
  // forked, gives -1.
  while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  return waited == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

uid_t NobodyUid() {
  const passwd* pw = getpwnam("nobody");
  return pw != nullptr ? pw->pw_uid : 65534;
}

gid_t NobodyGid() {
  const passwd* pw = getpwnam("nobody");
  return pw != nullptr ? pw->pw_gid : 65534;
}

int RunForked(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  return Wait(child);
}

int RunAsNobody(const std::function<int()>& body) {
  const uid_t uid = NobodyUid();
  const gid_t gid = NobodyGid();
  const pid_t child = fork();
  if (child == 0) {
    // Supplementary groups are dropped and the gid is set before setuid, because after setuid the
    // process can no longer change them. geteuid then confirms that the switch took effect.
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0 || geteuid() != uid) {
      _exit(125);
    }
    _exit(body());
  }
  return Wait(child);
}

}  // namespace testing_support
