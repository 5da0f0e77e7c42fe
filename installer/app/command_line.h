// layinst's command line. Without arguments it is the dialog; the options
// are the administrator's ways in and out around it.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class Action { kDialog, kInstall, kRemove, kList, kHelp, kVersion };

struct CommandLine {
  Action action = Action::kDialog;
  std::string label;                     // of --install and --remove
  std::optional<std::string> directory;  // --directory: the Directory field
  bool overwrite = false;                // --overwrite yes|no
};

// Reads the arguments after the program's name: one action, and with
// --install its --directory and --overwrite, each option as "--name VALUE"
// or "--name=VALUE". False with `error` for anything else.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* line, std::string* error);

// What --help prints.
extern const char kUsage[];
