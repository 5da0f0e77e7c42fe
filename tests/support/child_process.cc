/*
 * Starts a program with fork and execvp, sets up its standard descriptors, environment and working
 * directory in the child before exec, and collects its exit status by polling waitpid. WaitForExit
 * stores the translated status in status_; once it is set, WaitForExit and Stop return at once.
 * The destructor calls Stop, which sends SIGTERM and then SIGKILL to a program that is still
 * running.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace testing_support {
namespace {

// Turns a raw wait status into one number: the exit code, or 128 plus the signal number, so
// SIGKILL (9) gives 137. Any other state gives -1.
int StatusOf(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

void Redirect(const std::string& path, int fd) {
  const int file =
      open(path.empty() ? "/dev/null" : path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // If open returned `fd` itself, because that descriptor was closed, then dup2 would do nothing
  // and close would undo the redirect, so that case is left as it is. If open fails, the
  // descriptor keeps what it inherited.
  if (file >= 0 && file != fd) {
    dup2(file, fd);
    close(file);
  }
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // Flushes every stdio stream before the fork, so buffered output is not written twice, once by
  // each process.
  std::fflush(nullptr);
  pid_ = fork();
  // The parent returns here with the child's pid. If fork failed it returns with -1, and started()
  // then reports false.
  if (pid_ != 0) return;

  // The child: only calls that are safe after fork until exec.
  const int in = open("/dev/null", O_RDONLY);
  if (in >= 0) dup2(in, 0);
  Redirect(options.stdout_path, 1);
  Redirect(options.stderr_path, 2);
  // Closes every descriptor from 3 to 1023 that is not in keep_open.
  for (int fd = 3; fd < 1024; ++fd) {
    if (std::find(options.keep_open.begin(), options.keep_open.end(), fd) ==
        options.keep_open.end()) {
      close(fd);
    }
  }
  for (const auto& [name, value] : options.environment) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  // The exit statuses 126 (directory could not be entered) and 127 (exec failed) come back to the
  // parent through WaitForExit.
  if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
  execvp(args[0], args.data());
  _exit(127);
}

ChildProcess::~ChildProcess() { Stop(); }

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
  if (status_ || pid_ <= 0) return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int raw = 0;
    // WNOHANG returns at once, so a timeout of zero still checks one time before giving up.
    if (waitpid(pid_, &raw, WNOHANG) == pid_) {
      status_ = StatusOf(raw);
      return status_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void ChildProcess::Stop() {
  if (status_ || pid_ <= 0) return;
  kill(pid_, SIGTERM);
  if (WaitForExit(std::chrono::seconds(1))) return;
  kill(pid_, SIGKILL);
  WaitForExit(std::chrono::seconds(5));
}

}  // namespace testing_support
