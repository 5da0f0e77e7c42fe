// layinst --install: the install command run without a dialog on screen, over
// the worked registry states of the allocation and the registration. One row
// per message the command, the procedure and their callees can show.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/cwinapp.h"
#include "installer/app/command_line.h"
#include "installer/app/unattended.h"
#include "nt/errors.h"
#include "tests/installer/installer_fixture.h"
#include "tests/installer/test_security.h"

namespace installer_test {
namespace {

constexpr char kRomanian[] = "Romanian (MV-B7 keyboard)";

// A subkey of the Keyboard Layouts key; a null id is an absent value.
struct Layout {
  const char* name;
  const char* file;
  const char* id;
};

// Worked example 1 of the allocation, with the Romanian library for NEW.DLL.
const std::vector<Layout> kExampleOne = {{"00000409", "US.DLL", nullptr},
                                         {"00000418", "RO.DLL", nullptr},
                                         {"00010409", "DV.DLL", "0002"},
                                         {"00020409", "IN.DLL", "0001"}};
// Example 2: the same after example 1's registration.
const std::vector<Layout> kExampleTwo = {{"00000409", "US.DLL", nullptr},
                                         {"00000418", "RO.DLL", nullptr},
                                         {"00010409", "DV.DLL", "0002"},
                                         {"00010418", "romakeys.so", "3"},
                                         {"00020409", "IN.DLL", "0001"}};

// These must match the command's lines exactly, spaces and spelling included, since rows compare
// lines with EXPECT_EQ.
std::string Success(const std::string& label) {
  return "Keyboard installation: Keyboard \"" + label + "\"  succesfully installed ";
}
std::string Failure(const std::string& label) {
  return "Keyboard installation failed !!: The keyboard \"" + label +
         "\" is NOT correctly installed !";
}
// The bracketed answer records how the overwrite question was answered: "Yes" when overwrite is
// set, "No" otherwise.
std::string Question(const std::string& label, const char* answer) {
  return "WARNING  Keyboard already exists !: \"" + label +
         "\" is already installed  /  Do you want to rewrite it ? [" + answer + "]";
}
std::string SystemError(DWORD code) { return "GetLastError: " + nt::DescribeError(code); }

class UnattendedInstallTest : public InstallerTest {
 protected:
  // The kit files are written once per test; each row then resets only the registry and the
  // installed library.
  UnattendedInstallTest() {
    dir_.Write("kit/keyboard.ini", KitLibrary("keyboard.ini"));
    dir_.Write("kit/romakeys.so", KitLibrary("romakeys.so"));
  }

  void PutLayouts(const std::vector<Layout>& layouts) {
    for (const Layout& layout : layouts) {
      Values values = {{"Layout File", layout.file}};
      // A null id writes no Layout Id value at all.
      if (layout.id) values.emplace_back("Layout Id", layout.id);
      Put(HKEY_LOCAL_MACHINE, std::string(kLayoutsKey) + "\\" + layout.name, values);
    }
  }

