// Replacing a file in one step, and the crash hook of the file-changing calls.
#include <filesystem>

#include "dos/dos.h"
#include "dos_fixture.h"

namespace {

// The target is named t.dbf while the directory holds T.DBF, so the replace has to match names
// without regard to case and keep the existing spelling.
TEST_F(DosTest, ReplacePutsTheNewFileInPlaceOfTheOld) {
  Write("T.DBF", "old");
  Write("COPY.DBF", "new");
  int16_t h = -1;
  // Opened before the replace, so that the read further down can show which file the handle stays
  // bound to.
  ASSERT_EQ(Int21Open(Path("T.DBF").c_str(), DOS_READ | DOS_DENY_NONE, &h), 0);
  ASSERT_EQ(Int21Replace(Path("COPY.DBF").c_str(), Path("t.dbf").c_str()), 0);
  EXPECT_EQ(Read("T.DBF"), "new");  // under the name the directory held
  EXPECT_FALSE(std::filesystem::exists(HostPath("COPY.DBF")));
  EXPECT_FALSE(std::filesystem::exists(HostPath("t.dbf")));
  // Four zeroed bytes for a read of three leave a nul behind the text for the string comparison.
  char buf[4] = {};
  uint32_t got = 0;
  ASSERT_EQ(Int21Read(h, buf, 3, &got), 0);
  EXPECT_STREQ(buf, "old");  // an open handle keeps the file it had
  Int21Close(h);

  std::filesystem::create_directory(HostPath("DIR"));
  Write("A.DBF", "a");
  EXPECT_EQ(Int21Replace(Path("A.DBF").c_str(), Path("DIR").c_str()), DOSERR_ACCESS);
  EXPECT_EQ(Int21Replace(Path("GONE.DBF").c_str(), Path("T.DBF").c_str()), DOSERR_NOT_FOUND);
  EXPECT_EQ(Int21Replace(Path("A.DBF").c_str(), Path("NODIR\\T.DBF").c_str()),
            DOSERR_PATH_NOT_FOUND);
  EXPECT_EQ(Read("A.DBF"), "a");
}

TEST_F(DosTest, TheCrashHookEndsTheProcessBeforeTheArmedChange) {
  Write("F.DBF", "");
  // The armed hook exits the whole process, so the changes run in a child and the test reads the
  // outcome from its exit status.
  const pid_t pid = fork();
  if (pid == 0) {
    int16_t h = -1;
    if (Int21Open(Path("F.DBF").c_str(), DOS_READWRITE | DOS_DENY_NONE, &h) != 0) _exit(1);
    // Armed with 3, the first two changes take effect and the third ends the process before "two"
    // is written.
    Int21ArmCrash(3);
    uint32_t put = 0;
    Int21Write(h, "one", 3, &put);                                      // change 1
    Int21Rename(Path("F.DBF").c_str(), Path("G.DBF").c_str());           // change 2
    Int21Write(h, "two", 3, &put);                                      // change 3: ends here
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kDosCrashExit);
  // The write and the rename both reached the disk.
  EXPECT_EQ(Read("G.DBF"), "one");

  // Disarmed, nothing is counted.
  Int21ArmCrash(0);
  Write("H.DBF", "");
  int16_t h = -1;
  ASSERT_EQ(Int21Open(Path("H.DBF").c_str(), DOS_READWRITE | DOS_DENY_NONE, &h), 0);
  uint32_t put = 0;
  ASSERT_EQ(Int21Write(h, "x", 1, &put), 0);
  EXPECT_EQ(Int21ChangesCounted(), 0u);
  Int21Close(h);
}

}  // namespace
