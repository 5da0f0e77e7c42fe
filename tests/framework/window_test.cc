// CWnd over the window system: the window procedure it hooks and gives back,
// the wrappers of FromHandle, and the thread's quit request.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "framework/scripted_ui.h"
#include "framework/window/window_system.h"
#include "nt/system.h"
#include "tests/framework/test_dialog.h"

namespace framework_test {
namespace {

// A window wrapper that counts the WM_SETTEXT it sees before the window does.
class CountingWnd : public CWnd {
 public:
  int texts_seen = 0;

 protected:
  // Counts before handing on, so the count shows the object saw the message before the window's
  // own procedure handled it.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_SETTEXT) ++texts_seen;
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// A procedure that belongs to no object, set over the object's hook to see whether Detach leaves
// it in place.
LRESULT CALLBACK OtherHook(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(handle, message, wParam, lParam);
}

std::string TextOf(HWND window) {
  char text[64];
  GetWindowTextA(window, text, sizeof text);
  return text;
}

class WindowTest : public testing::Test {
 protected:
  // Runs `check` with the test dialog open; its label (kLabel) has no object attached.
  void WithDialog(const std::function<void(HWND dialog)>& check) {
    ui_.Do(check).Escape();
    dialog_.DoModal();
  }

  // Members are built in order: the window system is made current, the services send UI to ui_,
  // then the dialog is made. They go in reverse, so the dialog is destroyed while its window
  // system still exists.
  framework::WindowSystem windows_;
  framework::ScopedWindowSystem window_scope_{windows_};
  framework::ScriptedUi ui_;
  nt::ScopedServices services_{{.ui = &ui_}};
  TestDialog dialog_;
};

TEST_F(WindowTest, AttachHooksTheWindowProcedureAndDetachGivesItBack) {
  WithDialog([](HWND dialog) {
    HWND label = GetDlgItem(dialog, kLabel);
    // The label's own procedure, recorded so that Detach can be checked to put exactly this value
    // back.
    const LONG_PTR own = GetWindowLongPtrA(label, GWLP_WNDPROC);
    ASSERT_NE(own, 0);
    CountingWnd wnd;
    ASSERT_TRUE(wnd.Attach(label));
    EXPECT_NE(GetWindowLongPtrA(label, GWLP_WNDPROC), own);
    SetWindowTextA(label, "Seen");
    EXPECT_EQ(wnd.texts_seen, 1) << "the object sees the window's messages first";
    EXPECT_EQ(TextOf(label), "Seen") << "and the window's own procedure still handles them";
    EXPECT_EQ(wnd.Detach(), label);
    EXPECT_EQ(GetWindowLongPtrA(label, GWLP_WNDPROC), own);
    SetWindowTextA(label, "Unseen");
    EXPECT_EQ(wnd.texts_seen, 1);
    EXPECT_EQ(TextOf(label), "Unseen");
  });
}

// An object destroyed while attached must unhook itself. Otherwise the label's next message would
// reach freed memory, and no permanent object remains afterwards.
TEST_F(WindowTest, AnObjectThatGoesWhileAttachedLeavesTheWindowWorking) {
  WithDialog([](HWND dialog) {
    HWND label = GetDlgItem(dialog, kLabel);
    {
      CountingWnd wnd;
      ASSERT_TRUE(wnd.Attach(label));
    }
    // Under AddressSanitizer a message to the object that went would fail here.
    SetWindowTextA(label, "After");
    EXPECT_EQ(TextOf(label), "After");
    EXPECT_EQ(CWnd::FromHandlePermanent(label), nullptr);
  });
}

// When another procedure was set after Attach, Detach leaves that one in place rather than
// restoring the label's own, which would drop the newer hook.
TEST_F(WindowTest, DetachLeavesAProcedureHookedAfterItsOwn) {
  WithDialog([](HWND dialog) {
    HWND label = GetDlgItem(dialog, kLabel);
    CountingWnd wnd;
    ASSERT_TRUE(wnd.Attach(label));
    SetWindowLongPtrA(label, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OtherHook));
    wnd.Detach();
    EXPECT_EQ(GetWindowLongPtrA(label, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&OtherHook));
  });
}

// The dialog's DDX_Control attached m_edit to the edit field. A second object's Attach therefore
// throws, and FromHandle still finds m_edit; a null handle is refused with false.
TEST_F(WindowTest, AWindowTakesOneObjectOnly) {
  WithDialog([this](HWND dialog) {
    CWnd second;
    EXPECT_THROW(second.Attach(GetDlgItem(dialog, kEdit)), std::logic_error)
        << "the edit field belongs to the dialog's m_edit";
    EXPECT_EQ(CWnd::FromHandle(GetDlgItem(dialog, kEdit)), &dialog_.m_edit);
    EXPECT_FALSE(second.Attach(nullptr));
  });
}

// FromHandle gives a wrapper that hooks nothing and is not permanent. The same wrapper comes back
// while the window lives, and null once the dialog has closed.
TEST_F(WindowTest, FromHandleWrapsAWindowNoObjectIsAttachedTo) {
  HWND label = nullptr;
  WithDialog([&](HWND dialog) {
    label = GetDlgItem(dialog, kLabel);
    const LONG_PTR own = GetWindowLongPtrA(label, GWLP_WNDPROC);
    CWnd* wrapper = CWnd::FromHandle(label);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->m_hWnd, label);
    EXPECT_EQ(CWnd::FromHandle(label), wrapper) << "one wrapper while the window lasts";
    EXPECT_EQ(CWnd::FromHandlePermanent(label), nullptr);
    EXPECT_EQ(GetWindowLongPtrA(label, GWLP_WNDPROC), own) << "a wrapper hooks nothing";
  });
  EXPECT_EQ(CWnd::FromHandle(label), nullptr) << "the window has gone";
  EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
}

// With no window and nothing queued, GetMessageA returns -1 instead of waiting. A posted quit
// comes back once as FALSE with its code in wParam, then -1 again.
TEST_F(WindowTest, TheQuitRequestIsTakenOnce) {
  MSG message{};
  EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), -1) << "nothing can come";
  PostQuitMessage(3);
  EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), FALSE);
  EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(message.wParam, 3u);
  EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), -1);
}

// An inner window system does not see the outer one's dialog, and a quit posted under it dies with
// it, so the outer queue stays empty.
TEST_F(WindowTest, AWindowSystemOfAScopeKeepsItsWindowsAndRequestsToItself) {
  WithDialog([](HWND dialog) {
    {
      framework::WindowSystem inner;
      framework::ScopedWindowSystem scope(inner);
      EXPECT_FALSE(IsWindow(dialog));
      PostQuitMessage(5);
    }
    EXPECT_TRUE(IsWindow(dialog));
    MSG message{};
    EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), -1) << "the quit request stayed inside";
  });
}

}  // namespace
}  // namespace framework_test