  // The values of a layout's subkey as "file/id"; "none" without it.
  std::string Registration(const std::string& key) {
    // "none" marks a missing subkey. A subkey without these values gives "/", as in the
    // failed-write row.
    auto values = Get(HKEY_LOCAL_MACHINE, std::string(kLayoutsKey) + "\\" + key);
    if (!values) return "none";
    std::string file, id;
    for (const auto& [name, data] : *values) {
      if (name == "Layout File") file = data;
      if (name == "Layout Id") id = data;
    }
    return file + "/" + id;
  }
};

TEST_F(UnattendedInstallTest, EachMessageIsALineAndDecidesTheStatus) {
  // The application's name starts the message refusing more than one value under Keyboard Layouts.
  const std::string app = AfxGetAppName();
  struct Row {
    const char* name;
    std::string label = kRomanian;
    std::vector<Layout> layouts = kExampleOne;
    // Values placed directly under Keyboard Layouts, where the last installation is recorded;
    // empty by default.
    Values layouts_values = {};  // directly under Keyboard Layouts
    bool library_in_place = false;
    std::optional<std::string> directory = std::nullopt;
    bool overwrite = false;
    // Runs before the services are installed, to arm registry faults or change the security for
    // one row.
    std::function<void(nt::FaultyRegistry&, TestSecurity&)> fault = {};
    std::vector<std::string> lines;
    int status;
    // Each row checks 00010418 afterwards; "none" means the install left no subkey there.
    std::string registration = "none";  // of 00010418 afterwards
  } rows[] = {
      {.name = "a first install, worked example 1",
       .lines = {Success(kRomanian)},
       .status = unattended::kDone,
       .registration = "romakeys.so/3"},
      {.name = "installed again, example 2: Yes replaces the library, the registration stays",
       .layouts = kExampleTwo,
       .library_in_place = true,
       .overwrite = true,
       .lines = {Question(kRomanian, "Yes"), Success(kRomanian)},
       .status = unattended::kDone,
       .registration = "romakeys.so/3"},
      {.name = "installed again, No: nothing changes",
       .layouts = kExampleTwo,
       .library_in_place = true,
       .lines = {Question(kRomanian, "No")},
       .status = unattended::kDeclined,
       .registration = "romakeys.so/3"},
      {.name = "a label the catalogue does not have",
       .label = "Klingon",
       .lines = {"Error: Keyboard Not Availaible"},
       .status = unattended::kUsage},
      {.name = "no Keyboard Layouts key",
       .layouts = {},
       .fault = [](nt::FaultyRegistry& registry,
                   TestSecurity&) { registry.DenyFullAccess("HKLM\\" + std::string(kLayoutsKey)); },
       .lines = {"RegOpenKeyEx on HKLM\\CurrentControlSet\\Control\\Keyboard Layouts: "
                 "RegOpenKeyEx Error",
                 Failure(kRomanian)},
       .status = unattended::kFailed},
      {.name = "a subkey that cannot be opened for the allocation",
       .fault =
           [](nt::FaultyRegistry& registry, TestSecurity&) {
             // Denies the 00010409 subkey, a layout of example 1, which the allocation must open;
             // the access error surfaces as a GetLastError line.
             registry.DenyFullAccess("HKLM\\" + std::string(kLayoutsKey) + "\\00010409");
           },
       .lines = {SystemError(ERROR_ACCESS_DENIED), Failure(kRomanian)},
       .status = unattended::kFailed},
      {.name = "no Layout Id left",
       .layouts = {{"00000418", "RO.DLL", "ffffffff"}},
       .lines = {"Keyboard Layouts: No Layout Id is left for a new layout: ffffffff is in use.",
                 Failure(kRomanian)},
       .status = unattended::kFailed},
      {.name = "two values under Keyboard Layouts refuse the registration",
       .layouts_values = {{"00000418", "RO.DLL"}, {"00010409", "DV.DLL"}},
       .lines = {app + ": HKLM\\CurrentControlSet\\Control\\Keyboard Layouts has more than one "
                       "value installation cannot safely proceed!",
                 Failure(kRomanian)},
       .status = unattended::kFailed},
      {.name = "a registration write that fails",
       .fault =
           [](nt::FaultyRegistry& registry, TestSecurity&) {
             // Only the Layout File write fails, so the subkey is created but keeps neither value,
             // which Registration() gives as "/".
             registry.Fail({.call = "RegSetValueExA", .value = "Layout File"}, ERROR_CANTWRITE);
           },
       .lines = {SystemError(ERROR_CANTWRITE), Failure(kRomanian)},
       .status = unattended::kFailed,
       .registration = "/"},
      {.name = "a Directory that does not exist fails the copy",
       .directory = "/nonexistent/directory",
       .lines = {Failure(kRomanian)},
       .status = unattended::kFailed},
      {.name = "Preload 1 not written back after the install: installed all the same",
       .fault =
           [](nt::FaultyRegistry& registry, TestSecurity&) {
             // Fails only writing Preload value 1 back under HKCU. The line comes after the
             // success message and the status stays kDone.
             registry.Fail(
                 {.call = "RegSetValueExA", .key = "HKCU\\Keyboard Layout\\Preload", .value = "1"},
                 ERROR_CANTWRITE);
           },
       .lines = {Success(kRomanian),
                 "RegSetValueEx on HCU\\Keyboard Layout\\Preload: RegSetValueEx Error"},
       .status = unattended::kDone,
       .registration = "romakeys.so/3"},
      {.name = "outside the NT family",
       .fault = [](nt::FaultyRegistry&, TestSecurity& security) { security.outside_nt = true; },
       .lines = {"MV-Bx Installation: This installation can only be run on Windows NT 4.0. / "},
       .status = unattended::kFailed},
      {.name = "no administrator",
       .fault = [](nt::FaultyRegistry&, TestSecurity& security) { security.administrator = false; },
       .lines = {"MV-Bx Installation: You need Administrator Privileges"},
       .status = unattended::kFailed},
  };
  // Every row starts from the same registry: its own layouts and values, and ana's Preload holding
  // only {1=00000409}.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    nt::DeleteKeyTree(*store_, HKEY_LOCAL_MACHINE, kLayoutsKey);
    nt::DeleteKeyTree(*store_, HKEY_CURRENT_USER, kPreloadKey);
    // Writing the values creates the Keyboard Layouts key even when they are empty, so the row
    // with no layouts still has a key to deny.
    Put(HKEY_LOCAL_MACHINE, kLayoutsKey, row.layouts_values);
    PutLayouts(row.layouts);
    Put(HKEY_CURRENT_USER, kPreloadKey, {{"1", "00000409"}});
    // The library is removed so only library_in_place rows start with it. Its "old" contents show
    // whether an install replaced it.
    std::filesystem::remove(dir_.path() + "/station/system32/romakeys.so");
    if (row.library_in_place) dir_.Write("station/system32/romakeys.so", "old");
    // The snapshot is read from store_ before the faulty registry wraps it, so it holds the state
    // the declined row must keep.
    const std::vector<Values> keyboard_layouts_before = {*Get(HKEY_LOCAL_MACHINE, kLayoutsKey)};

    // Faults act only through this wrapper; the checks after the command read store_ directly and
    // see no faults.
    nt::FaultyRegistry registry(*store_);
    TestSecurity security;
    if (row.fault) row.fault(registry, security);
    // Declared after registry and security, so the scope ends before either of them is destroyed.
    nt::ScopedServices scope(nt::Services{.registry = &registry, .security = &security});
    std::vector<std::string> lines;
    testing::internal::CaptureStdout();  // the privilege check's diagnostic
    const int status = unattended::Install(row.label, row.directory, row.overwrite,
                                           [&](const std::string& line) { lines.push_back(line); });
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(lines, row.lines);
    EXPECT_EQ(status, row.status);
    EXPECT_EQ(Registration("00010418"), row.registration);
    // A declined install must leave the old library and the last-installation values untouched.
    if (row.status == unattended::kDeclined) {
      EXPECT_EQ(dir_.Read("station/system32/romakeys.so"), "old");
      EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, kLayoutsKey), keyboard_layouts_before[0]);
    }
  }
}

