// The block of one open built-in table (DbfTable) and the engine's shared state.
//
// One DbfTable serves every handle on one .DBF file (use count). It begins with the
// TableHandle head, so a DbfTable* is passed wherever a table handle is expected. Every
// entry first makes its table current; the engine's internal routines work on the current
// table. All open tables are linked, newest first, in the open-table list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dblayer.h"

// One block of the record cache / insert buffer.
struct CacheBlock {
  uint32_t first = 0;        // first record number held
  uint32_t last = 0;         // last record number held
  uint8_t* data = nullptr;   // recordsPerBlock x record length + 1 bytes
  int16_t state = 0;         // 0 empty, 1 valid, 2 changed and not yet written
};

enum : int16_t { CACHE_EMPTY = 0, CACHE_VALID = 1, CACHE_CHANGED = 2 };
enum : uint16_t { LOCKSTATE_READ = 1, LOCKSTATE_APPEND = 2 };  // header-lock state bits
constexpr uint32_t kCountUnknown = 0xFFFFFFFFu;

struct DbfTable : TableHandle {
  int16_t shared;              // reads and writes take region locks
  int16_t sharedAsOpened;      // shared mode as opened
  int16_t sharedSavedInsert;   // shared mode saved while the insert buffer is active
  int16_t sharedSavedCache;    // shared mode saved while a read cache is held
  uint32_t lockedRecord;       // record held by the single-record lock (0 none)
  int16_t file;                // handle of the .DBF (-1 closed)
  int16_t countChanged;        // buffered appends changed the record count
  int16_t appendsIntoCache;    // appends go into the insert buffer
  int16_t fileSlot;            // the .DBF's open-file slot (-1 none)
  uint16_t lockState;          // LOCKSTATE_* bits held by this table
  uint32_t recordCount;        // header count; kCountUnknown = re-read from the header
  uint16_t headerLength;       // header byte length (header bytes 8-9)
  uint16_t tagCount;           // index tags of the companion index
  void* tags;                  // tag array (companion index)
  void* adxState;              // what the companion module keeps of the open companion
  int16_t indexFile;           // handle of the companion index file (-1 none)
  int16_t indexSlot;           // its open-file slot (-1 none)
  const char* indexExtension;  // extension of the companion index in use
  int16_t noCompanion;         // the companion index could neither be opened nor made
  int16_t mayCreateIndex;      // a missing companion index may be created
  int16_t tableLockHeld;       // the table region is held
  int16_t memoSlot;            // the memo file's open-file slot (-1 none)
  int16_t memoFile;            // handle of the .DBT/.FPT (-1 none)
  uint16_t memoBlockSize;
  uint32_t memoFreeBlock;
  int16_t hasMemo;             // a memo or picture field exists
  int16_t memoKind;            // 0 dBASE III .DBT, 1 dBASE IV .DBT, 2 FoxPro .FPT
  int16_t memoWritten;         // WriteMemo wrote since the last commit
  int16_t unknownFields;       // the header held fields of types the engine does not serve
  uint16_t recordLength;       // bytes of a stored record, deletion byte included
  uint8_t* record;             // current record, stored form, record length + 1 bytes
  uint8_t* prevRecord;         // the record before a change / work copy
  uint16_t cacheBlockCount;    // blocks of the cache / insert buffer (0 none)
  uint16_t recordsPerBlock;
  CacheBlock* cache;           // cacheBlockCount blocks
  int16_t changedSinceCommit;  // appended or written since the last commit
  int16_t dateToUpdate;        // the header date is rewritten at close
  int16_t readOnly;
  int16_t indexReadOnly;
  int16_t memoReadOnly;
  int16_t lockScheme;          // 0, 1 or -1 as logged in when the table was opened
  int16_t stampCheck;
  int16_t ansiText;            // 1: text stored as it is; 0: converted ANSI <-> OEM
  int16_t temporary;           // created without a name: deleted at close
  int16_t takeOverOldIndex;
  DbfTable* nextOpen;          // open-table list
  uint16_t useCount;           // handles on this block
  uint8_t* idxSettings;        // 46-byte settings block of the index library
  uint32_t countAtInsertStart; // kCountUnknown when no insert buffer
  int16_t isProtected;         // records are scrambled
  uint8_t scrambleShift, scrambleMask;
  TableHandle* source;         // snapshot: the source table (null otherwise)
  // The links of a snapshot that is a local copy of a server table (the stored-query
  // type fills them):
  TableHandle* sourceSelect;   // the select it is filled from; null when complete
  DbfTable* nextSnapshot;      // the next snapshot on the fill list
  uint16_t fillBatch;          // records taken per fill step (the copy's word setting)
  uint32_t copySetting;        // the copy's 32-bit setting
  uint8_t* sourceBuffer;       // the record buffer of the fill (DbAlloc)
  uint32_t taken;              // records taken from the select so far
  uint16_t fillCounter;        // turns of the background fill since its last batch
  uint16_t fillPeriod;         // fill one batch every this many turns (10), or 0
  uint32_t connection;         // the select's connection
  int16_t held;                // opened with DB_OPEN_HELD: files opened without sharing are held
};

