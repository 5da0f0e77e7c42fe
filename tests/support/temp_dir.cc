/*
 * Gives each test a fresh directory made by mkdtemp under the system temporary directory. Helpers
 * write, read and create paths relative to it, and the destructor removes the whole tree.
 */
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {

TempDir::TempDir() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/layinst-test-XXXXXX";
  // A failed mkdtemp is recorded as a non-fatal test failure, and path_ is still set from the
  // pattern.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
}

TempDir::~TempDir() {
  // Errors are collected in `ignored`, so the destructor never throws.
  std::error_code ignored;
  // Make everything removable again, whatever a test did to permissions.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Owner permissions are added to each entry before the iterator descends into it, so a
    // directory a test made unreadable can still be entered and emptied.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& relative, const std::string& contents) const {
  const std::filesystem::path full = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(full.parent_path());
  // Overwrites any existing file. If the open fails, nothing is written and the path is still
  // returned.
  std::ofstream out(full, std::ios::binary);
  out << contents;
  return full.string();
}

std::string TempDir::Read(const std::string& relative) const {
  return ReadWholeFile((std::filesystem::path(path_) / relative).string());
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // If the file did not open, nothing is copied and the result is empty.
  text << in.rdbuf();
  return text.str();
}

std::string TempDir::Mkdir(const std::string& relative) const {
  const std::filesystem::path full = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(full);
  return full.string();
}

}  // namespace testing_support
