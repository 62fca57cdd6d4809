// Compaction and copies of a built-in table: the packed copy of the live records (with
// their memo values), and putting finished copies in place of a table's files.
//
// A table's files are never rewritten in place. The copy goes to new files beside the
// table, is written completely and synced, and only then is renamed over the table's own
// files in one step each, so that whatever happens the table is either the old one or the
// new one, never missing. Until the replacement succeeded nothing of the table block
// changes; a failure deletes the new files, leaves the table as it was and is reported.
#pragma once

#include <cstdint>

#include "password.h"
#include "table.h"

// Writes a packed copy of table t (records marked deleted left out) to path (extension
// .dbf), with its memo values and a companion without indexes. Records are read with the
// table's scramble key and written with newKey (null: a plain, unprotected copy); with a
// key the header is 81 bytes longer, byte 15 is 'L' and the password block (81 bytes)
// follows the descriptors. keepList: the companion keeps the external index list (a copy
// that will replace the table) instead of an empty one (a copy under another name).
// 0; DB_UNSERVED_TYPES; DB_READONLY; DB_DOS; DB_NO_MEMORY; the companion's ADX_HEADER_WRITE.
// A failure deletes what was written.
int16_t DbfCopyTableTo(DbfTable* t, const char* path, const ScrambleKey* newKey,
                       const uint8_t* passwordBlock, bool keepList);

// Puts the files of a finished copy at newPath (its .dbf; with withMemo its memo file;
// with withCompanion its .ADX, under the companion extension the table uses) in place of
// the table's own, then reopens the .DBF in the table's mode. Each file is renamed over
// its old one in one step; when more than one file moves, a note beside the table names
// the copy until all are in place. 0; DB_RENAME when nothing was replaced; DB_OPEN when
// the files are in place but the .DBF could not be reopened, or when a rename failed
// half-way (the .DBF is then closed and the next open completes the replacement).
int16_t DbfReplaceFiles(DbfTable* t, const char* newPath, bool withMemo, bool withCompanion);
// Completes a replacement that a crashed process left half-done (the note beside the
// table at tablePath, a .dbf path, names a finished copy): its remaining files are put in
// place and the note removed. Nothing while any other open of the table exists.
void DbfFinishReplacement(const char* tablePath);

// Sets the companion's stored record count and empties its indexes, under the tree-change
// mark (a process cut off in between leaves the reset to the next open); *oldCount (may be
// null) gets the count it had. 0 also without a companion.
int16_t DbfResetCompanion(DbfTable* t, uint32_t count, uint32_t* oldCount);

// Shared mode: closes the .DBF and reopens it for this handle alone; when another open
// is in the way, reopens it shared again and answers DB_IN_USE. Not shared: 0.
int16_t DbfReopenExclusive(DbfTable* t);
// Reopens the .DBF in the table's own mode after DbfReopenExclusive (no-op when not shared).
int16_t DbfReopenShared(DbfTable* t);

// Writes the companion of a copy of table t at dbfPath (extension .ADX): the fixed part
// of t's companion with an empty tag directory, recordCount as its stored record count and
// 0 deleted records; the external index list copied with keepList, else emptied. 0 also
// when t has no companion (nothing to copy); ADX_HEADER_WRITE (target deleted) on failure.
int16_t AdxCopyEmpty(DbfTable* t, const char* dbfPath, uint32_t recordCount, bool keepList);
