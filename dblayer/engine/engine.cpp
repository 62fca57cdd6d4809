// The built-in engine's table-level entries: type records, login options, field-name
// checks, create, open (sharing one block per file), close, delete, rename, record count,
// same-table test, table options and the entries that reach the companion index.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>

#include "core/dos.h"
#include "core/host.h"
#include "core/le.h"
#include "core/registry.h"
#include "core/text.h"
#include "index/adxfile.h"
#include "dbf.h"
#include "index/workfile.h"
#include "memo.h"
#include "password.h"
#include "table.h"
#include "win/module.h"


// Hands out the one EngineState and carries a table through its life. Create and open fill a
// DbfTable block and pass it to DbfCreateFile or DbfOpenFile, while a second open of the same file
// returns the existing block with useCount raised. Close, delete, rename and record count begin
// with CurrentOrFail, because DbfFlushHeader takes no argument and needs the right table to be
// current. Close and delete give up one use; the last one flushes the header and ends in
// FreeBlock, after which the handle is dead. The type records and name checks work on the caller's
// memory and need no open table.
EngineState& Engine() {
  static EngineState state;
  return state;
}

namespace {

// Longest path without its terminator; the 145-byte local buffers below hold exactly this plus the
// nul.
constexpr size_t kPathMax = 144;

// The ids are the ones the type records below carry: 1 for dBASE III+, 9 for Foxpro, and 7 (dBASE
// IV) for every remaining memo kind.
uint32_t TypeIdOfMemoKind(int16_t memoKind) { return memoKind == 0 ? 1 : memoKind == 2 ? 9 : 7; }

bool CopyPath(char* dst, const char* src) {
  if (std::strlen(src) > kPathMax) return false;
  std::strcpy(dst, src);
  return true;
}

// A snapshot's open select ends with it, and it leaves the fill list; the select's
// close result.
int16_t CloseSnapshotSelect(DbfTable* t) {
  // The pointer doubles as the "still filling" mark, and it is cleared before the select is
  // closed, so a repeated call finds nothing to do and returns 0.
  if (!t->sourceSelect) return 0;
  DbfUnlinkSnapshot(t);
  TableHandle* select = t->sourceSelect;
  t->sourceSelect = nullptr;
  return DbCloseSelect(select);
}

// Also serves the failure paths of create, open and rename. It does not close t->source; where
// that matters, CloseSnapshotSource must run first.
void FreeBlock(DbfTable* t) {
  // Whichever way a snapshot's block goes, nothing is left on the fill list.
  CloseSnapshotSelect(t);
  DbFree(t->sourceBuffer);
  IdxFreeTags(t);
  AdxForgetState(t);
  delete t;
}

// On success the table is also made current, so callers can go straight on to helpers that take no
// table. A null handle leaves both *t and the current table untouched.
int16_t CurrentOrFail(TableHandle* h, DbfTable** t) {
  if (!h) return DB_NO_CURRENT;
  *t = AsDbf(h);
  DbfSetCurrent(*t);
  return 0;
}

// Deletes the files of a table that is closed: .DBF, memo, companion index and old index
// files. 0, -5000 (in use) or -25.
int16_t DeleteTableFiles(DbfTable* t) {
  char path[145];
  SetFileExt(path, t->path, ".DBF");
  // The .DBF goes first: if it cannot be deleted, the memo and index files are still there and the
  // table stays whole. Failures after this point do not change the result.
  if (DosDeleteFile(path) != 0)
    return DosExtendedError() == DOSERR_SHARING ? DB_IN_USE : DB_DELETE_FILE;
  MemoDeleteFile(t->memoKind, t->path);
  SetFileExt(path, t->path, t->indexExtension ? t->indexExtension : ".ADX");
  DosDeleteFile(path);
  SetFileExt(path, t->path, ".INF");
  // The numbered files are tried only when an .INF was really deleted, which spares other tables
  // 256 pointless deletes. The names run from .I00 through .I0A to .IFF.
  if (DosDeleteFile(path) == 0) {
    for (int i = 0; i < 256; ++i) {
      char ext[6];
      std::snprintf(ext, sizeof ext, ".I%02X", i);
      SetFileExt(path, t->path, ext);
      DosDeleteFile(path);
    }
  }
  return 0;
}

// A snapshot's last close or its delete ends what it was filled from: its select (off
// the fill list), its source table, and the budget its records took. The result of
// closing the source table.
int16_t CloseSnapshotSource(DbfTable* t) {
  CloseSnapshotSelect(t);
  int16_t rc = 0;
  if (t->source) {
    rc = DbCloseTable(t->source);
    t->source = nullptr;
    // The value 0xFFFFFFFF is left alone, and a refund is capped one below it so that it can never
    // turn into that value by accident.
    if (DbCopyBudget != 0xFFFFFFFFu) {
      // Summed in 64 bits so that it cannot wrap. With a budget of 1000 and 50 rows of 20 bytes
      // taken, 2000 is stored; 4294960000 plus 10000 passes the limit and is stored as 4294967294.
      const uint64_t back = static_cast<uint64_t>(DbCopyBudget) + uint64_t{t->taken} * t->valueRecordSize;
      DbCopyBudget = back >= 0xFFFFFFFFu ? 0xFFFFFFFEu : static_cast<uint32_t>(back);
    }
  }
  // Closing the source can leave another table current, and DbfDeleteTable flushes the header of
  // the current table right after this.
  DbfSetCurrent(t);
  return rc;
}

}  // namespace

