// The companion index file of a built-in table (.ADX, or .OYZ when a file of another
// program already holds the .ADX name): its records and the operations on its header and
// fixed areas. This module owns the format; tags, B-tree pages and sequences reach the
// file only through it. The layout is explained at the top of adxfile.cpp.
#pragma once

#include <cstdint>

#include "engine/table.h"

// Reads / writes exactly n bytes of the companion (or any) file at offset: 0 or -1.
int16_t AdxReadAt(int16_t file, uint32_t offset, void* buffer, uint32_t n);
int16_t AdxWriteAt(int16_t file, uint32_t offset, const void* buffer, uint32_t n);

// ----- sizes and fixed offsets -----
constexpr uint16_t kAdxVersion = 3;
constexpr uint32_t kAdxHeaderSize = 131;     // header record
constexpr uint32_t kAdxDirectoryStart = 192; // header + 61 reserved zero bytes
constexpr uint32_t kAdxDirEntrySize = 16;
constexpr uint32_t kAdxFieldDescSize = 51;
constexpr uint32_t kAdxSequenceSize = 28;
constexpr uint32_t kAdxNameSize = 11;
constexpr uint32_t kAdxFieldEntrySize = kAdxFieldDescSize + kAdxSequenceSize + kAdxNameSize;
constexpr uint16_t kAdxListCapacity = 1024;
constexpr uint16_t kAdxExprCapacity = 4096;
constexpr uint16_t kAdxBranchPageSize = 1024;  // also the page unit
constexpr uint16_t kAdxLeafPageSize = 4096;
constexpr uint32_t kAdxOffLanguage = 84;       // header offsets written on their own
constexpr uint32_t kAdxOffDbfStamp = 87;
constexpr uint32_t kAdxOffDeleted = 123;
constexpr uint32_t kAdxOffRecordCount = 127;

// The companion's own failure codes (the others are DB_*).
constexpr int16_t ADX_HEADER_WRITE = -1029;  // writing the header failed
constexpr int16_t ADX_UNREADABLE = -1030;    // header or field area unreadable or inconsistent
constexpr int16_t ADX_FIELDS_WRITE = -1031;  // field definitions could not be written
constexpr int16_t ADX_HEADER_READ = -1032;   // reading the header failed

// A date and time as four words: year; month x 256 + day; hour x 256 + minute;
// second x 256 + hundredths. Compared word by word, unsigned.
struct AdxDateTime {
  uint16_t w[4];
};
// <0, 0, >0 as a is earlier than, equal to or later than b.
int AdxCompareDateTime(const AdxDateTime& a, const AdxDateTime& b);
// A DOS packed time (time in the low word, date in the high word) as a date-time record:
// seconds are twice the DOS field, hundredths 0.
AdxDateTime AdxUnpackDosTime(uint32_t dosDateTime);
// The .DBF stamp written after a write of the .DBF: the later of now (hundredths 0) plus one
// second and t2 (the .DBF's DOS time after the write) plus one minute. Carries run into the
// minutes and hours only, as the stamps of other processes do.
AdxDateTime AdxNewDbfStamp(uint32_t t2);

