// layinst's commands for administrators, run without a dialog on screen:
// the real application and dialog run on the headless backend
// (framework/headless_ui.h), which hands each message box to a sink as one
// line. They work on the current services, with the current directory as
// the kit folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "framework/headless_ui.h"

namespace unattended {

// Exit statuses.
constexpr int kDone = 0;      // the success message was shown
constexpr int kFailed = 1;    // a failure or a refusal was, or nothing was there to remove
constexpr int kUsage = 2;     // a usage error, or a label the catalogue does not have
constexpr int kDeclined = 3;  // the library was there, the answer was No: nothing changed

// Runs the application as a start of layinst would (the start-up checks,
// the dialog's opening), then the Install command for `label` as a click
// would, with `directory` in the Directory field when given and the
// overwrite question answered `overwrite`. A label that the list does not
// hold is put into it and picked, so that the command itself says it is not
// available.
int Install(const std::string& label, const std::optional<std::string>& directory, bool overwrite,
            const framework::HeadlessUi::LineSink& sink);

// Checks the prerequisites as a start of layinst does, then removes the
// keyboard of `label` (installer/removal/layout_removal.h).
int Remove(const std::string& label, const framework::HeadlessUi::LineSink& sink);

// The labels of the catalogue in the current directory, in the dialog's order.
std::vector<std::string> ListLabels();

}  // namespace unattended