// Walks the links rather than the blocks, so removing the head needs no special case. A table that
// is not on the list changes nothing.
void DbfUnlinkSnapshot(DbfTable* t) {
  EngineState& e = Engine();
  for (DbfTable** p = &e.fillList; *p; p = &(*p)->nextSnapshot) {
    if (*p != t) continue;
    *p = t->nextSnapshot;
    // The turn passes to the successor, or to null at the end of the list, so it never points at a
    // block about to be freed. This must read nextSnapshot before it is cleared.
    if (e.fillTurn == t) e.fillTurn = t->nextSnapshot;
    t->nextSnapshot = nullptr;
    return;
  }
}

// ----- type records -----

int16_t InitDbase3Type(CategoryRecord* r) {
  // Eight blocks of seven 16-bit words fill bytes 0 to 111 with defaults; block 2, for example,
  // starts at byte 28.
  for (int block = 0; block < 8; ++block) {
    const uint16_t base = static_cast<uint16_t>(block * 14);
    const int16_t words[7] = {-1, -1, -1, 32, 1, 1, 0};
    for (int w = 0; w < 7; ++w) r->SetWord(static_cast<uint16_t>(base + 2 * w), words[w]);
  }
  // These must follow the loop, since offsets 0, 2, 4, 14 and 30 overwrite defaults just written;
  // offset 30 is the second word of block 2.
  r->SetWord(0, 19);
  r->SetWord(2, 16);
  r->SetWord(4, 20);
  r->SetWord(14, 254);
  r->SetWord(30, 0);
  r->SetWord(122, 0);
  r->SetWord(214, 0);
  r->SetWord(128, 32);
  r->SetWord(218, 1);
  r->SetWord(220, 1);
  r->SetWord(224, 0);
  r->SetWord(226, 1);
  for (uint16_t off = 228; off <= 232; off += 2) r->SetWord(off, 1);
  std::memset(r->image + 236, 0, 21);
  r->SetWord(342, 255);
  r->SetTypeId(1);
  r->SetText(CR_EXT_INLINE, 4, "dbf");
  r->SetText(CR_DISPLAY_NAME, CR_DISPLAY_NAME_LEN, "dBASE III+");
  r->SetText(CR_INDEX_EXT, 4, "ndx");
  HINSTANCE inst = LayerInstance();
  std::memset(r->image + CR_DESCRIPTION, 0, CR_DESCRIPTION_LEN);
  LoadString(inst, 258, reinterpret_cast<char*>(r->image + CR_DESCRIPTION), CR_DESCRIPTION_LEN);
  std::memset(r->image + CR_SECOND_TEXT, 0, CR_SECOND_TEXT_LEN);
  LoadString(inst, 259, reinterpret_cast<char*>(r->image + CR_SECOND_TEXT), CR_SECOND_TEXT_LEN);
  // Freeing first lets a record be initialised again without a leak, but thirdText must then be
  // null or heap memory on entry.
  std::free(r->thirdText);
  r->thirdText = static_cast<char*>(std::calloc(1, 180));
  if (!r->thirdText) return DB_NO_MEMORY;
  LoadString(inst, 260, r->thirdText, 180);
  return 0;
}

