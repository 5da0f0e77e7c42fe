// The shared files of an XKB folder edited for one layout: the rules file
// and the list of layouts. A layout's lines go in, are replaced and come out;
// every other byte stays where it was.
#include <gtest/gtest.h>

#include "tools/layout/xkb_registry_file.h"
#include "tools/layout/xkb_rules_file.h"

namespace layout_tools_test {
namespace {

using layout_tools::XkbRegistryEntry;

// The block AddToRulesFile is expected to write for "romakeys": a start marker line, a types rule
// for layout and for layout[1] to layout[4], then the end marker that closes it.
constexpr char kRomakeysRules[] =
    "// romakeys: its key types, from \"station layout install-xkb\"\n"
    "! layout = types\n  romakeys = +romakeys\n"
    "! layout[1] = types\n  romakeys = +romakeys\n"
    "! layout[2] = types\n  romakeys = +romakeys\n"
    "! layout[3] = types\n  romakeys = +romakeys\n"
    "! layout[4] = types\n  romakeys = +romakeys\n"
    "// romakeys: end\n";
// Another layout's block with the same kind of markers; the rows check that adding or removing
// romakeys leaves it untouched.
constexpr char kSvenkeysRules[] =
    "// svenkeys: its key types, from \"station layout install-xkb\"\n"
    "! layout = types\n  svenkeys = +svenkeys\n"
    "// svenkeys: end\n";
// An older, shorter romakeys block: since it already has both markers, adding must replace it in
// place with kRomakeysRules rather than append a second block.
constexpr char kOldRomakeysRules[] =
    "// romakeys: its key types, from \"station layout install-xkb\"\n"
    "! layout = types\n  romakeys = +romakeys\n"
    "// romakeys: end\n";
// The first row expects this header, then the block, then the include, from the text NewRulesFile
// gives.
constexpr char kNewRulesHeader[] =
    "// Layouts that \"station layout install-xkb\" added, then the system's rules.\n";
// The user's own rules, with a trailing blank line; they must survive byte for byte wherever the
// block lands.
constexpr char kUsersRules[] = "// mine\n! option = symbols\n  mine:esc = +mine(esc)\n\n";
// New blocks go before the first line like this; a file with none gets the block at its end.
constexpr char kInclude[] = "! include %S/evdev\n";

// Each row gives a text before the romakeys block is added and the exact text expected after it;
// every other byte of the input must come through unchanged.
TEST(XkbRulesFile, AddsALayoutsLinesAndKeepsTheRest) {
  // Held as a std::string so that the char arrays in the rows can be joined with + (two plain
  // arrays cannot be added).
  const std::string romakeys = kRomakeysRules;
  struct Row {
    const char* name;
    std::string before;
    std::string after;
  } rows[] = {
      {"a new file", layout_tools::NewRulesFile(), kNewRulesHeader + romakeys + kInclude},
      {"before the include, after the user's rules", kUsersRules + std::string(kInclude),
       kUsersRules + romakeys + kInclude},
      {"before the first include of two",
       kUsersRules + std::string(kInclude) + "! include %E/evdev\n",
       kUsersRules + romakeys + kInclude + "! include %E/evdev\n"},
      {"replaced where it stood", kInclude + std::string(kOldRomakeysRules) + kUsersRules,
       kInclude + romakeys + kUsersRules},
      {"beside another layout's", kSvenkeysRules + std::string(kInclude),
       kSvenkeysRules + romakeys + kInclude},
      {"at the end when nothing is included, after a missing line break",
       "! option = symbols\n  a = +b", "! option = symbols\n  a = +b\n" + romakeys},
      {"an include indented", "  !  include %S/evdev\n", romakeys + "  !  include %S/evdev\n"},
      {"the name inside another line is no start of ours", "// see romakeys: its key types\n",
       "// see romakeys: its key types\n" + romakeys},
  };
  // Each row is also run a second time on its own result: adding to a file that already holds the
  // current block must give the same text back, so the block is found by its markers and not
  // appended again.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string result, error;
    ASSERT_TRUE(layout_tools::AddToRulesFile(row.before, "romakeys", &result, &error)) << error;
    EXPECT_EQ(result, row.after);
    // Again: the same file.
    std::string again;
    ASSERT_TRUE(layout_tools::AddToRulesFile(result, "romakeys", &again, &error)) << error;
    EXPECT_EQ(again, result);
  }
}

// Removal cuts exactly the block between the markers, including the end marker's line break, and
// reports through found whether there was one.
TEST(XkbRulesFile, RemovesALayoutsLinesAndKeepsTheRest) {
  struct Row {
    const char* name;
    std::string before;
    std::string after;
    bool found;
  } rows[] = {
      {"between the user's lines and another layout's",
       kUsersRules + std::string(kRomakeysRules) + kSvenkeysRules + kInclude,
       kUsersRules + std::string(kSvenkeysRules) + kInclude, true},
      {"the last of ours", kNewRulesHeader + std::string(kRomakeysRules) + kInclude,
       kNewRulesHeader + std::string(kInclude), true},
      {"not there", kUsersRules + std::string(kSvenkeysRules) + kInclude,
       kUsersRules + std::string(kSvenkeysRules) + kInclude, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string result, error;
    // Starts as the opposite of the expected value, so the check below fails unless
    // RemoveFromRulesFile actually writes found.
    bool found = !row.found;
    ASSERT_TRUE(layout_tools::RemoveFromRulesFile(row.before, "romakeys", &result, &found, &error))
        << error;
    EXPECT_EQ(result, row.after);
    EXPECT_EQ(found, row.found);
  }
}

// A start marker with no end marker makes the block's extent unknown, so both adding and removing
// must fail rather than guess.
TEST(XkbRulesFile, RefusesLinesWithABeginningButNoEnd) {
  // The first 100 characters keep the start marker but stop before the end marker, which the next
  // line confirms.
  const std::string text = std::string(kOldRomakeysRules).substr(0, 100) + kInclude;
  ASSERT_EQ(text.find("// romakeys: end"), std::string::npos);
  std::string result, error;
  bool found = false;
  EXPECT_FALSE(layout_tools::AddToRulesFile(text, "romakeys", &result, &error));
  EXPECT_EQ(error, "the rules of romakeys have a beginning but no end (\"// romakeys: end\")");
  // Removal must refuse the same text; its error text is not checked here.
  EXPECT_FALSE(layout_tools::RemoveFromRulesFile(text, "romakeys", &result, &found, &error));
}

// Has every optional field set, so the expected element holds a short description, a country list
// and a language list.
const XkbRegistryEntry kRomakeys{.name = "romakeys",
                                 .brief = "ro",
                                 .description = "Romanian (MV-B7 keyboard)",
                                 .countries = {"RO"},
                                 .languages = {"ron"}};

// Its element with the lines after the first indented by `indent`.
std::string RomakeysElement(const std::string& indent) {
  // The first line has no indent because each caller writes its own indent before the element;
  // every later line gets "\n" plus indent, and no line break follows the last. With indent "\t\t"
  // the second line is "\t\t  <configItem>".
  std::string text = "<layout>";
  for (const char* line :
       {"  <configItem>", "    <name>romakeys</name>",
        "    <shortDescription>ro</shortDescription>",
        "    <description>Romanian (MV-B7 keyboard)</description>", "    <countryList>",
        "      <iso3166Id>RO</iso3166Id>", "    </countryList>", "    <languageList>",
        "      <iso639Id>ron</iso639Id>", "    </languageList>", "  </configItem>", "</layout>"}) {
    text += "\n" + indent + line;
  }
  return text;
}

// A user's own list, written by hand: tabs, a layout on one line, options.
constexpr char kHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE xkbConfigRegistry SYSTEM \"xkb.dtd\">\n"
    "<xkbConfigRegistry version=\"1.1\">\n";
// A hand-written layout on one line with an escaped ampersand; it must come out exactly as
// written, escape included.
constexpr char kMine[] =
    "<layout><configItem><name>mine</name><description>Mine &amp; "
    "yours</description></configItem></layout>";
// Options after the layout list; they also set the indent when no layout list exists and one must
// be made before them.
constexpr char kOptions[] =
    "\t<optionList>\n"
    "\t\t<group allowMultipleSelection=\"true\">\n"
    "\t\t\t<configItem><name>mine</name><description>My options</description></configItem>\n"
    "\t\t\t<option><configItem><name>mine:esc</name><description>Caps Lock is Escape</description>"
    "</configItem></option>\n"
    "\t\t</group>\n"
    "\t</optionList>\n";
constexpr char kTail[] = "</xkbConfigRegistry>\n";

// Builds a whole user's list whose layoutList holds `layouts`, so each row only states the layouts
// part.
std::string UsersList(const std::string& layouts) {
  return kHead + std::string("\t<layoutList>\n") + layouts + "\t</layoutList>\n" + kOptions + kTail;
}

// The element is placed at the end of the existing layoutList and takes its indent from the
// layouts around it; the rows show a replaced element keeps the indent of the one it replaces, and
// a made-up list takes the options' "\t" plus two spaces, or two spaces when nothing else is
// there.
TEST(XkbRegistryFile, AddsALayoutAndKeepsTheRest) {
  const std::string mine = "\t\t" + std::string(kMine) + "\n";
  // The name is padded with spaces, and the rows expect it still to match romakeys and be
  // replaced.
  const std::string old_romakeys =
      "\t\t<layout>\n\t\t\t<configItem><name> romakeys "
      "</name><description>old</description></configItem>\n"
      "\t\t</layout>\n";
  struct Row {
    const char* name;
    std::string before;
    std::string after;
  } rows[] = {
      {"a new list", layout_tools::NewRegistryFile(),
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<!DOCTYPE xkbConfigRegistry SYSTEM \"xkb.dtd\">\n"
       "<!-- Layouts that \"station layout install-xkb\" added. -->\n"
       "<xkbConfigRegistry version=\"1.1\">\n"
       "  <layoutList>\n    " +
           RomakeysElement("    ") + "\n  </layoutList>\n</xkbConfigRegistry>\n"},
      {"at the end of the user's list", UsersList(mine),
       UsersList(mine + "\t\t" + RomakeysElement("\t\t") + "\n")},
      {"in place of an older one, indented as it was", UsersList(mine + old_romakeys + mine),
       UsersList(mine + "\t\t" + RomakeysElement("\t\t") + "\n" + mine)},
      {"in place of the first of two", UsersList(old_romakeys + mine + old_romakeys),
       UsersList("\t\t" + RomakeysElement("\t\t") + "\n" + mine)},
      {"a list on one line", kHead + std::string("<layoutList>") + kMine + "</layoutList>" + kTail,
       kHead + std::string("<layoutList>") + kMine + RomakeysElement("") + "</layoutList>" + kTail},
      {"a list that closes itself", kHead + std::string("  <layoutList/>\n") + kTail,
       kHead + std::string("  <layoutList>\n    ") + RomakeysElement("    ") +
           "\n  </layoutList>\n" + kTail},
      {"no list, before the options", kHead + std::string(kOptions) + kTail,
       kHead + std::string("\t<layoutList>\n\t  ") + RomakeysElement("\t  ") +
           "\n\t</layoutList>\n" + kOptions + kTail},
      {"no list at all", kHead + std::string(kTail),
       kHead + std::string("  <layoutList>\n    ") + RomakeysElement("    ") +
           "\n  </layoutList>\n" + kTail},
      {"comments and character data that look like layouts",
       UsersList("\t\t<!-- <layout><configItem><name>romakeys</name></configItem></layout> -->\n" +
                 mine),
       UsersList("\t\t<!-- <layout><configItem><name>romakeys</name></configItem></layout> -->\n" +
                 mine + "\t\t" + RomakeysElement("\t\t") + "\n")},
      {"a variant of the same name is no layout",
       UsersList("\t\t<layout><configItem><name>mine</name></"
                 "configItem><variantList><variant><configItem>"
                 "<name>romakeys</name></configItem></variant></variantList></layout>\n"),
       UsersList("\t\t<layout><configItem><name>mine</name></"
                 "configItem><variantList><variant><configItem>"
                 "<name>romakeys</name></configItem></variant></variantList></layout>\n\t\t" +
                 RomakeysElement("\t\t") + "\n")},
  };
  // As with the rules file, a second add on the result must change nothing, even for the rows that
  // removed a duplicate or expanded a self-closing list.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string result, error;
    ASSERT_TRUE(layout_tools::AddToRegistryFile(row.before, kRomakeys, &result, &error)) << error;
    EXPECT_EQ(result, row.after);
    std::string again;
    ASSERT_TRUE(layout_tools::AddToRegistryFile(result, kRomakeys, &again, &error)) << error;
    EXPECT_EQ(again, result);
  }
}

// Text fields must be escaped as XML, and fields left empty must write no element at all.
TEST(XkbRegistryFile, WritesItsTextsAsXml) {
  const XkbRegistryEntry entry{.name = "tk", .description = "Tom & Jerry <\"TK\">"};
  std::string result, error;
  ASSERT_TRUE(
      layout_tools::AddToRegistryFile(layout_tools::NewRegistryFile(), entry, &result, &error))
      << error;
  // In a new list the configItem sits at six spaces and its children at eight, as in the first row
  // of the adding test.
  EXPECT_NE(
      result.find("\n      <configItem>\n        <name>tk</name>\n"
                  "        <description>Tom &amp; Jerry &lt;&quot;TK&quot;&gt;</description>\n"
                  "      </configItem>\n"),
      std::string::npos)
      << result;
  // The entry gives no brief, so no shortDescription may appear.
  EXPECT_EQ(result.find("shortDescription"), std::string::npos);
  EXPECT_EQ(result.find("List>\n      <"), std::string::npos);  // no empty country or language list
}

// Every layout element named romakeys goes, along with its indent and line break, when it has a
// line of its own; an element sharing a line with another layout is cut out alone.
TEST(XkbRegistryFile, RemovesALayoutAndKeepsTheRest) {
  const std::string mine = "\t\t" + std::string(kMine) + "\n";
  const std::string ours = "\t\t" + RomakeysElement("\t\t") + "\n";
  struct Row {
    const char* name;
    std::string before;
    std::string after;
    bool found;
  } rows[] = {
      {"between the user's layouts", UsersList(mine + ours + mine), UsersList(mine + mine), true},
      {"every one of that name", UsersList(ours + mine + ours), UsersList(mine), true},
      {"on a line with another",
       UsersList("\t\t" + std::string(kMine) + RomakeysElement("") + "\n"), UsersList(mine), true},
      {"the last of ours", UsersList(ours), UsersList(""), true},
      {"not there", UsersList(mine), UsersList(mine), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string result, error;
    // The opposite of the expected value, so the check fails unless found is written.
    bool found = !row.found;
    ASSERT_TRUE(
        layout_tools::RemoveFromRegistryFile(row.before, "romakeys", &result, &found, &error))
        << error;
    EXPECT_EQ(result, row.after);
    EXPECT_EQ(found, row.found);
  }
}

// Each row must be refused by both adding and removing, with the same error naming why the text is
// no layout list.
TEST(XkbRegistryFile, RefusesWhatIsNoListOfLayouts) {
  struct Row {
    const char* name;
    std::string text;
    std::string error;
  } rows[] = {
      {"not well-formed", kHead + std::string("  <layoutList>\n") + kTail,
       "not a list of XKB layouts (line 5: Opening and ending tag mismatch: layoutList line 4 and "
       "xkbConfigRegistry)"},
      {"empty", "\n", "not a list of XKB layouts (the file is empty)"},
      {"another document", "<html><body/></html>\n",
       "not a list of XKB layouts (no xkbConfigRegistry element)"},
      {"another encoding",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<xkbConfigRegistry/>\n",
       "not a list of XKB layouts (written in ISO-8859-1, not UTF-8)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string result, error;
    bool found = false;
    EXPECT_FALSE(layout_tools::AddToRegistryFile(row.text, kRomakeys, &result, &error));
    EXPECT_EQ(error, row.error);
    // Cleared so the next check proves RemoveFromRegistryFile wrote the error itself rather than
    // leaving the one from the add.
    error.clear();
    EXPECT_FALSE(
        layout_tools::RemoveFromRegistryFile(row.text, "romakeys", &result, &found, &error));
    EXPECT_EQ(error, row.error);
  }
}

}  // namespace
}  // namespace layout_tools_test
