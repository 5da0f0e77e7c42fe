// Finding the command that the words name, and --help for each.
#include <algorithm>

#include "tools/station/command.h"

namespace station {
namespace {

// Shown as the description in the top-level help, when no command has been named yet.
constexpr char kAbout[] =
    "The emulated Windows NT workstation that layinst installs into: its registry,\n"
    "system directory and keyboard. The station is $STATION_ROOT, else\n"
    "${XDG_DATA_HOME:-$HOME/.local/share}/layinst/station; the first command that\n"
    "needs it provisions it.\n";

bool IsHelp(const std::string& word) { return word == "--help" || word == "-h"; }

void PrintHelp(std::ostream& out, const std::string& name, const Command* command,
               const std::vector<Command>& subcommands) {
  // A runnable command shows only its usage line and its help. A group, or the top level, lists
  // its subcommands.
  if (command != nullptr && command->run != nullptr) {
    out << "usage: " << name << (command->arguments.empty() ? "" : " " + command->arguments)
        << "\n";
    if (!command->help.empty()) out << "\n" << command->help;
    return;
  }
  out << "usage: " << name << " COMMAND [ARGUMENTS]\n\n";
  out << (command == nullptr ? kAbout : command->help) << "\nCommands:\n";
  size_t width = 0;
  // Names are padded to the widest plus three spaces. With "reg" and "keyboard", width is 8 and
  // "reg" is followed by 8 spaces.
  for (const Command& sub : subcommands) width = std::max(width, sub.name.size());
  for (const Command& sub : subcommands) {
    out << "  " << sub.name << std::string(width - sub.name.size() + 3, ' ') << sub.summary << "\n";
  }
  out << "\nRun \"" << name << " COMMAND --help\" for the command's own help.\n";
}

}  // namespace

int Failure(Invocation& invocation, const std::string& message) {
  invocation.err << invocation.name << ": " << message << "\n";
  return kFailed;
}

int UsageError(Invocation& invocation, const std::string& message) {
  invocation.err << invocation.name << ": " << message << "\n"
                 << "Run \"" << invocation.name << " --help\" for its usage.\n";
  return kUsage;
}

// Walks the words down the command tree until it reaches a runnable command, adding each word to
// the name used in messages. For {"reg", "query", "-h"} it passes the group "reg", stops at
// "query", and then shows query's help.
int Dispatch(const std::vector<Command>& commands, const std::vector<std::string>& args,
             std::ostream& out, std::ostream& err) {
  std::string name = "station";
  const Command* command = nullptr;
  const std::vector<Command>* level = &commands;
  size_t next = 0;
  while (command == nullptr || command->run == nullptr) {
    // A help word before any runnable command is reached shows the help of the level reached so
    // far. Here command is null at the top level.
    if (next < args.size() && IsHelp(args[next])) {
      PrintHelp(out, name, command, *level);
      return kOk;
    }
    Invocation here{name, {}, out, err};
    // A group named as the last word, or no words at all, is a usage error.
    if (next == args.size()) return UsageError(here, "a command is missing");
    auto found = std::find_if(level->begin(), level->end(),
                              [&](const Command& c) { return c.name == args[next]; });
    if (found == level->end()) return UsageError(here, "no command \"" + args[next] + "\"");
    command = &*found;
    name += " " + command->name;
    level = &command->subcommands;
    ++next;
  }
  // The words after the runnable command become its arguments.
  Invocation invocation{name, {args.begin() + static_cast<long>(next), args.end()}, out, err};
  // A help word anywhere among the arguments shows help instead of running, so no command can take
  // "-h" or "--help" as a value.
  if (std::any_of(invocation.args.begin(), invocation.args.end(), IsHelp)) {
    PrintHelp(out, name, command, *level);
    return kOk;
  }
  return command->run(invocation);
}

}  // namespace station