namespace {
// Builds the dBASE III+ record, then replaces what differs. The three texts have consecutive
// string ids, so 261 stands for 261, 262 and 263. An allocation failure is returned only after the
// other parts are filled in.
int16_t InitDerivedType(CategoryRecord* r, uint32_t typeId, const char* display, const char* ext,
                        UINT firstString) {
  int16_t rc = InitDbase3Type(r);
  r->SetTypeId(typeId);
  r->SetText(CR_DISPLAY_NAME, CR_DISPLAY_NAME_LEN, display);
  r->SetText(CR_INDEX_EXT, 4, ext);
  HINSTANCE inst = LayerInstance();
  std::memset(r->image + CR_DESCRIPTION, 0, CR_DESCRIPTION_LEN);
  LoadString(inst, firstString, reinterpret_cast<char*>(r->image + CR_DESCRIPTION),
             CR_DESCRIPTION_LEN);
  std::memset(r->image + CR_SECOND_TEXT, 0, CR_SECOND_TEXT_LEN);
  LoadString(inst, firstString + 1, reinterpret_cast<char*>(r->image + CR_SECOND_TEXT),
             CR_SECOND_TEXT_LEN);
  if (r->thirdText) {
    std::memset(r->thirdText, 0, 180);
    LoadString(inst, firstString + 2, r->thirdText, 180);
  }
  return rc;
}
}  // namespace

int16_t InitDbase4Type(CategoryRecord* r) {
  return InitDerivedType(r, 7, "dBASE IV", "mdx", 261);
}

int16_t InitFoxproType(CategoryRecord* r) {
  int16_t rc = InitDerivedType(r, 9, "Foxpro", "idx", 264);
  // Replaces the 32 that the base record puts here, so it has to come after InitDerivedType.
  r->SetWord(128, 0);
  return rc;
}

// ----- engine life -----

int16_t DbfInitDB(FARPROC) { return FileTableCreate(30); }
int16_t DbfExitDB(HINSTANCE) {
  WorkFileCloseAll();  // work files and their temporary files go first, with their slots
  return FileTableFree();
}
int16_t DbfExecEnd() { return FileTableCommitAll(); }

// The digit 3 is looked for before 4, so options holding both select scheme 0. Null options keep
// the scheme already set, and the two pointers count only as null or not null.
int16_t DbfDBLogin(uint32_t, const char* options, const void* stampCheck, const void* forceShared,
                   uint32_t, uint32_t*, CategoryRecord*, HINSTANCE) {
  EngineState& e = Engine();
  if (options) {
    if (std::strchr(options, '3'))
      e.lockScheme = 0;
    else if (std::strchr(options, '4'))
      e.lockScheme = 1;
    else
      e.lockScheme = -1;
  }
  e.stampCheck = stampCheck ? 1 : 0;
  e.forceShared = forceShared ? 1 : 0;
  return 0;
}

// ----- names -----

int16_t DbfCmpFldNm(uint32_t, uint16_t, uint16_t, const char* name1, const char* name2) {
  return DbNamesEqual(name1, name2) ? 1 : 0;
}

