/*
 * Tests the INI reader in two ways. nt::ReadProfileString and ReadProfileSection work on text in
 * memory, while GetPrivateProfileStringA and GetPrivateProfileSectionA go through an
 * IniProfileReader over HostFiles that ScopedServices installs. The helpers fill each buffer with
 * '#' before the call, so any byte written past the result shows up in the comparison. The tables
 * cover quoting, letter case, blanks, line endings, truncation, name listing, hostile text, and
 * files that must read as empty.
 */
#include "nt/profile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>

#include "nt/files.h"
#include "nt/system.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

// A zero-separated list up to its closing pair of zeros, with "|" for each zero.
std::string Visible(const char* buffer, DWORD size) {
  std::string out;
  for (DWORD i = 0; i < size; ++i) {
    out += buffer[i] == '\0' ? '|' : buffer[i];
    // The loop stops after the second zero in a row, so "a\0\0##" renders as "a||". A buffer with
    // no double zero is rendered whole, '#' padding included.
    if (i > 0 && buffer[i] == '\0' && buffer[i - 1] == '\0') break;
  }
  return out;
}

std::string Section(const std::string& text, const char* name, DWORD size = 4096) {
  std::string buffer(size, '#');
  DWORD length = nt::ReadProfileSection(text, name, buffer.data(), size);
  // The returned length leaves out the closing zeros, so it always stays below size.
  EXPECT_LT(length, size);
  return Visible(buffer.data(), size);
}

std::string Value(const std::string& text, const char* section, const char* key, DWORD size = 200) {
  std::string buffer(size, '#');
  // The default is "error", so a lookup that finds nothing returns "error" with length 5.
  DWORD length = nt::ReadProfileString(text, section, key, "error", buffer.data(), size);
  EXPECT_EQ(buffer[length], '\0');
  return std::string(buffer.data(), length);
}

TEST(ProfileString, Lookups) {
  struct Row {
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    std::string expected;
  } rows[] = {
      {"double quotes removed", "[S]\nk=\"Romanian\"\n", "S", "k", "Romanian"},
      {"single quotes removed", "[S]\nk='Romanian'\n", "S", "k", "Romanian"},
      {"only one pair removed", "[S]\nk=\"\"x\"\"\n", "S", "k", "\"x\""},
      {"unbalanced quotes kept", "[S]\nk=\"abc'\n", "S", "k", "\"abc'"},
      {"a lone quote kept", "[S]\nk=\"\n", "S", "k", "\""},
      {"unquoted value whole", "[S]\nk=Romanian\n", "S", "k", "Romanian"},
      {"first entry of a key wins", "[S]\nk=one\nk=two\n", "S", "k", "one"},
      {"names ignore case", "[options]\nABC=x.dll\n", "Options", "abc", "x.dll"},
      {"blanks around key and value", "[S]\n  k  =  v w  \n", "S", "k", "v w"},
      {"missing key gives default", "[S]\nk=v\n", "S", "other", "error"},
      {"missing section gives default", "[T]\nk=v\n", "S", "k", "error"},
      {"empty file gives default", "", "S", "k", "error"},
      {"key in another section", "[T]\nk=t\n[S]\nj=s\n", "S", "k", "error"},
      {"split section reads as one", "[S]\na=1\n[T]\nk=t\n[s]\nk=s\n", "S", "k", "s"},
      {"value with equals signs", "[S]\nk=a=b=c\n", "S", "k", "a=b=c"},
      {"comments skipped", "[S]\n;k=c\nk=v\n", "S", "k", "v"},
      {"CRLF endings", "[S]\r\nk=v\r\n", "S", "k", "v"},
      {"lone CR endings", "[S]\rk=v\rj=w", "S", "j", "w"},
      {"no final newline", "[S]\nk=v", "S", "k", "v"},
      {"NUL ends a line", std::string("[S]\nk=v\0j=w\n", 12), "S", "j", "w"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Value(row.text, row.section, row.key), row.expected);
  }
}

TEST(ProfileString, LongValueIsCutTo199Characters) {
  const std::string value(250, 'v');
  // With a 200-byte buffer, 199 characters fit before the zero. The quoted form gives the same 199
  // 'v's, so its opening quote does not appear even though the closing quote is cut off.
  EXPECT_EQ(Value("[S]\nk=" + value + "\n", "S", "k"), value.substr(0, 199));
  EXPECT_EQ(Value("[S]\nk=\"" + value + "\"\n", "S", "k"), value.substr(0, 199));
}

