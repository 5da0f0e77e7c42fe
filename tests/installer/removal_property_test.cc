// Install then remove on random stations of three users: the registry and
// the system directory are as before, but for what the install itself
// replaced or reused, and no other layout's subkey, Preload value or file
// is ever deleted.
#include <gtest/gtest.h>
#include <strings.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "installer/app/unattended.h"
#include "installer/registration/layout_numbers.h"
#include "tests/installer/removal_fixture.h"

namespace installer_test {
namespace {

// Case-insensitive, so a key such as "0001041D" matches "0001041d" and "ROMAKEYS.SO" matches
// "romakeys.so".
bool Same(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// A Preload position as installs write them.
bool Position(const std::string& name, uint64_t* number) {
  // Names with a leading zero such as "02", and names the parser rejects such as "x", count as
  // other values, not positions.
  return !name.empty() && name[0] != '0' && ParsePreloadPosition(name, number);
}

// The data of the positions in the order of their numbers.
std::vector<std::string> InOrder(const Values& values) {
  // Keyed by number, so position 10 sorts after position 2; positions that parse to the same
  // number keep the last value's data.
  std::map<uint64_t, std::string> ordered;
  for (const auto& [name, data] : values) {
    uint64_t number;
    if (Position(name, &number)) ordered[number] = data;
  }
  std::vector<std::string> data;
  for (const auto& [number, text] : ordered) data.push_back(text);
  return data;
}

bool Contiguous(const Values& values) {
  std::set<uint64_t> numbers;
  for (const auto& [name, data] : values) {
    uint64_t number;
    if (Position(name, &number)) numbers.insert(number);
  }
  // True when the positions are exactly 1..n. For example {1,2,3} gives a first of 1 and a last of
  // 3 equal to the size 3, while {1,3} fails because 3 is not 2; no positions at all counts as
  // contiguous.
  return numbers.empty() || (*numbers.begin() == 1 && *numbers.rbegin() == numbers.size());
}

class RemovalPropertyTest : public RemovalFixture {
 protected:
  // Maps each file name to its contents, so the test can check that files other than the library
  // are byte-for-byte unchanged.
  std::map<std::string, std::string> Files() {
    std::map<std::string, std::string> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(dir_.path() + "/station/system32")) {
      files[entry.path().filename().string()] =
          dir_.Read("station/system32/" + entry.path().filename().string());
    }
    return files;
  }
};

TEST_F(RemovalPropertyTest, RemovalUndoesTheInstallAndNothingElse) {
  // A fixed seed makes every round reproducible, and the SCOPED_TRACE round number locates a
  // failure.
  std::mt19937 random(20261213);
  // pick(n) gives an integer in [0, n).
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const char* languages[] = {"0409", "0418", "041d", "0408"};
  const char* files[] = {"A.DLL", "B.DLL", "romakeys.so", "svenkeys.so", "ROMAKEYS.SO"};
  const char* names[] = {"1", "2", "3", "4", "5", "02", "x"};
  int reused_rounds = 0, refused_rounds = 0, replaced_rounds = 0, untouched_rounds = 0;

  // Every round rebuilds the Keyboard Layouts key and system32 from scratch; PutPreload resets
  // each user's Preload.
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    nt::DeleteKeyTree(*store_, HKEY_LOCAL_MACHINE, kLayoutsKey);
    std::filesystem::remove_all(dir_.path() + "/station/system32");
    dir_.Mkdir("station/system32");
    // 00000409 is always registered, so `keys` is never empty when the code picks from it.
    std::vector<std::string> keys = {"00000409"};
    Put(HKEY_LOCAL_MACHINE, std::string(kLayoutsKey) + "\\00000409",
        {{"Layout File", "uskeys.so"}});
    for (int i = pick(6); i > 0; --i) {
      char key[16];
      // Four hex digits of a prefix from 0 to 2, then a language. For example, prefix 1 with
      // "0418" gives "00010418", Romanian's own key, which makes some rounds pre-register it (the
      // reused case). A repeated key is pushed into `keys` again.
      std::snprintf(key, sizeof key, "%04x%s", pick(3), languages[pick(4)]);
      Values values;
      // One subkey in six has no Layout File. The names include romakeys.so in two spellings, so
      // another layout can share the library.
      if (pick(6)) values.emplace_back("Layout File", files[pick(5)]);
      if (pick(3)) values.emplace_back("Layout Id", std::to_string(pick(40)));
      Put(HKEY_LOCAL_MACHINE, std::string(kLayoutsKey) + "\\" + key, values);
      keys.push_back(key);
    }
    // Half the rounds start with no last-installation value, the rest with one naming a random
    // key.
    Put(HKEY_LOCAL_MACHINE, kLayoutsKey,
        pick(2) ? Values{} : Values{{keys[pick(static_cast<int>(keys.size()))], "A.DLL"}});
    for (const auto& [file, contents] : std::map<std::string, std::string>{
             {"A.DLL", "a"}, {"svenkeys.so", "sven"}, {"romakeys.so", KitLibrary("romakeys.so")}}) {
      // Each file is present with probability one half; romakeys.so, when present, holds the kit's
      // contents.
      if (pick(2)) dir_.Write("station/system32/" + file, contents);
    }
    for (const std::string& user : kUsers) {
      Values preload;
      std::set<std::string> used;
      // ana may end up with an empty Preload, but bo and cy keep drawing until they have at least
      // one value. A skipped duplicate still counts down i.
      for (int i = pick(4); i > 0 || (user != "ana" && preload.empty()); --i) {
        // Three draws in four take the next sequential position; the rest draw from `names`, which
        // includes non-positions and possible duplicates.
        const std::string name = pick(4) ? std::to_string(preload.size() + 1) : names[pick(7)];
        if (!used.insert(name).second) continue;
        preload.emplace_back(name, keys[pick(static_cast<int>(keys.size()))]);
      }
      PutPreload(user, preload);
      // Half the users also get a session loading their Preload layouts, with the first one
      // active.
      if (pick(2)) {
        nt::kbd::KeyboardSession session;
        for (const auto& [name, data] : preload) session.layouts.push_back(data);
        session.active = session.layouts.empty() ? "" : session.layouts.front();
        SetSession(user, session);
      }
    }
    const auto layouts_before = Layouts();
    const auto files_before = Files();
    std::map<std::string, Values> preload_before;
    // A missing Preload key is compared as an empty one.
    for (const std::string& user : kUsers) preload_before[user] = Preload(user).value_or(Values{});
    const std::string state_before = State();

    std::vector<std::string> lines;
    // overwrite is true, so an existing installation is answered Yes.
    ASSERT_EQ(Install(kRomanian, true, &lines), unattended::kDone) << testing::PrintToString(lines);
    const Values last = *Get(HKEY_LOCAL_MACHINE, kLayoutsKey);
    ASSERT_EQ(last.size(), 1u);
    const std::string key = last[0].first;
    bool reused = false;
    // reused means the key the install chose already had a subkey before the install.
    for (const auto& [name, values] : layouts_before) reused = reused || Same(name, key);
    // replaced means the install overwrote a romakeys.so that was already present.
    const bool replaced = files_before.count("romakeys.so") != 0;
    bool refused = false;
    for (const std::string& user : kUsers) {
      const Values preload = Preload(user).value_or(Values{});
      // A user whose every Preload value names the key would be left with no layout, so the
      // removal must refuse. For example, bo with only {1=00010418}; an empty Preload does not
      // count.
      bool only = !preload.empty();
      for (const auto& [name, data] : preload) only = only && Same(data, key);
      refused = refused || only;
    }
    const std::string state_installed = State();

    const int status = Remove(kRomanian, &lines);
    reused_rounds += reused;
    refused_rounds += refused;
    replaced_rounds += replaced;
    // A refused removal must fail and leave the station exactly as the install left it.
    if (refused) {
      EXPECT_EQ(status, unattended::kFailed);
      EXPECT_EQ(State(), state_installed) << "a refused removal changed something";
      continue;
    }
    ASSERT_EQ(status, unattended::kDone) << testing::PrintToString(lines);

    // The registration: the subkey of the key goes, every other stays as it was.
    const auto layouts_after = Layouts();
    EXPECT_EQ(layouts_after.count(key), 0u);
    for (const auto& [name, values] : layouts_before) {
      if (!Same(name, key)) {
        EXPECT_EQ(layouts_after.at(name), values) << name;
      }
    }
    // Only in the reused case is the count one lower; otherwise the install added the subkey and
    // the removal took it away again.
    EXPECT_EQ(layouts_after.size(), layouts_before.size() - (reused ? 1 : 0));
    // The install replaced the last-installation value; the removal took its own.
    EXPECT_EQ(*Get(HKEY_LOCAL_MACHINE, kLayoutsKey), Values{});

    // Every user keeps every other layout's Preload value, in order.
    for (const std::string& user : kUsers) {
      SCOPED_TRACE(user);
      const Values& before = preload_before[user];
      const Values after = Preload(user).value_or(Values{});
      Values expected_others;
      std::vector<std::string> expected_order;
      for (const auto& [name, data] : before) {
        uint64_t number;
        // Non-position values that do not name the key, in their original order, must survive
        // unchanged.
        if (!Same(data, key) && !Position(name, &number)) expected_others.emplace_back(name, data);
      }
      for (const std::string& data : InOrder(before)) {
        if (!Same(data, key)) expected_order.push_back(data);
      }
      Values others;
      for (const auto& [name, data] : after) {
        uint64_t number;
        EXPECT_FALSE(Same(data, key)) << name;
        if (!Position(name, &number)) others.emplace_back(name, data);
      }
      EXPECT_EQ(others, expected_others);
      EXPECT_EQ(InOrder(after), expected_order);
      // Gaps that existed before may remain, but a removal must not create new ones.
      if (Contiguous(before)) {
        EXPECT_TRUE(Contiguous(after));
      }
      // Without reuse the key was not registered before, so no Preload value could name it, and
      // each Preload must come back exactly as it was.
      if (!reused) {
        EXPECT_EQ(after, before);
      }
      // No user's session may still load the removed layout.
      for (const std::string& layout : Session(user).session().layouts) {
        EXPECT_FALSE(Same(layout, key)) << "still loaded";
      }
    }

    // The system directory: the library goes unless another layout names it.
    const auto files_after = Files();
    // named is set when any remaining layout's Layout File is romakeys.so in any case, ROMAKEYS.SO
    // included; the library must then stay.
    bool named = false;
    for (const auto& [name, values] : layouts_after) {
      for (const auto& [value, data] : values) {
        named = named || (value == "Layout File" && Same(data, "romakeys.so"));
      }
    }
    EXPECT_EQ(files_after.count("romakeys.so"), named ? 1u : 0u);
    for (const auto& [file, contents] : files_before) {
      if (file != "romakeys.so") {
        EXPECT_EQ(files_after.at(file), contents) << file;
      }
    }
    // Where the install replaced and reused nothing, everything is as before
    // (a library that another layout named was missing before and stays).
    if (!reused && !replaced && !named &&
        state_before.find("Keyboard Layouts: ") == std::string::npos) {
      // The condition skips rounds that had a last-installation value before, because State()
      // writes a space after "Keyboard Layouts:" only when that key has values, and the install
      // replaces such a value.
      EXPECT_EQ(State(), state_before);
      ++untouched_rounds;
    }
  }
  // The rounds met each case the property makes an exception for.
  EXPECT_GT(reused_rounds, 10);
  // Each threshold shows that the random stations reached that exception often enough to be
  // tested.
  EXPECT_GT(refused_rounds, 3);
  EXPECT_GT(replaced_rounds, 10);
  EXPECT_GT(untouched_rounds, 10);
}

}  // namespace
}  // namespace installer_test