// Engine-wide state.
struct EngineState {
  DbfTable* current = nullptr;   // the current table
  DbfTable* openList = nullptr;  // open tables, newest first
  int16_t lockScheme = 0;        // from the login: 0, 1, or -1 (no locking)
  int16_t stampCheck = 0;
  int16_t forceShared = 0;
  DbfTable* fillList = nullptr;  // snapshots still being filled, newest first
  DbfTable* fillTurn = nullptr;  // the snapshot whose background turn comes next
};
EngineState& Engine();

inline DbfTable* AsDbf(TableHandle* h) { return static_cast<DbfTable*>(h); }
// Takes a snapshot off the fill list (nothing when it is not on it).
void DbfUnlinkSnapshot(DbfTable* t);

// ----- lazy filling of snapshots (snapfill.cpp) -----
constexpr uint32_t kFillAll = 0xFFFFFFFFu;
// Takes up to count more rows (0 means 1, kFillAll every row) from the open select of a
// snapshot into it. When the select runs out it is closed and the snapshot leaves the
// fill list. The snapshot takes the rows although it is read-only for its readers; the
// current table is kept. 0 (also for a snapshot that is complete), or the first failure
// of the select or of the insert: the rows taken before it stay.
int16_t DbfFillSnapshot(DbfTable* t, uint32_t count);
// Fills a snapshot still being filled until it holds record n (or its select runs out),
// taking at least its fill batch or the records still wanted. 0 when nothing was to take.
int16_t DbfTakeThrough(DbfTable* t, uint32_t n, uint32_t wanted);
// One turn of the background fill: the next snapshot of the fill list (from where the
// last turn stopped) whose fill period is not 0 counts the turn, and every period-th of
// its turns takes one fill batch. 0 when nothing was due, else the fill's result.
int16_t DbfFillRoundRobin();
inline int16_t DbfSetCurrent(DbfTable* t) {
  Engine().current = t;
  return 0;
}

// ----- .DBF file (dbffile.cpp) -----
int16_t DbfCreateFile(DbfTable* t, uint16_t count, const FieldDesc* fields, OpenTableInfo* info,
                      int16_t force);
int16_t DbfOpenFile(DbfTable* t, OpenTableInfo* info, int16_t checkPassword);
uint16_t DbfFieldWidth(const FieldDesc& f);
void DbfMakeFieldName(const char* source, uint16_t index, uint16_t compareCount,
                      uint8_t* descriptors, int16_t type);
uint32_t DbfReadRecCount();
int16_t DbfReadRetry(int16_t file, void* buffer, uint32_t* count);
// Reads n bytes at offset with retry on lock conflicts (0, 1000 short, -3, -5, -1006).
int16_t DbfReadAt(int16_t file, uint32_t offset, void* buffer, uint32_t* count);
// Writes n bytes at offset: 0, -1006 seek failed, -1007 short write.
int16_t DbfWriteAt(int16_t file, uint32_t offset, const void* buffer, uint32_t n);
int16_t DbfWriteHeaderCount(DbfTable* t);
// Today's date as a .DBF header stores it: year - 1900, month, day.
void DbfTodayBytes(uint8_t* out3);
// Frees the field array and the record buffers of a table.
void DbfFreeBuffers(DbfTable* t);
void FieldDescEncode(const FieldDesc& f, uint8_t out[51]);
void FieldDescDecode(const uint8_t in[51], FieldDesc* f);

