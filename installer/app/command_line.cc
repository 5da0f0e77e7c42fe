/*
 * Parses layinst's arguments into a CommandLine and holds the text that --help prints. A table
 * maps each action option to its Action and tells whether a label follows it. ParseCommandLine
 * walks the arguments once and lets at most one action through. At the end it checks that
 * --directory and --overwrite come only with --install. `line` is written only when the whole
 * command line is accepted.
 */
#include "installer/app/command_line.h"

const char kUsage[] =
    "Usage: layinst\n"
    "       layinst --install LABEL [--directory DIR] [--overwrite yes|no]\n"
    "       layinst --remove LABEL\n"
    "       layinst --list\n"
    "       layinst --help | --version\n"
    "\n"
    "Without options, the installation dialog, on the desktop or in the terminal,\n"
    "with the current directory as the folder of keyboard.ini and the libraries.\n"
    "\n"
    "The options take keyboard.ini and the libraries from the program's kit folder\n"
    "and draw no dialog: each message box is written to standard output as one\n"
    "line, \"caption: text\", with \" / \" for a line break.\n"
    "\n"
    "  --install LABEL     install the keyboard of that label as the Install button\n"
    "                      does\n"
    "  --directory DIR     the Directory field: where the library is copied (default:\n"
    "                      the system directory)\n"
    "  --overwrite yes|no  the answer when the library is already there (default: no)\n"
    "  --remove LABEL      take that keyboard's layout out of the registry, out of\n"
    "                      every user's preloaded layouts and keyboard session, and\n"
    "                      its library out of the system directory\n"
    "  --list              the catalogue's labels, in the dialog's order\n"
    "\n"
    "Exit status: 0 installed or removed, 1 failed, refused or not installed, 2 a usage error or "
    "a\n"
    "label the catalogue does not have, 3 the library was there and not overwritten.\n";

namespace {

// One action option: its spelling, the Action it selects and whether a LABEL value must follow it.
struct Actions {
  const char* option;
  Action action;
  bool takes_label;
};

constexpr Actions kActions[] = {
    {"--install", Action::kInstall, true},  {"--remove", Action::kRemove, true},
    {"--list", Action::kList, false},       {"--help", Action::kHelp, false},
    {"--version", Action::kVersion, false},
};

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* line, std::string* error) {
  // Built in a local, so a refused command line leaves `*line` as it was.
  CommandLine parsed;
  // Kept apart from parsed.overwrite because "--overwrite no" leaves that at its default false,
  // which looks the same as no option at all.
  bool overwrite_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    // Only an argument starting with "--" is split, at its first '='. So "--install=a=b" gives the
    // name "--install" and the value "a=b", while "-x=1" stays whole and is refused below as an
    // unknown option.
    if (const size_t equals = name.find('='); name.starts_with("--") && equals != name.npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    // The option's value: after "=", or the next argument.
    auto take_value = [&]() -> bool {
      if (value) return true;
      if (i + 1 >= args.size()) {
        *error = "option " + name + " needs a value";
        return false;
      }
      // Takes the next argument even when it starts with '-', so "--install --list" installs a
      // keyboard labelled "--list".
      value = args[++i];
      return true;
    };

    const Actions* action = nullptr;
    for (const Actions& candidate : kActions) {
      if (name == candidate.option) action = &candidate;
    }
    if (action != nullptr) {
      // The action starts as kDialog, so any second action option is refused, even a repeat of the
      // first one.
      if (parsed.action != Action::kDialog) {
        *error = "only one of --install, --remove, --list, --help and --version at a time";
        return false;
      }
      parsed.action = action->action;
      if (action->takes_label) {
        if (!take_value()) return false;
        parsed.label = *value;
      } else if (value) {
        *error = "option " + name + " takes no value";
        return false;
      }
    } else if (name == "--directory") {
      if (!take_value()) return false;
      // A repeated --directory or --overwrite keeps its last value.
      parsed.directory = *value;
    } else if (name == "--overwrite") {
      if (!take_value()) return false;
      if (*value != "yes" && *value != "no") {
        *error = "--overwrite takes yes or no, not \"" + *value + "\"";
        return false;
      }
      parsed.overwrite = *value == "yes";
      overwrite_given = true;
    } else {
      *error =
          name.starts_with("-") ? "unknown option " + name : "unexpected argument \"" + name + "\"";
      return false;
    }
  }
  // Checked after the loop so the options may come in any order, as in "--directory /tmp --install
  // x".
  if ((parsed.directory || overwrite_given) && parsed.action != Action::kInstall) {
    *error = "--directory and --overwrite go with --install";
    return false;
  }
  *line = parsed;
  return true;
}
