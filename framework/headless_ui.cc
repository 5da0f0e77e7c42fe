/*
 * Turns each message box into one log line while dialogs still run through the scripted backend.
 * HeadlessUi::MessageBox sets the scripted answer through Answer before ScriptedUi::MessageBox
 * runs, then hands MessageBoxLine's text to the sink.
 */
#include "framework/headless_ui.h"

#include <algorithm>
#include <vector>

#include "framework/window/message_box.h"

namespace framework {

std::string MessageBoxLine(const std::string& caption, const std::string& text, UINT type,
                           int pressed) {
  std::string line = caption + ": ";
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // A CR LF pair counts as one break, so "a", CR LF, "b" gives "a / b", not "a /  / b".
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      line += " / ";
    } else {
      line += text[i];
    }
  }
  const std::vector<MessageBoxButton> buttons = MessageBoxButtons(type);
  // A single-button box is no question, so its line names no button.
  if (buttons.size() > 1) {
    for (const MessageBoxButton& button : buttons) {
      if (button.id == pressed) line += std::string(" [") + button.label + "]";
    }
  }
  return line;
}

int HeadlessUi::MessageBox(HWND owner, const std::string& text, const std::string& caption,
                           UINT type) {
  const std::vector<MessageBoxButton> buttons = MessageBoxButtons(type);
  const bool offered = std::any_of(buttons.begin(), buttons.end(),
                                   [this](const MessageBoxButton& b) { return b.id == answer_; });
  // An answer the box does not offer is replaced by its default button, e.g. IDNO for an OK box
  // gives the OK button's result.
  Answer(offered ? answer_ : buttons[MessageBoxDefaultButton(type)].id);
  const int pressed = ScriptedUi::MessageBox(owner, text, caption, type);
  sink_(MessageBoxLine(caption, text, type, pressed));
  return pressed;
}

}  // namespace framework
