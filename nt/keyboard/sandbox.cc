#include "nt/keyboard/sandbox.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace nt::kbd {
namespace {

constexpr rlim_t kCpuSeconds = 1;
constexpr auto kWallClock = std::chrono::seconds(10);
constexpr rlim_t kMemoryHeadroom = 16 << 20;
constexpr size_t kSignalStackSize = 64 << 10;
// A fault this near the stack pointer is the stack running out.
constexpr uint64_t kStackReach = 64 << 10;

// How the child ends.
constexpr int kReturned = 0;
constexpr int kFaulted = 101;
constexpr int kSetupFailed = 102;
constexpr uint64_t kReturnedMark = 0x52657475726e6564;

#if defined(__x86_64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
#error "the sandbox knows x86-64 and AArch64 hosts"
#endif

// The one system call the child may make after the call's set-up is `exit`
// (of its one thread; exit_group is refused too). Any other traps into its
// fault handler, which notes the call's number and exits; a call made for
// another architecture's table kills it.
const sock_filter kFilter[] = {
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_exit, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
};

// What the child leaves in the page it shares with us. The library may
// write here too: it can only make its own refusal read differently, or
// hand back other tables, which are checked like any.
struct Report {
  uint64_t returned;  // kReturnedMark once KbdLayerDescriptor has returned
  uint64_t tables;
  int32_t signal;
  int32_t signal_code;
  int32_t syscall;
  int32_t failed_step;
  int32_t failed_errno;
  uint64_t fault_address;
  uint64_t stack_pointer;
};

enum Step {
  kDeathSignal,
  kDumpable,
  kSignals,
  kProtect,
  kMemory,
  kLimits,
  kNoNewPrivileges,
  kSystemCallFilter,
};
constexpr const char* kStepNames[] = {
    "tying it to this process",  "closing it to tracers",
    "setting its signals",       "protecting the library's pages",
    "reading its memory size",   "setting its limits",
    "forbidding new privileges", "installing its system-call filter",
};

// What the child needs, all of it made before the fork: after a fork in a
// process with other threads the child may not allocate or take a lock.
struct ChildPlan {
  pid_t parent;
  long page_size;
  rlimit address_space;  // as the process has them; the child only lowers them
  rlimit processor_time;
  const LibraryImage::Protection* protections;
  size_t protection_count;
  uintptr_t entry;
  Report* report;
  void* signal_stack;
};

Report* g_report;  // the child's own, for its fault handler

[[noreturn]] void ExitChild(int code) {
  syscall(SYS_exit, code);
  __builtin_unreachable();
}

__attribute__((no_sanitize("address", "undefined"))) void OnFault(int signal, siginfo_t* info,
                                                                  void* context) {
  Report* report = g_report;
  report->signal = signal;
  report->signal_code = info->si_code;
  report->fault_address = reinterpret_cast<uintptr_t>(info->si_addr);
  if (signal == SIGSYS) report->syscall = info->si_syscall;
  const auto* state = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  report->stack_pointer = static_cast<uint64_t>(state->uc_mcontext.gregs[REG_RSP]);
#else
  report->stack_pointer = state->uc_mcontext.sp;
#endif
  ExitChild(kFaulted);
}

// The process's address space in bytes, from /proc/self/statm.
long MemorySize(long page_size) {
  const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[64];
  const ssize_t n = read(fd, text, sizeof text);
  close(fd);
  long pages = 0;
  for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
    pages = pages * 10 + (text[i] - '0');
  }
  return n > 0 && pages > 0 ? pages * page_size : -1;
}

// Lowers a limit of `now` to `soft` and `hard`, never raising it.
bool Limit(int resource, rlimit now, rlim_t soft, rlim_t hard) {
  const rlimit limit{std::min(now.rlim_max, soft), std::min(now.rlim_max, hard)};
  return setrlimit(resource, &limit) == 0;
}

