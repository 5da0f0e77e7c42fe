// The message boxes of the desktop backend: which wx message dialog shows
// each MB_ type and what each of its answers returns.
#include <gtest/gtest.h>
#include <wx/defs.h>

#include <string>
#include <vector>

#include "framework/desktop/message_box_style.h"

namespace {

// One button of a wx box as this test compares it. The defaulted operator== compares wx_id, result
// and label in turn, so comparing two vectors of Answer needs the same buttons in the same order
// with the same labels.
struct Answer {
  int wx_id;
  int result;
  std::string label;  // "" for wx's own

  friend bool operator==(const Answer&, const Answer&) = default;
};

// Copies style.buttons into Answers in the same order. A null label becomes "", because a
// std::string cannot be built from a null pointer, and so a table row can write "" for a button
// that keeps wx's text.
std::vector<Answer> AnswersOf(const framework::WxBoxStyle& style) {
  std::vector<Answer> answers;
  for (const framework::WxBoxButton& button : style.buttons) {
    answers.push_back({button.wx_id, button.result, button.label == nullptr ? "" : button.label});
  }
  return answers;
}

// One MB_ type with what WxMessageBoxStyle must give for it: the wx style flags, the answers in
// button order, and the id that Escape gives.
struct Row {
  const char* name;
  UINT type;
  long style;
  std::vector<Answer> answers;
  // wxID_NONE here means Escape gives no answer, as in the abort/retry/ignore row.
  int escape_id;
};

TEST(DesktopMessageBox, StyleAndAnswersOfEachType) {
  const Row rows[] = {
      {.name = "start-up error, brought to the front",
       .type = MB_OK | MB_ICONERROR | MB_SETFOREGROUND,
       .style = wxOK | wxICON_ERROR,
       .answers = {{wxID_OK, IDOK, ""}},
       .escape_id = wxID_OK},
      {.name = "overwrite question",
       .type = MB_YESNO | MB_ICONQUESTION,
       .style = wxYES_NO | wxICON_QUESTION,
       .answers = {{wxID_YES, IDYES, ""}, {wxID_NO, IDNO, ""}},
       .escape_id = wxID_NO},
      {.name = "success",
       .type = MB_OK | MB_ICONINFORMATION,
       .style = wxOK | wxICON_INFORMATION,
       .answers = {{wxID_OK, IDOK, ""}},
       .escape_id = wxID_OK},
      {.name = "failure",
       .type = MB_OK | MB_ICONEXCLAMATION,
       .style = wxOK | wxICON_WARNING,
       .answers = {{wxID_OK, IDOK, ""}},
       .escape_id = wxID_OK},
      {.name = "yes/no with No the default, no icon",
       .type = MB_YESNO | MB_DEFBUTTON2,
       .style = wxYES_NO | wxNO_DEFAULT | wxICON_NONE,
       .answers = {{wxID_YES, IDYES, ""}, {wxID_NO, IDNO, ""}},
       .escape_id = wxID_NO},
      {.name = "ok/cancel with Cancel the default",
       .type = MB_OKCANCEL | MB_DEFBUTTON2,
       .style = wxOK | wxCANCEL | wxCANCEL_DEFAULT | wxICON_NONE,
       .answers = {{wxID_OK, IDOK, ""}, {wxID_CANCEL, IDCANCEL, ""}},
       .escape_id = wxID_CANCEL},
      {.name = "yes/no/cancel with Cancel the default",
       .type = MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_ICONEXCLAMATION,
       .style = wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT | wxICON_WARNING,
       .answers = {{wxID_YES, IDYES, ""}, {wxID_NO, IDNO, ""}, {wxID_CANCEL, IDCANCEL, ""}},
       .escape_id = wxID_CANCEL},
      {.name = "abort/retry/ignore on wx's No, Cancel and Yes; Escape does nothing",
       .type = MB_ABORTRETRYIGNORE | MB_ICONHAND,
       .style = wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_ERROR,
       .answers = {{wxID_NO, IDABORT, "&Abort"},
                   {wxID_CANCEL, IDRETRY, "&Retry"},
                   {wxID_YES, IDIGNORE, "&Ignore"}},
       .escape_id = wxID_NONE},
      {.name = "retry/cancel on wx's OK and Cancel",
       .type = MB_RETRYCANCEL,
       .style = wxOK | wxCANCEL | wxICON_NONE,
       .answers = {{wxID_OK, IDRETRY, "&Retry"}, {wxID_CANCEL, IDCANCEL, ""}},
       .escape_id = wxID_CANCEL},
      {.name = "an unknown type shows OK",
       .type = 0x0E,
       .style = wxOK | wxICON_NONE,
       .answers = {{wxID_OK, IDOK, ""}},
       .escape_id = wxID_OK},
  };
  // Each row checks the style flags, the buttons and the escape id. It then maps every wx id that
  // the box offers back to its Win32 result.
  for (const Row& row : rows) {
    // Names the row in any failure message, since all rows share the same EXPECTs.
    SCOPED_TRACE(row.name);
    const framework::WxBoxStyle style = framework::WxMessageBoxStyle(row.type);
    EXPECT_EQ(style.style, row.style);
    EXPECT_EQ(AnswersOf(style), row.answers);
    EXPECT_EQ(style.escape_id, row.escape_id);
    for (const Answer& answer : row.answers) {
      // The type is passed as well because the same wx id stands for different results in
      // different rows. For example, wxID_OK is IDRETRY for retry/cancel but IDOK for a plain OK
      // box, and wxID_CANCEL is IDRETRY for abort/retry/ignore.
      EXPECT_EQ(framework::MessageBoxResultOf(style, row.type, answer.wx_id), answer.result);
    }
  }
}

// wx answers wxID_CANCEL for a box closed some other way; a box without
// Cancel then gives what Escape gives, or its default button.
TEST(DesktopMessageBox, AnAnswerTheBoxDoesNotOfferIsTheEscapeResult) {
  // None of these boxes has a Cancel button, so for each of them wxID_CLOSE is an id the box does
  // not offer.
  const struct {
    const char* name;
    UINT type;
    int result;
  } rows[] = {
      {"yes/no", MB_YESNO | MB_ICONQUESTION, IDNO},
      {"ok", MB_OK, IDOK},
      {"abort/retry/ignore: the default", MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const framework::WxBoxStyle style = framework::WxMessageBoxStyle(row.type);
    // Expected results: yes/no has an escape result and gives IDNO. OK gives IDOK.
    // Abort/retry/ignore has no escape result, so MB_DEFBUTTON3 makes its third button, Ignore,
    // the answer.
    EXPECT_EQ(framework::MessageBoxResultOf(style, row.type, wxID_CLOSE), row.result);
  }
}

}  // namespace
