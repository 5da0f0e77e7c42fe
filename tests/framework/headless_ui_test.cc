// The headless backend: one line per message box, questions answered as told.
#include "framework/headless_ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nt/system.h"

namespace {

// HeadlessUi writes each box as one line, "caption: text", and turns each \r\n, \r or \n into " /
// ". A box with more than one button also gets the pressed button's name in brackets. The answer
// given to the constructor is used only if the box offers it: the OK-only row still returns IDOK.
// Retry/cancel has no No, so it falls back to its second button, Cancel. A trailing break leaves a
// trailing " / ", and an empty text leaves just "caption: ".
TEST(HeadlessUi, EachBoxIsOneLineAndQuestionsGetTheirAnswer) {
  struct Row {
    const char* name;
    int answer;  // for questions
    const char* text;
    const char* caption;
    UINT type;
    int pressed;
    const char* line;
  } rows[] = {
      {.name = "a box with OK alone",
       .answer = IDNO,
       .text = "Keyboard \"Greek\"  succesfully installed ",
       .caption = "Keyboard installation",
       .type = MB_OK | MB_ICONINFORMATION,
       .pressed = IDOK,
       .line = "Keyboard installation: Keyboard \"Greek\"  succesfully installed "},
      {.name = "a question answered No",
       .answer = IDNO,
       .text = "\"Greek\" is already installed \n Do you want to rewrite it ?",
       .caption = "WARNING  Keyboard already exists !",
       .type = MB_YESNO | MB_ICONQUESTION,
       .pressed = IDNO,
       .line = "WARNING  Keyboard already exists !: \"Greek\" is already installed  /  Do you want "
               "to rewrite it ? [No]"},
      {.name = "a question answered Yes",
       .answer = IDYES,
       .text = "Go on?",
       .caption = "Q",
       .type = MB_YESNO,
       .pressed = IDYES,
       .line = "Q: Go on? [Yes]"},
      {.name = "a question without the answer's button gets its default",
       .answer = IDNO,
       .text = "Try again?",
       .caption = "Q",
       .type = MB_RETRYCANCEL | MB_DEFBUTTON2,
       .pressed = IDCANCEL,
       .line = "Q: Try again? [Cancel]"},
      {.name = "every kind of line break, a trailing one too",
       .answer = IDNO,
       .text = "one\r\ntwo\rthree\n",
       .caption = "Breaks",
       .type = MB_OK,
       .pressed = IDOK,
       .line = "Breaks: one / two / three / "},
      {.name = "an empty text",
       .answer = IDNO,
       .text = "",
       .caption = "Empty",
       .type = MB_OK,
       .pressed = IDOK,
       .line = "Empty: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> lines;
    // Collects every written line so the test can check that one box gives exactly one line.
    framework::HeadlessUi ui([&](const std::string& line) { lines.push_back(line); }, row.answer);
    nt::ScopedServices services({.ui = &ui});
    EXPECT_EQ(MessageBoxA(nullptr, row.text, row.caption, row.type), row.pressed);
    EXPECT_EQ(lines, std::vector<std::string>{row.line});
    ASSERT_EQ(ui.boxes().size(), 1u) << "the box is recorded as by the scripted backend";
    // The recorded text keeps its line breaks; only the written line replaces them.
    EXPECT_EQ(ui.boxes()[0].text, row.text);
  }
}

}  // namespace