TEST(ProfileSection, EntriesInFileOrderClosedByAnEmptyEntry) {
  // The section name is matched ignoring case. A line with no '=' is still an entry, and the
  // section ends at the next header.
  EXPECT_EQ(Section("[A]\nx=1\n[OptionsTextENG]\n0418=\"Romanian\"\n041d=\"Swedish\"\n"
                    "no equals\n[B]\ny=2\n",
                    "optionstexteng"),
            "0418=\"Romanian\"|041d=\"Swedish\"|no equals||");
  EXPECT_EQ(Section("[A]\nx=1\n", "OptionsTextENG"), "||");
  EXPECT_EQ(Section("", "OptionsTextENG"), "||");
}

TEST(ProfileSection, TruncationKeepsTheClosingEmptyEntry) {
  // Two entries of 6 characters and a zero each, then the closing zero: 15 bytes.
  const std::string text = "[S]\na=1234\nb=5678\n";
  EXPECT_EQ(Section(text, "S", 15), "a=1234|b=5678||");
  EXPECT_EQ(Section(text, "S", 14), "a=1234|b=567||");
  // At size 10, "a=1234" takes 7 bytes and the closing pair takes 2, which leaves one character of
  // "b=5678" plus its zero. At size 9 only the closing pair fits after the first entry, so no
  // empty fragment is written.
  EXPECT_EQ(Section(text, "S", 10), "a=1234|b||");
  EXPECT_EQ(Section(text, "S", 9), "a=1234||");
  EXPECT_EQ(Section(text, "S", 2), "||");
}

TEST(ProfileSection, TruncationNeverWritesPastTheBuffer) {
  std::string text = "[S]\n";
  for (int i = 0; i < 2000; ++i) text += "k" + std::to_string(i) + "=value\n";
  for (DWORD size : {0u, 1u, 2u, 3u, 100u, 4096u}) {
    SCOPED_TRACE(size);
    std::string buffer(size + 16, '#');
    DWORD length = nt::ReadProfileSection(text, "S", buffer.data(), size);
    // The 16 guard bytes past size must still be '#' for every size, 0 and 1 included.
    EXPECT_EQ(buffer.substr(size), std::string(16, '#'));
    if (size >= 2) {
      // A truncated section returns size minus 2 and ends in two zeros.
      EXPECT_EQ(length, size - 2);
      EXPECT_EQ(buffer[size - 1], '\0');
      EXPECT_EQ(buffer[size - 2], '\0');
    }
  }
}

TEST(ProfileString, NullSectionAndKeyListNames) {
  const std::string text = "[A]\nx=1\ny=2\n[B]\n";
  std::string buffer(64, '#');
  nt::ReadProfileString(text, nullptr, nullptr, "", buffer.data(), 64);
  // A null section lists the section names. A null key with section "a" lists that section's keys,
  // found ignoring case.
  EXPECT_EQ(Visible(buffer.data(), 64), "A|B||");
  nt::ReadProfileString(text, "a", nullptr, "", buffer.data(), 64);
  EXPECT_EQ(Visible(buffer.data(), 64), "x|y||");
}

TEST(ProfileText, HostileInputNeverBreaksTheReader) {
  std::string binary;
  // A fixed pattern of bytes that is not INI text. Only the bound on the result is checked.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
  const std::string huge_line = "[S]\nk=" + std::string(10 * 1024 * 1024, 'x') + "\nj=after\n";
  EXPECT_EQ(Value(binary, "S", "k").size() <= 199, true);
  EXPECT_EQ(Value(huge_line, "S", "j"), "after");
  // A 10 MiB line is still skipped past to reach j, and its own value is cut to 199 characters.
  EXPECT_EQ(Value(huge_line, "S", "k"), std::string(199, 'x'));
  // An unclosed "[S" header is not a section.
  EXPECT_EQ(Value("[S", "S", "k"), "error");
  // An empty section name and an empty key are matched like any others.
  EXPECT_EQ(Value("[]\n=v\n", "", ""), "v");
}

