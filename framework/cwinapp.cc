/*
 * Keeps the one application object in a file-scope pointer, which the constructor sets (aborting
 * on a second object) and the destructor clears only while it still points at itself.
 * RunApplication drives its life: InitInstance first, then Run's message loop, whose last message
 * ExitInstance turns into the exit code. A failed InitInstance still gets ExitInstance called, but
 * the program returns 1. The Afx functions read the same pointer, so they yield null, or the
 * module name, when no application exists.
 */
#include "framework/cwinapp.h"

#include <cstdio>
#include <cstdlib>

#include "framework/platform.h"
#include "framework/winmain.h"

namespace {

CWinApp* g_app = nullptr;

}  // namespace

CWinApp::CWinApp(LPCSTR lpszAppName)
    : m_hInstance(framework::platform::ModuleInstance()),
      exe_name_(framework::platform::ModuleName()) {
  if (g_app != nullptr) {
    std::fprintf(stderr, "framework: a second application object was constructed\n");
    std::abort();
  }
  g_app = this;
  // m_pszAppName and m_pszExeName point into the member strings, so they stay valid while this
  // object lives; nothing shown changes the strings afterwards.
  app_name_ = lpszAppName != nullptr ? lpszAppName : exe_name_;
  m_pszAppName = app_name_.c_str();
  m_pszExeName = exe_name_.c_str();
}

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() {
  // Every dialog is modal and has run to its end inside InitInstance: the
  // loop hands what is left to its windows until the quit request comes.
  while (::GetMessageA(&m_msgCur, nullptr, 0, 0) > 0) ::DispatchMessageA(&m_msgCur);
  return ExitInstance();
}

int CWinApp::ExitInstance() {
  // GetMessageA returns 0 for WM_QUIT and leaves that message in m_msgCur, so its wParam is the
  // PostQuitMessage code; any other ending yields 0.
  return m_msgCur.message == WM_QUIT ? static_cast<int>(m_msgCur.wParam) : 0;
}

void CWinApp::DoWaitCursor(int nCode) { framework::platform::DoWaitCursor(nCode); }

HICON CWinApp::LoadIcon(UINT nIDResource) const {
  return ::LoadIconA(m_hInstance, MAKEINTRESOURCE(nIDResource));
}

HICON CWinApp::LoadIcon(LPCSTR lpszResourceName) const {
  return ::LoadIconA(m_hInstance, lpszResourceName);
}

CWinApp* AfxGetApp() { return g_app; }

LPCSTR AfxGetAppName() {
  if (g_app != nullptr) return g_app->m_pszAppName;
  static const std::string kName = framework::platform::ModuleName();
  return kName.c_str();
}

CWnd* AfxGetMainWnd() { return g_app == nullptr ? nullptr : g_app->m_pMainWnd; }
HINSTANCE AfxGetInstanceHandle() { return framework::platform::ModuleInstance(); }
HINSTANCE AfxGetResourceHandle() { return framework::platform::ModuleInstance(); }
void AfxPostQuitMessage(int nExitCode) { ::PostQuitMessage(nExitCode); }

namespace framework {

int RunApplication(CWinApp& app) {
  if (!app.InitInstance()) {
    app.ExitInstance();
    return 1;
  }
  return app.Run();
}

}  // namespace framework
