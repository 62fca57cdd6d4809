// Handles: share modes and region locks between handles of one process and between
// processes, mandatory reads, and the plain calls on handles.
#include <fcntl.h>

#include <cstring>

#include "dos/dos.h"
#include "dos_fixture.h"
#include "win/kernel.h"

namespace {

// One pair of opens on the same file: the access and share modes of both, and the DOS code
// expected for the second while the first is still open. Code 32 is the sharing violation.
struct ShareCase {
  uint16_t first;
  uint16_t second;
  uint16_t sameProcess;   // result of the second open in the process of the first
  uint16_t otherProcess;  // result of the second open in another process
};

constexpr uint16_t R = DOS_READ, W = DOS_WRITE, RW = DOS_READWRITE;
// A mode is one access value or-ed with one of these share values, as in RW | DN.
constexpr uint16_t DA = DOS_DENY_ALL, DW = DOS_DENY_WRITE, DR = DOS_DENY_READ,
                   DN = DOS_DENY_NONE, CM = DOS_SHARE_COMPAT;

// Written out from the DOS sharing rules, not computed.
const ShareCase kShareCases[] = {
    {RW | DN, RW | DN, 0, 0},
    {RW | DN, R | DN, 0, 0},
    {R | DN, R | DW, 0, 0},
    {RW | DN, R | DW, 32, 32},  // the second denies writing, the first writes
    {R | DW, R | DN, 0, 0},
    {R | DW, RW | DN, 32, 32},  // the first denies writing, the second writes
    {R | DW, R | DW, 0, 0},
    {R | DW, W | DN, 32, 32},
    {R | DA, R | DN, 32, 32},
    {R | DN, R | DA, 32, 32},
    {R | DA, R | DA, 32, 32},
    {R | DR, W | DN, 0, 0},     // the second only writes
    {R | DR, R | DN, 32, 32},
    {W | DN, R | DR, 0, 0},
    {W | DN, W | DN, 0, 0},
    {W | DN, R | DW, 32, 32},
    {R | CM, RW | CM, 0, 32},   // compatibility opens go together inside one process only
    {R | CM, R | DN, 32, 32},
    {R | DN, R | CM, 32, 32},
};

// Each row is tried twice against the same first handle, once in this process and once in a forked
// child.
TEST_F(DosTest, ShareModesConflictInOneProcessAndAcrossProcesses) {
  Write("T.DBF", "data");
  for (const ShareCase& c : kShareCases) {
    SCOPED_TRACE(testing::Message() << std::hex << "first 0x" << c.first << " second 0x" << c.second);
    int16_t h1 = -1, h2 = -1;
    ASSERT_EQ(Int21Open(Path("T.DBF").c_str(), c.first, &h1), 0);
    // The other spelling of the name must reach the same claims, which belong to the file and not
    // to the text of its path.
    uint16_t got = Int21Open(Path("t.dbf").c_str(), c.second, &h2);
    EXPECT_EQ(got, c.sameProcess);
    // The second handle has to be gone before the child tries, or its claims would count in the
    // child's result as well.
    if (got == 0) EXPECT_EQ(Int21Close(h2), 0);
    else EXPECT_EQ(Int21ExtendedError(), c.sameProcess);
    // The child inherits the first handle through fork and must still count as another process:
    // for R | CM then RW | CM the open succeeds above and gives 32 here. The code fits the 0..255
    // of an exit status.
    int other = InChild([&] {
      int16_t h = -1;
      uint16_t rc = Int21Open(Path("T.DBF").c_str(), c.second, &h);
      if (rc == 0) Int21Close(h);
      return static_cast<int>(rc);
    });
    EXPECT_EQ(other, c.otherProcess);
    // Ends the first claim, so that the next row starts with the file unclaimed.
    EXPECT_EQ(Int21Close(h1), 0);
  }
}

TEST_F(DosTest, ClosingEndsTheShareClaims) {
  Write("T.DBF", "data");
  int16_t h1, h2, h3;
  ASSERT_EQ(Int21Open(Path("T.DBF").c_str(), RW | DA, &h1), 0);
  EXPECT_EQ(Int21Open(Path("T.DBF").c_str(), R | DN, &h2), DOSERR_SHARING);
  ASSERT_EQ(Int21Close(h1), 0);
  ASSERT_EQ(Int21Open(Path("T.DBF").c_str(), R | DN, &h2), 0);
  // Two compatibility handles; the group's claims last until the last one closes.
  ASSERT_EQ(Int21Close(h2), 0);
  ASSERT_EQ(Int21Open(Path("T.DBF").c_str(), R | CM, &h1), 0);
  ASSERT_EQ(Int21Open(Path("T.DBF").c_str(), RW | CM, &h2), 0);
  ASSERT_EQ(Int21Close(h1), 0);
  // The handle closed was the first of the two; the remaining compatibility handle alone still
  // keeps out an open with DOS_DENY_NONE.
  EXPECT_EQ(Int21Open(Path("T.DBF").c_str(), R | DN, &h3), DOSERR_SHARING);
  ASSERT_EQ(Int21Close(h2), 0);
  ASSERT_EQ(Int21Open(Path("T.DBF").c_str(), R | DN, &h3), 0);
  EXPECT_EQ(Int21Close(h3), 0);
}

TEST_F(DosTest, CreateRefusesAFileOpenElsewhereAndLeavesItWhole) {
  Write("T.DBF", "precious");
  int16_t h1, h2;
  ASSERT_EQ(Int21Open(Path("T.DBF").c_str(), RW | DN, &h1), 0);
  // The share check must come before the file is emptied. An open that truncates first and looks
  // for conflicts afterwards would already have lost "precious".
  EXPECT_EQ(Int21Create(Path("T.DBF").c_str(), DA, &h2), DOSERR_SHARING);
  EXPECT_EQ(InChild([&] {
              int16_t h;
              return static_cast<int>(Int21Create(Path("T.DBF").c_str(), DA, &h));
            }),
            DOSERR_SHARING);
  EXPECT_EQ(Read("T.DBF"), "precious");
  ASSERT_EQ(Int21Close(h1), 0);
  // With no other handle left, the same call succeeds and cuts the file to nothing.
  ASSERT_EQ(Int21Create(Path("T.DBF").c_str(), DA, &h2), 0);
  EXPECT_EQ(Read("T.DBF"), "");
  EXPECT_EQ(Int21Close(h2), 0);
  // A create that is refused does not leave a new file behind either.
  ASSERT_EQ(Int21CreateNew(Path("N.DBF").c_str(), DA | DOS_CREATE_PRIVATE, &h1), 0);
  // The file is open with deny all, yet the answer is that it exists, not a sharing violation: for
  // CreateNew, existence decides first.
  EXPECT_EQ(Int21CreateNew(Path("N.DBF").c_str(), DA, &h2), DOSERR_EXISTS);
  struct stat st;
  ASSERT_EQ(stat(HostPath("N.DBF").c_str(), &st), 0);
  // DOS_CREATE_PRIVATE leaves the owner's read and write bits and nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Int21Close(h1), 0);
}

TEST_F(DosTest, CreateNewFollowsNoLink) {
  // The link points to a name that does not exist. A create that followed it would make "target";
  // the link itself has to count as the existing file.
  ASSERT_EQ(symlink(HostPath("target").c_str(), HostPath("LINK.TMP").c_str()), 0);
  int16_t h;
  EXPECT_EQ(Int21CreateNew(Path("LINK.TMP").c_str(), DA, &h), DOSERR_EXISTS);
  EXPECT_FALSE(std::filesystem::exists(HostPath("target")));
}

TEST_F(DosTest, OpenFileHandsOutTheseHandles) {
  // Routes OpenFile to the DOS handle layer, which is why its result can go straight to
  // Int21Write, Int21Read and Int21Close. The last line of the test takes the routing out again.
  Int21InstallFileOps();
  OFSTRUCT ofs;
  HFILE h = OpenFile(Path("K.DBF").c_str(), &ofs, OF_CREATE | OF_READWRITE | OF_SHARE_EXCLUSIVE);
  ASSERT_NE(h, HFILE_ERROR);
  uint32_t n = 0;
  EXPECT_EQ(Int21Write(static_cast<int16_t>(h), "abc", 3, &n), 0);
  EXPECT_EQ(OpenFile(Path("K.DBF").c_str(), &ofs, OF_READ | OF_SHARE_DENY_NONE), HFILE_ERROR);
  EXPECT_EQ(ofs.nErrCode, DOSERR_SHARING);
  EXPECT_EQ(OpenFile(Path("K.DBF").c_str(), &ofs, OF_EXIST), HFILE_ERROR);  // compatibility
  EXPECT_EQ(Int21Close(static_cast<int16_t>(h)), 0);
  // OF_EXIST only asks, so it answers 1 and leaves no handle to close. While the exclusive handle
  // was open, the same question failed, because asking involves an open in compatibility mode.
  EXPECT_EQ(OpenFile(Path("K.DBF").c_str(), &ofs, OF_EXIST), 1);
  h = OpenFile(Path("k.dbf").c_str(), &ofs, OF_READ | OF_SHARE_DENY_WRITE);
  ASSERT_NE(h, HFILE_ERROR);
  char buf[4] = {};
  EXPECT_EQ(Int21Read(static_cast<int16_t>(h), buf, 3, &n), 0);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(Int21Close(static_cast<int16_t>(h)), 0);
  WinSetFileOps(nullptr);
}

// Two handles of one process on a 20-byte file, both opened with DOS_DENY_NONE so that share modes
// never interfere and the region locks alone decide.
class LockTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    Write("T.DBF", "0123456789abcdefghij");
    ASSERT_EQ(Int21Open(Path("T.DBF").c_str(), RW | DN, &a_), 0);
    ASSERT_EQ(Int21Open(Path("T.DBF").c_str(), RW | DN, &b_), 0);
  }
  // The handles close before the base class removes the directory. A test that closes one itself
  // sets the member to -1, so that this does not close a number that may have been handed out
  // again.
  void TearDown() override {
    Int21Close(a_);
    Int21Close(b_);
    DosTest::TearDown();
  }
  int16_t a_ = -1, b_ = -1;
};

