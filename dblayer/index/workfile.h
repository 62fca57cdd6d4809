// Work files: numbered sets of fixed-size records that may outgrow memory (the sorted
// results of the bulk builder, handed-over key lists), and the temporary files beneath
// them and beneath the builder's spill files.
//
// Temporary files live in the process's private temporary directory (mode 0700, see
// WinTempDirectory) as ~MRDxxxx.TMP, xxxx the 16-bit unique number in hexadecimal. A
// file is created new (O_CREAT|O_EXCL, no link followed, mode 0600) and kept open; when
// its open-file slot is taken it is reopened later by its stored full path, and only when
// the name still leads to the very file that was created (same device and inode, not a
// link). Every path that makes a temporary file also deletes it: a dropped work file, a
// freed build, a failed create.
//
// A work file holds its records either wholly in memory (state 2) or in its temporary
// file (state 1, or 3 while the file's slot has been taken by another file). A window of
// up to 4 KB of whole entries is kept in memory; reading forwards places it so that it
// starts at the record read, reading backwards so that it ends there, and appends are
// gathered in it and written when it is full. Entries in the file are `stride` bytes: the
// record, then for a work file made from a key list the key stored behind it.
#pragma once

#include <cstdint>

// Result codes of work files (the others are DB_*).
constexpr int16_t WORK_BAD_NUMBER = -1;    // work-file number 0 or beyond the table
constexpr int16_t WORK_WRITE = -1017;      // writing or seeking the temporary file failed
constexpr int16_t WORK_CLOSE = -1018;      // closing the temporary file failed
constexpr int16_t WORK_RECNO = -1020;      // record number outside 1 to the record count

// Where a temporary file is, to reopen and delete exactly the file that was made.
struct WorkTempFile {
  char path[145] = {};  // full DOS-form path
  uint64_t device = 0;  // identity of the file made
  uint64_t inode = 0;
};

enum : uint16_t {
  WORK_FREE = 0,
  WORK_OPEN = 1,      // in its temporary file, open
  WORK_MEMORY = 2,    // wholly in memory
  WORK_CLOSED = 3,    // in its temporary file, closed behind the user's back
  WORK_RESERVED = 4,  // being built
};

struct WorkFileSlot {
  uint32_t windowFirst;     // first record in the window
  uint32_t windowLast;      // last record in the window; all ones: an append window, or the whole set
  uint32_t recordCount;     // records, numbered from 1
  uint32_t windowCapacity;  // entries the window holds
  uint8_t* window;          // windowCapacity x stride bytes, or null
  int16_t handle;           // temporary file handle, -1 none
  uint16_t recordSize;      // bytes of a record as delivered
  uint16_t state;           // WORK_*
  uint16_t fileMade;        // 1 once the temporary file exists
  uint16_t noWindow;        // 1 when no window could be had: records go straight to the file
  uint16_t windowDirty;     // the window holds appended records not yet written
  uint16_t keyPartSize;     // bytes of key behind each record (key-list work files)
  uint16_t stride;          // bytes per entry: record size + key part
  int16_t unique;           // unique number of the temporary file, -1 none
  int16_t fileSlot;         // its open-file slot, -1 none
  WorkTempFile file;
};

// ----- temporary files -----
// Creates a new ~MRDxxxx.TMP and opens it for reading and writing, denying other opens.
// 0; DB_TOO_MANY_OPEN, DB_READONLY (access denied) or DB_NO_WORK_FILE. On failure nothing
// is left behind and *handle and *unique are -1.
int16_t WorkFileCreate(int16_t* handle, int16_t* unique, WorkTempFile* file);
// Closes handle when it is not -1; deletes the file when unique is not -1 and the name
// still leads to the file that was made. 0.
int16_t WorkFileDelete(int16_t handle, int16_t unique, const WorkTempFile* file);
// Reopens a closed temporary file for reading and writing. 0; DB_TOO_MANY_OPEN; or
// DB_NO_WORK_FILE when it cannot be opened or the name leads elsewhere now.
int16_t WorkFileReopen(const WorkTempFile* file, int16_t* handle);
// Writes n bytes at offset (WORK_WRITE) / reads them (DB_INDEX_PAGE); a short transfer
// counts as a failure.
int16_t WorkFileWriteAt(int16_t handle, uint32_t offset, const void* data, uint32_t n);
int16_t WorkFileReadAt(int16_t handle, uint32_t offset, void* data, uint32_t n);

// ----- work files, named by their 1-based number -----
// Reserves an entry (state 4), cleared. 0 or DB_NO_MEMORY.
int16_t WorkFileNew(int16_t* number, WorkFileSlot** entry);
// The entry of work file n, or null.
WorkFileSlot* WorkFileEntry(int16_t n);
// Makes n current and reopens it when its file was closed (the open-file table closes a
// work file's handle when it takes the slot for another file). 0, WORK_BAD_NUMBER, or the
// reopen's code.
int16_t WorkFileSelect(int16_t n);
// Deletes work file n and frees its entry.
int16_t WorkFileDrop(int16_t n);
int16_t WorkFileRemove(int16_t n);
// Copies record r (1 to the count) of work file n out / in. WORK_RECNO outside the set.
int16_t WorkFileRead(int16_t n, uint32_t r, void* out);
int16_t WorkFileWrite(int16_t n, uint32_t r, const void* in);
// Adds a record at the end; *r gets its number. A set that outgrows its window moves from
// memory into a temporary file.
int16_t WorkFileAppend(int16_t n, uint32_t* r, const void* in);
// Drops every work file and frees the table (at the layer's exit).
int16_t WorkFileCloseAll();
// Entries in use (tests).
uint16_t WorkFileCount();

// A pair source: 0 with *key and *data set, positive at the end, negative on failure.
typedef int16_t (*WorkPairSource)(void* context, const uint8_t** key, const uint8_t** data);
// A new work file whose records are the data items of the pairs in ascending key order
// (keys compared byte by byte), equal keys in the order given. 0 with *number, or a code;
// on failure nothing is left behind.
int16_t WorkFileSort(WorkPairSource source, void* context, uint16_t keyLength, uint16_t dataLength,
                     int16_t* number);

// A new work file whose records are the data items of the pairs in the order given, each
// stored with its key behind it (gathered through a key list). 0 with *number, or a code;
// on failure nothing is left behind.
int16_t WorkFileFromKeyList(WorkPairSource source, void* context, uint16_t keyLength, uint16_t dataLength,
                            int16_t* number);

// What a finished key list or a finished sort hands to a reserved entry: either a block
// in memory (taken over; allocated with WorkAlloc) holding `count` entries, or a temporary
// file holding them.
struct WorkFileResult {
  uint8_t* memory = nullptr;  // entries of stride bytes, or null
  uint32_t memoryEntries = 0; // entries the block has room for
  int16_t handle = -1;        // the temporary file, when memory is null
  int16_t unique = -1;
  WorkTempFile file;
  uint32_t count = 0;
  uint16_t recordSize = 0;
  uint16_t keyPartSize = 0;   // key bytes stored behind each record
};
// Hands result to reserved work file n: state 2 (memory) or 1 (file, with a kind-1 slot).
// The entry owns what it was given, also when a code is returned.
int16_t WorkFileAdopt(int16_t n, WorkFileResult* result);

// Memory blocks of work files and builds (global blocks, so that tests can make them fail).
void* WorkAlloc(uint32_t n);
void WorkFree(void* p);
