/*
 * Checks nt::kbd::LoadLayoutLibrary, which takes the path of a shared library, fills a Layout from
 * the tables its KbdLayerDescriptor returns, and answers with a Windows-style error code and a
 * problem text. Fixture libraries are found through KeyboardFixture. A good load is compared with
 * ReadLayout run on the same tables compiled into the test. Broken files, non-regular files and
 * libraries that misbehave when called must each be refused with an expected code and message
 * fragment. Later tests also raise the process's stack limit and load from several threads while
 * another thread allocates.
 */
#include "nt/keyboard/library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "nt/keyboard/layout_reader.h"
#include "tests/keyboard/support/test_layout.h"
#include "tests/support/layout_image.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::KeyboardFixture;

// Keeps the allocating thread's work from being optimised away.
std::atomic<size_t> g_sink;

TEST(LayoutLibraryTest, LoadsACleanLibraryAndReadsWhatItsTablesHold) {
  nt::kbd::Layout loaded;
  std::string problem;
  ASSERT_EQ(nt::kbd::LoadLayoutLibrary(KeyboardFixture("testkeys.so"), &loaded, &problem),
            ERROR_SUCCESS)
      << problem;
  // The same tables, compiled into this test, read from memory.
  const auto image = testing_support::SerializeLayout(*KbdLayerDescriptor());
  nt::kbd::Layout expected;
  ASSERT_TRUE(nt::kbd::ReadLayout(image.image(), image.tables(), &expected, &problem)) << problem;
  // Only the scan map, each row's characters and accents, the dead-key names and the last extended
  // key name are compared, not every field of the Layout.
  EXPECT_EQ(loaded.scan_to_vk, expected.scan_to_vk);
  ASSERT_EQ(loaded.rows.size(), expected.rows.size());
  for (size_t i = 0; i < loaded.rows.size(); ++i) {
    EXPECT_EQ(loaded.rows[i].chars, expected.rows[i].chars) << "row " << i;
    EXPECT_EQ(loaded.rows[i].accents, expected.rows[i].accents) << "row " << i;
  }
  EXPECT_EQ(loaded.dead_key_names, expected.dead_key_names);
  EXPECT_EQ(loaded.key_names_ext.back().name, expected.key_names_ext.back().name);
}

