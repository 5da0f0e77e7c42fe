/*
 * Runs the wxWidgets side of the user interface. Open starts wx with the module name as its only
 * argument, sends wx asserts and log output to standard error, and returns the backend; the
 * destructor ends a busy cursor still shown and shuts wx down. Each modal dialog is a
 * DesktopDialog pushed onto dialogs_ while it runs, so WindowOf can find the wx window that owns a
 * message box or nested dialog. Message boxes are wxRichMessageDialogs styled from
 * WxMessageBoxStyle, with first-letter shortcuts, and the busy cursor is paused while one is up.
 */
#include "framework/desktop/desktop_ui.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/richmsgdlg.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <cstdio>
#include <string>

#include "framework/desktop/desktop_dialog.h"
#include "framework/desktop/message_box_style.h"
#include "framework/desktop/program_icon.h"
#include "framework/desktop_module.h"
#include "framework/platform.h"
#include "framework/window/message_box.h"
#include "framework/window/window_system.h"

namespace framework {
namespace {

wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

class DesktopApp : public wxApp {
 public:
  // Nothing to set up: Open calls wxEntryStart itself, and dialogs run their own modal loops.
  bool OnInit() override { return true; }
};

// wx's assertions and error log go to standard error instead of boxes of
// their own in the middle of the program's conversation.
void ReportAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& message) {
  std::fprintf(stderr, "wx: %s:%d %s: %s %s\n", file.utf8_str().data(), line,
               func.utf8_str().data(), cond.utf8_str().data(), message.utf8_str().data());
}

// The message dialog of one box: wide enough for its whole caption, and
// without a parent window when the box has no owner.
class MessageBoxDialog : public wxRichMessageDialog {
 public:
  MessageBoxDialog(wxWindow* parent, const wxString& text, const wxString& caption, UINT type,
                   const WxBoxStyle& style)
      : wxRichMessageDialog(parent, text, caption,
                            style.style | (parent == nullptr ? wxDIALOG_NO_PARENT : 0)),
        ownerless_(parent == nullptr),
        closable_(style.escape_id != wxID_NONE) {
    wxString yes = GetYesLabel(), no = GetNoLabel(), ok = GetOKLabel(), cancel = GetCancelLabel();
    bool relabelled = false;
    for (const WxBoxButton& button : style.buttons) {
      if (button.label == nullptr) continue;
      relabelled = true;
      switch (button.wx_id) {
        case wxID_YES:
          yes = button.label;
          break;
        case wxID_NO:
          no = button.label;
          break;
        case wxID_OK:
          ok = button.label;
          break;
        case wxID_CANCEL:
          cancel = button.label;
          break;
      }
    }
    // Labels are set only when some button brings its own; otherwise wx keeps its stock labels.
    if (relabelled) {
      if (style.style & wxYES_NO) {
        SetYesNoCancelLabels(yes, no, cancel);
      } else {
        SetOKCancelLabels(ok, cancel);
      }
    }
    SetEscapeId(style.escape_id);
    // A button's first letter presses it, as in the platform's boxes.
    Bind(wxEVT_CHAR_HOOK, [this, type, style](wxKeyEvent& event) {
      const wxChar letter = event.GetUnicodeKey();
      // Only printable ASCII letters without modifiers count. The letter's result is looked up
      // among this box's buttons, and that button's wx id ends the modal loop; a letter with no
      // button here goes on to wx.
      if (event.GetModifiers() == wxMOD_NONE && letter > ' ' && letter < 0x7F) {
        const int result = MessageBoxButtonForLetter(type, static_cast<char>(letter));
        for (const WxBoxButton& button : style.buttons) {
          if (result != 0 && button.result == result) {
            EndModal(button.wx_id);
            return;
          }
        }
      }
      event.Skip();
    });
    // A box whose Escape does nothing has no close box that works either.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
      if (!closable_ && event.CanVeto()) {
        event.Veto();
      } else {
        event.Skip();
      }
    });
  }

 protected:
  // Called once the window exists and before it shows.
  void AddMessageDialogDetails(wxSizer* sizer) override {
    wxRichMessageDialog::AddMessageDialogDetails(sizer);
    if (ownerless_) SetWindowStyleFlag(GetWindowStyleFlag() | wxDIALOG_NO_PARENT);
    if (const wxIconBundle icons = ProgramIconBundle(); !icons.IsEmpty()) SetIcons(icons);
    // Room for the caption, the title bar's icon and its buttons.
    const wxFont bold = GetFont().Bold();
    int width = 0, height = 0;
    GetTextExtent(GetTitle(), &width, &height, nullptr, nullptr, &bold);
    // A title 200 pixels wide whose text is 16 high asks for 200 + 64 + 40 = 304 pixels.
    sizer->Add(width + 4 * height + 40, 0);
  }

 private:
  bool ownerless_;
  bool closable_;
};

}  // namespace