TEST_F(LockTest, OverlapsFailOnTheSameHandleAndBetweenHandles) {
  // Holds bytes 10 to 19. Below, 19 is the last byte inside, while 20 and 9 are the nearest ones
  // outside.
  ASSERT_EQ(Int21LockRegion(a_, 10, 10), 0);
  EXPECT_EQ(Int21LockRegion(a_, 19, 1), DOSERR_LOCK);   // the same handle
  EXPECT_EQ(Int21LockRegion(a_, 5, 100), DOSERR_LOCK);  // covering it
  EXPECT_EQ(Int21LockRegion(b_, 15, 1), DOSERR_LOCK);   // another handle
  EXPECT_EQ(Int21ExtendedError(), DOSERR_LOCK);
  EXPECT_EQ(Int21LockRegion(a_, 20, 1), 0);             // adjacent ranges are separate
  EXPECT_EQ(Int21LockRegion(b_, 9, 1), 0);
  // For fcntl a length of 0 means up to the end of the file and beyond, so it cannot be passed
  // through. The next line shows that nothing was taken: the other handle gets byte 0.
  EXPECT_EQ(Int21LockRegion(b_, 0, 0), 0);              // length 0 locks nothing
  EXPECT_EQ(Int21LockRegion(a_, 0, 1), 0);
}

