// The open-file table: every file the engine holds open occupies one of 30 slots. When a
// slot is needed and none is free, the least recently used slot that is not busy is closed
// and reused; its owner sees its handle word at -1 and reopens the file on its next use.
// The .DBF of an open table is busy and never taken.
#include <cstring>
#include <vector>

#include "core/dos.h"
#include "memo.h"
#include "table.h"

namespace {

struct FileTable {
  std::vector<FileHandleSlot> slots;
  uint32_t useCounter = 0;
  uint16_t count = 0;       // slots, as the index library reads it
  int16_t restriction = 0;  // nonzero: .MDX tags may use only restriction-marked fields
  bool exists = false;
};
FileTable g_files;

// Closes the files of a table whose .DBF slot is taken (kind 0).
int16_t CloseTableSlot(DbfTable* t) {
  if (Engine().current == t) Engine().current = nullptr;
  int16_t rc = AdxClose(t);
  if (rc != 0) return rc;
  t->recordCount = kCountUnknown;
  if (t->cacheBlockCount != 0 && t->appendsIntoCache) {
    rc = DbfFlushInserts(t);
    if (rc != 0) return rc;
  }
  MemoCloseFile(t);
  if (t->file != -1 && DosCloseFile(t->file) != 0) return DB_CLOSE;
  t->file = -1;
  FileSlotFree(t->fileSlot);
  t->fileSlot = -1;
  return 0;
}

}  // namespace

FileHandleSlot* FileSlot(int16_t slot) {
  if (slot < 0 || static_cast<size_t>(slot) >= g_files.slots.size()) return nullptr;
  return &g_files.slots[slot];
}

int16_t FileTableCreate(uint16_t n) {
  Engine().openList = nullptr;
  if (g_files.exists) {
    int16_t rc = FileTableCloseAll();
    if (rc != 0) return rc;
  }
  g_files.slots.assign(n, FileHandleSlot{});
  g_files.useCounter = 0;
  g_files.count = n;
  g_files.exists = n != 0;
  MdxInit(g_files.slots.data(), &g_files.count, &g_files.useCounter, &g_files.restriction);
  Engine().lockScheme = 0;
  Engine().forceShared = 0;
  return 0;
}

int16_t FileSlotTake() {
  const int victim = FileSlotPick(g_files.slots.data(), g_files.slots.size());
  if (victim < 0) return DB_NO_FILE_SLOT;
  if (g_files.slots[victim].stamp != 0) {
    int16_t rc = FileSlotClose(static_cast<int16_t>(victim));
    if (rc != 0) return rc;
  }
  FileHandleSlot& s = g_files.slots[victim];
  s = FileHandleSlot{};
  s.stamp = ++g_files.useCounter;
  s.busy = 0;
  return static_cast<int16_t>(victim);
}

int16_t FileSlotTakeFor(uint16_t kind, uint16_t busy, void* owner, int16_t* handle) {
  const int16_t slot = FileSlotTake();
  if (slot < 0) return slot;
  FileHandleSlot& s = g_files.slots[slot];
  s.kind = kind;
  s.busy = busy;
  s.owner = owner;
  s.handle = handle;
  return slot;
}

void FileSlotTouch(int16_t slot) {
  if (FileHandleSlot* s = FileSlot(slot)) s->stamp = ++g_files.useCounter;
}

int16_t FileSlotFree(int16_t slot) {
  if (FileHandleSlot* s = FileSlot(slot)) s->stamp = 0;
  return 0;
}

int16_t FileSlotClose(int16_t slot) {
  FileHandleSlot* s = FileSlot(slot);
  if (!s || s->stamp == 0) return 0;
  auto* t = static_cast<DbfTable*>(s->owner);
  if (!t && s->kind != FILE_KIND_OTHER && s->kind != FILE_KIND_WORK) {
    s->stamp = 0;  // taken but never filled in
    return 0;
  }
  switch (s->kind) {
    case FILE_KIND_TABLE:
      return CloseTableSlot(t);
    case FILE_KIND_INDEX:
      return AdxClose(t);
    case FILE_KIND_MEMO:
      return MemoCloseFile(t);
    default:
      if (s->handle && *s->handle >= 0) {
        DosCloseFile(*s->handle);
        *s->handle = -1;
      }
      return 0;
  }
}

int16_t FileTableCloseAll() {
  Engine().current = nullptr;
  for (size_t i = 0; i < g_files.slots.size(); ++i) {
    int16_t rc = FileSlotClose(static_cast<int16_t>(i));
    if (rc != 0) return rc;
  }
  g_files.useCounter = 0;
  return 0;
}

int16_t FileTableCommitAll() {
  // A commit usually covers several changed files (a record, the object and connection
  // rows it updates): their write-back is started for all of them first, so that the
  // disk takes the writes together and each commit below waits less.
  for (FileHandleSlot& s : g_files.slots) {
    if (s.stamp == 0 || s.kind != FILE_KIND_TABLE) continue;
    auto* t = static_cast<DbfTable*>(s.owner);
    if (t->memoFile != -1 && t->memoWritten) DosStartCommitFile(t->memoFile);
    if (t->changedSinceCommit && t->file != -1) DosStartCommitFile(t->file);
  }
  // Every table is committed even after a failure; the first failure is the result, and a
  // file whose flush failed stays marked as changed so that the next commit tries again.
  int16_t result = 0;
  auto note = [&result](int16_t rc) {
    if (result == 0 && rc != 0) result = rc;
  };
  for (FileHandleSlot& s : g_files.slots) {
    if (s.stamp == 0 || s.kind != FILE_KIND_TABLE) continue;
    auto* t = static_cast<DbfTable*>(s.owner);
    if (t->memoFile != -1 && t->memoWritten) {
      if (DosCommitFile(t->memoFile) == 0) t->memoWritten = 0;
      else note(DB_WRITE);
    }
    if (!t->shared && MdxFilesOpen(t)) {
      DbfTable* current = Engine().current;
      DbfSetCurrent(t);
      note(MdxFlush());
      DbfSetCurrent(current);
    }
    if (t->changedSinceCommit && t->file != -1) {
      if (DosCommitFile(t->file) == 0) t->changedSinceCommit = 0;
      else note(DB_WRITE);
    }
  }
  return result;
}

int16_t FileTableFree() {
  int16_t rc = FileTableCloseAll();
  if (rc != 0) return rc;
  g_files.slots.clear();
  g_files.count = 0;
  g_files.exists = false;
  return 0;
}

int16_t DbfEnsureOpen(DbfTable* t) {
  if (t->file != -1) {
    FileSlotTouch(t->fileSlot);
    return 0;
  }
  return DB_NO_CURRENT;
}

void FileTableRestrictFields(bool on) { g_files.restriction = on ? 1 : 0; }
