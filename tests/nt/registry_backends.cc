/*
 * Builds the list of registry backends that the contract tests run over. The list holds a plain
 * memory registry, a memory registry whose two hives each sit behind a caching store, and three
 * SQLite registries that differ only in how they detect changes. Each entry pairs a name with a
 * factory that takes a temp directory and hive options. The SQLite factory creates two hive files
 * in that directory and opens them; on any failure it records a test failure and returns a memory
 * registry, so the test still runs.
 */
#include "tests/nt/registry_backends.h"

#include <gtest/gtest.h>

#include "nt/registry/caching_hive.h"
#include "nt/registry/hive_file.h"
#include "nt/registry/hive_store.h"
#include "nt/registry/sqlite_hive.h"

namespace testing_support {
namespace {

// For a store that no one else writes: the content changes only through the
// store's owner, which the caching store must then see to by itself.
class NoOtherWriter : public nt::ChangeDetector {
 public:
  // Every call hands back the same default mark and reports success, so two marks taken at
  // different times never differ.
  bool Peek(nt::ChangeMark* mark) override {
    *mark = {};
    return true;
  }
  // The earlier mark is ignored; the result is the same fresh default mark that Peek gives.
  bool Settle(const nt::ChangeMark*, nt::ChangeMark* mark) override { return Peek(mark); }
};

// The caller passes the inverse of the read-only option, so writable is true unless that hive was
// asked to be read-only.
std::unique_ptr<nt::HiveStore> CachedMemoryHive(bool writable) {
  return nt::MakeCachingHive(nt::MakeMemoryHive(writable), std::make_unique<NoOtherWriter>());
}

// The detection mode is captured by value, so each returned factory keeps its own mode after this
// function returns.
RegistryBackend Sqlite(const char* name, nt::ChangeDetection detection) {
  return {name,
          [detection](const TempDir& dir,
                      const nt::HiveOptions& options) -> std::unique_ptr<nt::Registry> {
            const std::string machine = dir.path() + "/machine.db";
            const std::string user = dir.path() + "/user.db";
            std::string error;
            // The machine file gets mode 0644 and the user file 0600. Because of the
            // short-circuit, a failure on the machine file skips the user file, and error keeps
            // the first message.
            if (nt::CreateHiveFile(machine, 0644, &error) != ERROR_SUCCESS ||
                nt::CreateHiveFile(user, 0600, &error) != ERROR_SUCCESS) {
              ADD_FAILURE() << error;
              // This fallback takes no options, so the read-only flags the caller asked for do not
              // apply to it.
              return nt::MakeMemoryRegistry();
            }
            auto machine_hive = nt::OpenSqliteHive(
                machine, {.read_only = options.machine_read_only, .detection = detection}, &error);
            // The user hive is opened only once the machine hive is open, so a null user_hive
            // covers both failures and error holds whichever message came last.
            auto user_hive =
                machine_hive == nullptr
                    ? nullptr
                    : nt::OpenSqliteHive(
                          user, {.read_only = options.user_read_only, .detection = detection},
                          &error);
            if (user_hive == nullptr) {
              ADD_FAILURE() << error;
              return nt::MakeMemoryRegistry();
            }
            return nt::MakeHiveRegistry(std::move(machine_hive), std::move(user_hive));
          }};
}

}  // namespace

// Each name also becomes the suffix of the parameterized test names.
std::vector<RegistryBackend> RegistryBackends() {
  return {
      {"Memory", [](const TempDir&,
                    const nt::HiveOptions& options) { return nt::MakeMemoryRegistry(options); }},
      {"MemoryCached",
       [](const TempDir&, const nt::HiveOptions& options) {
         return nt::MakeHiveRegistry(CachedMemoryHive(!options.machine_read_only),
                                     CachedMemoryHive(!options.user_read_only));
       }},
      Sqlite("SqliteWalHeader", nt::ChangeDetection::kWalHeader),
      Sqlite("SqliteDataVersion", nt::ChangeDetection::kDataVersion),
      Sqlite("SqliteUncached", nt::ChangeDetection::kNone),
  };
}

}  // namespace testing_support
