// The framework's Windows platform (framework/windows) on the platform's own
// dialog manager, with the installer's dialog template 102 as its resource:
//
//   framework_check
//
// prints "ok CHECK" or "FAIL CHECK: WHY" for each check and exits 1 when one
// failed.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "framework/afxwin.h"
#include "framework/platform.h"

namespace {

// Counted by Check; main turns any count above zero into exit status 1.
int g_failures = 0;

void Check(const char* name, bool passed, const std::string& why = "") {
  // On a pass the format has one conversion, so the reason is ignored; on a failure it follows the
  // name.
  std::printf(passed ? "ok %s\n" : "FAIL %s: %s\n", name, why.c_str());
  if (!passed) ++g_failures;
}

// Ends itself from OnInitDialog with `result`, noting what it saw there.
class EndingDialog : public CDialog {
 public:
  explicit EndingDialog(int result) : CDialog(102), result_(result) {}
  // Records what the dialog has while WM_INITDIALOG is handled (its window, whether control 1010
  // exists, its screen rectangle), then ends the dialog so that DoModal returns with no user
  // input.
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    window = m_hWnd;
    has_install_button = ::GetDlgItem(m_hWnd, 1010) != nullptr;
    ::GetWindowRect(m_hWnd, &frame);
    EndDialog(result_);
    return TRUE;
  }
  HWND window = nullptr;
  bool has_install_button = false;
  RECT frame{};

 private:
  int result_;
};

class ThrowingDialog : public CDialog {
 public:
  ThrowingDialog() : CDialog(102) {}
  BOOL OnInitDialog() override {
    // The window is noted before the throw so the check can prove it was destroyed while the
    // exception left DoModal.
    window = m_hWnd;
    throw std::runtime_error("thrown in OnInitDialog");
  }
  HWND window = nullptr;
};

void CheckModalDialogs() {
  Check("module name", framework::platform::ModuleName() == "framework_check",
        framework::platform::ModuleName());
  // Asked for template 999, which the module does not hold, DoModal must return -1 rather than
  // show anything.
  Check("no template", CDialog(999).DoModal() == -1);

  EndingDialog ending(7);
  const INT_PTR result = ending.DoModal();
  Check("the result of EndDialog", result == 7, std::to_string(result));
  Check("attached before WM_INITDIALOG", ending.window != nullptr && ending.has_install_button);
  Check("the window gone after the run",
        ending.window != nullptr && !::IsWindow(ending.window) && ending.m_hWnd == nullptr);
  RECT work;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  // Twice each centre is compared, so nothing is halved and rounded: a frame from 100 to 500 on a
  // work area from 0 to 600 gives 600 - 600 = 0, and the bound of 2 allows one pixel either way.
  const long dx = (ending.frame.left + ending.frame.right) - (work.left + work.right);
  const long dy = (ending.frame.top + ending.frame.bottom) - (work.top + work.bottom);
  Check("centred on the work area", dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2,
        std::to_string(dx) + ", " + std::to_string(dy));

  ThrowingDialog throwing;
  std::string thrown;
  try {
    throwing.DoModal();
  } catch (const std::runtime_error& e) {
    thrown = e.what();
  }
  Check("a handler's exception thrown again by DoModal", thrown == "thrown in OnInitDialog",
        thrown);
  Check("the window gone after the exception",
        throwing.window != nullptr && !::IsWindow(throwing.window));
}

void CheckWaitCursor() {
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  SetCursor(arrow);
  CCmdTarget target;
  target.BeginWaitCursor();
  // The count nests: after two count-ups and one count-down the hourglass must still show, and
  // only the second count-down brings back the arrow set before.
  const bool first = GetCursor() == wait;
  target.BeginWaitCursor();
  target.EndWaitCursor();
  const bool still = GetCursor() == wait;
  target.EndWaitCursor();
  const bool restored = GetCursor() == arrow;
  // With the count back at zero, a further count-down and a restore must leave the cursor as it is
  // set here, null.
  SetCursor(nullptr);
  target.EndWaitCursor();  // one too many
  target.RestoreWaitCursor();
  const bool untouched = GetCursor() == nullptr;
  Check("the hourglass from the first count up", first);
  Check("the hourglass up to the last count down", still);
  Check("the cursor before it afterwards", restored);
  Check("no change from a count down too many or a restore", untouched);
}

}  // namespace

int main() {
  CheckModalDialogs();
  CheckWaitCursor();
  return g_failures == 0 ? 0 : 1;
}
