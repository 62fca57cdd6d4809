// The text table types' block, buffered reader and writer, and field conversions, shared
// by Delimited Text (delimtext.cpp) and Fixed Length Text (fixedtext.cpp).
//
// One buffer per table serves reading and writing. Reading, it holds bytes of the file
// from bufferOffset on: `bytes` of them (an end mark 0x1A added after the last bytes of the
// file counts as one), of which `pos` have been taken. Writing, it holds `pos` bytes not
// yet written to the file; the file position is where they go. A table is writing from
// its create, and from its first insert on, until a read or ReadMemo writes the bytes out.
//
// The text file format:
//   Delimited: a record is a line (CR LF, CR or LF ends it; 0x1A or the end of the file
//   ends the data). Fields are separated by the delimiter; a field whose first character
//   is a double quote is quoted: up to the closing quote the delimiter, CR and LF are data
//   and two quotes stand for one; a quote followed by another character closes the quoted
//   part and that character counts as unquoted. A quote inside an unquoted field is data.
//   Written: every value that is not null quoted with its quotes doubled, a null value as
//   nothing, the delimiter between values, CR LF after each record; no end mark.
//   Fixed length: a record is a line; each field the range of its width from its start
//   column (from 1). Written: blanks up to each field's start, each value cut or padded to
//   its width with blanks, CR LF after each record.
#pragma once

#include <cstdint>

#include "foreigntable.h"

constexpr uint8_t kTextEnd = 0x1A;  // ends the data of a text file

struct TextTable {
  ForeignTable head;
  uint8_t* buffer;          // the buffer (DbAlloc) of `size` bytes
  char delimiter;           // Delimited Text
  uint16_t pos;             // reading: bytes taken; writing: bytes held
  uint16_t bytes;           // reading: bytes in the buffer, an added end mark included
  uint16_t size;            // the buffer's size
  uint32_t bufferOffset;    // reading: file offset of the buffer's first byte
  int16_t endOfData;        // 0x1A or the end of the file was taken
  int16_t written;          // set by the first insert
  int16_t appendPending;    // the next insert first moves to the end of the file
  int16_t writing;          // the buffer holds bytes to write (see above)
  int16_t file;             // DOS handle
  int16_t oem;              // the file's text is OEM
  int16_t header;           // the first line holds the names
  uint32_t dataStart;       // file offset of the first record
  int16_t lineEnds;         // Fixed Length Text: the file has line ends
  int16_t readFailed;       // a read of the file failed (its data then ends there)
};

// The field-type rows of both text types' records: number 30 wide with 7 decimals, text
// 255, date and time 80, long text 32768, logical 1, no pictures.
void SetTextTypeRows(CategoryRecord* r);

// Makes the text types take their buffers from alloc instead of DbAlloc (nullptr: DbAlloc
// again). For tests of the halving of the buffer when memory is short.
void SetTextBufferAllocator(void* (*alloc)(uint32_t size));

// A new zeroed table with its buffer (4096 bytes, halved while an allocation fails down to
// 128), or nullptr when memory is short. Free with FreeTextTable.
TextTable* NewTextTable();
// Frees the descriptors, the buffer and the table (the file must be closed).
void FreeTextTable(TextTable* t);
// Starts a create: a new table holding a copy of the request's fields, each given to
// prepare (which may change it; a result other than 0 refuses the create), numbered and
// laid out in order. nullptr and *rc when it fails; no file is touched before this.
TextTable* TxtBeginCreate(const FieldDesc* fields, uint16_t count, int16_t (*prepare)(FieldDesc*),
                          int16_t* rc);
// Creates the table's file at path and, when the table has its header flag, writes the
// header line with writeHeader; the table is then open for inserting after it, and the
// info record gets flags 0 and the type id. On a failure the file is deleted and the table
// freed.
int16_t TxtCreateFile(TextTable* t, const char* path, int16_t (*writeHeader)(TextTable*),
                      uint32_t typeId, TableHandle** out, OpenTableInfo* info);
