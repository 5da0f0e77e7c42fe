/*
 * Runs TestDialog modally under a ScriptedUi that nt::ScopedServices installs as the ui service.
 * Script steps are queued on the ScriptedUi before DoModal, then played while the dialog is open,
 * and each Do callback gets the dialog's HWND. Table tests build a fresh ScriptedUi, services
 * scope and dialog for each row, so no row consumes another's script. Every script must end the
 * dialog with Escape, Close or a click on Exit; a script that runs out, or names a control or
 * answer that does not exist, makes DoModal throw std::logic_error.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/scripted_ui.h"
#include "framework/window/window_system.h"
#include "nt/system.h"
#include "tests/framework/test_dialog.h"

namespace framework_test {
namespace {

using framework::BoxRecord;
using framework::Key;
using framework::ScriptedUi;
using testing::ElementsAre;

// Members are built in declaration order: ui_ exists before services_ installs it. They are
// destroyed in reverse order, so services_ goes away before ui_ does.
class DialogTest : public testing::Test {
 protected:
  ScriptedUi ui_;
  nt::ScopedServices services_{{.ui = &ui_}};
  TestDialog dialog_;
};

// The text of control `id` of the running dialog.
std::string TextOf(HWND dialog, int id) {
  // Reads the framework's record of the control window, which is the live field content and not
  // the dialog's member variable.
  return framework::LookupWindow(GetDlgItem(dialog, id))->text;
}

TEST_F(DialogTest, OpeningFillsControlsOnceThenRunsTheScript) {
  std::string seen;
  // The script runs only after "init done", so seen holds the field as data exchange filled it
  // from m_strText.
  ui_.Do([&](HWND dialog) {
    seen = TextOf(dialog, kEdit);
    dialog_.log.push_back("script");
  });
  ui_.Escape();
  EXPECT_EQ(dialog_.DoModal(), IDCANCEL);
  // The log shows a single "exchange fill" before the script, so opening does not exchange data a
  // second time.
  EXPECT_THAT(dialog_.log, ElementsAre("init", "exchange fill", "init done", "script"));
  EXPECT_EQ(seen, "C:\\start");
  // After DoModal returns, both the dialog and its subclassed controls have their HWNDs cleared.
  EXPECT_EQ(dialog_.m_edit.m_hWnd, nullptr) << "controls are detached when the dialog goes";
  EXPECT_EQ(dialog_.m_hWnd, nullptr);
}

TEST_F(DialogTest, TypedTextReachesMembersOnlyWhenReadBack) {
  CString from_field, member;
  // Reads the field, then the member before UpdateData(TRUE), then lets UpdateData copy the field
  // into m_strText.
  dialog_.on_go = [&](TestDialog& d) {
    d.m_edit.GetWindowText(from_field);
    member = d.m_strText;
    d.UpdateData(TRUE);
  };
  // Type adds "\\more" after the field's existing text, so the field becomes "C:\\start\\more".
  ui_.Type(kEdit, "\\more").Click(kGo).Escape();
  dialog_.DoModal();
  EXPECT_EQ(from_field, "C:\\start\\more");
  EXPECT_EQ(member, "C:\\start") << "the field's text stays in the field until read";
  EXPECT_EQ(dialog_.m_strText, "C:\\start\\more");
}

TEST_F(DialogTest, ListKeepsItemsInInsertionOrderAndReportsItsSelection) {
  // The items are not sorted: Zulu stays before alpha, so index 0 is Zulu.
  dialog_.items = {"Zulu", "alpha", "Mike"};
  std::vector<std::string> seen;
  dialog_.on_go = [&](TestDialog& d) {
    CString text;
    d.m_list.GetText(d.m_list.GetCurSel(), text);
    seen.push_back(std::to_string(d.m_list.GetCurSel()) + " " + text.str());
    // Index 7 is out of range for three items. The expected "" shows that GetText left text empty
    // even though it held "Zulu" just before.
    d.m_list.GetText(7, text);
    seen.push_back("out of range: \"" + text.str() + "\"");
    seen.push_back("count " + std::to_string(d.m_list.GetCount()));
  };
  // The first Go click sees the initial selection 0. Select then picks Mike at index 2, which also
  // reaches the handler as "selchange 2", and the second Go click sees 2.
  ui_.Click(kGo).Select(kList, "Mike").Click(kGo).Escape();
  dialog_.DoModal();
  EXPECT_THAT(seen, ElementsAre("0 Zulu", "out of range: \"\"", "count 3", "2 Mike",
                                "out of range: \"\"", "count 3"));
  EXPECT_THAT(dialog_.log, testing::Contains("selchange 2"));
}

TEST_F(DialogTest, EmptyListHasNoSelection) {
  dialog_.items = {};
  int selection = 0;
  int set_result = 0;
  dialog_.on_go = [&](TestDialog& d) {
    // With no items, even index 0 is out of range, so SetCurSel fails with LB_ERR and no selection
    // exists.
    set_result = d.m_list.SetCurSel(0);
    selection = d.m_list.GetCurSel();
  };
  ui_.Click(kGo).Press(Key::kEscape);
  dialog_.DoModal();
  EXPECT_EQ(set_result, LB_ERR);
  EXPECT_EQ(selection, LB_ERR);
}

TEST_F(DialogTest, MessageBoxIsOwnedByTheDialogAndCaptionedWithTheAppName) {
  dialog_.on_go = [](TestDialog& d) {
    // A box without a caption gets "framework_test" as its caption, and its owner is the dialog's
    // HWND.
    d.MessageBox("No caption");
    d.MessageBox("Own caption", "Information", MB_OK | MB_ICONEXCLAMATION);
  };
  HWND dialog = nullptr;
  // Enter clicks Go, which has the focus. Its two boxes have no scripted answer, so each gets its
  // default button. Escape then ends the dialog.
  ui_.Do([&](HWND d) { dialog = d; }).Enter().Escape();
  dialog_.DoModal();
  // services_ is still in scope after DoModal, so this ownerless call is recorded by the same ui_.
  // Its type 0x10010 is MB_ICONERROR (0x10) plus MB_SETFOREGROUND (0x10000); 0x30 above is
  // MB_ICONEXCLAMATION with MB_OK.
  MessageBoxA(nullptr, "Start-up", "MV-Bx Installation", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  EXPECT_THAT(ui_.boxes(),
              ElementsAre(BoxRecord{dialog, "No caption", "framework_test", MB_OK},
                          BoxRecord{dialog, "Own caption", "Information", 0x30},
                          BoxRecord{nullptr, "Start-up", "MV-Bx Installation", 0x10010}));
}

TEST_F(DialogTest, BoxesWithoutAnAnswerGetTheirDefaultButton) {
  std::vector<int> results;
  dialog_.on_go = [&](TestDialog& d) {
    results.push_back(d.MessageBox("q1", "c", MB_YESNO | MB_ICONQUESTION));
    results.push_back(d.MessageBox("q2", "c", MB_YESNO | MB_DEFBUTTON2));
    results.push_back(d.MessageBox("q3", "c", MB_YESNO));
    results.push_back(d.MessageBox("q4", "c", MB_OKCANCEL));
  };
  // The one scripted answer, IDNO, goes to q1. The rest fall back to their defaults: q2 to button
  // 2 (No), q3 to Yes, q4 to OK. pending_answers then checks that no answer was left over.
  ui_.Answer(IDNO).Click(kGo).Escape();
  dialog_.DoModal();
  EXPECT_THAT(results, ElementsAre(IDNO, IDNO, IDYES, IDOK));
  EXPECT_EQ(ui_.pending_answers(), 0u);
}

struct KeyRow {
  const char* name;
  std::vector<Key> keys = {};              // pressed after the dialog opened (focus on Go)
  std::vector<std::string> expected = {};  // the handler calls of the test dialog, after init
  INT_PTR result = 0;
};

TEST_F(DialogTest, EnterClicksTheDefaultButtonAndEscapeCancels) {
  // The tab order here is Go, Exit, edit, list. So one Tab reaches Exit, whose Enter ends the
  // dialog with no Escape; two Tabs reach the edit field; and one BackTab from Go reaches the
  // list.
  const KeyRow rows[] = {
      {.name = "Enter on Go",
       .keys = {Key::kEnter, Key::kEscape},
       .expected = {"go"},
       .result = IDCANCEL},
      {.name = "Enter on Exit",
       .keys = {Key::kTab, Key::kEnter},
       .expected = {},
       .result = IDCANCEL},
      {.name = "Enter in the edit field clicks Go",
       .keys = {Key::kTab, Key::kTab, Key::kEnter, Key::kEscape},
       .expected = {"go"},
       .result = IDCANCEL},
      {.name = "Enter in the list clicks Go",
       .keys = {Key::kBackTab, Key::kEnter, Key::kEscape},
       .expected = {"go"},
       .result = IDCANCEL},
      {.name = "Escape anywhere",
       .keys = {Key::kTab, Key::kTab, Key::kEscape},
       .expected = {},
       .result = IDCANCEL},
  };
  for (const KeyRow& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedUi ui;
    nt::ScopedServices services({.ui = &ui});
    TestDialog dialog;
    for (Key key : row.keys) ui.Press(key);
    EXPECT_EQ(dialog.DoModal(), row.result);
    // Skips the three entries that opening always logs: "init", "exchange fill" and "init done".
    std::vector<std::string> calls(dialog.log.begin() + 3, dialog.log.end());
    EXPECT_EQ(calls, row.expected);
    // None of these key paths shows a message box.
    EXPECT_TRUE(ui.boxes().empty());
  }
}

TEST_F(DialogTest, CloseBoxAndExitEndTheDialogWithCancel) {
  // The close box is reported by the "syscommand" entry in the log.
  ui_.Close();
  EXPECT_EQ(dialog_.DoModal(), IDCANCEL);
  EXPECT_THAT(dialog_.log, testing::Contains("syscommand"))
      << "the close box goes through WM_SYSCOMMAND";

  // A second dialog on the same ui_ plays the step that remains after the first dialog consumed
  // Close.
  TestDialog again;
  ui_.Click(IDCANCEL);
  EXPECT_EQ(again.DoModal(), IDCANCEL);
}

TEST_F(DialogTest, TabFollowsTemplateOrderSkippingDisabledAndStaticControls) {
  std::vector<int> order;
  auto record = [&](HWND) { order.push_back(GetDlgCtrlID(GetFocus())); };
  ui_.Do(record);
  // Four Tabs from Go visit Exit, the edit field and the list, then wrap back to Go. Two BackTabs
  // then go to the list and the edit field. kLabel and kDisabled never get the focus.
  for (int i = 0; i < 4; ++i) ui_.Tab().Do(record);
  for (int i = 0; i < 2; ++i) ui_.Press(Key::kBackTab).Do(record);
  ui_.Escape();
  dialog_.DoModal();
  EXPECT_THAT(order, ElementsAre(kGo, IDCANCEL, kEdit, kList, kGo, kList, kEdit));
}

struct EditRow {
  const char* name;
  std::string start = {};
  std::vector<Key> keys = {};  // after focusing the field (caret at the end)
  std::string typed = {};
  std::string expected = {};
};

TEST_F(DialogTest, EditFieldKeys) {
  // The bytes \xC3\xA9 count as one character. In the left-arrow row, two Lefts from the end land
  // before that byte pair, and Delete removes both bytes together, leaving "t".
  const EditRow rows[] = {
      {.name = "type at the end", .start = "C:", .keys = {}, .typed = "\\x", .expected = "C:\\x"},
      {.name = "home then type",
       .start = "bc",
       .keys = {Key::kHome},
       .typed = "a",
       .expected = "abc"},
      {.name = "backspace",
       .start = "abc",
       .keys = {Key::kBackspace},
       .typed = "",
       .expected = "ab"},
      {.name = "delete at the caret",
       .start = "abc",
       .keys = {Key::kHome, Key::kDelete},
       .typed = "",
       .expected = "bc"},
      {.name = "left then type",
       .start = "ac",
       .keys = {Key::kLeft},
       .typed = "b",
       .expected = "abc"},
      {.name = "backspace takes a whole UTF-8 character",
       .start = "caf\xC3\xA9",
       .keys = {Key::kBackspace},
       .typed = "",
       .expected = "caf"},
      {.name = "left steps over a whole UTF-8 character",
       .start = "\xC3\xA9t",
       .keys = {Key::kLeft, Key::kLeft, Key::kDelete},
       .typed = "",
       .expected = "t"},
      {.name = "backspace at the start",
       .start = "a",
       .keys = {Key::kHome, Key::kBackspace},
       .typed = "",
       .expected = "a"},
      {.name = "control characters are not typed",
       .start = "",
       .keys = {},
       .typed = "a\tb\n",
       .expected = "ab"},
  };
  for (const EditRow& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedUi ui;
    nt::ScopedServices services({.ui = &ui});
    TestDialog dialog;
    // Set before DoModal so that data exchange puts it into the field when the dialog opens.
    dialog.m_strText = row.start.c_str();
    std::string text;
    ui.Focus(kEdit);
    for (Key key : row.keys) ui.Press(key);
    ui.Do([&](HWND d) {
      // TypeText goes to the focused control, which is the edit field because of Focus(kEdit).
      framework::TypeText(d, row.typed);
      text = TextOf(d, kEdit);
    });
    ui.Escape();
    dialog.DoModal();
    EXPECT_EQ(text, row.expected);
  }
}

struct ListRow {
  const char* name;
  int items = 0;
  std::vector<Key> keys = {};  // after focusing the list (first item selected)
  std::string typed = {};
  int selection = 0;
};

TEST_F(DialogTest, ListKeysMoveTheSelectionAndScroll) {
  // Page down moves one less than the 9 visible items: 0 + 9 − 1 = 8.
  const ListRow rows[] = {
      {.name = "down", .items = 5, .keys = {Key::kDown, Key::kDown}, .selection = 2},
      {.name = "up stops at the top", .items = 5, .keys = {Key::kUp}, .selection = 0},
      {.name = "end", .items = 30, .keys = {Key::kEnd}, .selection = 29},
      {.name = "down stops at the end",
       .items = 2,
       .keys = {Key::kDown, Key::kDown, Key::kDown},
       .selection = 1},
      {.name = "page down moves a page less one",
       .items = 30,
       .keys = {Key::kPageDown},
       .selection = 8},
      {.name = "home", .items = 30, .keys = {Key::kEnd, Key::kHome}, .selection = 0},
      {.name = "a letter selects the next item with it", .items = 12, .typed = "i", .selection = 8},
      {.name = "a letter wraps around",
       .items = 12,
       .keys = {Key::kEnd},
       .typed = "b",
       .selection = 1},
  };
  for (const ListRow& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedUi ui;
    nt::ScopedServices services({.ui = &ui});
    TestDialog dialog;
    dialog.items.clear();
    // Item i begins with the letter 'a' + i. Typing "i" from index 0 therefore finds i-item at
    // index 8. From End, at index 11 (l-item), typing "b" wraps around to index 1.
    for (int i = 0; i < row.items; ++i) dialog.items.push_back(std::string(1, 'a' + i) + "-item");
    // −2 differs from LB_ERR (−1) and from every index, so a Do step that never ran shows up in
    // the checks.
    int selection = -2, top = -2;
    ui.Focus(kList);
    for (Key key : row.keys) ui.Press(key);
    ui.Do([&](HWND d) {
      framework::TypeText(d, row.typed);
      selection = dialog.m_list.GetCurSel();
      top = dialog.m_list.GetTopIndex();
      (void)d;
    });
    ui.Escape();
    dialog.DoModal();
    EXPECT_EQ(selection, row.selection);
    // The dialog's list shows (81 - 2) / 8 = 9 items at once.
    EXPECT_LE(top, selection);
    EXPECT_GT(top + 9, selection) << "the selection is scrolled into view";
  }
}

TEST_F(DialogTest, WaitCursorNests) {
  // The cursor changes only when the nesting count goes from 0 to 1 or from 1 to 0. Two Begins
  // show it, it stays shown through one End and the box, and the next End hides it. The extra End
  // changes nothing, and the last pair shows and hides it again. That gives true, false, true,
  // false.
  dialog_.on_go = [](TestDialog& d) {
    d.BeginWaitCursor();
    d.BeginWaitCursor();
    d.EndWaitCursor();
    d.MessageBox("during");
    d.EndWaitCursor();
    d.EndWaitCursor();  // one too many changes nothing
    d.BeginWaitCursor();
    d.EndWaitCursor();
  };
  bool shown_during_box = false;
  // The callback runs while the box is open, so it sees the cursor state at that moment.
  ui_.AnswerWith([&](const BoxRecord&) {
    shown_during_box = ui_.wait_cursor_shown();
    return IDOK;
  });
  ui_.Click(kGo).Escape();
  dialog_.DoModal();
  EXPECT_TRUE(shown_during_box);
  EXPECT_THAT(ui_.wait_cursor_changes(), ElementsAre(true, false, true, false));
  EXPECT_FALSE(ui_.wait_cursor_shown());
}

TEST_F(DialogTest, MinimisedDialogPaintsItsIconCentred) {
  const framework::Window* window = nullptr;
  std::vector<framework::PaintOp> painted;
  HCURSOR drag_icon = nullptr;
  ui_.Do([&](HWND d) { window = framework::LookupWindow(d); })
      .Minimize()
      .Do([&](HWND d) {
        // window was taken before Minimize. painted is copied while the dialog is minimised,
        // before Restore.
        painted = window->painted;
        // WM_QUERYDRAGICON must return the dialog's m_hIcon.
        drag_icon = reinterpret_cast<HCURSOR>(SendMessageA(d, WM_QUERYDRAGICON, 0, 0));
      })
      .Restore()
      .Escape();
  dialog_.DoModal();
  ASSERT_NE(dialog_.m_hIcon, nullptr);
  EXPECT_EQ(drag_icon, dialog_.m_hIcon);
  ASSERT_EQ(painted.size(), 2u);
  EXPECT_EQ(painted[0].kind, framework::PaintOp::kEraseIconBackground);
  EXPECT_EQ(painted[1].kind, framework::PaintOp::kDrawIcon);
  // 237 x 151 dialog units are 355 x 245 pixels.
  EXPECT_EQ(painted[1].x, (355 - 32 + 1) / 2);
  EXPECT_EQ(painted[1].y, (245 - 32 + 1) / 2);
  EXPECT_EQ(painted[1].icon, dialog_.m_hIcon);
}

TEST_F(DialogTest, CommandsRouteByControlAndNotification) {
  ui_.Do([](HWND d) {
    // Another notification from the Go button, and a click from another control.
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(kGo, EN_CHANGE), 0);
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(kLabel, BN_CLICKED), 0);
  });
  ui_.Click(kGo).Escape();
  dialog_.DoModal();
  EXPECT_EQ(std::count(dialog_.log.begin(), dialog_.log.end(), "go"), 1);
}

TEST_F(DialogTest, ScriptMistakesFailTheTestWithTheReason) {
  struct Row {
    const char* name;
    std::function<void(ScriptedUi&)> script;
    const char* message;
  };
  const Row rows[] = {
      {"script runs out", [](ScriptedUi&) {},
       "the script ended while dialog 900 (\"Test dialog\") was still open"},
      {"no such item", [](ScriptedUi& ui) { ui.Select(kList, "Omega"); },
       "list 13 has no item \"Omega\""},
      {"no such control", [](ScriptedUi& ui) { ui.Click(77); },
       "dialog 900 (\"Test dialog\") has no control 77"},
      {"disabled button", [](ScriptedUi& ui) { ui.Click(kDisabled); },
       "control 11 of dialog 900 (\"Test dialog\") is disabled"},
      {"typing into a list", [](ScriptedUi& ui) { ui.Type(kList, "x"); },
       "control 13 of dialog 900 (\"Test dialog\") is not an edit field"},
      {"an answer the box does not offer", [](ScriptedUi& ui) { ui.Answer(IDNO).Click(kGo); },
       "the scripted answer 7 is not a button of the box"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedUi ui;
    nt::ScopedServices services({.ui = &ui});
    TestDialog dialog;
    // Every row's Go shows an OK-only box. The last row answers that box with IDNO, whose value is
    // 7.
    dialog.on_go = [](TestDialog& d) { d.MessageBox("only OK"); };
    row.script(ui);
    // The thrown message must start with the row's text. The window must also be destroyed while
    // the exception passes out of DoModal.
    try {
      dialog.DoModal();
      ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
      EXPECT_THAT(e.what(), testing::StartsWith(row.message));
    }
    EXPECT_EQ(dialog.m_hWnd, nullptr) << "the window is gone after the exception";
  }
}

TEST_F(DialogTest, MissingTemplateFailsToOpen) {
  CDialog missing(4711);
  // A template id with no resource makes DoModal return −1.
  EXPECT_EQ(missing.DoModal(), -1);
}

}  // namespace
}  // namespace framework_test