// Cleans the name in place as well as checking it, so the caller's buffer must be writable: a
// quoted "My Field" with blanks around the quotes comes back as My Field.
int16_t DbfChkFldName(uint32_t typeId, uint16_t, uint16_t, uint16_t, char* name, int16_t mode,
                      uint16_t, uint16_t) {
  if (mode == -1) return 0;  // a table name: every name is acceptable
  if (!name || !name[0]) return DB_NAME_EMPTY;
  char* q1 = std::strchr(name, '"');
  if (q1) {
    for (char* p = name; p < q1; ++p)
      if (*p != ' ') return DB_NAME_QUOTES;
    char* q2 = std::strchr(q1 + 1, '"');
    if (q2) {
      for (char* p = q2 + 1; *p; ++p)
        if (*p != ' ') return DB_NAME_QUOTES;
      if (q2 == q1 + 1) return DB_NAME_EMPTY;
      size_t n = static_cast<size_t>(q2 - q1 - 1);
      std::memmove(name, q1 + 1, n);
      name[n] = 0;
    } else {
      if (q1[1] == 0) return DB_NAME_EMPTY;
      // With no closing quote the rest of the text is the name; the extra byte moves the
      // terminator along.
      std::memmove(name, q1 + 1, std::strlen(q1 + 1) + 1);
    }
  }
  // Type 10 keeps leading and trailing blanks. For the other types they go, and a name made only
  // of blanks becomes empty and is refused.
  if (typeId != 10) {
    size_t start = 0, n = std::strlen(name);
    while (start < n && name[start] == ' ') ++start;
    while (n > start && name[n - 1] == ' ') --n;
    std::memmove(name, name + start, n - start);
    name[n - start] = 0;
    if (!name[0]) return DB_NAME_EMPTY;
  }
  // Measured after quotes and blanks are gone, so 32 remaining characters pass and 33 do not.
  if (std::strlen(name) > 32) return DB_NAME_LONG;
  return 0;
}

// ----- create, open, close -----

int16_t DbfCreateTable(uint32_t, const char* path, uint16_t count, FieldDesc* fields,
                       TableHandle** out, OpenTableInfo* info, HINSTANCE owner) {
  if (!out || !info || (!fields && count)) return DB_BAD_ARG;
  // The limit applies to named tables only; a null path asks for a temporary table, which may have
  // more fields.
  if (count > 255 && path) return DB_TOO_MANY_FIELDS;
  DbfTable* t = new (std::nothrow) DbfTable{};
  if (!t) return DB_NO_MEMORY;
  if (!path) {
    int16_t rc = MakeTempTableName(t->path);
    if (rc != 0) {
      FreeBlock(t);
      return rc;
    }
    t->temporary = 1;
  } else if (!CopyPath(t->path, path)) {
    FreeBlock(t);
    return DB_NOT_FOUND;
  }
  t->entryIndex = ENTRY_BUILTIN;
  t->owner = owner;
  t->mayCreateIndex = 1;
  t->held = (info->flags & DB_OPEN_HELD) ? 1 : 0;
  // Holds the low word of the requested type id going in; the id reported back is worked out from
  // whatever memoKind holds after the create.
  t->memoKind = static_cast<int16_t>(info->typeId & 0xFFFF);
  t->ansiText = (info->flags & DB_OPEN_OEM) ? 0 : 1;
  // Cleared only after the held and text flags have been read from it.
  info->flags = 0;
  int16_t rc = DbfCreateFile(t, count, fields, info, t->temporary);
  if (rc != 0) {
    // Only a file under a generated name is removed; a named path is left as the failed create
    // left it.
    if (t->temporary) DosDeleteFile(t->path);
    FreeBlock(t);
    return rc;
  }
  info->typeId = TypeIdOfMemoKind(t->memoKind);
  *out = t;
  return 0;
}

