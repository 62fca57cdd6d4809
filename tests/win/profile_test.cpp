#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "win/paths.h"
#include "win/profile.h"
#include "win/text.h"

namespace fs = std::filesystem;

namespace {

class Profile : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("brisle-profile-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    windir_ = root_ / "win";  // made by the first write
    setenv("BRISLE_WINDIR", windir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("BRISLE_WINDIR");
    fs::remove_all(root_);
  }
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void Put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  static unsigned Mode(const fs::path& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
  }
  std::string Get(const char* section, const char* key, const char* def, const char* file = "T.INI") {
    char buf[64];
    int n = GetPrivateProfileString(section, key, def, buf, sizeof buf, file);
    EXPECT_EQ(n, static_cast<int>(strlen(buf)));
    return buf;
  }
  fs::path root_, windir_;
};

TEST_F(Profile, ReadingRules) {
  fs::create_directories(windir_);
  Put(windir_ / "t.ini",
      "top=outside any section\r\n"
      "[Data]\r\n"
      "  Path =  C:\\DATA\\  \r\n"
      "count=12ab\r\n"
      "neg=-7\r\n"
      "empty=\r\n"
      "word=abc\r\n"
      "; comment=no\r\n"
      "dup=first\r\n"
      "DUP=second\r\n"
      "eq=a=b\r\n"
      " [ Other ] \n"
      "k=v\n"
      "[data]\n"
      "later=hidden\n"
      "[caf\xe9]\n"
      "\xc9T\xc9=accented\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"DATA", "PATH", "C:\\DATA\\"},  // names blind to case, value trimmed
      {"data", "dup", "first"},         // the first occurrence wins
      {"Data", "eq", "a=b"},            // split at the first '='
      {"Data", "empty", ""},
      {"Data", "later", "def"},         // a second [data] is not read
      {"Data", "; comment", "def"},
      {"Data", "top", "def"},
      {"other", "K", "v"},
      {"CAF\xc9", "\xe9t\xe9", "accented"},  // 1252 case folding
      {"Nowhere", "k", "def"},
  };
  for (const Case& c : cases) EXPECT_EQ(Get(c.section, c.key, "def"), c.expected) << c.section << "/" << c.key;
  EXPECT_EQ(Get("x", "y", nullptr), "");
  EXPECT_EQ(Get("x", "y", "d", "MISSING.INI"), "d");

  struct IntCase {
    const char* key;
    int def;
    int expected;
  } ints[] = {{"count", 5, 12}, {"neg", 5, -7}, {"empty", 5, 5}, {"word", 5, 0}, {"none", -3, -3}};
  for (const IntCase& c : ints)
    EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("Data", c.key, c.def, "T.INI")), c.expected) << c.key;

  char small[5];
  EXPECT_EQ(GetPrivateProfileString("data", "path", "", small, sizeof small, "T.INI"), 4);
  EXPECT_STREQ(small, "C:\\D");

  // Lists of names: each ends with a NUL, the list with one more; a cut list gives size-2.
  char list[64];
  int n = GetPrivateProfileString(nullptr, nullptr, "", list, sizeof list, "T.INI");
  EXPECT_EQ(std::string(list, n + 1), std::string("Data\0Other\0data\0caf\xe9\0", n + 1));
  n = GetPrivateProfileString("other", nullptr, "", list, sizeof list, "T.INI");
  EXPECT_EQ(std::string(list, n + 1), std::string("k\0", 3));
  n = GetPrivateProfileString(nullptr, nullptr, "", list, 8, "T.INI");
  EXPECT_EQ(n, 6);
  EXPECT_EQ(std::string(list, 8), std::string("Data\0O\0\0", 8));
}

