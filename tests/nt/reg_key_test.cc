// The registry layer for our own callers: whole names and data whatever
// their size, and keys that close themselves exactly once.
#include "nt/reg_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nt/registry_faults.h"

namespace {

class RegKeyTest : public testing::Test {
 protected:
  // registry_ is declared before faulty_, so it already exists when the initializer dereferences
  // it. Keys are made through faulty_, which records each call.
  RegKeyTest() : faulty_(*registry_) {}

  long Closes() const {
    // Counts the RegCloseKey calls the wrapper recorded, so the tests can tell exactly how many
    // closes ran.
    return std::count(faulty_.calls().begin(), faulty_.calls().end(), "RegCloseKey");
  }

  std::unique_ptr<nt::Registry> registry_ = nt::MakeMemoryRegistry();
  nt::FaultyRegistry faulty_;
};

TEST_F(RegKeyTest, NamesAndDataOfAnySizeComeBackWhole) {
  struct Row {
    const char* name;
    std::string value_name;
    DWORD type;
    std::string data;
  } rows[] = {
      {"empty data", "empty", REG_BINARY, ""},
      {"data of the first buffer's size", "256", REG_BINARY, std::string(256, 'd')},
      {"data one byte over", "257", REG_BINARY, std::string(257, 'd')},
      {"data of 100,000 bytes", "big", REG_BINARY, std::string(100000, 'x')},
      {"a name of 255 characters", std::string(255, 'n'), REG_SZ, std::string("a\0", 2)},
      {"a name of 256 characters", std::string(256, 'm'), REG_SZ, std::string("b\0", 2)},
      {"the longest name, and long data", std::string(16383, 'l'), REG_SZ,
       std::string(5000, 't') + '\0'},
  };
  nt::RegKey key;
  ASSERT_EQ(nt::RegKey::Create(faulty_, HKEY_CURRENT_USER, "k", &key), ERROR_SUCCESS);
  for (const Row& row : rows) {
    ASSERT_EQ(key.Set(row.value_name, row.type, row.data), ERROR_SUCCESS) << row.name;
  }
  DWORD index = 0;
  // ValueAt is expected to return values in the order they were set, so the running index matches
  // each row; Query then fetches the same row by name.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    nt::RegValue value;
    ASSERT_EQ(key.ValueAt(index++, &value), ERROR_SUCCESS);
    EXPECT_EQ(value.name, row.value_name);
    EXPECT_EQ(value.type, row.type);
    EXPECT_EQ(value.data, row.data);
    value = {};
    ASSERT_EQ(key.Query(row.value_name, &value), ERROR_SUCCESS);
    EXPECT_EQ(value.type, row.type);
    EXPECT_EQ(value.data, row.data);
  }
  nt::RegValue value;
  // Past the last value, enumeration reports ERROR_NO_MORE_ITEMS, and a missing name gives
  // ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(key.ValueAt(index, &value), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(key.Query("none", &value), ERROR_FILE_NOT_FOUND);

  nt::RegKey sub;
  ASSERT_EQ(nt::RegKey::Create(faulty_, key.get(), std::string(255, 's'), &sub), ERROR_SUCCESS);
  std::string name;
  ASSERT_EQ(key.SubkeyName(0, &name), ERROR_SUCCESS);
  EXPECT_EQ(name, std::string(255, 's'));
  EXPECT_EQ(key.SubkeyName(1, &name), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegKeyTest, QueryStringStopsAtTheFirstZeroAndTakesTextOnly) {
  nt::RegKey key;
  ASSERT_EQ(nt::RegKey::Create(faulty_, HKEY_CURRENT_USER, "k", &key), ERROR_SUCCESS);
  // REG_SZ text is cut at its first zero, and REG_EXPAND_SZ text without a zero is taken whole. A
  // REG_DWORD is refused with ERROR_INVALID_DATA.
  ASSERT_EQ(key.Set("zeros", REG_SZ, std::string("uskeys.so\0\0", 11)), ERROR_SUCCESS);
  ASSERT_EQ(key.Set("no zero", REG_EXPAND_SZ, "%x%"), ERROR_SUCCESS);
  ASSERT_EQ(key.Set("number", REG_DWORD, std::string(4, '\1')), ERROR_SUCCESS);
  std::string text;
  EXPECT_EQ(key.QueryString("zeros", &text), ERROR_SUCCESS);
  EXPECT_EQ(text, "uskeys.so");
  EXPECT_EQ(key.QueryString("no zero", &text), ERROR_SUCCESS);
  EXPECT_EQ(text, "%x%");
  EXPECT_EQ(key.QueryString("number", &text), ERROR_INVALID_DATA);
}

TEST_F(RegKeyTest, EveryOpenedKeyIsClosedOnceWhateverHappens) {
  {
    nt::RegKey a;
    ASSERT_EQ(nt::RegKey::Create(faulty_, HKEY_CURRENT_USER, "a\\b", &a), ERROR_SUCCESS);
    nt::RegKey b;
    ASSERT_EQ(a.Open("", KEY_READ, &b), ERROR_SUCCESS);
    // Moving leaves a without a key, so only moved and b hold keys before the assignment.
    nt::RegKey moved(std::move(a));
    EXPECT_FALSE(a.is_open());
    b = std::move(moved);  // b's own key closes here
    EXPECT_EQ(Closes(), 1);
    // A failed open leaves the key it was to replace as it was.
    EXPECT_EQ(nt::RegKey::Open(faulty_, HKEY_CURRENT_USER, "none", KEY_READ, &b),
              ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(b.is_open());
    EXPECT_EQ(Closes(), 1);
  }
  // Leaving the scope closes only b; a and moved are empty after their moves, so the count rises
  // by exactly one.
  EXPECT_EQ(Closes(), 2);
}

}  // namespace