int16_t DbfOpenTable(uint32_t, const char* path, TableHandle** out, OpenTableInfo* info,
                     HINSTANCE owner) {
  if (!out || !info || !path) return DB_BAD_ARG;
  // The block is shared, so the latest open decides takeOverOldIndex for every user, while held
  // and mayCreateIndex keep the values of the first open.
  if (DbfTable* open = DbfFindOpenTable(path)) {
    ++open->useCount;
    open->takeOverOldIndex = (info->flags & DB_OPEN_OLD_INDEX) ? 1 : 0;
    info->flags = open->readOnly ? DB_OPEN_READONLY : 0;
    info->typeId = TypeIdOfMemoKind(open->memoKind);
    *out = open;
    return 0;
  }
  DbfTable* t = new (std::nothrow) DbfTable{};
  if (!t) return DB_NO_MEMORY;
  if (!CopyPath(t->path, path)) {
    FreeBlock(t);
    return DB_NOT_FOUND;
  }
  t->entryIndex = ENTRY_BUILTIN;
  t->owner = owner;
  t->takeOverOldIndex = (info->flags & DB_OPEN_OLD_INDEX) ? 1 : 0;
  t->mayCreateIndex = (info->flags & DB_OPEN_NO_INDEX) ? 0 : 1;
  t->held = (info->flags & DB_OPEN_HELD) ? 1 : 0;
  t->memoKind = static_cast<int16_t>(info->typeId & 0xFFFF);
  int16_t rc = DbfOpenFile(t, info, 1);
  if (rc != 0) {
    FreeBlock(t);
    return rc;
  }
  info->typeId = TypeIdOfMemoKind(t->memoKind);
  *out = t;
  return 0;
}

int16_t DbfCloseTable(TableHandle* h) {
  DbfTable* t = nullptr;
  if (CurrentOrFail(h, &t) != 0) return DB_NO_CURRENT;
  if (t->useCount > 1) {
    --t->useCount;
    return 0;
  }
  int16_t rc = DbfFlushHeader();
  if (t->temporary) {
    t->readOnly = 0;
    CloseSnapshotSource(t);
    DeleteTableFiles(t);
  }
  // Freed even when the flush failed, so the caller must not use the handle again whatever the
  // result.
  FreeBlock(t);
  return rc;
}

int16_t DbfDeleteTable(TableHandle* h) {
  DbfTable* t = nullptr;
  if (CurrentOrFail(h, &t) != 0) return DB_NO_CURRENT;
  if (t->useCount > 1) {
    // The refused delete still gives up this caller's use, so the caller must not close the handle
    // afterwards.
    --t->useCount;
    return DB_IN_USE;
  }
  const int16_t sourceRc = CloseSnapshotSource(t);
  int16_t rc = DbfFlushHeader();
  if (rc == 0) rc = t->readOnly ? DB_READONLY : DeleteTableFiles(t);
  FreeBlock(t);
  return sourceRc != 0 ? sourceRc : rc;
}

int16_t DbfRenameTable(TableHandle* h, const char* newPath) {
  DbfTable* t = nullptr;
  if (CurrentOrFail(h, &t) != 0) return DB_NO_CURRENT;
  // Four characters are kept back for the extension: a new path of 140 characters fits, one of 141
  // is refused.
  if (!newPath || std::strlen(newPath) + 4 > kPathMax) return DB_BAD_ARG;
  if (t->useCount > 1) return DB_IN_USE;
  if (t->readOnly) return DB_READONLY;
  int16_t rc = DbfFlushHeader();
  if (rc != 0) return rc;
  char oldDbf[145], newDbf[145];
  SetFileExt(oldDbf, t->path, ".DBF");
  SetFileExt(newDbf, newPath, ".dbf");
  const char* target = t->path;
  bool renamed = DosRename(oldDbf, newDbf) == 0;
  if (renamed) {
    // The memo file moves with the table; when it cannot, the table goes back to its name.
    char oldMemo[145], newMemo[145];
    MemoPath(oldMemo, t->path, t->memoKind);
    MemoPath(newMemo, newPath, t->memoKind);
    struct stat st{};
    // A table without a memo file skips the memo rename and goes on to its index.
    if (stat(LayerHostPath(oldMemo).c_str(), &st) == 0 && DosRename(oldMemo, newMemo) != 0) {
      DosRename(newDbf, oldDbf);
      renamed = false;
    } else {
      // The companion goes under the extension in use (.ADX, or .OYZ beside another
      // program's .ADX).
      const char* ext = t->indexExtension ? t->indexExtension : ".ADX";
      char oldIdx[145], newIdx[145];
      SetFileExt(oldIdx, t->path, ext);
      SetFileExt(newIdx, newPath, ext);
      DosRename(oldIdx, newIdx);
      target = newPath;
    }
  }
  // Reopen the block under the name that the files now have.
  char path[145];
  // Goes through a local copy because target may be t->path itself, and strcpy must not copy a
  // buffer onto itself.
  std::strcpy(path, target);
  std::strcpy(t->path, path);
  OpenTableInfo info{};
  const int16_t uses = t->useCount;
  rc = DbfOpenFile(t, &info, 0);
  if (rc != 0) {
    // Here the handle is lost, unlike the early returns above, which leave the table open. If only
    // the rename failed, the table is open again under its old name and DB_DOS is returned.
    FreeBlock(t);
    return rc;
  }
  t->useCount = static_cast<uint16_t>(uses);
  return renamed ? 0 : DB_DOS;
}

