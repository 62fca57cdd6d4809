// The index library libtalwidx4.so: keeps the .MDX files of a built-in table current.
//
// The library works on the database layer's own table block (DbfTable) and shares the
// layer's table of open files: it takes slots by the same least-recently-used rule, so
// that the stamps of both sides form one order, and the layer may take back the handle of
// an index file between any two calls (the library reopens the file when it needs it).
//
// Results: 0 success, 20 a key that a unique tag already holds, -1 an index file that
// cannot be opened or reopened, -5002 no slot of the open-file table can be had, other
// negative values the .MDX engine's codes (mdx/mdx.h). The code of the latest failure is
// also left in the table's settings block (below).
#pragma once

#include <cstdint>

#include "engine/table.h"

#define TALWIDX_API extern "C" __attribute__((visibility("default")))

// The 46-byte settings block of a table (DbfTable::idxSettings), as 16-bit words: the
// error code of the latest failure, and the number of .MDX files open on the table, which
// DBIDXOPEN4 and DBIDXCLOSE4 keep and the layer reads (and sets to 0 after
// DBIDXCLOSEALL4).
constexpr unsigned kIdxSettingsError = 0;      // byte offset of the error word
constexpr unsigned kIdxSettingsOpenCount = 2;  // byte offset of the open-.MDX count

// Result of a unique-key clash: every tag is as it was before the call.
constexpr int16_t IDX_UNIQUE = 20;

// Closes a slot of the layer's open-file table with the effects its kind has for its
// owner (the owner's handle word becomes -1 and its record of the file is cleared).
using IdxCloseSlotProc = int16_t (*)(int16_t slot);

// Hands over the layer's open-file table: the slot array, the slot count, the use counter,
// the restriction flag (nonzero: only fields whose restriction mark, bit 15 of
// FieldDesc::binaryFlag, is set may appear in tag expressions) and the layer's routine
// that closes a slot taken from another owner. The pointers must stay valid until the next
// DBIDXINIT4; a slot count of 0 makes every open fail with -5002. Returns 0.
TALWIDX_API int16_t DBIDXINIT4(FileHandleSlot* slots, uint16_t* slotCount, uint32_t* useCounter,
                               int16_t* restriction, IdxCloseSlotProc closeSlot);

// Opens the .MDX file name for the table (the production index, the table's name with
// the extension MDX, when name is null or empty). A name without extension gets ".MDX",
// a name without directory is taken in the table's directory. 0 when opened or already
// open, -1 on failure (the file cannot be opened, is damaged, or a tag's expression
// fails). A file whose key updates failed earlier is rebuilt here.
TALWIDX_API int16_t DBIDXOPEN4(DbfTable* table, const char* name);
// Closes the .MDX file name of the table: 0 (also when no such file is open) or the
// engine's code of the final write.
TALWIDX_API int16_t DBIDXCLOSE4(DbfTable* table, const char* name);
// Closes every .MDX file of the table: 0 or the last failure. The caller sets the
// open-.MDX count to 0.
TALWIDX_API int16_t DBIDXCLOSEALL4(DbfTable* table);
// Updates the keys of record recno in every tag of the table's open .MDX files for an
// append (oldRecord null), a rewrite (both) or a delete (newRecord null). The records are
// in stored form, recordLength bytes. 0, 20 for a unique clash or a negative code; a
// failure leaves the tags as they were and marks the files that missed the change, which
// are rebuilt when they are next opened (or by DBIDXREINDEX4).
TALWIDX_API int16_t DBIDXWRITE4(DbfTable* table, const uint8_t* oldRecord,
                                const uint8_t* newRecord, uint32_t recno);
// Rebuilds every tag of the table's open .MDX files from the records of the .DBF, and
// writes the changes of every open file: 0 or the last failure.
TALWIDX_API int16_t DBIDXREINDEX4(DbfTable* table);
TALWIDX_API int16_t DBIDXFLUSH4(DbfTable* table);