// ----- field codec (codec.cpp) -----
void DbfFormatNumber(double value, uint16_t width, int16_t decimals, char* out);
double DbfParseNumber(const char* text, uint16_t width, int16_t decimals, int16_t* isNull);
void DbfFormatValue(const DbfTable* t, const FieldDesc& f, const uint8_t* value, bool isNull,
                    uint8_t* out);
void DbfParseValue(const DbfTable* t, const FieldDesc& f, const uint8_t* stored, uint8_t* value,
                   bool* isNull);
int16_t DbfValuesToRecord(const uint8_t* values);
int16_t DbfRecordToValues(uint8_t** values);
int16_t DbfStoreFieldValue(uint16_t field, const uint8_t* value, bool isNull);
// Writes the block number right-aligned; -1 (nothing written) when it has more digits
// than the width.
int16_t DbfFormatLong(uint32_t value, char* out, uint16_t width);
int16_t DbfFormatDate(uint32_t day, char* out8);
uint32_t DbfParseDate(const char* text8);
void DbfFormatTime(uint32_t hundredths, char* out8);
uint32_t DbfParseTime(const char* text8);

// ----- region locks (locks.cpp) -----
uint16_t LockRegionRetry(int16_t file, uint32_t offset, uint32_t length);
int16_t LockHeaderRegion(int16_t waitForRecords);
int16_t UnlockHeaderRegion();
int16_t LockReadRegion(int16_t waitForRecords);
int16_t UnlockReadRegion();
int16_t LockAppendRegion();
int16_t UnlockAppendRegion();
int16_t LockRecordRegion(uint32_t recno);
int16_t UnlockRecordRegion(uint32_t recno);
int16_t LockTableRegion();
int16_t UnlockTableRegion();
int16_t LockSequenceRegion();
int16_t UnlockSequenceRegion();

// ----- open-file table (filetable.cpp) -----
struct FileHandleSlot {
  uint32_t stamp;       // use counter at the last use; 0 = free
  uint16_t kind;        // FILE_KIND_*
  uint16_t busy;        // 1: never taken from its owner
  void* owner;          // the DbfTable (kinds 0, 2, 3), work file or index record
  int16_t* handle;      // the owner's handle word; -1 = closed
  uint16_t number;      // work files: the 1-based number
};
enum : uint16_t { FILE_KIND_TABLE = 0, FILE_KIND_WORK = 1, FILE_KIND_INDEX = 2,
                  FILE_KIND_MEMO = 3, FILE_KIND_OTHER = 4 };
// The slot rule that the layer and the index library share, so that their stamps form one
// least-recently-used order: the first free slot, else the non-busy slot with the smallest
// stamp (the later one on equal stamps); -1 when every slot is busy.
inline int FileSlotPick(const FileHandleSlot* slots, size_t n) {
  int victim = -1;
  uint32_t best = 0;
  for (size_t i = 0; i < n; ++i) {
    if (slots[i].stamp == 0) return static_cast<int>(i);
    if (slots[i].busy == 0 && (victim < 0 || slots[i].stamp <= best)) {
      victim = static_cast<int>(i);
      best = slots[i].stamp;
    }
  }
  return victim;
}
int16_t FileTableCreate(uint16_t n);
int16_t FileSlotTake();
// Takes a slot and fills it in for the owner's file of kind: the slot number, or a code.
int16_t FileSlotTakeFor(uint16_t kind, uint16_t busy, void* owner, int16_t* handle);
void FileSlotTouch(int16_t slot);
int16_t FileSlotClose(int16_t slot);
int16_t FileSlotFree(int16_t slot);
FileHandleSlot* FileSlot(int16_t slot);
int16_t FileTableCloseAll();
int16_t FileTableCommitAll();
int16_t FileTableFree();
// Makes sure the table's .DBF is open (reopening it after its slot was taken); 0 or a code.
int16_t DbfEnsureOpen(DbfTable* t);

// ----- reading (read.cpp) -----
int16_t DbfGotoRecord(uint32_t recno, int16_t lock, int16_t lockHeld);
int16_t DbfLoadCacheBlock(CacheBlock* block, uint32_t recno);
CacheBlock* DbfCacheBlockOf(DbfTable* t, uint32_t recno);