int16_t DbfRecordCount(TableHandle* h, uint32_t* count, uint16_t) {
  DbfTable* t = nullptr;
  if (CurrentOrFail(h, &t) != 0 || !count) return DB_NO_CURRENT;
  // A snapshot still being filled counts the rows it has taken so far.
  if (t->sourceSelect) {
    *count = t->taken;
    return 0;
  }
  // Eight bytes from offset 4 of the .DBF header: the record count in four, then the header length
  // in two.
  uint8_t head[8];
  uint32_t n = 8;
  int16_t rc = DbfReadAt(t->file, 4, head, &n);
  if (rc == DB_SEEK) return DB_DOS;
  if (rc != 0) return rc == DB_END ? DB_READ : rc;
  const uint32_t total = LeGet32(head);
  const uint32_t h0 = LeGet16(head + 4);
  const uint32_t rl = t->recordLength;
  // Whole records per read, in just under 64 KB: a length of 100 gives 655 records or 65500 bytes,
  // and a longer record than the limit is read singly.
  uint32_t per = 65534 / rl;
  if (per == 0) per = 1;
  uint8_t* chunk = nullptr;
  while (per > 0 && !(chunk = static_cast<uint8_t*>(std::malloc(per * rl)))) per /= 2;
  if (!chunk) {
    *count = total;
    return 0;
  }
  uint32_t deleted = 0, seen = 0;
  // The mark is scrambled the way the file's bytes are, so the raw records can be compared without
  // unscrambling each one.
  uint8_t deletedMark = '*';  // as stored
  DbfScrambleStored(t, &deletedMark, 1);
  rc = 0;
  while (seen < total) {
    // The last read is cut to what remains: 1000 records at 655 per read take one full read and
    // one of 345.
    uint32_t want = (total - seen < per ? total - seen : per) * rl;
    uint32_t got = want;
    rc = DbfReadAt(t->file, h0 + seen * rl, chunk, &got);
    if (rc != 0 && rc != DB_END) break;
    uint32_t records = got / rl;
    for (uint32_t i = 0; i < records; ++i)
      if (chunk[i * rl] == deletedMark) ++deleted;
    seen += records;
    // The file may end before the header's count is reached; that ends the scan without an error,
    // and the empty-read test keeps the loop from spinning.
    if (rc == DB_END || records == 0) {
      rc = 0;
      break;
    }
  }
  std::free(chunk);
  // A read error is reported, never answered with the header count.
  if (rc != 0) return rc;
  *count = total - deleted;
  return 0;
}

// Different handles are compared through their files; a probe that fails answers "not the same"
// rather than an error.
int16_t DbfIsSameTable(TableHandle* a, TableHandle* b) {
  if (a == b) return 1;
  int16_t same = 0;
  return DbfSameFileProbe(a->path, b->path, &same) == 0 ? same : 0;
}

int16_t DbfIsLocal(TableHandle* h) { return AsDbf(h)->shared ? 0 : 1; }

// Only flag 0 with property 2 is answered: a snapshot gives the table it was filled from, any
// other table gives itself.
int16_t DbfGetTableProperty(TableHandle* h, uint16_t flag, uint16_t property, void** out) {
  if (flag != 0 || property != 2 || !out) return DB_NO_ENTRY;
  DbfTable* t = AsDbf(h);
  *out = t->source ? static_cast<void*>(t->source) : static_cast<void*>(t);
  return 0;
}