// Stores the path in the handle (cut to 144 characters).
void SetTablePath(TextTable* t, const char* path);

// ---- Reading ----

// Drops what the buffer holds and moves the file to offset, where reading goes on: 0 or
// -4101. Clears the end of data.
int16_t TxtResetReader(TextTable* t, uint32_t offset);
// The next character of the file (the end mark at its end, after a failed read and after a
// 0x1A in the file).
uint8_t TxtGetChar(TextTable* t);
// Puts the last character taken back.
inline void TxtUngetChar(TextTable* t) { --t->pos; }
// The file offset of the next character to be taken.
inline uint32_t TxtReadOffset(const TextTable* t) { return t->bufferOffset + t->pos; }
// Writes out bytes that inserts left in the buffer and goes on reading at the end of the
// file: 0 or -4102. Called by every read before it reads.
int16_t TxtEndWriting(TextTable* t);
// ReadFirst's start: TxtEndWriting, then the reader at the data start (0, -4101 or -4102).
int16_t TxtRestart(TextTable* t);

// Reads one delimited field: at most n characters into target (n + 1 bytes; n may be 0),
// ended with a NUL. *seen (may be null) gets the number of characters the field held.
// Returns 0 when the field ended at the delimiter, 1 at a line end or the end of data.
int16_t TxtReadDelimitedField(TextTable* t, char* target, uint16_t n, uint32_t* seen);
// Reads at most n characters of a fixed-length field into target (n + 1 bytes), stopping
// before a CR, LF or 0x1A. Returns 1 when one of those stopped it, 0 when n were taken.
// *got gets the number taken.
int16_t TxtReadFixedField(TextTable* t, char* target, uint16_t n, uint16_t* got);
// Skips the rest of the line (through its end).
void TxtSkipLine(TextTable* t);

// ---- Writing ----

// Appends n bytes to the buffer, writing it out whenever it is full: 0 or -4102.
int16_t TxtWriteBytes(TextTable* t, const void* bytes, uint32_t n);
// n blanks.
int16_t TxtWriteBlanks(TextTable* t, uint32_t n);
// Writes out what the buffer holds: 0 or -4102.
int16_t TxtFlush(TextTable* t);
// Doubles every double quote of the n characters of text in place (room for 2n) and
// returns the new length.
uint32_t TxtDoubleQuotes(char* text, uint32_t n);
// Starts an insert: the first one after an open (or a read) moves to the end of the file.
// 0 or -4102.
int16_t TxtBeginInsert(TextTable* t);
// Writes a long-text value (fieldData: its flag byte and the handle of its text). Width 0:
// quoted, quotes doubled; else at most width characters padded with blanks.
int16_t TxtWriteLongText(TextTable* t, const uint8_t* fieldData, uint16_t width);

// ---- Values ----

// The text of field f of rec: quoted (the delimited form, from a text of width 255) or in
// the field's own width. A text field is turned to OEM when the file is. out holds 514
// bytes. Returns the length written to out (0 for a null value).
uint16_t TxtFormatField(const TextTable* t, const FieldDesc& f, const uint8_t* rec, bool quoted,
                        char* out);
// Stores a text read from the file (at most 255 characters of it count) into field f of
// rec; an empty text is null. A text field's value is turned from OEM when the file is.
void TxtStoreField(const TextTable* t, const FieldDesc& f, const char* text, uint8_t* rec);
// Sets fields [from, count) of rec null.
void TxtSetNull(const TextTable* t, uint16_t from, uint8_t* rec);

// ---- ReadMemo ----

// Reads the long text at offset through a reader of its own (the table's reader and file
// position are kept): the delimited form (quoted, ended by the delimiter or a line end),
// or up to width characters of a fixed-length field with trailing blanks dropped. See
// TxtDelimReadMemo and TxtFixedReadMemo for the out values. 0 or -4101.
int16_t TxtReadLongText(TextTable* t, const uint8_t* fieldData, uint16_t width, bool delimited,
                        uint32_t* capacity, char* buffer, uint32_t* length);