// The 131-byte header.
struct AdxHeader {
  uint16_t version;
  uint16_t zero2;
  uint8_t signature[4];    // "MARD"
  uint16_t firstPage;      // first page of the page area, in page units
  uint32_t nextPage;       // next page handed out at the end of the file
  uint32_t freeBranch;     // free-run list heads, 0xFFFFFFFF = empty
  uint32_t freeLeaf;
  uint32_t tagSerial;      // last tag serial handed out
  uint16_t fieldArea;      // 192 + 16 T
  uint8_t checksum[18];    // nine 16-bit sums of the table content
  uint32_t options;        // bit 0: text in the Windows (ANSI) character set
  uint8_t readPassword[17];
  uint8_t fullPassword[17];
  uint8_t language[3];
  AdxDateTime dbfStamp;    // later than the .DBF's last write by this engine
  AdxDateTime tagStamp;    // changed whenever a tag is committed
  uint16_t fieldCount;     // N
  uint16_t tagSlots;       // T
  uint16_t listOffset;     // external index list area
  uint16_t listUsed;
  uint16_t listCapacity;
  uint16_t exprOffset;     // key expression area
  uint16_t exprUsed;
  uint16_t exprCapacity;
  uint16_t branchPageSize; // also the page unit
  uint16_t leafPageSize;
  uint32_t deletedCount;   // 0xFFFFFFFF = unknown
  uint32_t recordCount;    // of the .DBF as last seen by this engine
};
void AdxHeaderEncode(const AdxHeader& h, uint8_t out[kAdxHeaderSize]);
void AdxHeaderDecode(const uint8_t in[kAdxHeaderSize], AdxHeader* h);
// The header of a new companion for n fields: the layout, the page sizes, empty free lists,
// unknown deleted count; stamps, language, counts and passwords are left zero.
AdxHeader AdxNewHeader(uint16_t n);
// T for n fields: the larger of n and 50, plus n.
uint16_t AdxTagSlotsFor(uint16_t n);
// 0 when the version-3 header describes a file that fits its own bounds (every offset,
// count and length checked against the others and against fileSize); ADX_UNREADABLE
// otherwise. Nothing else of the file may be read before this holds.
int16_t AdxHeaderCheck(const AdxHeader& h, uint32_t fileSize);

// One 16-byte tag directory entry.
struct AdxDirEntry {
  uint32_t serial;     // 0 = free entry
  uint32_t root;       // root page, 0xFFFFFFFF = empty tree
  uint16_t keyRef;     // field number, or file offset of the stored key expression
  uint16_t kindLength; // bits 0-1 kind; bits 2-15 length of the stored expression
};
void AdxDirEntryEncode(const AdxDirEntry& e, uint8_t out[kAdxDirEntrySize]);
void AdxDirEntryDecode(const uint8_t in[kAdxDirEntrySize], AdxDirEntry* e);
inline bool AdxDirEntryIsFieldKey(const AdxDirEntry& e) { return e.kindLength < 4; }

// What the engine keeps of an open companion in the table block (t->adxState): the page
// sizes and T of the header, and the copy of the tag directory stamp. Made on first use.
struct AdxState {
  uint16_t branchPageSize = 0;
  uint16_t leafPageSize = 0;
  uint16_t tagSlots = 0;
  AdxDateTime tagStamp{};
  int16_t noQuestions = 0;   // opened with the no-questions flag: no companion is made
};
AdxState& AdxStateOf(DbfTable* t);
// Frees the state of a table whose block is freed.
void AdxForgetState(DbfTable* t);