TEST(LayoutLibraryTest, LeavesNothingMappedAfterLoading) {
  nt::kbd::Layout layout;
  std::string problem;
  ASSERT_EQ(nt::kbd::LoadLayoutLibrary(KeyboardFixture("testkeys.so"), &layout, &problem),
            ERROR_SUCCESS);
  // With RTLD_NOLOAD, dlopen returns a handle only for a library already loaded in this process,
  // so null shows the dynamic linker holds no copy after the load.
  EXPECT_EQ(dlopen(KeyboardFixture("testkeys.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

// Each broken library is refused without its code ever running: the ones
// with initialisers, finalisers or an indirect-function resolver trap, so
// running them would end this test process.
TEST(LayoutLibraryTest, RefusesEveryKindOfBrokenLibrary) {
  // Three codes occur: ERROR_MOD_NOT_FOUND for an absent file, ERROR_PROC_NOT_FOUND when
  // KbdLayerDescriptor is missing or is not a function, and ERROR_BAD_EXE_FORMAT for all else.
  // That includes table errors, which carry the same messages ReadLayout gives.
  struct Row {
    const char* file;
    DWORD error;
    const char* problem;
  } rows[] = {
      {"bad_not_elf.so", ERROR_BAD_EXE_FORMAT, "not an ELF library"},
      {"bad_truncated.so", ERROR_BAD_EXE_FORMAT, "outside the file"},
      {"bad_needs_library.so", ERROR_BAD_EXE_FORMAT, "needs another library"},
      {"bad_initialiser.so", ERROR_BAD_EXE_FORMAT, "has initialisers"},
      {"bad_init_function.so", ERROR_BAD_EXE_FORMAT, "has initialisers"},
      {"bad_finaliser.so", ERROR_BAD_EXE_FORMAT, "has finalisers"},
      {"bad_ifunc.so", ERROR_BAD_EXE_FORMAT, "indirect function"},
      {"bad_import.so", ERROR_BAD_EXE_FORMAT, "imports \"getpid\""},
      {"bad_second_export.so", ERROR_BAD_EXE_FORMAT, "exports \"KbdLayerDescriptorEx\""},
      {"bad_nodelete.so", ERROR_BAD_EXE_FORMAT, "never to be unloaded"},
      {"bad_execstack.so", ERROR_BAD_EXE_FORMAT, "executable stack"},
      {"bad_no_export.so", ERROR_PROC_NOT_FOUND, "does not export KbdLayerDescriptor"},
      {"bad_data_export.so", ERROR_PROC_NOT_FOUND,
       "does not export KbdLayerDescriptor as a function"},
      {"bad_null_tables.so", ERROR_BAD_EXE_FORMAT, "returned no tables"},
      {"bad_pointer_outside.so", ERROR_BAD_EXE_FORMAT, "pKeyNames at 0x"},
      {"bad_unterminated.so", ERROR_BAD_EXE_FORMAT, "pVSCtoVK_E1 at 0x"},
      {"bad_row_size.so", ERROR_BAD_EXE_FORMAT, "row size 12 does not match 4 columns"},
      {"bad_scan_map_size.so", ERROR_BAD_EXE_FORMAT, "(bMaxVSCtoVK) do not fit"},
      {"bad_no_continuation.so", ERROR_BAD_EXE_FORMAT, "has no continuation row"},
      {"bad_stray_continuation.so", ERROR_BAD_EXE_FORMAT, "follows no dead key"},
      {"bad_mod_bits.so", ERROR_BAD_EXE_FORMAT, "wMaxModBits 9"},
      {"bad_misaligned.so", ERROR_BAD_EXE_FORMAT, "aDeadKey at 0x"},
      {"bad_null_name.so", ERROR_BAD_EXE_FORMAT, "the name of scan code 0x3a is null"},
      {"bad_huge_memory.so", ERROR_BAD_EXE_FORMAT, "the library's memory is too large"},
      {"no_such_library.so", ERROR_MOD_NOT_FOUND, "No such file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    nt::kbd::Layout layout;
    std::string problem;
    EXPECT_EQ(nt::kbd::LoadLayoutLibrary(KeyboardFixture(row.file), &layout, &problem), row.error);
    EXPECT_NE(problem.find(row.problem), std::string::npos) << problem;
    // A refused load must leave no rows behind.
    EXPECT_TRUE(layout.rows.empty());
  }
}

// None of these is read, and a FIFO without a writer does not block the load.
TEST(LayoutLibraryTest, RefusesWhatIsNoRegularFileAndAHugeFile) {
  testing_support::TempDir dir;
  // Makes a FIFO with mode 0600 and returns its path.
  const auto fifo = [&](const std::string& name) {
    const std::string path = dir.path() + "/" + name;
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return path;
  };
  const auto link_to = [&](const std::string& target, const std::string& name) {
    const std::string path = dir.path() + "/" + name;
    EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0);
    return path;
  };
  const auto huge = [&](const std::string& name) {
    // The magic number is split into two literals because "\x7fELF" would read the E and F as
    // further hex digits of the escape.
    const std::string path = dir.Write(name,
                                       "\x7f"
                                       "ELF");
    // Extends the file to 64 MiB (64 << 20 = 67,108,864 bytes) without writing data.
    EXPECT_EQ(truncate(path.c_str(), off_t{64} << 20), 0);  // sparse
    return path;
  };
  struct Row {
    const char* name;
    std::string path;
    const char* problem;
  } rows[] = {
      {"a directory", dir.Mkdir("dir.so"), "the library is not a regular file"},
      {"a FIFO", fifo("fifo.so"), "the library is not a regular file"},
      {"a link to a FIFO", link_to(fifo("other_fifo"), "linked_fifo.so"),
       "the library is not a regular file"},
      {"a device", "/dev/zero", "the library is not a regular file"},
      {"a file of 64 MiB", huge("huge.so"), "the library is too large"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    nt::kbd::Layout layout;
    std::string problem;
    EXPECT_EQ(nt::kbd::LoadLayoutLibrary(row.path, &layout, &problem), ERROR_BAD_EXE_FORMAT);
    // The match is exact, not a substring, so these messages must be worded exactly as shown.
    EXPECT_EQ(problem, row.problem);
  }
}

// Each of these runs its KbdLayerDescriptor, which misbehaves: the call is
// made in a sandboxed child, so this test process goes on and the library is
// refused with what it did.
TEST(LayoutLibraryTest, RefusesALibraryThatMisbehavesWhenCalled) {
  struct Row {
    const char* file;
    const char* problem;
  } rows[] = {
      {"hostile_writes_file.so", "made a system call (number "},
      {"hostile_exits.so", "ended its process in KbdLayerDescriptor instead of returning"},
      {"hostile_crashes.so", "crashed in KbdLayerDescriptor (SIGSEGV at address 0x10)"},
      {"hostile_loops.so", "the library loops in KbdLayerDescriptor"},
      {"hostile_grows_stack.so", "ran out of memory in KbdLayerDescriptor"},
  };
  // The path is removed first, so any file found there afterwards can only come from this run's
  // loads.
  std::filesystem::remove(KEYBOARD_FIXTURE_WRITTEN);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    nt::kbd::Layout layout;
    std::string problem;
    EXPECT_EQ(nt::kbd::LoadLayoutLibrary(KeyboardFixture(row.file), &layout, &problem),
              ERROR_BAD_EXE_FORMAT);
    EXPECT_NE(problem.find(row.problem), std::string::npos) << problem;
    EXPECT_TRUE(layout.rows.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(KEYBOARD_FIXTURE_WRITTEN))
      << "the library's system calls wrote a file";
}

// The stack is the one memory a library can take without a system call; the
// limit holds however large the caller's own stack limit is.
TEST(LayoutLibraryTest, StopsAStackPastTheMemoryLimit) {
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &saved), 0);
  // If the hard limit is finite and below 64 MiB, the soft limit could not be raised high enough
  // for a 24 MiB stack to fit, and the test would show nothing.
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < (64 << 20)) {
    GTEST_SKIP() << "the stack limit cannot be raised to show it";
  }
  rlimit raised = saved;
  // Raising the soft limit to the hard one means the caller's own limit would allow the 24 MiB;
  // the refusal must then come from the loader's limit.
  raised.rlim_cur = saved.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_STACK, &raised), 0);
  nt::kbd::Layout layout;
  std::string problem;
  // 24 MiB of stack, then a normal return with good tables.
  const DWORD result =
      nt::kbd::LoadLayoutLibrary(KeyboardFixture("hostile_uses_24m_stack.so"), &layout, &problem);
  // Restored straight after the call, before any check, so the raised limit does not outlast the
  // load.
  setrlimit(RLIMIT_STACK, &saved);
  EXPECT_EQ(result, ERROR_BAD_EXE_FORMAT);
  EXPECT_NE(problem.find("ran out of memory"), std::string::npos) << problem;
}