TEST(CommandLineTest, ReadsOneActionAndItsOptions) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    const char* error;  // null when the arguments are good
    // The defaults describe a parse with no options, so each row lists only what it changes.
    Action action = Action::kDialog;
    std::string label = "";
    std::optional<std::string> directory = std::nullopt;
    bool overwrite = false;
  } rows[] = {
      {.name = "nothing: the dialog", .args = {}, .error = nullptr},
      {.name = "an install with every option",
       .args = {"--install", "Greek", "--directory", "C:\\x", "--overwrite", "yes"},
       .error = nullptr,
       .action = Action::kInstall,
       .label = "Greek",
       .directory = "C:\\x",
       .overwrite = true},
      {.name = "options written with =, in any order",
       .args = {"--overwrite=no", "--install=A=B", "--directory="},
       .error = nullptr,
       .action = Action::kInstall,
       .label = "A=B",
       .directory = ""},
      {.name = "a label that looks like an option",
       .args = {"--install", "--list"},
       .error = nullptr,
       .action = Action::kInstall,
       .label = "--list"},
      {.name = "a removal",
       .args = {"--remove", "Greek"},
       .error = nullptr,
       .action = Action::kRemove,
       .label = "Greek"},
      {.name = "list", .args = {"--list"}, .error = nullptr, .action = Action::kList},
      {.name = "help", .args = {"--help"}, .error = nullptr, .action = Action::kHelp},
      {.name = "version", .args = {"--version"}, .error = nullptr, .action = Action::kVersion},
      {.name = "two actions",
       .args = {"--list", "--install", "Greek"},
       .error = "only one of --install, --remove, --list, --help and --version at a time"},
      {.name = "an install without its label",
       .args = {"--install"},
       .error = "option --install needs a value"},
      {.name = "an overwrite answer that is neither yes nor no",
       .args = {"--install", "Greek", "--overwrite", "Yes"},
       .error = "--overwrite takes yes or no, not \"Yes\""},
      {.name = "a directory without an install",
       .args = {"--remove", "Greek", "--directory", "/tmp"},
       .error = "--directory and --overwrite go with --install"},
      {.name = "a value for an option that takes none",
       .args = {"--list=all"},
       .error = "option --list takes no value"},
      {.name = "an unknown option", .args = {"-x"}, .error = "unknown option -x"},
      {.name = "a stray argument",
       .args = {"--list", "Greek"},
       .error = "unexpected argument \"Greek\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CommandLine line;
    std::string error;
    // For a failing row only the error text is checked; the output fields are not compared.
    const bool parsed = ParseCommandLine(row.args, &line, &error);
    if (row.error != nullptr) {
      EXPECT_FALSE(parsed);
      EXPECT_EQ(error, row.error);
      continue;
    }
    // ASSERT_TRUE stops the whole test at the first good row that fails to parse.
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(line.action, row.action);
    EXPECT_EQ(line.label, row.label);
    EXPECT_EQ(line.directory, row.directory);
    EXPECT_EQ(line.overwrite, row.overwrite);
  }
}

}  // namespace
}  // namespace installer_test