class ProfileFilesTest : public testing::Test {
 protected:
  // files_ and reader_ are built before scope_, which takes their addresses, so their declaration
  // order matters.
  ProfileFilesTest()
      : files_("/nonexistent"),
        reader_(files_),
        scope_(nt::Services{.files = &files_, .profile = &reader_}) {}
  TempDir dir_;
  nt::HostFiles files_;
  nt::IniProfileReader reader_;
  nt::ScopedServices scope_;
};

TEST_F(ProfileFilesTest, UnreadableFilesReadAsEmpty) {
  // The default SIGALRM action ends the process if a read blocks on a FIFO. alarm(0) at the end
  // cancels it.
  alarm(60);  // a read that waits on a FIFO ends the test here
  const bool root = geteuid() == 0;
  const std::string directory = dir_.Mkdir("keyboard.ini");
  const std::string locked = dir_.Write("locked.ini", "[S]\nk=v\n");
  chmod(locked.c_str(), 0);
  const std::string fifo = dir_.path() + "/fifo.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string fed = dir_.path() + "/fed.ini";
  ASSERT_EQ(mkfifo(fed.c_str(), 0600), 0);
  // Opening the FIFO read-write gives it a writer without blocking, and its contents then wait in
  // the pipe.
  const int writer = open(fed.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "[S]\nk=v\n", 8), 8);
  const std::string link = dir_.path() + "/link.ini";
  symlink("fifo.ini", link.c_str());
  const std::string device = dir_.path() + "/null.ini";
  if (root) {
    // Creating a character device node needs root, which is why the device row sets needs_root.
    ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  }
  std::string text = "[S]\nk=v\n";
  const std::string over = dir_.Write("over.ini", text + std::string(nt::kMaxProfileFileSize, ';'));
  const std::string sparse = dir_.Write("sparse.ini", text);
  // The file becomes 2^32 bytes long without taking that much disk.
  ASSERT_EQ(truncate(sparse.c_str(), off_t{1} << 32), 0);
  char buffer[200];
  struct Row {
    const char* name;
    std::string path;
    bool root_reads = false;
    bool needs_root = false;
  } rows[] = {{"missing file", dir_.path() + "/none.ini"},
              {"a directory", directory},
              {"unreadable", locked, true},
              {"a FIFO without a writer", fifo},
              {"a FIFO with a writer", fed},
              {"a link to a FIFO", link},
              {"a device", device, false, true},
              {"one byte over the limit", over},
              {"four gigabytes", sparse}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Root ignores mode 0, so the unreadable row is skipped for root. The device row exists only
    // when root could create it.
    if ((row.root_reads && root) || (row.needs_root && !root)) continue;
    EXPECT_EQ(GetPrivateProfileStringA("S", "k", "error", buffer, 200, row.path.c_str()), 5u);
    EXPECT_STREQ(buffer, "error");
    // An unreadable file gives an empty section: a return of 0 and two zero bytes.
    EXPECT_EQ(GetPrivateProfileSectionA("S", buffer, 200, row.path.c_str()), 0u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '\0');
  }
  close(writer);
  alarm(0);
}

TEST_F(ProfileFilesTest, AFileOfTheLimitIsRead) {
  const std::string text = "[S]\nk=v\n";
  const std::string full =
      dir_.Write("full.ini", text + std::string(nt::kMaxProfileFileSize - text.size(), ';'));
  char buffer[200];
  // A file of exactly kMaxProfileFileSize bytes is still read. The returned 1 is the length of
  // "v".
  EXPECT_EQ(GetPrivateProfileStringA("S", "k", "error", buffer, 200, full.c_str()), 1u);
  EXPECT_STREQ(buffer, "v");
}

TEST_F(ProfileFilesTest, CallsReachTheFileWhateverTheCaseOfItsName) {
  dir_.Write("kit/keyboard.ini", "[Options]\n0418=romakeys.so\n");
  char buffer[200];
  // The path uses backslashes and "Keyboard.ini", while the file on disk is kit/keyboard.ini. The
  // expected 11 is the length of "romakeys.so".
  const std::string path = dir_.path() + "\\kit\\Keyboard.ini";
  EXPECT_EQ(GetPrivateProfileStringA("Options", "0418", "error", buffer, 200, path.c_str()), 11u);
  EXPECT_STREQ(buffer, "romakeys.so");
}

}  // namespace