// The tables are read from the library's memory as the call left it.
TEST(LayoutLibraryTest, ReadsTheTablesAsKbdLayerDescriptorLeftThem) {
  nt::kbd::Layout layout;
  std::string problem;
  ASSERT_EQ(nt::kbd::LoadLayoutLibrary(KeyboardFixture("fills_tables.so"), &layout, &problem),
            ERROR_SUCCESS)
      << problem;
  const nt::kbd::CharRow* row = layout.RowOf('A');
  ASSERT_NE(row, nullptr);
  // Column 0 of the A row is checked for 'b', the value the test expects fills_tables.so's
  // KbdLayerDescriptor to leave there.
  EXPECT_EQ(row->chars[0], u'b');
}

// Loading from several threads while others allocate: the child of each
// load takes no lock that another thread may hold at the fork.
TEST(LayoutLibraryTest, LoadsFromManyThreadsAtOnce) {
  std::atomic<bool> done{false};
  // Allocates and frees strings continuously until the loaders finish, so loads run while another
  // thread uses the allocator.
  std::thread churn([&done] {
    while (!done) {
      std::vector<std::string> texts(64, std::string(200, 'x'));
      g_sink = texts.back().size();
    }
  });
  std::atomic<int> loaded{0};
  std::vector<std::thread> loaders;
  // Four threads of 25 loads each give the 100 successes required below.
  for (int t = 0; t < 4; ++t) {
    loaders.emplace_back([&loaded] {
      for (int i = 0; i < 25; ++i) {
        nt::kbd::Layout layout;
        std::string problem;
        if (nt::kbd::LoadLayoutLibrary(KeyboardFixture("testkeys.so"), &layout, &problem) ==
            ERROR_SUCCESS) {
          ++loaded;
        }
      }
    });
  }
  for (std::thread& loader : loaders) loader.join();
  // done is set only after every loader has joined, so the allocating thread runs through all the
  // loads.
  done = true;
  churn.join();
  EXPECT_EQ(loaded, 100);
}

}  // namespace
