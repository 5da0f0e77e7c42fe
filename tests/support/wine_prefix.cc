/*
 * Finds the Wine prefix prepared for the test run through LAYINST_WINE_DIR and runs Wine programs
 * in it. The environment points Wine at that prefix and home, unsets the Wayland and XDG
 * variables, and sets DISPLAY only when one is given. Run waits up to a timeout and returns the
 * exit status together with the captured output and errors. Start leaves a ChildProcess running
 * for the caller to wait on or stop. WindowsPath maps a host path onto Wine's Z: drive.
 */
#include "tests/support/wine_prefix.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace testing_support {

std::optional<WinePrefix> WinePrefix::OfTestRun(std::string* error) {
  const char* dir = getenv("LAYINST_WINE_DIR");
  if (dir == nullptr || *dir == '\0') {
    *error = "LAYINST_WINE_DIR is not set: run the test through CTest (fixture wine_prefix)";
    return std::nullopt;
  }
  const std::filesystem::path root(dir);
  // system.reg is taken as the sign that the prefix was made. `root` holds the prefix and home
  // directories side by side.
  if (!std::filesystem::exists(root / "prefix" / "system.reg")) {
    *error = "no Wine prefix in " + root.string() + " (the wine_prefix fixture failed?)";
    return std::nullopt;
  }
  return WinePrefix((root / "prefix").string(), (root / "home").string());
}

ChildOptions WinePrefix::Options(const std::string& directory, const std::string& display) const {
  // WINEDEBUG=-all silences Wine's debug channels. The override turns off mscoree and mshtml
  // (empty value) and winemenubuilder.exe (d). An empty `display` unsets DISPLAY rather than
  // setting it to an empty string.
  return ChildOptions{
      .environment =
          {
              {"WINEPREFIX", prefix_},
              {"HOME", home_},
              {"WINEDEBUG", "-all"},
              {"WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d"},
              {"DISPLAY", display.empty() ? std::nullopt : std::optional(display)},
              {"WAYLAND_DISPLAY", std::nullopt},
              {"XDG_CONFIG_HOME", std::nullopt},
              {"XDG_DATA_HOME", std::nullopt},
              {"XDG_CACHE_HOME", std::nullopt},
              {"XDG_RUNTIME_DIR", std::nullopt},
          },
      .directory = directory,
  };
}

WineRun WinePrefix::Run(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& directory, std::chrono::seconds timeout,
                        const std::string& display) const {
  // stdout and stderr go to files in a TempDir of Run's own, which is removed when Run returns,
  // after the files have been read.
  const TempDir outputs;
  ChildOptions options = Options(directory, display);
  options.stdout_path = outputs.path() + "/stdout";
  options.stderr_path = outputs.path() + "/stderr";
  std::vector<std::string> argv = {"wine", program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  WineRun run;
  {
    // The inner scope ends the ChildProcess, whose destructor stops and reaps a program still
    // running at the timeout. The files are therefore read only after wine is gone.
    ChildProcess wine(argv, options);
    run.exit_status = wine.WaitForExit(timeout).value_or(-1);
  }
  run.output = outputs.Read("stdout");
  run.errors = outputs.Read("stderr");
  // When WaitForExit gave no status within the timeout, the status is -1 and a note with the limit
  // in seconds is added.
  if (run.exit_status == -1)
    run.errors += "\n(stopped after " + std::to_string(timeout.count()) + " s)";
  return run;
}

std::unique_ptr<ChildProcess> WinePrefix::Start(const std::string& program,
                                                const std::vector<std::string>& arguments,
                                                const std::string& directory,
                                                const std::string& display,
                                                const std::string& stdout_path,
                                                const std::string& stderr_path) const {
  ChildOptions options = Options(directory, display);
  options.stdout_path = stdout_path;
  options.stderr_path = stderr_path;
  std::vector<std::string> argv = {"wine", program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // The returned ChildProcess stops and reaps the program when the caller drops it.
  return std::make_unique<ChildProcess>(argv, options);
}

std::string WinePrefix::WindowsPath(const std::string& path) {
  // Relative paths are made absolute against the current directory and then normalized, so
  // /tmp/a/../b becomes Z:\tmp\b.
  std::string windows = "Z:" + std::filesystem::absolute(path).lexically_normal().string();
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

}  // namespace testing_support
