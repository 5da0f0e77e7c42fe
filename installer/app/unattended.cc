/*
 * Runs layinst's commands without a dialog on screen by driving the real application through a
 * HeadlessUi. Install judges its exit status from the message boxes that the HeadlessUi recorded.
 * Install scripts the dialog's steps on the HeadlessUi, then runs the application, with the
 * overwrite question answered Yes or No. Remove runs the start-up checks, then hands the label to
 * LayoutRemoval. Install and Remove each make their HeadlessUi the UI service only for the length
 * of the call.
 */
#include "installer/app/unattended.h"

#include "framework/cwinapp.h"
#include "framework/winmain.h"
#include "installer/app/install_app.h"
#include "installer/catalogue/catalogue.h"
#include "installer/dialog/resource.h"
#include "installer/removal/layout_removal.h"
#include "nt/system.h"

namespace unattended {
namespace {

// The captions of the install command's messages that decide the outcome.
constexpr char kInstalledCaption[] = "Keyboard installation";
constexpr char kNotInstalledCaption[] = "Keyboard installation failed !!";
constexpr char kQuestionCaption[] = "WARNING  Keyboard already exists !";
// Compared with a box's text, not its caption, so its spelling must match the command's message
// exactly.
constexpr char kNotAvailableText[] = "Keyboard Not Availaible";

// Whether the dialog's list holds `label`, exactly.
bool ListHolds(HWND list, const std::string& label) {
  const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    // One byte more for the terminating zero that LB_GETTEXT writes; the resize below drops it.
    std::string item(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<size_t>(length));
    if (item == label) return true;
  }
  return false;
}

// The status that the messages shown give: the install procedure's closing
// message, else what stopped the command before it.
int Outcome(const std::vector<framework::BoxRecord>& boxes, bool overwrite) {
  bool asked = false;
  // Walks from the last box back, so the latest deciding message wins. For example, a question
  // followed by "Keyboard installation" gives kDone.
  for (auto box = boxes.rbegin(); box != boxes.rend(); ++box) {
    if (box->caption == kInstalledCaption) return kDone;
    if (box->caption == kNotInstalledCaption) return kFailed;
    if (box->text == kNotAvailableText) return kUsage;
    asked = asked || box->caption == kQuestionCaption;
  }
  // When no deciding message was seen, the result is kDeclined only if the overwrite question
  // appeared and was answered No; otherwise it is kFailed.
  return asked && !overwrite ? kDeclined : kFailed;
}

}  // namespace

int Install(const std::string& label, const std::optional<std::string>& directory, bool overwrite,
            const framework::HeadlessUi::LineSink& sink) {
  framework::HeadlessUi ui(sink, overwrite ? IDYES : IDNO);
  nt::ScopedServices services({.ui = &ui});
  ui.Do([&label](HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_KEYBOARD_LIST);
    if (!ListHolds(list, label)) {
      // An unknown label is added so that Select can pick it and the install command itself
      // reports it as not available, which Outcome turns into kUsage.
      SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
    }
  });
  ui.Select(IDC_KEYBOARD_LIST, label);
  if (directory) ui.SetText(IDC_DIRECTORY, *directory);
  // Escape after the click ends the dialog once the install has run, so RunApplication can return.
  ui.Click(IDC_INSTALL).Escape();
  framework::RunApplication(*AfxGetApp());
  return Outcome(ui.boxes(), overwrite);
}

int Remove(const std::string& label, const framework::HeadlessUi::LineSink& sink) {
  framework::HeadlessUi ui(sink, IDNO);
  nt::ScopedServices services({.ui = &ui});
  // The same family and privilege checks as a start of layinst, with their message boxes going to
  // the sink.
  if (!static_cast<CInstallApp*>(AfxGetApp())->CheckPrerequisites()) return kFailed;
  switch (LayoutRemoval().Remove(label.c_str())) {
    case RemovalOutcome::kRemoved:
      return kDone;
    case RemovalOutcome::kNotAvailable:
      return kUsage;
    default:
      return kFailed;
  }
}

std::vector<std::string> ListLabels() {
  char directory[4096] = {};
  const DWORD length = GetCurrentDirectoryA(sizeof directory, directory);
  // Zero is a failure, and a length not below the buffer size means the path did not fit; either
  // way the list is empty.
  if (length == 0 || length >= sizeof directory) return {};
  std::vector<char> buffer(kCatalogueSectionSize);
  CStringList labels;
  CMapStringToString label_to_key(10);
  ListCatalogue(directory, buffer.data(), labels, label_to_key);
  std::vector<std::string> result;
  for (POSITION position = labels.GetHeadPosition(); position != nullptr;) {
    result.push_back(labels.GetNext(position).str());
  }
  return result;
}

}  // namespace unattended
