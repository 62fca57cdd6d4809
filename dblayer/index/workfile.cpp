// Work files and their temporary files (the model is explained in workfile.h).
//
// Window arithmetic, for a work file with capacity c entries of stride bytes:
//   - an append window holds records first .. count (last = all ones) and is written at
//     (first - 1) x stride when it is full or when a read needs the window elsewhere;
//   - a read window holds first .. last: a read of r at or before the old first ends the
//     new window at r (first = max(1, r - c + 1)), any other read starts it at r;
//   - a set wholly in memory is one window over all its records (first 1, last all ones).
// The open-file table closes a work file's handle when it takes its slot (the handle word
// becomes -1); the next use finds state 1 with no handle, counts it as closed and reopens.
#include "index/workfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/dos.h"
#include "dblayer.h"
#include "engine/table.h"
#include "index/bulkbuild.h"
#include "index/keylist.h"
#include "win/clock.h"
#include "win/kernel.h"
#include "win/memory.h"

namespace {

constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr uint32_t kWindowBytes = 4096;
constexpr uint32_t kPiece = 65534;  // largest single transfer

// A work file's number is its index here plus one. The table holds pointers, not entries, because
// the open-file table keeps the address of an entry's handle word, which must not move when the
// vector grows.
std::vector<WorkFileSlot*> g_table;
WorkFileSlot* g_current = nullptr;
// Next number to try for a temporary file name; 0 means not yet seeded from the clock.
uint16_t g_nextUnique = 0;

// Reads the device and inode that tell one file from another at the same path. lstat does not
// follow a symbolic link, so a link fails the regular-file test. On failure the outputs stay
// untouched.
bool Identity(const char* path, uint64_t* device, uint64_t* inode) {
  struct stat st{};
  if (::lstat(LayerHostPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *device = st.st_dev;
  *inode = st.st_ino;
  return true;
}

// True while the path still leads to the file that was created. Deletion and reopening both depend
// on it, so a different file that has taken the name is left alone.
bool SameFile(const WorkTempFile* f) {
  uint64_t d = 0, i = 0;
  return Identity(f->path, &d, &i) && d == f->device && i == f->inode;
}

int16_t CreateFailure(uint16_t dosError) {
  if (dosError == DOSERR_TOO_MANY_OPEN) return DB_TOO_MANY_OPEN;
  if (dosError == DOSERR_ACCESS) return DB_READONLY;
  return DB_NO_WORK_FILE;
}

void FreeWindow(WorkFileSlot* e) {
  WorkFree(e->window);
  e->window = nullptr;
}

// The slot still held by e, or null when the open-file table has given it to another file.
FileHandleSlot* OwnSlot(WorkFileSlot* e) {
  FileHandleSlot* s = FileSlot(e->fileSlot);
  // The kind alone is not enough: the slot may now belong to another work file, so the owner is
  // compared too.
  if (!s || s->stamp == 0 || s->kind != FILE_KIND_WORK || s->owner != e) return nullptr;
  return s;
}

// Gives e an open-file slot for its open handle (kind 1).
int16_t TakeSlot(WorkFileSlot* e, int16_t number) {
  const int16_t slot = FileSlotTake();
  if (slot < 0) return slot;
  FileHandleSlot* s = FileSlot(slot);
  s->kind = FILE_KIND_WORK;
  s->owner = e;
  // Through this pointer the open-file table can set the entry's handle to -1 when it closes the
  // file, which WorkFileSelect then notices.
  s->handle = &e->handle;
  s->number = static_cast<uint16_t>(number);
  e->fileSlot = slot;
  return 0;
}

// Gives the entry an empty append window of whole records, if it has none. With a stride of 100
// the capacity is 40 records, 4000 bytes. A stride above 4096 gives capacity 0; that case and a
// failed allocation set noWindow, so later calls go straight to the file without trying again.
void MakeWindow(WorkFileSlot* e) {
  if (e->window || e->noWindow) return;
  e->windowCapacity = kWindowBytes / e->stride;
  if (e->windowCapacity != 0) e->window = static_cast<uint8_t*>(WorkAlloc(e->windowCapacity * e->stride));
  if (!e->window) {
    e->noWindow = 1;
    e->windowCapacity = 0;
    return;
  }
  // First one past the count means the window is empty and the next append lands at its start.
  e->windowFirst = e->recordCount + 1;
  e->windowLast = kAll;
}

// Writes a dirty append window to the file.
int16_t FlushWindow(WorkFileSlot* e) {
  if (!e->windowDirty) return 0;
  // An append window runs to the last record, so with first 41 and count 60 it holds 20 records,
  // written from offset 40 x stride. The dirty flag falls only after a complete write, so a failed
  // flush can be repeated.
  const uint32_t n = e->recordCount - e->windowFirst + 1;
  int16_t rc = WorkFileWriteAt(e->handle, (e->windowFirst - 1) * e->stride, e->window, n * e->stride);
  if (rc != 0) return rc;
  e->windowDirty = 0;
  return 0;
}

// Moves an in-memory set into a new temporary file and shrinks its window to 4 KB.
int16_t SpillToFile(WorkFileSlot* e, int16_t number) {
  int16_t rc = WorkFileCreate(&e->handle, &e->unique, &e->file);
  if (rc != 0) return rc;
  e->fileMade = 1;
  const uint32_t bytes = e->recordCount * e->stride;
  for (uint32_t at = 0; at < bytes && rc == 0;) {
    // Each piece is a whole number of records below the transfer limit: with a stride of 100, 655
    // records or 65500 bytes. An empty set writes nothing.
    const uint32_t n = std::min(bytes - at, kPiece / e->stride * e->stride);
    rc = WorkFileWriteAt(e->handle, at, e->window + at, n);
    at += n;
  }
  if (rc == 0) rc = TakeSlot(e, number);
  // The window is still whole here and the state still WORK_MEMORY, so after a failure the set
  // goes on living in memory. Clearing fileMade and the numbers keeps a later drop from deleting
  // the file again.
  if (rc != 0) {
    WorkFileDelete(e->handle, e->unique, &e->file);
    e->handle = e->unique = -1;
    e->fileMade = 0;
    return rc;
  }
  e->state = WORK_OPEN;
  e->windowDirty = 0;
  const uint32_t capacity = kWindowBytes / e->stride;
  uint8_t* small = capacity && !e->noWindow ? static_cast<uint8_t*>(WorkAlloc(capacity * e->stride)) : nullptr;
  // The large window is released only now that every record is in the file. The new window's range
  // is not set here; WorkFileAppend does that after the call.
  FreeWindow(e);
  e->window = small;
  e->windowCapacity = small ? capacity : 0;
  e->noWindow = small ? 0 : 1;
  return 0;
}

}  // namespace

// ----- temporary files -----

void* WorkAlloc(uint32_t n) {
  HGLOBAL h = GlobalAlloc(GHND, n);
  return h ? GlobalLock(h) : nullptr;
}

// Callers keep only the pointer, so the global handle is recovered from it. Null is accepted.
void WorkFree(void* p) {
  if (p) GlobalFree(GlobalHandle(p));
}

// Creates a new temporary file and records its identity. Handle and unique number are -1 unless it
// succeeds, and *file is written only on success.
int16_t WorkFileCreate(int16_t* handle, int16_t* unique, WorkTempFile* file) {
  *handle = -1;
  *unique = -1;
  // The low bit is forced on so that the seed cannot be 0, the value for "not seeded".
  if (g_nextUnique == 0) g_nextUnique = static_cast<uint16_t>(GetTickCount() | 1);
  for (uint32_t tries = 0; tries < 0xFFFF; ++tries) {
    const uint16_t n = g_nextUnique++;
    // Number 0 is skipped as well, because it would make GetTempFileName choose a number and
    // create the file itself. Any other number only forms the name, and the create call below
    // finds out whether it is taken.
    if (n == 0 || n == 0xFFFF) continue;  // 0xFFFF would read as -1, "no file"
    char path[145] = {};
    if (GetTempFileName(0, "MRD", n, path) == 0) return DB_NO_WORK_FILE;
    int16_t h = -1;
    const uint16_t err = Int21CreateNew(path, DOS_READWRITE | DOS_DENY_ALL | DOS_CREATE_PRIVATE, &h);
    if (err == DOSERR_EXISTS) continue;
    if (err != 0) return CreateFailure(err);
    WorkTempFile made;
    std::strncpy(made.path, path, sizeof made.path - 1);
    // Without a recorded identity the file could never pass SameFile again, neither for reopening
    // nor for deletion, so it is removed at once.
    if (!Identity(path, &made.device, &made.inode)) {
      DosCloseFile(h);
      DosDeleteFile(path);
      return DB_NO_WORK_FILE;
    }
    *file = made;
    *handle = h;
    *unique = static_cast<int16_t>(n);
    return 0;
  }
  return DB_NO_WORK_FILE;
}

// Closes the handle before deleting the file. Either step is skipped when its number is -1, and
// the answer is 0 even when the file could not be deleted.
int16_t WorkFileDelete(int16_t handle, int16_t unique, const WorkTempFile* file) {
  if (handle != -1) DosCloseFile(handle);
  if (unique != -1 && file && SameFile(file)) DosDeleteFile(file->path);
  return 0;
}

// Checks the identity on both sides of the open, the first time so that a foreign file is not
// opened at all. *handle changes only on success.
int16_t WorkFileReopen(const WorkTempFile* file, int16_t* handle) {
  if (!SameFile(file)) return DB_NO_WORK_FILE;
  int16_t h = -1;
  const uint16_t err = DosOpenFile(file->path, DOS_READWRITE | DOS_DENY_NONE, &h);
  if (err != 0) return err == DOSERR_TOO_MANY_OPEN ? DB_TOO_MANY_OPEN : DB_NO_WORK_FILE;
  if (!SameFile(file)) {  // replaced while it was being opened
    DosCloseFile(h);
    return DB_NO_WORK_FILE;
  }
  *handle = h;
  return 0;
}

int16_t WorkFileWriteAt(int16_t handle, uint32_t offset, const void* data, uint32_t n) {
  uint32_t pos = 0, put = 0;
  if (DosSeekFile(handle, offset, &pos) != 0 || pos != offset) return WORK_WRITE;
  // A DOS write of zero bytes would cut or extend the file at the current position, so it is not
  // issued. A short write, as on a full disk, counts as a failure.
  if (n != 0 && (DosWriteFile(handle, data, n, &put) != 0 || put != n)) return WORK_WRITE;
  return 0;
}

int16_t WorkFileReadAt(int16_t handle, uint32_t offset, void* data, uint32_t n) {
  uint32_t pos = 0, got = 0;
  if (DosSeekFile(handle, offset, &pos) != 0 || pos != offset) return DB_INDEX_PAGE;
  // A short read is a failure too, so callers must ask only for bytes that have been written.
  if (DosReadFile(handle, data, n, &got) != 0 || got != n) return DB_INDEX_PAGE;
  return 0;
}

// ----- work files -----

int16_t WorkFileNew(int16_t* number, WorkFileSlot** entry) {
  size_t i = 0;
  while (i < g_table.size() && g_table[i]->state != WORK_FREE) ++i;
  if (i == g_table.size()) {
    // Numbers are signed 16-bit values from 1, so the table stops at 32767 entries.
    if (g_table.size() >= 0x7FFF) return DB_NO_MEMORY;
    auto* e = static_cast<WorkFileSlot*>(DbAlloc(sizeof(WorkFileSlot)));
    if (!e) return DB_NO_MEMORY;
    g_table.push_back(e);
  }
  WorkFileSlot* e = g_table[i];
  *e = WorkFileSlot{};
  e->handle = e->unique = e->fileSlot = -1;
  // Reserving the entry keeps its number from being given out again before the first append or
  // WorkFileAdopt fills it.
  e->state = WORK_RESERVED;
  *number = static_cast<int16_t>(i + 1);
  if (entry) *entry = e;
  return 0;
}

// Checks only the range: the entry of a free number is returned as well, so callers must look at
// its state.
WorkFileSlot* WorkFileEntry(int16_t n) {
  if (n < 1 || static_cast<size_t>(n) > g_table.size()) return nullptr;
  return g_table[n - 1];
}

uint16_t WorkFileCount() {
  uint16_t used = 0;
  for (const WorkFileSlot* e : g_table) used += e->state != WORK_FREE;
  return used;
}

// Makes a work file ready for transfers; the read, write and append calls all start here. Only a
// file-backed set needs work. Its window stays in memory while the handle is closed, so unwritten
// appends survive until the reopen.
int16_t WorkFileSelect(int16_t n) {
  WorkFileSlot* e = WorkFileEntry(n);
  if (!e) return WORK_BAD_NUMBER;
  g_current = e;
  if (e->state == WORK_OPEN && e->handle == -1) e->state = WORK_CLOSED;  // its slot was closed
  if (e->state == WORK_CLOSED) {
    if (OwnSlot(e)) FileSlotFree(e->fileSlot);  // closed but not yet given to another file
    e->fileSlot = -1;
    int16_t rc = WorkFileReopen(&e->file, &e->handle);
    // The state stays WORK_CLOSED on this failure and the next, so a later call tries the reopen
    // again.
    if (rc != 0) return rc;
    rc = TakeSlot(e, n);
    if (rc != 0) {
      // A handle without a slot would be unknown to the open-file table, which could then not
      // close it when handles run short.
      DosCloseFile(e->handle);
      e->handle = -1;
      return rc;
    }
    e->state = WORK_OPEN;
  } else if (e->state == WORK_OPEN) {
    if (OwnSlot(e)) FileSlotTouch(e->fileSlot);
  }
  return 0;
}

// Releases everything the number owns and frees it. Slot, file and window must go before the entry
// is reset, since the reset wipes the values that lead to them. Dropping a number that is already
// free does no harm.
int16_t WorkFileDrop(int16_t n) {
  WorkFileSlot* e = WorkFileEntry(n);
  if (!e) return WORK_BAD_NUMBER;
  if (g_current == e) g_current = nullptr;
  if (e->state == WORK_OPEN || e->state == WORK_CLOSED || e->fileMade) {
    if (OwnSlot(e)) FileSlotFree(e->fileSlot);
    WorkFileDelete(e->handle, e->unique, &e->file);
  }
  FreeWindow(e);
  *e = WorkFileSlot{};
  e->handle = e->unique = e->fileSlot = -1;
  // Only the last entry can leave the table, because removing another would renumber those behind
  // it. The first three entries are kept for reuse.
  if (static_cast<size_t>(n) == g_table.size() && g_table.size() > 3) {
    DbFree(e);
    g_table.pop_back();
  }
  return 0;
}

// Unlike WorkFileDrop, answers 0 even for a bad number.
int16_t WorkFileRemove(int16_t n) {
  WorkFileDrop(n);
  return 0;
}

int16_t WorkFileRead(int16_t n, uint32_t r, void* out) {
  int16_t rc = WorkFileSelect(n);
  if (rc != 0) return rc;
  WorkFileSlot* e = g_table[n - 1];
  if (r < 1 || r > e->recordCount) return WORK_RECNO;
  if (e->state != WORK_MEMORY) MakeWindow(e);
  if (!e->window) return WorkFileReadAt(e->handle, (r - 1) * e->stride, out, e->recordSize);
  // An append window has no upper limit of its own; the check against recordCount above keeps r
  // inside it.
  if (r < e->windowFirst || r > e->windowLast) {
    // The buffer is about to be overwritten, so pending appends go to the file first. If that
    // fails, the window and its records stay as they were.
    rc = FlushWindow(e);
    if (rc != 0) return rc;
    uint32_t first = r;
    // With a capacity of 40 and a window starting at 81, reading 50 loads 11 to 50, which suits a
    // backward scan; reading 30 loads 1 to 40. A forward miss at 121 loads 121 to 160, or up to
    // the last record.
    if (r <= e->windowFirst) first = r > e->windowCapacity ? r - e->windowCapacity + 1 : 1;
    const uint32_t last = std::min(first + e->windowCapacity - 1, e->recordCount);
    e->windowFirst = first;
    e->windowLast = last;
    rc = WorkFileReadAt(e->handle, (first - 1) * e->stride, e->window, (last - first + 1) * e->stride);
    if (rc != 0) {
      e->windowFirst = e->recordCount + 1;  // nothing valid in the window
      e->windowLast = kAll;
      return rc;
    }
  }
  std::memcpy(out, e->window + (r - e->windowFirst) * e->stride, e->recordSize);
  return 0;
}

// Replaces an existing record; it cannot extend the set. A file-backed set is written through at
// once, so window and file agree without marking the window dirty. The key part behind the record
// is left alone.
int16_t WorkFileWrite(int16_t n, uint32_t r, const void* in) {
  int16_t rc = WorkFileSelect(n);
  if (rc != 0) return rc;
  WorkFileSlot* e = g_table[n - 1];
  if (r < 1 || r > e->recordCount) return WORK_RECNO;
  if (e->window && r >= e->windowFirst && r <= e->windowLast)
    std::memcpy(e->window + (r - e->windowFirst) * e->stride, in, e->recordSize);
  if (e->state == WORK_OPEN) return WorkFileWriteAt(e->handle, (r - 1) * e->stride, in, e->recordSize);
  return 0;
}

int16_t WorkFileAppend(int16_t n, uint32_t* r, const void* in) {
  int16_t rc = WorkFileSelect(n);
  if (rc != 0) return rc;
  WorkFileSlot* e = g_table[n - 1];
  if (e->state == WORK_RESERVED) {
    // The creator must set the sizes in the entry before the first append, as the stride is a
    // divisor in the window arithmetic.
    if (e->stride == 0) return DB_BAD_ARG;
    e->state = WORK_MEMORY;
  }
  MakeWindow(e);
  if (!e->window && e->state == WORK_MEMORY) {
    rc = SpillToFile(e, n);  // no memory at all: the set lives in its file from the start
    if (rc != 0) return rc;
  }
  if (e->window) {
    // Nothing is lost: a read window was loaded from the file, and changes to it were written
    // through.
    if (e->windowLast != kAll) {  // a read window: drop its records
      e->windowFirst = e->recordCount + 1;
      e->windowLast = kAll;
    }
    // With capacity 40, first 1 and count 40 the window is full, so record 41 forces a spill or a
    // flush and becomes the first of the emptied window.
    if (e->recordCount - e->windowFirst + 1 >= e->windowCapacity) {
      if (e->state == WORK_MEMORY) {
        rc = SpillToFile(e, n);
      } else {
        rc = FlushWindow(e);
      }
      if (rc != 0) return rc;
      e->windowFirst = e->recordCount + 1;
      e->windowLast = kAll;
    }
  }
  // Tested again because SpillToFile may have failed to get a small window, in which case the
  // record goes directly to the file.
  if (e->window) {
    uint8_t* at = e->window + (e->recordCount + 1 - e->windowFirst) * e->stride;
    std::memcpy(at, in, e->recordSize);
    // The rest of the stride is zeroed so that no bytes of an earlier record reach the file, and
    // the flush writes whole strides.
    std::memset(at + e->recordSize, 0, e->stride - e->recordSize);
    e->windowDirty = e->state == WORK_OPEN;
  } else {
    // The count grows only after this write succeeds, so a failed append leaves the set at its old
    // length.
    rc = WorkFileWriteAt(e->handle, e->recordCount * e->stride, in, e->recordSize);
    if (rc != 0) return rc;
  }
  *r = ++e->recordCount;
  return 0;
}

int16_t WorkFileCloseAll() {
  // Runs downward because a drop may shorten the table: with five entries, 5 and 4 are removed and
  // 3 to 1 remain, to be freed by the next loop.
  for (size_t i = g_table.size(); i > 0; --i) WorkFileDrop(static_cast<int16_t>(i));
  for (WorkFileSlot* e : g_table) DbFree(e);
  g_table.clear();
  g_current = nullptr;
  return 0;
}

// Hands a finished result to a reserved number. Ownership passes in every case: if the number is
// unsuitable, the result's memory and file are released here.
int16_t WorkFileAdopt(int16_t n, WorkFileResult* result) {
  WorkFileSlot* e = WorkFileEntry(n);
  if (!e || e->state != WORK_RESERVED) {
    WorkFree(result->memory);
    WorkFileDelete(result->handle, result->unique, &result->file);
    return WORK_BAD_NUMBER;
  }
  e->recordSize = result->recordSize;
  e->keyPartSize = result->keyPartSize;
  e->stride = static_cast<uint16_t>(result->recordSize + result->keyPartSize);
  e->recordCount = result->count;
  if (result->memory) {
    // The range set below is that of an append window, so a set in memory can still grow until
    // memoryEntries is reached and then spills.
    e->window = result->memory;
    e->windowCapacity = result->memoryEntries;
    e->windowFirst = 1;
    e->windowLast = kAll;
    e->state = WORK_MEMORY;
    return 0;
  }
  e->handle = result->handle;
  e->unique = result->unique;
  e->file = result->file;
  e->fileMade = 1;
  e->state = WORK_OPEN;
  // If no slot is free, the entry already holds the handle and file, so the caller's WorkFileDrop
  // can close and delete them.
  return TakeSlot(e, n);
}

namespace {

// Frees a build and deletes what it made; answers rc.
int16_t SortFailed(IdxBuildState* build, int16_t number, int16_t rc) {
  IdxBuildFree(build);
  WorkFileDrop(number);
  return rc;
}

}  // namespace

// Pulls pairs from source until it answers above 0, the end; below 0 is an error that ends the
// sort. *number is set only on success.
int16_t WorkFileSort(WorkPairSource source, void* context, uint16_t keyLength, uint16_t dataLength,
                     int16_t* number) {
  int16_t n = 0;
  int16_t rc = WorkFileNew(&n, nullptr);
  if (rc != 0) return rc;
  IdxBuildState* build = nullptr;
  BtreeKey key;  // compared byte by byte
  // Key types above 8 mean raw bytes, with the length as type - 9: a 12-byte key gets type 21.
  key.type = static_cast<int16_t>(9 + keyLength);
  key.length = keyLength;
  rc = IdxBuildBegin(n, nullptr, key, -1, static_cast<uint16_t>(keyLength + dataLength), 50000, &build);
  if (rc != 0) return SortFailed(nullptr, n, rc);
  for (;;) {
    const uint8_t* k = nullptr;
    const uint8_t* d = nullptr;
    rc = source(context, &k, &d);
    if (rc > 0) break;
    if (rc < 0) return SortFailed(build, n, rc);
    rc = IdxBuildAddKey(build, k, d);
    if (rc != 0) return SortFailed(build, n, rc);
  }
  rc = IdxBuildWriteTree(build);
  if (rc != 0) return SortFailed(build, n, rc);
  rc = IdxBuildDetach(build, n);
  // After the detach call the build is no longer touched, whether it succeeded or not; only the
  // number is dropped.
  if (rc != 0) {
    WorkFileDrop(n);
    return rc;
  }
  *number = n;
  return 0;
}

// Collects the pairs in a key list and turns it into a work file. The number is reserved only
// after the source has ended, so an earlier failure has just the list to free.
int16_t WorkFileFromKeyList(WorkPairSource source, void* context, uint16_t keyLength, uint16_t dataLength,
                            int16_t* number) {
  KeyList* list = nullptr;
  int16_t rc = KeyListCreate(keyLength, static_cast<uint16_t>(keyLength + dataLength), &list);
  if (rc != 0) return rc;
  for (;;) {
    const uint8_t* k = nullptr;
    const uint8_t* d = nullptr;
    rc = source(context, &k, &d);
    if (rc == 0) rc = KeyListAppend(list, k, d);
    if (rc > 0) break;
    if (rc < 0) {
      KeyListFree(list);
      return rc;
    }
  }
  int16_t n = 0;
  if ((rc = WorkFileNew(&n, nullptr)) != 0) {
    KeyListFree(list);
    return rc;
  }
  // As with the detach in WorkFileSort, the list is not used again after this call, even on
  // failure.
  if ((rc = KeyListFinish(list, n)) != 0) {
    WorkFileDrop(n);
    return rc;
  }
  *number = n;
  return 0;
}
