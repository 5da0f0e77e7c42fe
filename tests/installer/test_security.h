// The station's security for tests of whole commands: a system of the NT
// family or not, a process with the administrator's privileges or not.
#pragma once

#include "nt/security.h"

namespace installer_test {

class TestSecurity : public nt::HostSecurity {
 public:
  TestSecurity() : nt::HostSecurity([this] { return administrator; }) {}
  DWORD GetVersion() override { return outside_nt ? 0x80000A04u : nt::HostSecurity::GetVersion(); }

  bool administrator = true;
  bool outside_nt = false;
};

}  // namespace installer_test