TEST_F(Profile, WritesKeepTheRestAndReplaceAtomically) {
  // The first write makes the Windows directory (0700) and an owner-only file.
  ASSERT_TRUE(WritePrivateProfileString("Monitor", "Interval", "30", "TALWIEW.INI"));
  EXPECT_EQ(Mode(windir_), 0700u);
  EXPECT_EQ(Mode(windir_ / "TALWIEW.INI"), 0600u);
  EXPECT_EQ(Slurp(windir_ / "TALWIEW.INI"), "[Monitor]\nInterval=30\n");

  // An existing file: its line ends, comments and blank lines stay; a new key goes after
  // the last entry of its section, a new section at the end.
  fs::path file = root_ / "Own.ini";
  Put(file, "; settings\r\n[VIM]\r\nUser=ann\r\n\r\n[Database]\r\nPath=C:\\DB\r\n");
  chmod(file.c_str(), 0640);
  std::string dos = WinDosPath(file.string());
  const char* f = dos.c_str();
  EXPECT_TRUE(WritePrivateProfileString("vim", "PASSWORD", "x", f));
  EXPECT_TRUE(WritePrivateProfileString("VIM", "user", "bob", f));  // the key keeps its spelling
  EXPECT_TRUE(WritePrivateProfileString("Report", "Program", "rep.exe", f));
  EXPECT_EQ(Slurp(file),
            "; settings\r\n[VIM]\r\nUser=bob\r\nPASSWORD=x\r\n\r\n[Database]\r\nPath=C:\\DB\r\n"
            "\r\n[Report]\r\nProgram=rep.exe\r\n");
  EXPECT_EQ(Mode(file), 0640u);

  // A null value deletes the key, a null key the section, every occurrence of them.
  Put(file, "[A]\nk=1\nK=2\nj=3\n[B]\nx=1\n[a]\nk=4\n");
  EXPECT_TRUE(WritePrivateProfileString("a", "k", nullptr, f));
  EXPECT_EQ(Slurp(file), "[A]\nj=3\n[B]\nx=1\n[a]\n");
  EXPECT_TRUE(WritePrivateProfileString("A", nullptr, nullptr, f));
  EXPECT_EQ(Slurp(file), "[B]\nx=1\n");
  EXPECT_TRUE(WritePrivateProfileString("None", "k", nullptr, f));  // nothing to delete
  EXPECT_EQ(Slurp(file), "[B]\nx=1\n");

  // A line break in a value cannot start a new entry.
  EXPECT_TRUE(WritePrivateProfileString("B", "x", "1\n[Evil]\nk=v", f));
  EXPECT_EQ(Slurp(file), "[B]\nx=1\n");

  // No temporary file is left behind.
  int entries = 0;
  for (auto& e : fs::directory_iterator(root_)) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1);
  EXPECT_FALSE(WritePrivateProfileString("B", "x", "1", (WinDosPath(root_.string()) + "\\no\\dir\\x.ini").c_str()));
}

TEST_F(Profile, ReadsSeeChangesMadeByOthers) {
  fs::create_directories(windir_);
  Put(windir_ / "WIN.INI", "[intl]\nsThousand=,\n");
  char buf[8];
  GetProfileString("intl", "sThousand", "x", buf, sizeof buf);
  EXPECT_STREQ(buf, ",");
  Put(windir_ / "WIN.INI", "[intl]\nsThousand=.\nsLanguage=deu\n");
  GetProfileString("intl", "sThousand", "x", buf, sizeof buf);
  EXPECT_STREQ(buf, ".");
  EXPECT_TRUE(WriteProfileString("intl", "iDate", "1"));
  EXPECT_EQ(GetProfileInt("INTL", "IDATE", 0), 1u);

  // The file found once is not taken for granted: gone, it reads as the defaults; made
  // again under another case, or replaced by a rename, it is found and read anew.
  fs::remove(windir_ / "WIN.INI");
  GetProfileString("intl", "sThousand", "x", buf, sizeof buf);
  EXPECT_STREQ(buf, "x");
  Put(windir_ / "win.ini", "[intl]\nsThousand=;\n");
  GetProfileString("intl", "sThousand", "x", buf, sizeof buf);
  EXPECT_STREQ(buf, ";");
  Put(root_ / "new.ini", "[intl]\nsThousand='\n");
  fs::rename(root_ / "new.ini", windir_ / "win.ini");
  GetProfileString("intl", "sThousand", "x", buf, sizeof buf);
  EXPECT_STREQ(buf, "'");
}

TEST_F(Profile, WindowsDirectoryAndCodePage) {
  char buf[256];
  UINT n = GetWindowsDirectory(buf, sizeof buf);
  EXPECT_EQ(std::string(buf), WinDosPath(windir_.string()));
  EXPECT_EQ(n, strlen(buf));
  EXPECT_GT(GetWindowsDirectory(buf, 4), 4u);  // too small: the size it needs
  GetSystemDirectory(buf, sizeof buf);
  EXPECT_EQ(std::string(buf), WinDosPath(windir_.string()) + "\\SYSTEM");

  unsetenv("BRISLE_OEMCP");
  ASSERT_TRUE(WritePrivateProfileString("boot", "oemfontfile", "vga850.fon", "SYSTEM.INI"));
  WinSetOemCodePage(0);
  EXPECT_EQ(WinOemCodePage(), 850);
  WritePrivateProfileString("boot", "oemfontfile", "vgaoem.fon", "SYSTEM.INI");
  WinSetOemCodePage(0);
  EXPECT_EQ(WinOemCodePage(), 437);
}

}  // namespace
