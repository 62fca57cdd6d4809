// The region-lock protocol: the exact regions of both lock schemes, waiting for another
// program's lock until the time-out (-3 in the engine, -999 at the public interface),
// between two processes and between two handles of one process.
#include <sys/wait.h>
#include <unistd.h>

#include "core/dos.h"
#include "engine/table.h"
#include "fixture.h"
#include "win/clock.h"
#include "win/paths.h"

namespace {

class LocksTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    WinClockUseVirtual();
  }
  void TearDown() override {
    if (h_) DbCloseTable(h_);
    if (other_ != -1) DosCloseFile(other_);
    WinClockUseReal();
    LayerTest::TearDown();
  }
  // Logs in with the scheme's text and shared mode forced, creates a table of 3 records.
  void Start(const char* scheme) {
    const int force = 1;
    uint32_t login = 0;
    ASSERT_EQ(DbLogin(1, scheme, nullptr, &force, 0, &login), 0);
    h_ = Create("SHARED", 1, {Field("N", DB_FT_NUMBER, 4)});
    ASSERT_NE(h_, nullptr);
    std::vector<uint8_t> rec(h_->valueRecordSize);
    for (int i = 1; i <= 3; ++i) {
      DbSetValueNumber(rec.data(), h_->fields[0], i);
      ASSERT_EQ(DbInsertRecord(h_, rec.data()), 0);
    }
    // A second handle on the file: another program, as far as the locks are concerned.
    ASSERT_EQ(DosOpenFile(WinHostPath(h_->path).c_str(), DOS_READWRITE | DOS_DENY_NONE, &other_), 0);
  }
  int64_t Elapsed(int64_t since) const { return WinClockNowMs() - since; }
  std::vector<uint8_t> Record(uint32_t n) {
    std::vector<uint8_t> rec(h_->valueRecordSize);
    DbSetValueRecno(rec.data(), n);
    DbSetValueNumber(rec.data(), h_->fields[0], 42);
    return rec;
  }
  TableHandle* h_ = nullptr;
  int16_t other_ = -1;
};

TEST_F(LocksTest, ATableOnANetworkDriveIsShared) {
  uint32_t login = 0;
  ASSERT_EQ(DbLogin(1, "4", nullptr, nullptr, 0, &login), 0);
  setenv("BRISLE_DRIVETYPE_C", "remote", 1);
  h_ = Create("NET", 1, {Field("N", DB_FT_NUMBER, 4)});
  unsetenv("BRISLE_DRIVETYPE_C");
  ASSERT_NE(h_, nullptr);
  EXPECT_EQ(static_cast<DbfTable*>(h_)->shared, 1);
  EXPECT_EQ(DbIsLocal(h_), 0);
  DbCloseTable(h_);
  h_ = Create("LOCAL", 1, {Field("N", DB_FT_NUMBER, 4)});
  EXPECT_EQ(DbIsLocal(h_), 1);
  DbCloseTable(h_);
  // FoxPro tables and a login without a level never share.
  ASSERT_EQ(DbLogin(1, "x", nullptr, &login, 0, &login), 0);
  h_ = Create("NONE", 1, {Field("N", DB_FT_NUMBER, 4)});
  EXPECT_EQ(DbIsLocal(h_), 1);
}

TEST_F(LocksTest, SchemeOneRegionsAreSemaphoresBeyondTheFile) {
  Start("4");
  auto* t = static_cast<DbfTable*>(h_);
  ASSERT_EQ(t->shared, 1);
  ASSERT_EQ(t->lockScheme, 1);
  // A record locked by ReadRecord holds exactly the byte 0xEFFFFFFE - n.
  uint16_t count = 1;
  const uint32_t two = 2;
  std::vector<uint8_t> rec(h_->valueRecordSize);
  ASSERT_EQ(DbReadRecord(h_, &count, &two, rec.data(), 1), 0);
  EXPECT_EQ(DosLockRegion(other_, 0xEFFFFFFEu - 2, 1), DOSERR_LOCK);
  EXPECT_EQ(DosLockRegion(other_, 0xEFFFFFFEu - 3, 1), 0);
  EXPECT_EQ(DosUnlockRegion(other_, 0xEFFFFFFEu - 3, 1), 0);
  EXPECT_EQ(DosLockRegion(other_, 0xEFFFFFFEu - 1, 1), 0);
  EXPECT_EQ(DosUnlockRegion(other_, 0xEFFFFFFEu - 1, 1), 0);
  ASSERT_EQ(DbUnlockRecord(h_), 0);
  EXPECT_EQ(DosLockRegion(other_, 0xEFFFFFFEu - 2, 1), 0);
  EXPECT_EQ(DosUnlockRegion(other_, 0xEFFFFFFEu - 2, 1), 0);
  // Nothing stays held after an append: the append, record and read regions are free.
  std::vector<uint8_t> more = Record(0);
  ASSERT_EQ(DbInsertRecord(h_, more.data()), 0);
  EXPECT_EQ(DosLockRegion(other_, 0xEFFFFFFEu - 4, 0x11000000u), 0);
  EXPECT_EQ(DosUnlockRegion(other_, 0xEFFFFFFEu - 4, 0x11000000u), 0);
}

