// What every foreign table type (delimited and fixed-length text, Excel, worksheet) shares:
// the head of their table blocks, their type records, their own texts, the opening and
// creating of their files with the one mapping of open errors, the conversion of values
// between storage forms, the laying out of value records, and the AlterTable entry of the
// file types.
//
// Value records of the foreign types carry no record number: the first field's flag byte
// is at offset 0, each field is its flag byte (0x80 = null) followed by the value in its
// storage form (DbFieldStorageSize bytes), and the record size is the sum. The record-id
// size of every foreign table is 0.
#pragma once

#include <cstdint>

#include "dblayer.h"
#include "foreignopts.h"

struct CategoryRecord;

// The head of every foreign table block: the layer's handle, then whether AlterTable may
// give a field the long-text type (only the text types read long texts).
struct ForeignTable {
  TableHandle handle;     // entry index, owner, fields, sizes, path
  int16_t allowLongText;  // 1: long text allowed; always 0 for spreadsheets
};

// ---- Type records ----

// Clears the record and fills what every foreign type shares: type id, the inline
// extension text, display name, the description (a text of ForeignLoadString), the eight
// field-type rows as (-1, -1, -1, 255, 1, 1, 0) and the word at 342 as -1.
void InitFileTypeRecord(CategoryRecord* r, uint32_t typeId, const char* ext, const char* display,
                        uint16_t descriptionId);
// The field-type rows of the spreadsheet types (Excel, worksheet): text width 255, date
// decimals 0, pictures not allowed, and the word at 226 set to 1.
void SetSheetTypeRecord(CategoryRecord* r);

// ---- Texts ----

// The foreign types' own texts (type descriptions, generated names, the sheet prefix).
// They live apart from the host's string table, whose ids 255 to 271 hold texts of the
// program that have nothing to do with tables. Copies at most size - 1 characters and a
// NUL; returns the characters copied (0 and an empty text for an unknown id).
int ForeignLoadString(uint16_t id, char* buffer, int size);

// ---- Files ----

// The result code of a failed open or create of path (a DOS error): 2 and 3 -1001, 4
// -5015, 5 -6, 32 -5000 when the file can be found and -1001 when not, others -5009.
int16_t ForeignOpenError(uint16_t dosError, const char* path);
// True when the path fits a table handle's path (144 characters); the open and create
// below refuse longer ones with -2008.
bool PathFits(const char* path);
// Opens an existing file, shared with every other open. With forWriting it is opened for
// reading and writing (appending tables), and for reading alone when this user may only
// read it; writes then fail. 0 or ForeignOpenError's code.
int16_t ForeignOpenFile(const char* path, bool forWriting, int16_t* handle);
// Creates (or empties) the file for reading and writing, held exclusively until it is
// closed, with the system's critical-error box suppressed. 0 or ForeignOpenError's code.
int16_t ForeignCreateFile(const char* path, int16_t* handle);
// Moves the file position to offset: 0, or -4101 when it does not land there.
int16_t ForeignSeek(int16_t file, uint32_t offset);
// Writes n bytes at the file position: 0, or -4102 when fewer are written.
int16_t ForeignWrite(int16_t file, const void* bytes, uint32_t n);
// The current file position (0 when it cannot be had).
uint32_t ForeignTell(int16_t file);

// ---- Values ----

// Converts a value of type srcType in its storage form into field f of rec (its flag byte
// and value), with the layer's locale settings. A value that cannot be converted makes the
// field null. Returns true when the field got a value. A long-text or picture field
// cannot be the target (it becomes null).
bool ForeignStoreValue(int16_t srcType, const void* src, const FieldDesc& f, uint8_t* rec);
// The value of field f of rec as a text of at most width characters in out (width + 1
// bytes). Returns its length, 0 for a null value or one that cannot be written as text.
uint16_t ForeignFormatValue(const FieldDesc& f, const uint8_t* rec, uint16_t width, char* out);

// ---- Field descriptors ----

// Copies a create request's descriptors for a spreadsheet type: column number = index, a
// long-text field becomes text of width 255. 0; -1038 for a type above 5, -1003 for more
// than maxFields fields or a record that does not fit, -1000 when memory is short. On
// success *out is the laid-out copy (DbAlloc) and *recordSize its record size.
int16_t ForeignCopySheetFields(const FieldDesc* fields, uint16_t count, uint16_t maxFields,
                               FieldDesc** out, uint16_t* recordSize);
// Lays the fields out in order in a value record (valueOffset) and returns the record
// size; -1003 when the record does not fit 16 bits.
int32_t ForeignLayoutFields(FieldDesc* fields, uint16_t count);
// Copies n descriptors into a block of the layer's memory (DbAlloc); nullptr when short.
FieldDesc* ForeignCopyFields(const FieldDesc* fields, uint16_t n);

// Sets *fields to hold at least need descriptors, growing by 10 beyond the need; 0 or
// -1000 (the array stays as it was). *capacity is the array's size in descriptors.
int16_t ForeignReserveFields(FieldDesc** fields, uint16_t* capacity, uint32_t need);
