// The install mutex's name on each kind of Windows: Global\LayinstInstall
// where there are terminal sessions, LayinstInstall on a Windows NT 4.0
// that has no Global\ namespace and refuses the name.
#include "installer/platform/install_mutex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nt/synchronization.h"
#include "nt/system.h"

namespace {

// Refuses names with a backslash as a Windows without sessions does, with
// `refusal`; records the names asked for.
class NamespaceMutexes : public nt::Synchronization {
 public:
  explicit NamespaceMutexes(DWORD refusal) : refusal_(refusal) {}

  DWORD CreateMutex(const std::string& name, bool, HANDLE* mutex, bool* existed) override {
    created.push_back(name);
    if (refusal_ != ERROR_SUCCESS && name.find('\\') != std::string::npos) return refusal_;
    *mutex = kHandle;
    *existed = false;
    return ERROR_SUCCESS;
  }
  DWORD Wait(HANDLE, DWORD, DWORD* result) override {
    *result = WAIT_OBJECT_0;
    return ERROR_SUCCESS;
  }
  DWORD Release(HANDLE) override { return ERROR_SUCCESS; }
  bool Owns(HANDLE handle) override { return handle == kHandle; }
  DWORD Close(HANDLE) override { return ERROR_SUCCESS; }

  std::vector<std::string> created;

 private:
  inline static const HANDLE kHandle = reinterpret_cast<HANDLE>(0x78);
  DWORD refusal_;
};

TEST(InstallMutex, TakesTheNameWithoutSessionsOnlyWhereGlobalIsNoNamespace) {
  const struct {
    const char* name;
    DWORD refusal;  // of a name with a backslash
    std::vector<std::string> created;
    bool held;
  } rows[] = {
      {"sessions", ERROR_SUCCESS, {"Global\\LayinstInstall"}, true},
      {"NT 4.0: no such path",
       ERROR_PATH_NOT_FOUND,
       {"Global\\LayinstInstall", "LayinstInstall"},
       true},
      {"a refused path name",
       ERROR_BAD_PATHNAME,
       {"Global\\LayinstInstall", "LayinstInstall"},
       true},
      {"no right to it: not taken under another name",
       ERROR_ACCESS_DENIED,
       {"Global\\LayinstInstall"},
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    NamespaceMutexes mutexes(row.refusal);
    nt::ScopedServices scope(nt::Services{.sync = &mutexes});
    const InstallMutex mutex;
    EXPECT_EQ(mutexes.created, row.created);
    EXPECT_EQ(mutex.held(), row.held);
  }
}

}  // namespace
