/*
 * Checks framework::RunApplication: it calls the app's InitInstance, lets a modal dialog stand as
 * AfxGetMainWnd while it runs and leaves m_pMainWnd null after, and returns 0, 1 when InitInstance
 * fails, or the code given to AfxPostQuitMessage. A ScriptedUi installed through
 * nt::ScopedServices answers the dialogs and message boxes; a WindowSystem is installed only in
 * the tests that make windows.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/scripted_ui.h"
#include "framework/window/window_system.h"
#include "framework/winmain.h"
#include "nt/system.h"
#include "tests/framework/test_dialog.h"

namespace framework_test {
namespace {

class DialogApp : public CWinApp {
 public:
  bool checks_pass = true;
  CWnd* main_window_during_dialog = nullptr;
  INT_PTR dialog_result = 0;

  BOOL InitInstance() override {
    Enable3dControls();
    if (!checks_pass) {
      ::MessageBoxA(nullptr, "You need Administrator Privileges", "MV-Bx Installation", 0x10);
      return FALSE;
    }
    TestDialog dialog;
    // Runs inside DoModal when Go is clicked, so it sees the main window while the dialog is still
    // up.
    dialog.on_go = [this](TestDialog&) { main_window_during_dialog = AfxGetMainWnd(); };
    m_pMainWnd = &dialog;
    dialog_result = dialog.DoModal();
    return TRUE;
  }
};

TEST(Application, RunsTheDialogAsMainWindowAndEndsWhenItCloses) {
  framework::WindowSystem windows;
  framework::ScopedWindowSystem scope(windows);
  framework::ScriptedUi ui;
  nt::ScopedServices services({.ui = &ui});
  DialogApp app;
  // The script is queued before the run: a click on Go, then closing the dialog, which ends it
  // with IDCANCEL.
  ui.Click(kGo).Close();
  EXPECT_EQ(framework::RunApplication(app), 0);
  EXPECT_EQ(app.dialog_result, IDCANCEL);
  EXPECT_NE(app.main_window_during_dialog, nullptr);
  EXPECT_EQ(app.m_pMainWnd, nullptr) << "the main-window slot is cleared when the dialog goes";
  EXPECT_EQ(AfxGetApp(), &app);
}

TEST(Application, FailedStartUpShowsItsBoxAndEndsWithFailure) {
  framework::ScriptedUi ui;
  nt::ScopedServices services({.ui = &ui});
  DialogApp app;
  app.checks_pass = false;
  EXPECT_EQ(framework::RunApplication(app), 1);
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].owner, nullptr);
  // Every scripted action was used.
  EXPECT_EQ(ui.pending_actions(), 0u);
}

// An application that ends itself with a status of its own, as a program
// without a main window does.
class QuittingApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    AfxPostQuitMessage(3);
    return TRUE;
  }
};

TEST(Application, TheQuitRequestsCodeIsTheExitStatus) {
  framework::WindowSystem windows;
  framework::ScopedWindowSystem scope(windows);
  QuittingApp app;
  EXPECT_EQ(framework::RunApplication(app), 3);
  EXPECT_EQ(app.m_msgCur.message, static_cast<UINT>(WM_QUIT));
}

TEST(Application, IsNamedAfterTheProgramUnlessGivenAName) {
  {
    CWinApp app;
    EXPECT_STREQ(AfxGetAppName(), "framework_test");
    EXPECT_STREQ(app.m_pszExeName, "framework_test");
  }
  CWinApp named("Installer");
  EXPECT_STREQ(AfxGetAppName(), "Installer");
  // The executable name stays the program's even when the app is given a name of its own.
  EXPECT_STREQ(named.m_pszExeName, "framework_test");
}

}  // namespace
}  // namespace framework_test
