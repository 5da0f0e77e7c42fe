// The kit's layouts installed with "station layout install-xkb" into scratch
// XKB folders, proven with libxkbcommon and libxkbregistry as a desktop
// uses them: listed beside the system's layouts, compiled by name through
// the system's "evdev" rules alone and after another layout, and typing key
// by key as the exported keymap types.
#include "tools/layout/xkb_install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <xkbcommon/xkbregistry.h>

#include <filesystem>
#include <map>
#include <set>

#include "tests/layout_tools/scratch_xkb.h"
#include "tests/layout_tools/side_by_side.h"
#include "tests/support/kit_layouts.h"
#include "tools/layout/xkb_keys.h"
#include "tools/layout/xkb_registry_file.h"
#include "tools/layout/xkb_rules_file.h"

namespace layout_tools_test {

using testing_support::KitLibraries;
using testing_support::KitLibraryPath;

namespace {

// One layout as libxkbregistry reports it. The brief is "" where the registry gives none, and the
// ISO 639 and ISO 3166 codes are kept in the registry's order.
struct Listed {
  std::string description;
  std::string brief;
  std::vector<std::string> languages;
  std::vector<std::string> countries;
};

// The layouts (without variants) that libxkbregistry lists for the "evdev"
// rules where it looks by default; empty when it cannot read them.
std::map<std::string, Listed> RegistryLayouts() {
  std::map<std::string, Listed> layouts;
  rxkb_context* context = rxkb_context_new(RXKB_CONTEXT_NO_FLAGS);
  // A log function that does nothing keeps the registry's parse messages out of the test output.
  rxkb_context_set_log_fn(context, [](rxkb_context*, rxkb_log_level, const char*, va_list) {});
  // Under ScratchXkb the default search reaches the scratch folders. If parsing fails the loop is
  // skipped and the map stays empty.
  if (rxkb_context_parse(context, "evdev")) {
    for (rxkb_layout* layout = rxkb_layout_first(context); layout != nullptr;
         layout = rxkb_layout_next(layout)) {
      // Only base layouts are kept. A name listed twice keeps the later texts, with both entries'
      // codes appended.
      if (rxkb_layout_get_variant(layout) != nullptr) continue;
      Listed& listed = layouts[rxkb_layout_get_name(layout)];
      listed.description = rxkb_layout_get_description(layout);
      // The brief may be null, and a std::string cannot be built from a null pointer.
      listed.brief = rxkb_layout_get_brief(layout) != nullptr ? rxkb_layout_get_brief(layout) : "";
      for (rxkb_iso639_code* code = rxkb_layout_get_iso639_first(layout); code != nullptr;
           code = rxkb_iso639_code_next(code)) {
        listed.languages.push_back(rxkb_iso639_code_get_code(code));
      }
      for (rxkb_iso3166_code* code = rxkb_layout_get_iso3166_first(layout); code != nullptr;
           code = rxkb_iso3166_code_next(code)) {
        listed.countries.push_back(rxkb_iso3166_code_get_code(code));
      }
    }
  }
  // Everything kept has already been copied into std::string, so nothing in the map points into
  // the freed context.
  rxkb_context_unref(context);
  return layouts;
}

// The warnings libxkbcommon gives for the keymap of `layouts`, one a line.
std::set<std::string> Warnings(const std::string& layouts, const std::string& compose) {
  std::string error, warnings;
  // The compile goes through TypistFromNames so that LeakSanitizer ignores libxkbcommon's
  // allocations. A failed compile adds one "does not compile: " line, and its warnings are still
  // split.
  auto typist = TypistFromNames(layouts, compose, &error, &warnings);
  std::set<std::string> lines;
  if (typist == nullptr) lines.insert("does not compile: " + error);
  // For "a\nb\n": at 0 finds 1 and inserts "a"; at 2 finds 3 and inserts "b"; at 4 ends the loop.
  // Text with no final newline ends at size(). Repeated lines collapse into one.
  for (size_t at = 0; at < warnings.size();) {
    const size_t end = std::min(warnings.find('\n', at), warnings.size());
    lines.insert(warnings.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

class XkbInstallTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // scratch_ is built before SetUp runs, so the install already writes into the scratch user
    // folder. Each test stops if the install fails.
    const StationResult result = RunStation({"layout", "install-xkb", KitLibraryPath(GetParam())});
    ASSERT_EQ(result.code, 0) << result.err;
    // This is where the install writes the library's Compose file. Tests give it to the
    // name-compiled typist.
    compose_ = scratch_.user() + "/" + GetParam() + ".XCompose";
  }

  ScratchXkb scratch_;
  std::string compose_;
};

// Where the layout stands in the keymap a desktop makes: alone, or after
// the US layout as a second group.
struct Placement {
  const char* name;
  std::string layouts;
  // Group 0 when the layout stands alone, 1 when it comes after "us".
  xkb_layout_index_t group;
};
std::vector<Placement> Placements(const std::string& library) {
  return {{"alone", library, 0}, {"after us", "us," + library, 1}};
}

TEST_P(XkbInstallTest, CompilesByNameWithNoWarningOfItsOwn) {
  // The plain US keymap's warnings are the baseline. Only lines beyond them count against the
  // layout, so the system's own warnings cannot fail the test.
  const std::set<std::string> system = Warnings("us", compose_);
  for (const Placement& placement : Placements(GetParam())) {
    SCOPED_TRACE(placement.name);
    std::set<std::string> own;
    for (const std::string& line : Warnings(placement.layouts, compose_)) {
      if (!system.count(line)) own.insert(line);
    }
    EXPECT_EQ(own, std::set<std::string>{});
  }
}

TEST_P(XkbInstallTest, EveryKeyAtEveryLevelTypesAsTheExportedKeymap) {
  for (const Placement& placement : Placements(GetParam())) {
    SCOPED_TRACE(placement.name);
    // The keymap is compiled from the installed files by name, but it is still compared with the
    // driver, using keycodes from the export.
    SideBySide side(GetParam(), placement.layouts, placement.group, compose_);
    ASSERT_TRUE(side.ready()) << side.error();
    int compared = 0;
    int known = 0;
    const std::vector<Difference> differences = EveryKeyAtEveryLevel(side, &compared, &known);
    EXPECT_GT(compared, 500);
    // The count is one per level and lock state, the same as EveryKeyAtEveryLevel gives on the
    // exported keymap.
    EXPECT_EQ(known, Levels(side.layout()) * 4);  // the Delete key in every state, as in the export
    EXPECT_TRUE(differences.empty()) << differences.size() << " differences:\n"
                                     << Table(differences);
  }
}

TEST_P(XkbInstallTest, EveryDeadKeyFollowedByEveryKeyTypesAsTheExportedKeymap) {
  for (const Placement& placement : Placements(GetParam())) {
    SCOPED_TRACE(placement.name);
    SideBySide side(GetParam(), placement.layouts, placement.group, compose_);
    ASSERT_TRUE(side.ready()) << side.error();
    DeadKeyCoverage coverage;
    const std::vector<Difference> differences = EveryDeadKeyFollowedByEveryKey(side, &coverage);
    EXPECT_TRUE(differences.empty()) << differences.size() << " differences:\n"
                                     << Table(differences);
    // An accent must be reached exactly when the layout has dead keys, in both placements.
    EXPECT_EQ(coverage.reached.empty(), side.layout().dead_keys.empty());
  }
}

// The installed symbols give every key but one: the system's keymaps bind
// AltGr's modifier with the keycode that the export gives scan code 0x54,
// which no keyboard sends under Linux.
TEST_P(XkbInstallTest, DefinesEveryKeyOfTheExportButTheOneWhoseKeycodeBindsAltGr) {
  // The installed symbols are read as text, to search for "key <NAME> {" blocks.
  const std::string symbols = scratch_.dir().Read("home/.config/xkb/symbols/" + GetParam());
  SideBySide installed(GetParam(), GetParam(), 0, compose_);
  ASSERT_TRUE(installed.ready()) << installed.error();
  std::set<std::string> left_out;
  for (const layout_tools::XkbKey& key : installed.exported().keys) {
    const std::string exported_name = layout_tools::KeycodeName(key.keycode);
    // Keys that the exported keymap does not define are skipped, so only keys the export gives can
    // count as left out.
    if (installed.exported().keymap.find("key " + exported_name + " {") == std::string::npos) {
      continue;
    }
    const std::string name = installed.XkbKeyName(key.scan);
    // A key is left out when the compiled keymap has no name for its keycode, or the symbols file
    // has no block for that name.
    if (name.empty() || symbols.find("key <" + name + "> {") == std::string::npos) {
      left_out.insert(layout_tools::DescribeScanCode(key.scan));
    }
  }
  EXPECT_EQ(left_out, std::set<std::string>{"0x54"});
}

TEST_P(XkbInstallTest, EveryKeyHeldSetsTheModifiersItSetsInTheExportedKeymap) {
  // The exported keymap is the reference. XkbModifiersHeld resets its typist for each key.
  SideBySide exported(GetParam());
  ASSERT_TRUE(exported.ready()) << exported.error();
  const std::string symbols = scratch_.dir().Read("home/.config/xkb/symbols/" + GetParam());
  for (const Placement& placement : Placements(GetParam())) {
    SCOPED_TRACE(placement.name);
    SideBySide installed(GetParam(), placement.layouts, placement.group, compose_);
    ASSERT_TRUE(installed.ready()) << installed.error();
    std::vector<Difference> differences;
    int modifiers = 0;
    for (const layout_tools::XkbKey& key : exported.exported().keys) {
      // Only keys with a block of their own in the installed symbols are compared.
      if (symbols.find("key <" + installed.XkbKeyName(key.scan) + "> {") == std::string::npos) {
        continue;
      }
      const std::string want = exported.XkbModifiersHeld(key.scan);
      const std::string got = installed.XkbModifiersHeld(key.scan);
      // Counts keys that set some real modifier in the export. The eight expected are named next
      // to the check.
      if (want != "none") ++modifiers;
      if (want != got) differences.push_back({exported.KeyTitle(key.scan), "held", want, got});
    }
    EXPECT_TRUE(differences.empty()) << Table(differences);
    EXPECT_EQ(modifiers, 8);  // two Shift, two Ctrl, Alt, right Alt, Caps Lock, Num Lock
  }
}

INSTANTIATE_TEST_SUITE_P(Kit, XkbInstallTest, testing::ValuesIn(KitLibraries()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

TEST(XkbInstall, ListsTheLayoutsWithTheirTextsBesideTheSystems) {
  ScratchXkb scratch;
  // The system's list is read before any kit layout is installed, so it is the baseline for the
  // size check.
  const std::map<std::string, Listed> system = RegistryLayouts();
  ASSERT_TRUE(system.count("us"));
  for (const std::string& library : KitLibraries()) {
    const StationResult result = RunStation({"layout", "install-xkb", KitLibraryPath(library)});
    ASSERT_EQ(result.code, 0) << result.err;
  }
  const std::map<std::string, Listed> listed = RegistryLayouts();
  // Each library adds exactly one base layout, and no system layout is lost or changed.
  EXPECT_EQ(listed.size(), system.size() + KitLibraries().size());
  EXPECT_EQ(listed.at("us").description, system.at("us").description);
  struct Row {
    const char* name;
    Listed want;
  } rows[] = {
      {"romakeys", {"Romanian (MV-B7 keyboard)", "ro", {"ron"}, {"RO"}}},
      {"svenkeys", {"Swedish (MV-A2 keyboard)", "sv", {"swe"}, {"SE"}}},
      {"ellkeys", {"Greek (MV-B7 keyboard)", "el", {"ell"}, {"GR"}}},
      {"vlamkeys", {"Flemish (MV-A2 keyboard)", "nl", {"nld"}, {"BE"}}},
      // In no catalogue: its name, and no language.
      {"uskeys", {"uskeys", "", {}, {}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(listed.count(row.name));
    const Listed& got = listed.at(row.name);
    EXPECT_EQ(got.description, row.want.description);
    EXPECT_EQ(got.brief, row.want.brief);
    EXPECT_EQ(got.languages, row.want.languages);
    EXPECT_EQ(got.countries, row.want.countries);
  }
}

TEST(XkbInstall, ARegisteredLayoutTakesItsTextAndLanguageFromTheRegistry) {
  ScratchXkb scratch;
  // A new station whose system directory holds the library that 00000409 names.
  ASSERT_EQ(RunStation({"init"}).code, 0);
  // init creates the station under STATION_ROOT, which ScratchXkb points at dir/station. The
  // library is then copied into its system32.
  std::filesystem::copy_file(KitLibraryPath("uskeys"),
                             scratch.dir().path() + "/station/system32/uskeys.so",
                             std::filesystem::copy_options::overwrite_existing);
  // Installed by identifier, uskeys gets a description, brief, language and country. Installed
  // from a path in the test above, it lists only its name.
  const StationResult result = RunStation({"layout", "install-xkb", "00000409"});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_NE(result.out.find("wrote " + scratch.user() + "/symbols/uskeys\n"), std::string::npos);
  const std::map<std::string, Listed> listed = RegistryLayouts();
  ASSERT_TRUE(listed.count("uskeys"));
  EXPECT_EQ(listed.at("uskeys").description, "US");
  EXPECT_EQ(listed.at("uskeys").brief, "en");
  EXPECT_EQ(listed.at("uskeys").languages, std::vector<std::string>{"eng"});
  EXPECT_EQ(listed.at("uskeys").countries, std::vector<std::string>{"US"});
}

// A layout of the user's own in the folder, with an option, its rules and its list.
void WriteUsersOwnLayout(const ScratchXkb& scratch) {
  // The default section includes us(basic). The "esc" section is what the rules' mine:esc option
  // adds.
  scratch.dir().Write("home/.config/xkb/symbols/mine",
                      "// US, with Escape on Caps Lock\n"
                      "default xkb_symbols \"basic\" {\n"
                      "    include \"us(basic)\"\n"
                      "    name[Group1] = \"Mine\";\n"
                      "    key <CAPS> { [ Escape ] };\n"
                      "};\n"
                      "xkb_symbols \"esc\" {\n"
                      "    key <ESC> { [ Caps_Lock ] };\n"
                      "};\n");
  // The user's rules define an option, then include the system's evdev through %S. The install has
  // to put its lines before that include.
  scratch.dir().Write(
      "home/.config/xkb/rules/evdev",
      "// my option\n! option = symbols\n  mine:esc = +mine(esc)\n\n! include %S/evdev\n");
  scratch.dir().Write(
      "home/.config/xkb/rules/evdev.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<xkbConfigRegistry version=\"1.1\">\n"
      "\t<layoutList>\n"
      "\t\t<layout><configItem><name>mine</name><description>Mine</description></configItem></"
      "layout>\n"
      "\t</layoutList>\n"
      "\t<optionList>\n"
      "\t\t<group allowMultipleSelection=\"true\">\n"
      "\t\t\t<configItem><name>mine</name><description>My options</description></configItem>\n"
      "\t\t\t<option><configItem><name>mine:esc</name><description>Escape is Caps "
      "Lock</description>"
      "</configItem></option>\n"
      "\t\t</group>\n"
      "\t</optionList>\n"
      "</xkbConfigRegistry>\n");
}

TEST(XkbInstall, KeepsTheOtherLayoutsOfTheFolderByteForByte) {
  ScratchXkb scratch;
  WriteUsersOwnLayout(scratch);
  // The snapshot taken before the install is compared with the folder after the uninstall.
  const auto before = Snapshot(scratch.user());
  ASSERT_EQ(RunStation({"layout", "install-xkb", KitLibraryPath("romakeys")}).code, 0);
  const auto installed = Snapshot(scratch.user());
  EXPECT_EQ(installed.at("symbols/mine"), before.at("symbols/mine"));
  // The shared files are the user's with our lines in them, before the system's rules.
  std::string without, error;
  bool found = false;
  // Taking romakeys's lines out of the installed rules must give back the user's file exactly, so
  // the install only added lines.
  ASSERT_TRUE(layout_tools::RemoveFromRulesFile(installed.at("rules/evdev"), "romakeys", &without,
                                                &found, &error));
  EXPECT_TRUE(found);
  EXPECT_EQ(without, before.at("rules/evdev"));
  // The layout's lines must come before "! include", so its first mention sits at a smaller
  // offset.
  EXPECT_LT(installed.at("rules/evdev").find("romakeys"),
            installed.at("rules/evdev").find("! include"));
  ASSERT_TRUE(layout_tools::RemoveFromRegistryFile(installed.at("rules/evdev.xml"), "romakeys",
                                                   &without, &found, &error));
  EXPECT_TRUE(found);
  EXPECT_EQ(without, before.at("rules/evdev.xml"));

  // Both are listed, and both compile, alone and together.
  const std::map<std::string, Listed> listed = RegistryLayouts();
  EXPECT_TRUE(listed.count("mine") && listed.count("romakeys") && listed.count("us"));
  const std::string compose = scratch.user() + "/romakeys.XCompose";
  // The user's layout is checked alone and beside romakeys in each group order, against the US
  // baseline.
  const std::set<std::string> system = Warnings("us", compose);
  for (const char* layouts : {"mine", "mine,romakeys", "romakeys,mine"}) {
    SCOPED_TRACE(layouts);
    std::set<std::string> own;
    for (const std::string& line : Warnings(layouts, compose)) {
      if (!system.count(line)) own.insert(line);
    }
    EXPECT_EQ(own, std::set<std::string>{});
  }

  // Again: the same files.
  ASSERT_EQ(RunStation({"layout", "install-xkb", KitLibraryPath("romakeys")}).code, 0);
  // Installing over an existing install must leave every file byte-identical.
  EXPECT_EQ(Snapshot(scratch.user()), installed);
  // Out again: the folder as it was.
  const StationResult result = RunStation({"layout", "uninstall-xkb", "romakeys"});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(Snapshot(scratch.user()), before);
  const std::string dir = scratch.user();
  // The shared files are edited ("removed romakeys from") rather than deleted, because they hold
  // the user's lines. The list comes first, then the rules, then the layout's own three files.
  EXPECT_EQ(result.out, "removed romakeys from " + dir + "/rules/evdev.xml\n" +
                            "removed romakeys from " + dir + "/rules/evdev\n" + "removed " + dir +
                            "/symbols/romakeys\n" + "removed " + dir + "/types/romakeys\n" +
                            "removed " + dir + "/romakeys.XCompose\n");
}

// Rules a user keeps elsewhere (with their other settings) and links into
// the folder are edited where they are; the link stays a link.
TEST(XkbInstall, EditsALinkedRulesFileWhereItLeads) {
  ScratchXkb scratch;
  const std::string own = "// my option\n! option = symbols\n  mine:esc = +mine(esc)\n\n";
  const std::string kept = scratch.dir().Write("dotfiles/xkb-rules", own);
  // The rules folder is made so the link can sit in it. The link leads to a file outside the XKB
  // folders.
  const std::string link = scratch.dir().Mkdir("home/.config/xkb/rules") + "/evdev";
  std::filesystem::create_symlink(kept, link);

  const StationResult installed = RunStation({"layout", "install-xkb", KitLibraryPath("romakeys")});
  ASSERT_EQ(installed.code, 0) << installed.err;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  const std::string edited = scratch.dir().Read("dotfiles/xkb-rules");
  // rfind with position 0 is true only when the edited file still begins with the user's text.
  EXPECT_EQ(edited.rfind(own, 0), 0u) << edited;
  EXPECT_NE(edited.find("romakeys"), std::string::npos) << edited;

  const StationResult removed = RunStation({"layout", "uninstall-xkb", "romakeys"});
  ASSERT_EQ(removed.code, 0) << removed.err;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  // The uninstall edits the link's target again and leaves no mention of romakeys in it.
  EXPECT_EQ(scratch.dir().Read("dotfiles/xkb-rules").find("romakeys"), std::string::npos);
}

TEST(XkbInstall, InAFolderOfItsOwnLeavesNothingWhenUninstalled) {
  ScratchXkb scratch;
  const StationResult installed = RunStation({"layout", "install-xkb", KitLibraryPath("ellkeys")});
  ASSERT_EQ(installed.code, 0) << installed.err;
  const std::string dir = scratch.user();
  // With no rules files beforehand, the install writes the layout's three files and then creates
  // both rules files. Only the beginning of the output is compared, because more text follows.
  const std::string written = "wrote " + dir + "/symbols/ellkeys\n" + "wrote " + dir +
                              "/types/ellkeys\n" + "wrote " + dir + "/ellkeys.XCompose\n" +
                              "added ellkeys to " + dir + "/rules/evdev\n" + "added ellkeys to " +
                              dir + "/rules/evdev.xml\n";
  EXPECT_EQ(installed.out.substr(0, written.size()), written);
  const std::string told =
      "The layout is \"Greek (MV-B7 keyboard)\", XKB name ellkeys, for the desktops that read " +
      dir +
      ".\nFor its dead keys, ~/.XCompose needs these lines:\n  include \"%L\"\n"
      "  include \"%H/.config/xkb/ellkeys.XCompose\"\n";
  // The output must end with the layout's name and the ~/.XCompose lines. The size check keeps the
  // substr from running past the start.
  ASSERT_GE(installed.out.size(), told.size());
  EXPECT_EQ(installed.out.substr(installed.out.size() - told.size()), told);
  EXPECT_NE(installed.out.find("note: accent U+0385"), std::string::npos);

  const StationResult removed = RunStation({"layout", "uninstall-xkb", "ellkeys"});
  ASSERT_EQ(removed.code, 0) << removed.err;
  // The rules files held only ellkeys's lines, so the uninstall deletes them whole.
  EXPECT_EQ(removed.out, "removed " + dir + "/rules/evdev.xml\n" + "removed " + dir +
                             "/rules/evdev\n" + "removed " + dir + "/symbols/ellkeys\n" +
                             "removed " + dir + "/types/ellkeys\n" + "removed " + dir +
                             "/ellkeys.XCompose\n");
  // The xkb folder itself goes. Only the .config folder made for XDG_CONFIG_HOME is left, with its
  // trailing "/" marking it as a folder.
  EXPECT_FALSE(std::filesystem::exists(dir));
  EXPECT_EQ(Snapshot(scratch.home()), (std::map<std::string, std::string>{{".config/", ""}}));
}

TEST(XkbInstall, ForTheMachineGoesWhereXkbConfigExtraPathSays) {
  ScratchXkb scratch;
  const StationResult result =
      RunStation({"layout", "install-xkb", "--system", KitLibraryPath("svenkeys")});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_FALSE(std::filesystem::exists(scratch.user()));
  EXPECT_TRUE(RegistryLayouts().count("svenkeys"));
  // The keymap is compiled by name with the system folder's Compose file.
  SideBySide side("svenkeys", "svenkeys", 0, scratch.system() + "/svenkeys.XCompose");
  ASSERT_TRUE(side.ready()) << side.error();
  int compared = 0;
  int known = 0;
  EXPECT_EQ(EveryKeyAtEveryLevel(side, &compared, &known).size(), 0u);
  // The include line it prints names the system folder by absolute path, not through %H.
  EXPECT_NE(result.out.find("  include \"" + scratch.system() + "/svenkeys.XCompose\"\n"),
            std::string::npos);

  // Without --system the uninstall looks in the user folder, where svenkeys is not, and exits with
  // 1.
  EXPECT_EQ(RunStation({"layout", "uninstall-xkb", "svenkeys"}).code, 1);  // not the user's
  ASSERT_EQ(RunStation({"layout", "uninstall-xkb", "svenkeys", "--system"}).code, 0);
  // After the system uninstall the folder is empty but still there.
  EXPECT_EQ(Snapshot(scratch.system()), (std::map<std::string, std::string>{}));
  EXPECT_FALSE(RegistryLayouts().count("svenkeys"));
}

TEST(XkbInstall, ForTheMachineIsReadableByAllWhateverTheUmask) {
  ScratchXkb scratch;
  // umask 077 would strip the group and other bits from any default mode. The old mask is restored
  // before the first assertion, which could return early.
  const mode_t saved = umask(077);
  const StationResult result =
      RunStation({"layout", "install-xkb", "--system", KitLibraryPath("romakeys")});
  umask(saved);
  ASSERT_EQ(result.code, 0) << result.err;
  namespace fs = std::filesystem;
  for (const auto& entry : fs::recursive_directory_iterator(scratch.system())) {
    SCOPED_TRACE(entry.path().string());
    // Directories must be exactly 0755 and files exactly 0644. Under umask 077 a file made with
    // default modes would be 0600.
    const fs::perms readable = entry.is_directory()
                                   ? fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec
                                   : fs::perms::owner_read | fs::perms::owner_write |
                                         fs::perms::group_read | fs::perms::others_read;
    EXPECT_EQ(entry.status().permissions(), readable);
  }
}

TEST(XkbInstall, RefusesWithoutWritingAnything) {
  ScratchXkb scratch;
  testing_support::TempDir elsewhere;
  // Copied under the name us.so, the library would install as the XKB layout "us", which the
  // system already has.
  const std::string us = elsewhere.path() + "/us.so";
  std::filesystem::copy_file(KitLibraryPath("uskeys"), us);
  const std::string dir = scratch.user();
  const std::string prefix = "station layout install-xkb: ";
  // files are written into the user folder before each row's command runs. err is the command's
  // whole expected error output.
  struct Row {
    const char* name;
    std::map<std::string, std::string> files;  // in the user's folder before
    std::vector<std::string> args;
    std::string err;
  } rows[] = {
      {"a layout of the system's",
       {},
       {"layout", "install-xkb", us},
       prefix + "us is a layout of the system's XKB data in /usr/share/X11/xkb; a layout of that "
                "name would hide it\n"},
      {"someone else's file of the layout's name",
       {{"symbols/romakeys", "// my own romakeys\n"}},
       {"layout", "install-xkb", KitLibraryPath("romakeys")},
       prefix + dir +
           "/symbols/romakeys was not made for the layout romakeys; move it away to install the "
           "layout\n"},
      {"a list of layouts that is not XML",
       {{"rules/evdev.xml", "<xkbConfigRegistry>\n"}},
       {"layout", "install-xkb", KitLibraryPath("romakeys")},
       prefix + dir +
           "/rules/evdev.xml: not a list of XKB layouts (line 2: Premature end of data in tag "
           "xkbConfigRegistry line 1)\n"},
      {"rules with the layout's beginning and no end",
       {{"rules/evdev",
         "// romakeys: its key types, from \"station layout install-xkb\"\n! include %S/evdev\n"}},
       {"layout", "install-xkb", KitLibraryPath("romakeys")},
       prefix + dir +
           "/rules/evdev: the rules of romakeys have a beginning but no end (\"// romakeys: "
           "end\")\n"},
      {"removing a layout that is not there",
       {{"symbols/romakeys", "// my own romakeys\n"}},
       {"layout", "uninstall-xkb", "romakeys"},
       "station layout uninstall-xkb: romakeys is not installed in " + dir + "\n"},
      {"removing what no layout can be called",
       {},
       {"layout", "uninstall-xkb", "../romakeys"},
       "station layout uninstall-xkb: \"../romakeys\" cannot name an XKB layout\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts with no user folder, so files from an earlier row cannot carry over.
    std::filesystem::remove_all(dir);
    for (const auto& [file, contents] : row.files) {
      scratch.dir().Write("home/.config/xkb/" + file, contents);
    }
    const auto before = Snapshot(dir);
    const StationResult result = RunStation(row.args);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(result.out, "");
    // A refusal must exit with 1, print nothing to standard output and leave the folder's snapshot
    // unchanged.
    EXPECT_EQ(Snapshot(dir), before);
  }
}

}  // namespace
}  // namespace layout_tools_test