// A release needs the same handle, start and length as one earlier lock. Parts, tails and joined
// neighbours are refused and leave the locks as they were.
TEST_F(LockTest, UnlockMustMatchAHeldRangeExactly) {
  ASSERT_EQ(Int21LockRegion(a_, 10, 10), 0);
  ASSERT_EQ(Int21LockRegion(a_, 20, 10), 0);
  EXPECT_EQ(Int21UnlockRegion(a_, 10, 5), DOSERR_LOCK);
  EXPECT_EQ(Int21UnlockRegion(a_, 12, 8), DOSERR_LOCK);
  EXPECT_EQ(Int21UnlockRegion(a_, 10, 20), DOSERR_LOCK);  // two ranges are not one
  EXPECT_EQ(Int21UnlockRegion(b_, 10, 10), DOSERR_LOCK);  // another handle's range
  EXPECT_EQ(Int21LockRegion(b_, 10, 1), DOSERR_LOCK);     // nothing was released
  EXPECT_EQ(Int21UnlockRegion(a_, 10, 10), 0);
  EXPECT_EQ(Int21UnlockRegion(a_, 10, 10), DOSERR_LOCK);
  EXPECT_EQ(Int21LockRegion(b_, 10, 10), 0);
  EXPECT_EQ(Int21LockRegion(b_, 20, 1), DOSERR_LOCK);     // the neighbour is still held
}

