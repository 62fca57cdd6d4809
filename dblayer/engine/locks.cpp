// Region locking: the byte-range lock protocol that every program sharing a table follows.
//
// All locks are taken on the table's .DBF handle. Most regions are semaphores far beyond
// the end of any real file. Offsets (H header length, R record length, n record number):
//
//   region          scheme 0                      scheme 1
//   header          0x0FFFFFFF, 1                 0xEFFFFFFE, 2 (= read + append bytes)
//   read            0x0FFFFFFF, 1                 0xEFFFFFFE, 1
//   append          0x0FFFFFFF, 1                 0xEFFFFFFF, 1
//   all records     H, 0x0FFFFFFF - H             0xB46535FE, 1,000,000,000
//   record n        H + (n-1) R, R                0xEFFFFFFE - n, 1
//   table           0xF1000000, 8192              same
//   sequence        0xF2000000, 1                 same
//
// In scheme 0 the header, read and append regions are one byte, so holding one of them
// satisfies a request for another. Every failure is -3; a refused lock is retried every
// 0.3 s until DbLockTimeout (hundredths) has passed.
#include "core/dos.h"
#include "table.h"

namespace {

constexpr uint32_t kMidnight = 8640000;

struct Region {
  uint32_t offset;
  uint32_t length;
};

Region HeaderRegion(const DbfTable* t) {
  return t->lockScheme == 1 ? Region{0xEFFFFFFEu, 2} : Region{0x0FFFFFFFu, 1};
}
Region ReadRegion(const DbfTable* t) {
  return t->lockScheme == 1 ? Region{0xEFFFFFFEu, 1} : Region{0x0FFFFFFFu, 1};
}
Region AppendRegion(const DbfTable* t) {
  return t->lockScheme == 1 ? Region{0xEFFFFFFFu, 1} : Region{0x0FFFFFFFu, 1};
}
Region AllRecordsRegion(const DbfTable* t) {
  return t->lockScheme == 1 ? Region{0xB46535FEu, 1000000000u}
                            : Region{t->headerLength, 0x0FFFFFFFu - t->headerLength};
}
Region RecordRegion(const DbfTable* t, uint32_t n) {
  if (t->lockScheme == 1) return Region{0xEFFFFFFEu - n, 1};
  return Region{t->headerLength + (n - 1) * static_cast<uint32_t>(t->recordLength), t->recordLength};
}
constexpr Region kTableRegion{0xF1000000u, 8192};
constexpr Region kSequenceRegion{0xF2000000u, 1};

int16_t Lock(const Region& r) {
  return LockRegionRetry(Engine().current->file, r.offset, r.length) == 0 ? 0 : DB_SHARING;
}
int16_t Unlock(const Region& r) {
  return DosUnlockRegion(Engine().current->file, r.offset, r.length) == 0 ? 0 : DB_SHARING;
}

// Takes region r; with waitForRecords only at a moment when no other program holds any
// record lock of the table (the all-records region is taken around it).
int16_t LockWaiting(const Region& r, int16_t waitForRecords) {
  DbfTable* t = Engine().current;
  if (!waitForRecords) return Lock(r);
  Region all = AllRecordsRegion(t);
  if (Lock(all) != 0) return DB_SHARING;
  int16_t rc = Lock(r);
  Unlock(all);
  return rc;
}

}  // namespace

uint16_t LockRegionRetry(int16_t file, uint32_t offset, uint32_t length) {
  if (length == 0) return 0;
  bool started = false;
  uint32_t start = 0;
  for (;;) {
    uint16_t rc = DosLockRegion(file, offset, length);
    if (rc == 0) return 0;
    if (rc != DOSERR_LOCK) return rc;
    DosDelay(30);
    if (!started) {
      start = DosTimeHundredths();
      started = true;
    }
    uint32_t now = DosTimeHundredths();
    if (now < start) now += kMidnight;
    if (static_cast<int64_t>(now - start) >= DbLockTimeout) return DOSERR_LOCK;
  }
}

int16_t LockHeaderRegion(int16_t waitForRecords) {
  DbfTable* t = Engine().current;
  int16_t rc = LockWaiting(HeaderRegion(t), waitForRecords);
  if (rc == 0) t->lockState = LOCKSTATE_READ | LOCKSTATE_APPEND;
  return rc;
}

int16_t UnlockHeaderRegion() {
  DbfTable* t = Engine().current;
  int16_t rc = Unlock(HeaderRegion(t));
  t->lockState = 0;
  return rc;
}

namespace {

// The read and append regions: bit is this one's state bit, other the other's. In scheme 0
// both are one byte, so holding either satisfies a request for the other and the byte is
// released only when neither is held any more.
int16_t LockStateRegion(uint16_t bit, uint16_t other, const Region& r, int16_t waitForRecords) {
  DbfTable* t = Engine().current;
  if (t->lockState & bit) return 0;
  if (t->lockScheme != 1 && (t->lockState & other)) return 0;
  int16_t rc = LockWaiting(r, waitForRecords);
  if (rc == 0) t->lockState |= bit;
  return rc;
}

int16_t UnlockStateRegion(uint16_t bit, uint16_t other, const Region& r) {
  DbfTable* t = Engine().current;
  if (!(t->lockState & bit)) return 0;
  t->lockState &= static_cast<uint16_t>(~bit);
  if (t->lockScheme != 1 && (t->lockState & other)) return 0;
  return Unlock(r);
}

}  // namespace

int16_t LockReadRegion(int16_t waitForRecords) {
  DbfTable* t = Engine().current;
  return LockStateRegion(LOCKSTATE_READ, LOCKSTATE_APPEND, ReadRegion(t), waitForRecords);
}

int16_t UnlockReadRegion() {
  DbfTable* t = Engine().current;
  return UnlockStateRegion(LOCKSTATE_READ, LOCKSTATE_APPEND, ReadRegion(t));
}

int16_t LockAppendRegion() {
  DbfTable* t = Engine().current;
  return LockStateRegion(LOCKSTATE_APPEND, LOCKSTATE_READ, AppendRegion(t), 0);
}

int16_t UnlockAppendRegion() {
  DbfTable* t = Engine().current;
  return UnlockStateRegion(LOCKSTATE_APPEND, LOCKSTATE_READ, AppendRegion(t));
}

int16_t LockRecordRegion(uint32_t recno) {
  DbfTable* t = Engine().current;
  Region r = RecordRegion(t, recno);
  if (Lock(r) != 0) return DB_SHARING;
  if (t->lockState == 0) {
    // Only lock a record at a moment when no other program is inside a read or header
    // operation.
    Region read = ReadRegion(t);
    if (Lock(read) != 0) {
      Unlock(r);
      return DB_SHARING;
    }
    Unlock(read);
  }
  t->lockedRecord = recno;
  return 0;
}

int16_t UnlockRecordRegion(uint32_t recno) {
  DbfTable* t = Engine().current;
  int16_t rc = Unlock(RecordRegion(t, recno));
  if (t->lockedRecord == recno) t->lockedRecord = 0;
  return rc;
}

int16_t LockTableRegion() {
  int16_t rc = Lock(kTableRegion);
  if (rc == 0) Engine().current->tableLockHeld = 1;
  return rc;
}

int16_t UnlockTableRegion() {
  int16_t rc = Unlock(kTableRegion);
  Engine().current->tableLockHeld = 0;
  return rc;
}

int16_t LockSequenceRegion() { return Lock(kSequenceRegion); }
int16_t UnlockSequenceRegion() { return Unlock(kSequenceRegion); }
