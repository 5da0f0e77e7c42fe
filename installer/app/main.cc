// layinst: without options the dialog; with them the administrator's
// commands, which draw no dialog and write each message as a line.
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "framework/winmain.h"
#include "installer/app/command_line.h"
#include "installer/app/kit_folder.h"
#include "installer/app/unattended.h"
#include "nt/host_services.h"

namespace {

// A message's line on standard output. The privilege check's diagnostic,
// written there before its message, ends without a line feed: what stands
// in the buffer since our last line is someone else's unfinished line.
void WriteLine(const std::string& line) {
  if (__fpending(stdout) > 0) std::fputc('\n', stdout);
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "layinst: %s\n", message.c_str());
  return unattended::kFailed;
}

// The options' commands, from the kit folder.
int RunCommand(const CommandLine& line) {
  std::string error;
  const std::string kit = FindKitFolder(&error);
  if (kit.empty()) return Fail(error);
  if (chdir(kit.c_str()) != 0) return Fail("cannot enter " + kit + ": " + std::strerror(errno));
  if (line.action == Action::kList) {
    // Only the catalogue is read: no station is opened or made.
    nt::HostFiles files("");
    nt::IniProfileReader profile(files);
    nt::ScopedServices services({.files = &files, .profile = &profile});
    for (const std::string& label : unattended::ListLabels()) std::printf("%s\n", label.c_str());
    return unattended::kDone;
  }
  auto host = nt::HostServices::Open(nt::DefaultStation(), {}, &error);
  if (host == nullptr) return Fail(error);
  std::fflush(stdout);
  if (line.action == Action::kRemove) return unattended::Remove(line.label, WriteLine);
  return unattended::Install(line.label, line.directory, line.overwrite, WriteLine);
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  std::string error;
  if (!ParseCommandLine({argv + 1, argv + argc}, &line, &error)) {
    std::fprintf(stderr, "layinst: %s\nTry 'layinst --help' for more information.\n",
                 error.c_str());
    return unattended::kUsage;
  }
  switch (line.action) {
    case Action::kHelp:
      std::fputs(kUsage, stdout);
      return unattended::kDone;
    case Action::kVersion:
      std::printf("layinst %s\n", LAYINST_VERSION);
      return unattended::kDone;
    case Action::kDialog:
      break;
    default:
      return RunCommand(line);
  }
  auto host = nt::HostServices::Open(nt::DefaultStation(), {}, &error);
  if (host == nullptr) {
    std::fprintf(stderr, "layinst: %s\n", error.c_str());
    return 1;
  }
  return AfxWinMain(argc, argv);
}