// ----- writing (write.cpp) -----
int16_t DbfAppendRecord(uint32_t* recno);
int16_t DbfWriteRecord(uint32_t recno, int16_t lockHeld, int16_t keepLock);
int16_t DbfDeleteOne(uint32_t recno);
int16_t DbfHoldInserts(uint16_t blocks, uint32_t blockSize);
int16_t DbfFlushInserts(DbfTable* t);
int16_t DbfWriteCacheBlock(DbfTable* t, CacheBlock* block);
int16_t DbfFlushHeader();

// ----- companion index (adx.cpp; a table without companion index until it exists) -----
// Opens (or touches) the companion of t; a table without one answers DB_NO_INDEX_FILE,
// which callers take as "no tags, no stored options".
int16_t AdxOpen(DbfTable* t);
// The check before index work: in shared mode under the table lock (kept), the tag
// directory reloaded when another process changed it.
int16_t AdxSync(DbfTable* t);
// The same with the choice of keeping the lock, and with the full check (language, field
// definitions changed by another program).
int16_t AdxSyncChecked(DbfTable* t, bool keepLock, bool fullCheck);
int16_t AdxClose(DbfTable* t);
// The companion's part of a table open: the ANSI option, the stored long field names, the
// tags, and the external .MDX files. And of a table create: option and long names stored.
int16_t AdxTableOpened(DbfTable* t, OpenTableInfo* info);
int16_t AdxTableCreated(DbfTable* t);
// Replaces the external .MDX list (size bytes of names with their NULs).
int16_t AdxSetExtIdx(DbfTable* t, uint16_t size, const char* list);
// Key maintenance of the tags (dblayer/index/tags.cpp); never fails the record write.
int16_t IdxAddKeys(DbfTable* t, const uint8_t* record, uint32_t recno);
int16_t IdxUpdateKeys(DbfTable* t, const uint8_t* oldRecord, const uint8_t* newRecord, uint32_t recno);
void IdxFreeTags(DbfTable* t);
int16_t IdxBeginChange(DbfTable* t);
void IdxEndChange(DbfTable* t);

// ----- .MDX files through the index library (idxbridge.cpp) -----
// Each works on the current table. Names with another extension than .MDX: -2008.
// Without an open .MDX file the routines that take no name return 0 at once.
// True when the table has .MDX files open.
bool MdxFilesOpen(const DbfTable* t);
int16_t MdxInit(FileHandleSlot* slots, uint16_t* count, uint32_t* useCounter,
                int16_t* restriction);
// Opens one .MDX file; -1 also for a name that leads out of the table's directory.
int16_t MdxOpen(const char* name);
int16_t MdxClose(const char* name);
// current: the table's stored list of .MDX names (nul-terminated names ended by an empty
// name), or null. With newList, names of current missing from it are closed and those of
// newList opened; without, those of current are opened. A name that fails to open gets
// the byte 1 as its first character; the last failure is returned, else 0.
int16_t MdxOpenListed(char* current, char* newList);
// While on, the index library lets .MDX key expressions use only the fields whose
// binary-flag word has bit 15 set (a restructure opens the listed files so).
void FileTableRestrictFields(bool on);
int16_t MdxCloseAll();
// Key updates of an append (no old record), a rewrite or a delete, under the read region
// in shared mode: 0, 20 for a unique clash, the lock's or the library's failure. After a
// failure the .MDX files are rebuilt when next opened.
int16_t MdxWriteKeys(const uint8_t* oldRecord, const uint8_t* newRecord, uint32_t recno);
int16_t MdxReindex();
int16_t MdxFlush();

// ----- paths (paths.cpp) -----
const char* FileNamePart(const char* path);
uint16_t FileBaseName(char* out, const char* path);
void SetFileExt(char* out, const char* path, const char* ext);
char PathDriveLetter(const char* path);
int16_t MakeUniqueFile(char* path, const char* prefix, const char* ext);
int16_t MakeTempTableName(char* out);
int16_t DbfSameFileProbe(const char* a, const char* b, int16_t* same);
DbfTable* DbfFindOpenTable(const char* path);
uint16_t SwapBytes16(uint16_t v);
uint32_t SwapBytes32(uint32_t v);
