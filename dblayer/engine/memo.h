// Memo files of the built-in engine: the .DBT (dBASE III and dBASE IV layouts) and .FPT
// (FoxPro) files that hold the values of a table's memo and picture fields. memo.cpp
// teaches the layouts.
//
// Two levels:
// - MemoFile and the MemoFile* routines work on one open memo file, whatever owns it: the
//   table-level routines below, and compaction, which copies values from a table's memo
//   file into a new one.
// - The Memo* routines of the current table open its memo file lazily through the
//   open-file table (kind 3) and call the MemoFile* routines on it.
//
// Result codes: 0; -1012 no current table; -6 memo file read-only; -1037 memo file missing
// or its header refused; -1011 memo file cannot be created (also when it exists);
// -1035 a read or seek inside the memo file failed or came short; -1036 a write failed.
#pragma once

#include <cstdint>
#include <vector>

#include "password.h"

struct DbfTable;

enum : int16_t { MEMO_DBT3 = 0, MEMO_DBT4 = 1, MEMO_FPT = 2 };  // the memo kind

// One open memo file.
struct MemoFile {
  int16_t file = -1;             // DOS handle
  int16_t kind = MEMO_DBT3;      // MEMO_*
  uint16_t blockSize = 512;      // bytes per block; block 0 holds the header
  uint32_t freeHead = 0;         // FoxPro: next free block; dBASE IV: first free-chain element
  bool shared = false;           // allocation heads are re-read from the file before use
  bool scrambled = false;        // texts are stored scrambled with key (a protected table)
  ScrambleKey key;
};

// A run of dBASE IV blocks that a rewrite left to be given back to the free chain once
// the record no longer points at it. count 0: nothing to give back.
struct MemoRun {
  uint32_t start = 0;
  uint32_t count = 0;
};

// The path of the memo file of kind next to the table path (extension .dbt or .fpt).
void MemoPath(char* out, const char* tablePath, int16_t kind);

// The header of a new memo file of kind named like path: 24 bytes for .DBT, 512 for .FPT.
// Returns the number of bytes written into out (room for 512).
uint32_t MemoHeaderBytes(int16_t kind, const char* path, uint8_t* out);

// Opens the memo file of kind next to tablePath for reading and writing (others may read
// it meanwhile) and reads its header into *f; -1037 when it is missing or its header is
// refused. The caller closes f->file.
int16_t MemoFileOpen(int16_t kind, const char* tablePath, MemoFile* f);

// Reads the header of an open file into f (kind and file set): block size and free head.
// -1037 when the header is refused. A dBASE IV file whose header gives no block size is
// a dBASE III file: f->kind becomes MEMO_DBT3.
int16_t MemoFileReadHeader(MemoFile* f);

// Reads the value at block. *length: in the buffer's size, out the bytes delivered (text:
// with its zero byte), or 0 when the value does not fit (nothing delivered then). *size:
// the value's size even when it does not fit (text: an upper bound including the zero
// byte; picture: the data size; 0 for a missing or mismatched picture head). stamp, when
// not null, receives the value's 16-byte stamp in both cases. Block 0: length 0, result 0.
int16_t MemoFileRead(MemoFile& f, uint32_t block, uint32_t* length, void* buffer,
                     uint32_t* size, bool picture, uint8_t* stamp);

// Reads the whole value at block into *value, as MemoFileWrite takes it: a text with its
// zero byte, a picture's data; empty for block 0, a missing picture or a FoxPro value of
// another type. For copying values from one memo file into another.
int16_t MemoFileReadValue(MemoFile& f, uint32_t block, bool picture, std::vector<uint8_t>* value);

// Reads a text value cut to *length - 1 characters plus a zero byte; *length becomes the
// bytes delivered with the zero byte. A length or block of 0 gives length 0.
int16_t MemoFileReadText(MemoFile& f, uint32_t block, uint16_t* length, void* buffer);

// Stores a value (text: size counts the text and its zero byte; picture: the data bytes)
// and sets *block to where it now starts; *block in is the old value's block (0 none).
// Size 0 removes the value (*block becomes 0), also an empty text in the dBASE IV layout.
// The old place is reused when it is large enough, else the value goes to a new place.
// dBASE IV: blocks that the old value no longer needs are given back at once when release
// is null; otherwise they are handed out in *release, for MemoFileReleaseRun after the
// record points elsewhere. A relocated value is written before this returns.
int16_t MemoFileWrite(MemoFile& f, uint32_t* block, uint32_t size, const void* data,
                      bool picture, MemoRun* release = nullptr);

// Copies the value at block of from into to, where *copied becomes its block (0: none, as
// for block 0 or a missing picture). The value is read plain and written with to's key.
int16_t MemoFileCopyValue(MemoFile& from, MemoFile& to, uint32_t block, bool picture,
                          uint32_t* copied);

// Gives a dBASE IV run back to the free chain (no-op for the other layouts or count 0).
int16_t MemoFileReleaseRun(MemoFile& f, const MemoRun& run);

// ----- the memo file of the current table -----

// The view of the table's memo file (open: MemoOpenFile succeeded) with its layout, free
// head, sharing and key. A caller that allocates through it keeps t->memoFreeBlock.
MemoFile TableMemoFile(const DbfTable* t);

// Opens the current table's memo file when it is not open, through a kind-3 slot of the
// open-file table; touches the slot when it is. 0 or a code.
int16_t MemoOpenFile();
// Creates the empty memo file of kind for the table path; -1011 when it exists already,
// cannot be created or its header not written (the partial file is removed).
int16_t MemoCreateFile(int16_t kind, const char* path);
// Deletes the memo file of kind of the table path; errors are ignored. 0.
int16_t MemoDeleteFile(int16_t kind, const char* path);
// Closes the table's memo file and frees its slot; 0.
int16_t MemoCloseFile(DbfTable* t);
// MemoFileRead, MemoFileReadText, MemoFileWrite and MemoFileReleaseRun on the current
// table's memo file (opened as needed). MemoWrite refuses a read-only memo file with -6.
int16_t MemoRead(uint32_t block, uint32_t* length, void* buffer, uint32_t* size, bool picture,
                 uint8_t* stamp);
int16_t MemoReadText(uint32_t block, uint16_t* length, void* buffer);
int16_t MemoWrite(uint32_t* block, uint32_t size, const void* data, bool picture,
                  MemoRun* release = nullptr);
int16_t MemoReleaseRun(const MemoRun& run);

// ----- the memo values of a record being deleted (memoentry.cpp) -----

struct MemoValue {
  uint32_t block;
  bool picture;
};
using MemoValueList = std::vector<MemoValue>;

// Collects the memo values of the current record and fills their fields with '0'
// characters; nothing when the memo file is missing or read-only.
void MemoTakeRecordValues(MemoValueList* values);
// Gives the values back (after the record that pointed at them was written); a value that
// cannot be given back leaves its blocks unused.
void MemoFreeValues(const MemoValueList& values);