// ----- operations on the companion of table t (t is made current) -----
// Opens, checks or creates the companion (t->indexFile open read-write unless
// t->indexReadOnly). 0; DB_NO_INDEX_FILE when there is none and none can be made;
// DB_TOO_MANY_OPEN; DB_INDEX_NEWER; ADX_UNREADABLE for a damaged companion; a slot error.
int16_t AdxOpenCompanion(DbfTable* t);
// Creates a new, empty companion under t->indexExtension, written completely under a
// temporary name and then renamed in, so that no half-written file is ever seen under the
// real name. Leaves it open read-write. 0 or DB_NO_INDEX_FILE.
int16_t AdxCreate(DbfTable* t);
// What an older companion (first version) or an older .INF file leaves to a new companion.
struct AdxOldIndex {
  uint8_t* sequences = nullptr;  // N sequence records (DbFree), or null: none
  int16_t ansi = 0;              // the text is in the Windows character set
  int16_t passwordsFound = 0;
  uint8_t readPassword[17] = {};
  uint8_t fullPassword[17] = {};
};
// Reads the older file that a new companion replaces: a first-version file under the
// companion's name, else the .INF file (deleted afterwards with its .I00 to .IFF index
// files). Sequences survive only for fields whose type, width and decimals are unchanged.
// 0 (also when there is nothing to convert); DB_OLD_INDEX when the open options do not
// allow taking over old index files; DB_NO_MEMORY.
int16_t AdxConvertOld(DbfTable* t, AdxOldIndex* out);
// Closes the companion and frees its file slot; 0.
int16_t AdxCloseCompanion(DbfTable* t);
// Reads / writes the header: 0, or failCode / ADX_HEADER_WRITE.
int16_t AdxReadHeader(DbfTable* t, AdxHeader* h, int16_t failCode);
int16_t AdxWriteHeader(DbfTable* t, const AdxHeader& h);
// Empties the tag directory and the page area. h: the header already read, or null.
int16_t AdxResetIndexes(DbfTable* t, const AdxHeader* h);
// Resets the indexes when the .DBF holds more records than the companion has seen.
int16_t AdxCheckRecordCount(DbfTable* t);
int16_t AdxAddRecordCount(DbfTable* t, int32_t delta);
// The deleted-record count: reading answers 1000 when it is unknown; adding does nothing then.
int16_t AdxGetDeletedCount(DbfTable* t, uint32_t* count);
int16_t AdxSetDeletedCount(DbfTable* t, uint32_t count);
int16_t AdxAddDeletedCount(DbfTable* t, int32_t delta);
int16_t AdxGetChecksum(DbfTable* t, uint8_t out[18]);
int16_t AdxPutChecksum(DbfTable* t, const uint8_t in[18]);
// Option 1 (text in the Windows character set) only; DB_BAD_ARG for any other.
int16_t AdxGetOption(DbfTable* t, uint16_t option, int16_t* flag);
int16_t AdxSetOption(DbfTable* t, uint16_t option, int16_t flag);
// Resets the indexes when the language setting differs from the one they were built with.
// In shared mode the .DBF is reopened exclusively for the reset (DB_INDEX_FILE_29 when it
// cannot be) and shared again afterwards, with the table lock taken again when it was held.
int16_t AdxCheckLanguage(DbfTable* t);
// The language code: the first three letters of WIN.INI [intl] sLanguage ("enu").
void AdxLanguageCode(uint8_t out[3]);
// After the .DBF was closed or committed: t1 its time before, *stamp the old stamp (from
// AdxRefreshDbfStamp), t2 its DOS time after. Resets the indexes when another process
// wrote the .DBF (shared mode with the stamp check) and writes the new stamp into *stamp
// and the header. DB_END when there is nothing to stamp; 0 also without companion.
int16_t AdxFinishDbfStamp(DbfTable* t, const AdxDateTime& t1, AdxDateTime* stamp, uint32_t t2);
// Reads the .DBF stamp into old (0xFF bytes on failure) and writes the new stamp from t2.
int16_t AdxRefreshDbfStamp(DbfTable* t, AdxDateTime* old, uint32_t t2);
// Writes the N descriptors of the table block and, when names is given, the .DBF names
// (10 characters of each 32-byte record). ADX_FIELDS_WRITE on a failed write, also when
// the companion describes another number of fields.
int16_t AdxWriteFieldDefs(DbfTable* t, const char (*names)[32]);
// The external index list: needed = used bytes + 1. When size is below needed, size
// becomes 0; otherwise the list goes into buffer with a NUL behind it and size = needed.
int16_t AdxGetExtIdx(DbfTable* t, uint16_t* size, uint16_t* needed, char* buffer);
// Matches the stored field definitions with the table's. Unchanged: the stored long names
// go into the table block. Changed by another program: the field area is laid out again
// (sequences and long names of matching fields kept, the external list moved behind it)
// and the indexes are reset; a read-only companion becomes unusable instead.
int16_t AdxCheckFields(DbfTable* t);
