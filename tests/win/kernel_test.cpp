/*
 * Checks the Windows-style file, drive, version and process calls against a real directory tree on
 * the host. Before each test the fixture builds an empty scratch root and points two environment
 * variables at it, so temp files and the Windows directory land there; afterwards it removes both.
 * Expected names are built as host paths and turned into DOS form, while results go back through
 * WinHostPath to be examined on disk. One test swaps the open and close operations for fakes,
 * which is process-wide state it has to undo.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "win/kernel.h"
#include "win/paths.h"

namespace fs = std::filesystem;

namespace {

class Kernel : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart; the removal below clears
    // what an earlier run with the same id left behind.
    root_ = fs::temp_directory_path() / ("brisle-kernel-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "win");
    setenv("TMPDIR", root_.c_str(), 1);
    setenv("BRISLE_WINDIR", (root_ / "win").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    unsetenv("BRISLE_WINDIR");
    fs::remove_all(root_);
  }
  // Permission bits of the entry itself: lstat does not follow a link, so a link cannot pass for
  // its target. A missing entry gives 0, which matches neither 0700 nor 0600.
  static unsigned Mode(const fs::path& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
  }
  std::string Dos(const fs::path& p) { return WinDosPath(p.string()); }
  fs::path root_;
};

TEST_F(Kernel, TempFilesArePrivateAndUnique) {
  char name1[144], name2[144], other[144], built[144];
  UINT n1 = GetTempFileName(0, "MRD", 0, name1);
  UINT n2 = GetTempFileName(GetTempDrive(0), "mard", 0, name2);
  ASSERT_NE(n1, 0u);
  ASSERT_NE(n2, 0u);
  EXPECT_NE(GetTempFileName(0, "MRD", 0, other), n1);  // a taken number is skipped
  fs::path dir = root_ / ("brisle-" + std::to_string(getuid()));
  EXPECT_EQ(Mode(dir), 0700u);
  char expect[32];
  // The number is at least four upper-case hex digits: n1 = 0x2F gives \~MRD002F.TMP. The longer,
  // lower-case prefix "mard" used for name2 comes out as MAR.
  snprintf(expect, sizeof expect, "\\~MRD%04X.TMP", n1);
  EXPECT_EQ(std::string(name1), Dos(dir) + expect);
  EXPECT_EQ(Mode(WinHostPath(name1)), 0600u);  // created, owner only
  snprintf(expect, sizeof expect, "\\~MAR%04X.TMP", n2);
  EXPECT_EQ(std::string(name2), Dos(dir) + expect);

  // With a number the name is only built.
  EXPECT_EQ(GetTempFileName(0, "db", 0x1A2B, built), 0x1A2Bu);
  EXPECT_EQ(std::string(built), Dos(dir) + "\\~DB1A2B.TMP");
  EXPECT_FALSE(fs::exists(WinHostPath(built)));

  // A directory of that name that is not ours (here: a link elsewhere) is not used.
  fs::remove_all(dir);
  fs::create_directories(root_ / "elsewhere");
  fs::create_directory_symlink(root_ / "elsewhere", dir);
  // Zero means failure, and the empty target shows that nothing was created through the link.
  EXPECT_EQ(GetTempFileName(0, "MRD", 0, name1), 0u);
  EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
}

TEST_F(Kernel, OpenFileModes) {
  std::string path = Dos(root_ / "Data.Bin");
  OFSTRUCT ofs;
  HFILE h = OpenFile((Dos(root_) + "\\DATA.BIN").c_str(), &ofs, OF_CREATE | OF_READWRITE | OF_SHARE_EXCLUSIVE);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(write(h, "abc", 3), 3);
  close(h);
  EXPECT_EQ(ofs.cBytes, sizeof(OFSTRUCT));
  EXPECT_EQ(ofs.nErrCode, 0);
  EXPECT_EQ(std::string(ofs.szPathName), Dos(root_) + "\\DATA.BIN");  // a new file keeps the case given

  h = OpenFile((Dos(root_) + "\\data.bin").c_str(), &ofs, OF_READ | OF_SHARE_DENY_NONE);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(std::string(ofs.szPathName), Dos(root_) + "\\DATA.BIN");  // the existing entry
  close(h);
  // With no name given, the file comes from ofs, so the preceding successful open must have filled
  // it.
  h = OpenFile(nullptr, &ofs, OF_REOPEN | OF_READ);
  ASSERT_NE(h, HFILE_ERROR);
  char buf[4] = {};
  EXPECT_EQ(read(h, buf, 3), 3);
  EXPECT_STREQ(buf, "abc");
  close(h);

  // The rows run in order and share the disk: data.bin exists until the OF_DELETE row, so the same
  // name then gives error 2. Error 2 is a missing file, 3 a missing directory, 5 access denied.
  struct Case {
    std::string path;
    UINT style;
    HFILE result;
    WORD error;
  } cases[] = {
      {Dos(root_) + "\\data.bin", OF_EXIST, 1, 0},
      {Dos(root_) + "\\none.bin", OF_EXIST, HFILE_ERROR, 2},
      {Dos(root_) + "\\nodir\\x.bin", OF_READ, HFILE_ERROR, 3},
      {Dos(root_) + "\\nodir\\x.bin", OF_PARSE, 0, 0},
      {Dos(root_) + "\\none.bin", OF_DELETE, HFILE_ERROR, 2},
      {Dos(root_) + "\\data.bin", OF_DELETE, 1, 0},
      {Dos(root_) + "\\data.bin", OF_READ, HFILE_ERROR, 2},
      {Dos(root_) + "\\win", OF_EXIST, HFILE_ERROR, 5},  // a directory
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpenFile(c.path.c_str(), &ofs, c.style), c.result) << c.path << " " << c.style;
    EXPECT_EQ(ofs.nErrCode, c.error) << c.path << " " << c.style;
  }

  // A bare name is found in the Windows directory.
  std::ofstream(root_ / "win" / "odbc.dll") << "x";
  EXPECT_EQ(OpenFile("ODBC.DLL", &ofs, OF_EXIST), 1);
  EXPECT_EQ(std::string(ofs.szPathName), Dos(root_ / "win" / "odbc.dll"));
  EXPECT_EQ(OpenFile("odbcinst.dll", &ofs, OF_EXIST), HFILE_ERROR);
}

int gOpenMode = -1;
// Records the mode it was handed, with 0x1000 added for a create request. The negative result
// carries the error code: -32 shows up as nErrCode 32.
int FakeOpen(const char*, UINT mode, bool create) {
  gOpenMode = static_cast<int>(mode) | (create ? 0x1000 : 0);
  return -32;  // as if another handle held the file exclusively
}
void FakeClose(int) {}

TEST_F(Kernel, OpenFileGoesThroughInstalledOps) {
  static const WinFileOps ops = {FakeOpen, FakeClose};
  WinSetFileOps(&ops);
  OFSTRUCT ofs;
  EXPECT_EQ(OpenFile((Dos(root_) + "\\t.dbf").c_str(), &ofs, OF_READWRITE | OF_SHARE_DENY_NONE), HFILE_ERROR);
  // Equality also proves that create was false, since 0x1000 would otherwise be set.
  EXPECT_EQ(gOpenMode, OF_READWRITE | OF_SHARE_DENY_NONE);
  EXPECT_EQ(ofs.nErrCode, 32);
  // The checks above are EXPECTs, which do not return early, so the fakes are taken out even when
  // one fails.
  WinSetFileOps(nullptr);
}

TEST_F(Kernel, DrivesVersionsAndProcess) {
  // Drives count from 0 for A:, so 2 is C:, 5 is F: and 26 is one past Z:.
  EXPECT_EQ(GetDriveType(2), unsigned{DRIVE_FIXED});  // C: is the root here
  setenv("BRISLE_DRIVETYPE_F", "remote", 1);
  EXPECT_EQ(GetDriveType(5), unsigned{DRIVE_REMOTE});
  unsetenv("BRISLE_DRIVETYPE_F");
  EXPECT_EQ(GetDriveType(26), 0u);

  DWORD v = GetVersion();
  EXPECT_EQ(LOBYTE(LOWORD(v)), 3);
  EXPECT_EQ(HIBYTE(LOWORD(v)), 10);

  std::string lib = WinDosPath(WinProgramDirectory()) + "\\WINTESTLIB.DLL";
  // Starts nonzero so that the check for 0 proves the call wrote it.
  DWORD handle = 99;
  DWORD size = GetFileVersionInfoSize(lib.c_str(), &handle);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(handle, 0u);
  std::string data(size, '\0');
  ASSERT_TRUE(GetFileVersionInfo(lib.c_str(), handle, size, data.data()));
  LPVOID fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValue(data.data(), "\\", &fixed, &len));
  ASSERT_EQ(len, sizeof(VS_FIXEDFILEINFO));
  auto* info = static_cast<VS_FIXEDFILEINFO*>(fixed);
  EXPECT_EQ(info->dwSignature, VS_FFI_SIGNATURE);
  EXPECT_EQ(HIWORD(info->dwFileVersionMS), 3);
  EXPECT_FALSE(VerQueryValue(data.data(), "\\StringFileInfo", &fixed, &len));
  EXPECT_EQ(GetFileVersionInfoSize((Dos(root_) + "\\NONE.DLL").c_str(), &handle), 0u);

  EXPECT_EQ(SetErrorMode(SEM_NOOPENFILEERRORBOX), 0u);
  // Each call returns the previous mode, so this one both checks the first and restores 0.
  EXPECT_EQ(SetErrorMode(0), unsigned{SEM_NOOPENFILEERRORBOX});
  EXPECT_EQ(SetHandleCount(50), 50u);
  FARPROC proc = reinterpret_cast<FARPROC>(&Yield);
  EXPECT_EQ(MakeProcInstance(proc, nullptr), proc);
  EXPECT_NE(GetCurrentTask(), nullptr);

  bool found = false;
  // The block is a run of NUL-terminated strings ended by an empty one; 14 is the length of
  // "BRISLE_WINDIR=", which SetUp put in the environment.
  for (const char* e = GetDOSEnvironment(); *e; e += strlen(e) + 1) found |= strncmp(e, "BRISLE_WINDIR=", 14) == 0;
  EXPECT_TRUE(found);
}

}  // namespace