TEST_F(LockTest, ClosingAHandleReleasesItsLocks) {
  ASSERT_EQ(Int21LockRegion(a_, 0, 5), 0);
  // A second lock far past the end of the file, so that the close has to release more than one
  // range.
  ASSERT_EQ(Int21LockRegion(a_, 0xF2000000u, 1), 0);
  ASSERT_EQ(Int21Close(a_), 0);
  a_ = -1;
  // The file is still open through b_ in the same process, so it is the close of the one handle
  // that frees the ranges, not the last close of the file.
  EXPECT_EQ(Int21LockRegion(b_, 0, 5), 0);
  EXPECT_EQ(Int21LockRegion(b_, 0xF2000000u, 1), 0);
}

TEST_F(LockTest, HighOffsetsAreUnsignedAndPastTheEnd) {
  // The header region of the database layer: two bytes just below 0xF0000000.
  ASSERT_EQ(Int21LockRegion(a_, 0xEFFFFFFEu, 2), 0);
  EXPECT_EQ(Int21LockRegion(b_, 0xEFFFFFFFu, 1), DOSERR_LOCK);
  // 0xB46535FE + 1000000000 = 0xEFFFFFFE, so the last byte of this range is 0xEFFFFFFD and it just
  // misses the lock of a_.
  EXPECT_EQ(Int21LockRegion(b_, 0xB46535FEu, 1000000000u), 0);  // ends right below
  EXPECT_EQ(Int21LockRegion(b_, 0xFFFFFFFFu, 1), 0);
  // The range runs past 32 bits. An end computed in 32 bits would wrap to 0xFFFFFFFE, below the
  // start, and the overlap with the byte b_ holds would go unnoticed.
  EXPECT_EQ(Int21LockRegion(a_, 0xFFFFFFFFu, 0xFFFFFFFFu), DOSERR_LOCK);
  // The lock lies at that offset as a 64-bit position, for any other program to see.
  int fd = open(HostPath("T.DBF").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // Zeroing matters here: the F_OFD commands require l_pid to be 0.
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0xEFFFFFFEll;
  fl.l_len = 1;
  // Asks whether a write lock on one byte could be placed. The fresh descriptor has its own open
  // file description, so locks held by this same process count as conflicts. On a conflict the
  // kernel overwrites fl with the lock in the way, hence a length of 2 after asking for 1.
  ASSERT_EQ(fcntl(fd, F_OFD_GETLK, &fl), 0);
  EXPECT_EQ(fl.l_type, F_WRLCK);
  EXPECT_EQ(fl.l_start, 0xEFFFFFFEll);
  EXPECT_EQ(fl.l_len, 2);
  close(fd);
}

TEST_F(LockTest, ReadsOfRangesLockedElsewhereFail) {
  ASSERT_EQ(Int21LockRegion(a_, 4, 2), 0);
  char buf[32] = {};
  // Starts at a value the call cannot leave by chance, so the 0 below proves that a refused read
  // sets the count.
  uint32_t got = 99;
  // Bytes 0 to 3 are free, but the read touches 4 and 5 and fails as a whole instead of returning
  // the free part.
  EXPECT_EQ(Int21Read(b_, buf, 10, &got), DOSERR_LOCK);
  EXPECT_EQ(got, 0u);
  uint32_t pos = 1;
  // A move by 0 from the current position is how the position is read; pos starts at 1 to show
  // that it is written.
  EXPECT_EQ(Int21Seek(b_, 0, 1, &pos), 0);
  EXPECT_EQ(pos, 0u);  // a refused read does not move the position
  EXPECT_EQ(Int21Read(b_, buf, 4, &got), 0);
  EXPECT_EQ(std::string(buf, got), "0123");
  EXPECT_EQ(Int21Seek(b_, 6, 0, nullptr), 0);
  // From byte 6 the lock lies behind, and 14 of the 100 bytes asked for remain: a short count at
  // the end of the file is a success.
  EXPECT_EQ(Int21Read(b_, buf, 100, &got), 0);
  EXPECT_EQ(std::string(buf, got), "6789abcdefghij");
  // The handle that holds the range reads it.
  EXPECT_EQ(Int21Read(a_, buf, 10, &got), 0);
  // The read starts at 0 although b_ has moved on, since each handle has its own position.
  EXPECT_EQ(std::string(buf, got), "0123456789");
}

// The two pipes fix the order: the child locks and reports, the parent checks and takes its own
// lock, then lets the child go on. Without them, either side could test before the other had
// locked.
TEST_F(LockTest, LocksConflictBetweenProcesses) {
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  pid_t pid = fork();
  if (pid == 0) {
    int16_t h;
    char c = 0;
    // Takes bytes 0 to 3 and the single byte 0xEFFFFFFD, through a handle opened after the fork
    // and not an inherited one.
    int rc = Int21Open(Path("T.DBF").c_str(), RW | DN, &h) == 0 && Int21LockRegion(h, 0, 4) == 0 &&
                     Int21LockRegion(h, 0xEFFFFFFEu - 1, 1) == 0
                 ? 0
                 : 1;
    // The byte is sent even if the locks failed, since the parent waits for it in a blocking read.
    if (write(toParent[1], &c, 1) != 1 || read(toChild[0], &c, 1) != 1) rc = 2;
    // The parent's lock is seen here as well.
    if (rc == 0 && Int21LockRegion(h, 0xF1000000u, 32) != DOSERR_LOCK) rc = 3;
    // Leaves without running the fixture's TearDown, which would delete the directory the parent
    // still uses. The status 1, 2 or 3 names the step that failed.
    _exit(rc);
  }
  char c;
  ASSERT_EQ(read(toParent[0], &c, 1), 1);
  EXPECT_EQ(Int21LockRegion(a_, 2, 1), DOSERR_LOCK);
  EXPECT_EQ(Int21LockRegion(b_, 0xEFFFFFFEu - 1, 1), DOSERR_LOCK);
  char buf[8];
  uint32_t got;
  EXPECT_EQ(Int21Read(a_, buf, 8, &got), DOSERR_LOCK);
  // Must happen before the reply is written, because the child tests this range as soon as it
  // wakes.
  EXPECT_EQ(Int21LockRegion(a_, 0xF1000000u, 8192), 0);
  ASSERT_EQ(write(toChild[1], &c, 1), 1);
  int status = 0;
  // The child has to be gone before its locks are expected to be free.
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The child's locks ended with it.
  EXPECT_EQ(Int21LockRegion(b_, 0, 4), 0);
  EXPECT_EQ(Int21LockRegion(b_, 0xEFFFFFFEu - 1, 1), 0);
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

TEST_F(LockTest, AChildClosingAnInheritedHandleLeavesTheParentsLocks) {
  ASSERT_EQ(Int21LockRegion(a_, 0, 4), 0);
  Write("C.DBF", "c");
  int16_t c;
  ASSERT_EQ(Int21Open(Path("C.DBF").c_str(), R | CM, &c), 0);
  // The sum is 0 when both closes succeed. A forked child shares the parent's open file
  // descriptions, so an explicit unlock of such a description there would take the lock from the
  // parent too; the close must avoid that.
  EXPECT_EQ(InChild([&] { return Int21Close(a_) + Int21Close(c); }), 0);
  EXPECT_EQ(Int21LockRegion(b_, 0, 4), DOSERR_LOCK);
  int16_t x;
  EXPECT_EQ(Int21Open(Path("C.DBF").c_str(), R | DN, &x), DOSERR_SHARING);  // c's claims hold
  EXPECT_EQ(Int21Close(c), 0);
}

TEST_F(DosTest, HandlesReadWriteSeekAndCut) {
  int16_t h, r;
  ASSERT_EQ(Int21Create(Path("F.DAT").c_str(), DN, &h), 0);
  uint32_t n = 0, pos = 0, size = 0;
  ASSERT_EQ(Int21Write(h, "hello world", 11, &n), 0);
  EXPECT_EQ(n, 11u);
  // The offset is a signed distance passed in an unsigned type: 5 back from the end at 11 gives 6.
  EXPECT_EQ(Int21Seek(h, static_cast<uint32_t>(-5), 2, &pos), 0);
  EXPECT_EQ(pos, 6u);
  EXPECT_EQ(Int21Write(h, nullptr, 0, &n), 0);  // cuts the file at the position
  EXPECT_EQ(Int21FileSize(h, &size), 0);
  EXPECT_EQ(size, 6u);
  // From position 6, 7 back would be -1, before the start of the file.
  EXPECT_EQ(Int21Seek(h, static_cast<uint32_t>(-7), 1, &pos), DOSERR_SEEK);
  EXPECT_EQ(Int21Seek(h, 0, 3, &pos), DOSERR_INVALID_FUNCTION);
  EXPECT_EQ(Int21Seek(h, 10, 0, &pos), 0);  // past the end: the gap reads as zeros
  ASSERT_EQ(Int21Write(h, "!", 1, &n), 0);
  EXPECT_EQ(Int21StartCommit(h), 0);
  EXPECT_EQ(Int21Commit(h), 0);
  // The length is given because the text holds zero bytes: 6 of "hello ", 4 of the gap and the "!"
  // make 11.
  EXPECT_EQ(Read("F.DAT"), std::string("hello \0\0\0\0!", 11));

  ASSERT_EQ(Int21Open(Path("F.DAT").c_str(), R | DN, &r), 0);
  // The handle's own access mode decides, not the file's permissions, which let h write to the
  // same file.
  EXPECT_EQ(Int21Write(r, "x", 1, &n), DOSERR_ACCESS);
  EXPECT_EQ(Int21Close(r), 0);
  ASSERT_EQ(Int21Open(Path("F.DAT").c_str(), W | DN, &r), 0);
  char buf[4];
  EXPECT_EQ(Int21Read(r, buf, 4, &n), DOSERR_ACCESS);
  EXPECT_EQ(Int21Close(r), 0);
  EXPECT_EQ(Int21Close(h), 0);
  // After the close the number is refused by commit, by a second close and by read alike.
  EXPECT_EQ(Int21StartCommit(h), DOSERR_BAD_HANDLE);
  EXPECT_EQ(Int21Close(h), DOSERR_BAD_HANDLE);
  EXPECT_EQ(Int21Read(h, buf, 4, &n), DOSERR_BAD_HANDLE);
}

TEST_F(DosTest, OpenFailuresGiveTheirDosCodes) {
  int16_t h = -1;
  EXPECT_EQ(Int21Open(Path("NONE.DBF").c_str(), R | DN, &h), DOSERR_NOT_FOUND);
  EXPECT_EQ(Int21ExtendedError(), DOSERR_NOT_FOUND);
  EXPECT_EQ(Int21Open(Path("NODIR\\NONE.DBF").c_str(), R | DN, &h), DOSERR_PATH_NOT_FOUND);
  EXPECT_EQ(Int21Open(dir_.c_str(), R | DN, &h), DOSERR_ACCESS);
  Write("T.DBF", "x");
  // Access has three values, 0 to 2, so 3 is invalid; the next line does the same for the share
  // bits, where 0x50 is none of the defined modes.
  EXPECT_EQ(Int21Open(Path("T.DBF").c_str(), 0x03, &h), DOSERR_INVALID_ACCESS);
  EXPECT_EQ(Int21Open(Path("T.DBF").c_str(), 0x50, &h), DOSERR_INVALID_ACCESS);
  // None of the failed opens above may touch the caller's handle variable.
  EXPECT_EQ(h, -1);
  // A read-only file still opens for reading, and its handles lock.
  chmod(HostPath("T.DBF").c_str(), 0444);
  int16_t r;
  if (access(HostPath("T.DBF").c_str(), W_OK) != 0) {  // not when running as root
    EXPECT_EQ(Int21Open(Path("T.DBF").c_str(), RW | DN, &h), DOSERR_ACCESS);
  }
  ASSERT_EQ(Int21Open(Path("T.DBF").c_str(), R | DN, &r), 0);
  // A host write lock needs a descriptor open for writing, which a read-only file does not give an
  // ordinary user; region locks must work on such a handle all the same.
  EXPECT_EQ(Int21LockRegion(r, 0, 1), 0);
  EXPECT_EQ(Int21Close(r), 0);
  // Every handle in use.
  std::vector<int16_t> open;
  uint16_t rc = 0;
  // The bound of 1000 ends the loop even if opens never fail.
  while (rc == 0 && open.size() < 1000) {
    rc = Int21Open(Path("T.DBF").c_str(), R | DN, &h);
    if (rc == 0) open.push_back(h);
  }
  EXPECT_EQ(rc, DOSERR_TOO_MANY_OPEN);
  EXPECT_GE(open.size(), 200u);
  // Handles belong to the process, so keeping these would leave none for the tests that run after
  // this one.
  for (int16_t x : open) Int21Close(x);
}

}  // namespace
