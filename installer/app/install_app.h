// The installer's application: start-up checks, then the installation dialog.
#pragma once

#include "framework/afxwin.h"

class CInstallApp : public CWinApp {
 public:
  BOOL InitInstance() override;
  // The family test and the privilege test, in this order; a failed one is
  // told in its message box and gives false.
  BOOL CheckPrerequisites();
  // Enables "SeSecurityPrivilege" in the process token: the administrator test.
  BOOL CheckPrivileges();

  DECLARE_MESSAGE_MAP()
};