// The child: only system calls through async-signal-safe functions, no
// allocation, no lock another thread of the parent could have held. Not
// instrumented by AddressSanitizer, whose runtime, called before a function
// that does not return, would make system calls the filter refuses.
[[noreturn]] __attribute__((no_sanitize("address"))) void RunChild(const ChildPlan& plan) {
  Report* report = plan.report;
  g_report = report;
  auto fail = [report](Step step) {
    report->failed_step = step;
    report->failed_errno = errno;
    ExitChild(kSetupFailed);
  };
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(kDeathSignal);
  if (getppid() != plan.parent) ExitChild(kSetupFailed);  // nobody waits for it any more
  const rlimit no_core{0, 0};
  if (prctl(PR_SET_DUMPABLE, 0) != 0 || setrlimit(RLIMIT_CORE, &no_core) != 0) fail(kDumpable);

  // The faults of the call end the child, SIGSEGV and SIGSYS through the
  // handler that tells us where; every other signal waits, blocked.
  stack_t stack{};
  stack.ss_sp = plan.signal_stack;
  stack.ss_size = kSignalStackSize;
  struct sigaction fault {};
  fault.sa_sigaction = OnFault;
  fault.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigfillset(&fault.sa_mask);
  struct sigaction fatal {};
  fatal.sa_handler = SIG_DFL;
  sigset_t blocked;
  sigfillset(&blocked);
  if (sigaltstack(&stack, nullptr) != 0) fail(kSignals);
  for (int signal : {SIGSEGV, SIGSYS, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGXCPU}) {
    const bool reported = signal == SIGSEGV || signal == SIGSYS;
    if (sigaction(signal, reported ? &fault : &fatal, nullptr) != 0) fail(kSignals);
    sigdelset(&blocked, signal);
  }
  if (sigprocmask(SIG_SETMASK, &blocked, nullptr) != 0) fail(kSignals);

  for (size_t i = 0; i < plan.protection_count; ++i) {
    const LibraryImage::Protection& run = plan.protections[i];
    if (mprotect(reinterpret_cast<void*>(run.start), run.length, run.prot) != 0) fail(kProtect);
  }

  // Memory: the address space may grow by the headroom, whatever this
  // process already holds (AddressSanitizer's shadow counts in it).
  const long memory = MemorySize(plan.page_size);
  if (memory < 0) fail(kMemory);
  const rlim_t address_space = static_cast<rlim_t>(memory) + kMemoryHeadroom;
  if (!Limit(RLIMIT_AS, plan.address_space, address_space, address_space) ||
      !Limit(RLIMIT_CPU, plan.processor_time, kCpuSeconds, kCpuSeconds + 1)) {
    fail(kLimits);
  }

  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) fail(kNoNewPrivileges);
  const sock_fprog program{static_cast<unsigned short>(sizeof kFilter / sizeof kFilter[0]),
                           const_cast<sock_filter*>(kFilter)};
  if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0) fail(kSystemCallFilter);

  using Descriptor = uintptr_t (*)();
  const uintptr_t tables = reinterpret_cast<Descriptor>(plan.entry)();
  report->tables = tables;
  report->returned = kReturnedMark;
  ExitChild(kReturned);
}

// A mapping shared with the child, unmapped when it goes.
class SharedPages {
 public:
  explicit SharedPages(size_t length) : length_(length) {
    void* pages = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    data_ = pages == MAP_FAILED ? nullptr : static_cast<uint8_t*>(pages);
  }
  ~SharedPages() {
    if (data_ != nullptr) munmap(data_, length_);
  }
  SharedPages(const SharedPages&) = delete;
  SharedPages& operator=(const SharedPages&) = delete;
  uint8_t* data() const { return data_; }

 private:
  size_t length_;
  uint8_t* data_;
};

struct Ending {
  siginfo_t info{};  // of waitid: si_code CLD_EXITED, CLD_KILLED or CLD_DUMPED
  bool killed_by_us = false;
};

// Waits for the child until the wall clock runs out, then kills it; reaps it.
Ending WaitForChild(pid_t child) {
  Ending ending;
  const auto deadline = std::chrono::steady_clock::now() + kWallClock;
  auto remaining = [deadline] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now());
  };
  bool ended = false;
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  if (pidfd >= 0) {
    pollfd ready{pidfd, POLLIN, 0};
    for (;;) {
      const int left = static_cast<int>(std::max<int64_t>(remaining().count(), 0));
      const int n = poll(&ready, 1, left);
      if (n < 0 && errno == EINTR) continue;
      ended = n > 0;
      break;
    }
    close(pidfd);
  } else {
    // Kernels without pidfd_open: look again after growing pauses.
    for (auto pause = std::chrono::microseconds(20); remaining().count() > 0;
         pause = std::min(pause * 2, std::chrono::microseconds(10000))) {
      siginfo_t info{};
      if (waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child) {
        ended = true;
        break;
      }
      const timespec wait{0, static_cast<long>(pause.count()) * 1000};
      nanosleep(&wait, nullptr);
    }
  }
  if (!ended) {
    kill(child, SIGKILL);
    ending.killed_by_us = true;
  }
  while (waitid(P_PID, child, &ending.info, WEXITED) != 0 && errno == EINTR) {
  }
  return ending;
}

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

std::string SignalName(int signal) {
  const char* name = sigabbrev_np(signal);
  return name != nullptr ? std::string("SIG") + name : "signal " + std::to_string(signal);
}