std::unique_ptr<DesktopUi> DesktopUi::Open() {
  // Static, so argv stays valid for wx after Open returns.
  static std::string program = platform::ModuleName();
  static char* argv[] = {program.data(), nullptr};
  int argc = 1;
  // The instance is set before wxEntryStart, which initialises it.
  wxApp::SetInstance(new DesktopApp);
  if (!wxEntryStart(argc, argv)) return nullptr;
  wxSetAssertHandler(ReportAssert);
  // SetActiveTarget returns the former target, which is deleted here.
  delete wxLog::SetActiveTarget(new wxLogStderr);
  return std::unique_ptr<DesktopUi>(new DesktopUi);
}

DesktopUi::~DesktopUi() {
  if (busy_) wxEndBusyCursor();
  wxEntryCleanup();
}

wxWindow* DesktopUi::WindowOf(HWND owner) const {
  const Window* window = LookupWindow(owner);
  // A control as owner is replaced by its parent dialog.
  if (window != nullptr && window->kind != ControlKind::kDialog)
    window = LookupWindow(window->parent);
  if (window == nullptr) return nullptr;
  // Newest first, so the innermost shown copy of a dialog wins.
  for (auto it = dialogs_.rbegin(); it != dialogs_.rend(); ++it) {
    if ((*it)->handle() == window->handle) return *it;
  }
  return nullptr;
}

int DesktopUi::MessageBox(HWND owner, const std::string& text, const std::string& caption,
                          UINT type) {
  // The user answers the box with the ordinary pointer, as over any box.
  struct PauseBusy {
    bool busy;
    explicit PauseBusy(bool b) : busy(b) {
      if (busy) wxEndBusyCursor();
    }
    ~PauseBusy() {
      if (busy) wxBeginBusyCursor();
    }
  } pause(busy_);
  const WxBoxStyle style = WxMessageBoxStyle(type);
  MessageBoxDialog box(WindowOf(owner), FromUtf8(text), FromUtf8(caption), type, style);
  // Raised once the modal loop is running and the box is on screen.
  if (type & MB_SETFOREGROUND) box.CallAfter([&box] { box.Raise(); });
  return MessageBoxResultOf(style, type, box.ShowModal());
}

void DesktopUi::RunModalLoop(HWND dialog) {
  const Window* window = LookupWindow(dialog);
  if (window == nullptr) return;
  // shown lives in this frame; Pop removes its pointer on every exit, including an exception from
  // Run.
  DesktopDialog shown(WindowOf(window->parent), dialog, ProgramIconBundle());
  dialogs_.push_back(&shown);
  struct Pop {
    std::vector<DesktopDialog*>& dialogs;
    ~Pop() { dialogs.pop_back(); }
  } pop{dialogs_};
  shown.Run();
}

void DesktopUi::ShowWaitCursor(bool shown) {
  // busy_ makes repeated calls do nothing, so this object adds at most one level to wx's busy
  // count.
  if (shown == busy_) return;
  busy_ = shown;
  if (shown) {
    wxBeginBusyCursor();
  } else {
    wxEndBusyCursor();
  }
}

}  // namespace framework

extern "C" framework::UiBackend* LayinstOpenDesktop() {
  // The caller owns the result, which is null when wx failed to start.
  return framework::DesktopUi::Open().release();
}