TEST_F(LocksTest, ALockHeldElsewhereEndsInCancelAfterTheTimeout) {
  Start("4");
  struct Case {
    uint32_t offset;  // region held by the other handle
    const char* what;
  } cases[] = {{0xEFFFFFFFu, "append"}, {0xEFFFFFFEu - 2, "record 2"}};
  for (const Case& c : cases) {
    ASSERT_EQ(DosLockRegion(other_, c.offset, 1), 0);
    std::vector<uint8_t> rec = Record(2);
    int64_t start = WinClockNowMs();
    int16_t rc = c.offset == 0xEFFFFFFFu ? DbInsertRecord(h_, rec.data()) : DbModifyRecord(h_, rec.data());
    EXPECT_EQ(rc, DB_CANCELLED) << c.what;
    EXPECT_GE(Elapsed(start), 5000) << c.what;
    EXPECT_LT(Elapsed(start), 6000) << c.what;
    EXPECT_EQ(DbLockTimeout, 500);
    ASSERT_EQ(DosUnlockRegion(other_, c.offset, 1), 0);
    rc = c.offset == 0xEFFFFFFFu ? DbInsertRecord(h_, rec.data()) : DbModifyRecord(h_, rec.data());
    EXPECT_EQ(rc, 0) << c.what;
  }
  // Inside the engine the same conflict is -3; a time-out of 0 gives one wait of 0.3 s.
  ASSERT_EQ(DosLockRegion(other_, 0xEFFFFFFEu - 1, 1), 0);
  DbfSetCurrent(static_cast<DbfTable*>(h_));
  DbLockTimeout = 0;
  int64_t start = WinClockNowMs();
  EXPECT_EQ(LockRecordRegion(1), DB_SHARING);
  EXPECT_GE(Elapsed(start), 300);
  EXPECT_LT(Elapsed(start), 400);
  DbLockTimeout = 500;
}

TEST_F(LocksTest, SchemeZeroLocksTheRecordBytesAndReadsWaitForThem) {
  Start("3");
  auto* t = static_cast<DbfTable*>(h_);
  ASSERT_EQ(t->lockScheme, 0);
  const uint32_t record1 = t->headerLength;
  // The other program holds record 1's bytes: reading it waits, then gives up.
  ASSERT_EQ(DosLockRegion(other_, record1, t->recordLength), 0);
  std::vector<uint8_t> buf(3 * h_->valueRecordSize);
  uint16_t count = 3;
  int64_t start = WinClockNowMs();
  EXPECT_EQ(DbReadFirst(h_, 0, &count, buf.data()), DB_CANCELLED);
  EXPECT_GE(Elapsed(start), 4990);  // measured in hundredths
  ASSERT_EQ(DosUnlockRegion(other_, record1, t->recordLength), 0);
  count = 3;
  EXPECT_EQ(DbReadFirst(h_, 0, &count, buf.data()), 0);
  EXPECT_EQ(count, 3);
  // Header, read and append regions are one byte in scheme 0.
  ASSERT_EQ(DosLockRegion(other_, 0x0FFFFFFFu, 1), 0);
  std::vector<uint8_t> rec = Record(0);
  EXPECT_EQ(DbInsertRecord(h_, rec.data()), DB_CANCELLED);
  ASSERT_EQ(DosUnlockRegion(other_, 0x0FFFFFFFu, 1), 0);
}

TEST_F(LocksTest, ASecondProcessWaitsForTheRecordLock) {
  Start("4");
  uint16_t count = 1;
  const uint32_t one = 1;
  std::vector<uint8_t> rec(h_->valueRecordSize);
  ASSERT_EQ(DbReadRecord(h_, &count, &one, rec.data(), 1), 0);  // record 1 stays locked
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  const std::string path = WinHostPath(h_->path);
  pid_t pid = fork();
  if (pid == 0) {
    // The other program: its own handle, the protocol's record lock, on its own clock.
    int16_t h = -1;
    char result = 'x';
    if (DosOpenFile(path.c_str(), DOS_READWRITE | DOS_DENY_NONE, &h) == 0) {
      DbfTable other = *static_cast<DbfTable*>(h_);
      other.file = h;
      other.lockState = 0;
      DbfSetCurrent(&other);
      result = LockRecordRegion(1) == DB_SHARING ? '3' : 'y';
      if (write(toParent[1], &result, 1) != 1) _exit(2);
      if (read(toChild[0], &result, 1) != 1) _exit(2);
      result = LockRecordRegion(1) == 0 ? '0' : 'z';
    }
    if (write(toParent[1], &result, 1) != 1) _exit(2);
    _exit(0);
  }
  char got = 0;
  ASSERT_EQ(read(toParent[0], &got, 1), 1);
  EXPECT_EQ(got, '3');  // waited out the time-out, then -3
  ASSERT_EQ(DbUnlockRecord(h_), 0);
  ASSERT_EQ(write(toChild[1], "go", 1), 1);
  ASSERT_EQ(read(toParent[0], &got, 1), 1);
  EXPECT_EQ(got, '0');  // granted once released
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