DWORD Refuse(DWORD code, const std::string& why, std::string* error) {
  *error = why;
  return code;
}

// Says what the child's ending means.
DWORD Judge(const Ending& ending, const Report& report, uint64_t* tables, std::string* error) {
  const int code = ending.info.si_code;
  const int status = ending.info.si_status;
  if (code == CLD_EXITED) {
    if (status == kReturned && report.returned == kReturnedMark) {
      *tables = report.tables;
      return ERROR_SUCCESS;
    }
    if (status == kFaulted && report.signal == SIGSYS) {
      return Refuse(ERROR_BAD_EXE_FORMAT,
                    "the library made a system call (number " + std::to_string(report.syscall) +
                        ") in KbdLayerDescriptor, which a layout library may not do",
                    error);
    }
    if (status == kFaulted && report.signal == SIGSEGV) {
      const uint64_t distance = report.fault_address > report.stack_pointer
                                    ? report.fault_address - report.stack_pointer
                                    : report.stack_pointer - report.fault_address;
      if (report.signal_code == SEGV_MAPERR && distance < kStackReach) {
        return Refuse(ERROR_BAD_EXE_FORMAT,
                      "the library ran out of memory in KbdLayerDescriptor: its stack outgrew "
                      "the limit",
                      error);
      }
      return Refuse(ERROR_BAD_EXE_FORMAT,
                    "the library crashed in KbdLayerDescriptor (SIGSEGV at address " +
                        Hex(report.fault_address) + ")",
                    error);
    }
    if (status == kSetupFailed && report.failed_step >= 0 &&
        report.failed_step < static_cast<int>(std::size(kStepNames))) {
      return Refuse(ERROR_NO_SYSTEM_RESOURCES,
                    std::string("the process that calls KbdLayerDescriptor failed ") +
                        kStepNames[report.failed_step] + ": " + std::strerror(report.failed_errno),
                    error);
    }
    return Refuse(ERROR_BAD_EXE_FORMAT,
                  "the library ended its process in KbdLayerDescriptor instead of returning",
                  error);
  }
  if (status == SIGXCPU) {
    return Refuse(ERROR_BAD_EXE_FORMAT,
                  "the library loops in KbdLayerDescriptor: no return within " +
                      std::to_string(kCpuSeconds) + " s of processor time",
                  error);
  }
  if (status == SIGKILL && ending.killed_by_us) {
    return Refuse(ERROR_BAD_EXE_FORMAT,
                  "the library loops in KbdLayerDescriptor: no return within " +
                      std::to_string(kWallClock.count()) + " s",
                  error);
  }
  if (status == SIGSYS) {
    return Refuse(ERROR_BAD_EXE_FORMAT,
                  "the library made a system call in KbdLayerDescriptor, which a layout library "
                  "may not do",
                  error);
  }
  return Refuse(ERROR_BAD_EXE_FORMAT,
                "the library crashed in KbdLayerDescriptor (" + SignalName(status) + ")", error);
}

}  // namespace

DWORD CallDescriptorInSandbox(const LibraryImage& image, uint64_t* tables, std::string* error) {
  const long page_size = sysconf(_SC_PAGESIZE);
  const SharedPages shared(static_cast<size_t>(page_size) + kSignalStackSize);
  if (shared.data() == nullptr) {
    return Refuse(ERROR_NO_SYSTEM_RESOURCES,
                  std::string("no memory for the process that calls KbdLayerDescriptor: ") +
                      std::strerror(errno),
                  error);
  }
  Report* report = new (shared.data()) Report{};
  report->failed_step = -1;
  rlimit address_space, processor_time;
  if (getrlimit(RLIMIT_AS, &address_space) != 0 || getrlimit(RLIMIT_CPU, &processor_time) != 0) {
    return Refuse(ERROR_NO_SYSTEM_RESOURCES, "the process's limits cannot be read", error);
  }
  const ChildPlan plan{getpid(),
                       page_size,
                       address_space,
                       processor_time,
                       image.protections().data(),
                       image.protections().size(),
                       image.entry(),
                       report,
                       shared.data() + page_size};
  const pid_t child = fork();
  if (child < 0) {
    return Refuse(ERROR_NO_SYSTEM_RESOURCES,
                  std::string("the process that calls KbdLayerDescriptor cannot be started: ") +
                      std::strerror(errno),
                  error);
  }
  if (child == 0) RunChild(plan);
  const Ending ending = WaitForChild(child);
  // The child is gone: nothing writes the report any more.
  return Judge(ending, *report, tables, error);
}

}  // namespace nt::kbd
