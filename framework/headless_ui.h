// The headless backend: nothing is drawn. Each dialog runs a script of user
// actions, as with the scripted backend, and each message box becomes one
// line for a log or a terminal, "caption: text", every line break of the
// text written " / ". A question (a box of several buttons) gets the answer
// given for questions, and its line ends with that button: "... [No]".
//
//   framework::HeadlessUi ui([](const std::string& line) { std::puts(line.c_str()); }, IDNO);
//   nt::ScopedServices services({.ui = &ui});
//   ui.Select(IDC_KEYBOARD_LIST, "Greek").Click(IDC_INSTALL).Escape();
#pragma once

#include <functional>
#include <string>

#include "framework/scripted_ui.h"

namespace framework {

class HeadlessUi : public ScriptedUi {
 public:
  using LineSink = std::function<void(const std::string& line)>;

  // Questions are answered `answer` (IDYES, IDNO, ...); a box without such a
  // button gets its default button.
  HeadlessUi(LineSink sink, int answer) : sink_(std::move(sink)), answer_(answer) {}

  int MessageBox(HWND owner, const std::string& text, const std::string& caption,
                 UINT type) override;

 private:
  LineSink sink_;
  int answer_;
};

// The line of a message box: "caption: text", each line break (LF, CR LF or
// CR) of the text written " / ", and for a box of several buttons the one
// pressed, " [Yes]".
std::string MessageBoxLine(const std::string& caption, const std::string& text, UINT type,
                           int pressed);

}  // namespace framework
