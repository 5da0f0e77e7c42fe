// Windows programs run under Wine, in the prefix that the wine_prefix CTest
// fixture makes once per test run (tests/support/wine-prefix): no display
// unless one is given, no Wine debug output, HOME inside the fixture's folder.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace testing_support {

struct WineRun {
  int exit_status = -1;  // -1 when the program did not end in time
  std::string output;    // standard output, as the program wrote it
  std::string errors;    // standard error, Wine's own messages included
};

class WinePrefix {
 public:
  // The prefix of this test run, from LAYINST_WINE_DIR as the fixture's
  // tests have it; nullopt, with the reason in *error, outside such a test.
  static std::optional<WinePrefix> OfTestRun(std::string* error);

  const std::string& prefix() const { return prefix_; }

  // Runs a Windows program to its end, or stops it after `timeout`; with a
  // `display`, on that X display.
  WineRun Run(const std::string& program, const std::vector<std::string>& arguments,
              const std::string& directory, std::chrono::seconds timeout,
              const std::string& display = "") const;

  // Starts a Windows program on the X display `display`, in `directory`,
  // its standard output and error to the files given; it ends with the object.
  std::unique_ptr<ChildProcess> Start(const std::string& program,
                                      const std::vector<std::string>& arguments,
                                      const std::string& directory, const std::string& display,
                                      const std::string& stdout_path,
                                      const std::string& stderr_path) const;

  // The name of a Linux path in the prefix (drive Z: is the root).
  static std::string WindowsPath(const std::string& path);

 private:
  WinePrefix(std::string prefix, std::string home)
      : prefix_(std::move(prefix)), home_(std::move(home)) {}

  ChildOptions Options(const std::string& directory, const std::string& display) const;

  std::string prefix_;
  std::string home_;
};

}  // namespace testing_support
