// The line reader of statistics attachments.
//
// A line is: optional blanks or tabs, "Stat: /", a name, "=", the value, an optional CR
// and a LF. The reader looks the lower-cased name up in the field table of the record
// being read and stores the decoded value into the parser's item. Problems are written
// as "Parser: ..." lines, emphasised, to the items' log function (SetStatItemLog).
#pragma once

#include "afx.h"
#include "stats/items/statitem.h"

// What the tables held just before a record was stored: enough to tell afterwards
// whether the store reached the record's table. A record reaches it as a new row, which
// becomes the table's last live record, or (CONN) as one more record merged into an open
// aggregate row.
struct CStoreMark {
  WORD kind = 0;          // the table kind of the record's table
  DWORD lastRecord = 0;   // the number of the table's last live record, 0 for none
  DWORD mergeRecord = 0;  // CONN: the open aggregate row the record may join, 0 for none
  DWORD mergeCount = 0;   // and that row's record count
  // KYV: the destination object's sent, applied and error counts (0 when there was no such
  // object), which the store raises and writes back before the record's row.
  DWORD kyvSent = 0, kyvApplied = 0, kyvErrors = 0;
};

// Where the reader gets more text: the attachment's read buffer. ReadChunk drops the
// text before pos, fills the buffer from the file when fewer than minimum unconsumed
// bytes are in it, and returns where the text at pos now starts (zero-terminated; a
// leading zero means no data left), or nullptr when there is no buffer.
class CStatChunkSource {
 public:
  virtual ~CStatChunkSource() = default;
  virtual LPCSTR ReadChunk(LPCSTR pos, int minimum) = 0;
  // Records where parsing stands: after a record (pos), or with null pos that the
  // attachment is finished (bad: keep it as a failed file). Answers TRUE to stop after
  // this record.
  virtual BOOL SetPosition(LPCSTR pos, BOOL bad) {
    (void)pos;
    (void)bad;
    return TRUE;
  }
  // TRUE when earlier records of the attachment were read already.
  virtual BOOL HasConsumed() const { return FALSE; }
  // Notes, before the position moves past the record that ends at pos, that it is about
  // to be stored and what its table held (see storenote.h).
  virtual void NoteStore(LPCSTR pos, const CStoreMark& mark) {
    (void)pos;
    (void)mark;
  }
};

// What the parser needs of the statistics database.
class CStatRecordStore {
 public:
  virtual ~CStatRecordStore() = default;
  // The blank item for a record of recordType, or nullptr for an unknown type.
  virtual CStatItem* BeginRecord(WORD recordType) = 0;
  // Stores the record the current item holds; FALSE stops parsing.
  virtual BOOL StoreRecord() = 0;
  virtual void CloseTables() = 0;
  virtual void ClearCurrentRecord() = 0;
  // Fills *mark for the current record before it is stored; FALSE when the record has no
  // row of its own to look for (nothing is noted then). Exceptions pass on.
  virtual BOOL MarkStore(CStoreMark* mark) {
    (void)mark;
    return FALSE;
  }
  // TRUE when the store that *mark was taken before reached the record's table.
  // Exceptions pass on.
  virtual BOOL WasStored(const CStoreMark& mark) {
    (void)mark;
    return FALSE;
  }
  // With a mark, the records stored are ones whose store an earlier run may have begun
  // after taking that mark: the object and connection values it wrote back before it
  // stopped are taken as its own. Null ends it.
  virtual void SetRestoring(const CStoreMark* mark) { (void)mark; }
};

// Parses an attachment record by record: the attachment, the item to fill (nullptr when
// no record of a known type is open) and the flag that keeps the current record out.
class CStatParser {
 public:
  CStatParser() = default;
  CStatParser(CStatRecordStore* db, CStatChunkSource* attachment) : m_database(db), m_attachment(attachment) {}

  // Reads one record from pos: stores it unless a value was bad, after recording the
  // position behind it. Answers where to go on, or nullptr when parsing of this
  // attachment stops for now (always after one record: the attachment says so).
  // Exceptions of the database close its tables and pass on.
  LPCSTR ParseRecord(LPCSTR pos);

  CStatRecordStore* m_database = nullptr;
  CStatChunkSource* m_attachment = nullptr;
  CStatItem* m_item = nullptr;
  BOOL m_skip = FALSE;    // a bad value keeps the record out; never cleared
  BOOL m_stop = FALSE;    // the attachment ended without a record-begin line
  BOOL m_noData = FALSE;  // set by ReadLine: it found no data left, which is no error
};

enum StatFieldType : WORD {
  kFieldIgnored = 0,
  kFieldRecordBegin = 1,
  kFieldRecordEnd = 2,
  kFieldRouterId = 3,
  kFieldCountSize = 4,
  kFieldSmall = 5,
  kFieldMedium = 6,
  kFieldBig = 7,
  kFieldDate = 8,
  kFieldString = 9,
  kFieldSignedHex = 10,
  kFieldUnsignedHex = 11,
};

struct StatFieldRow;

class CStatRecordFields {
 public:
  explicit CStatRecordFields(const StatFieldRow* table) : m_table(table) {}
  virtual ~CStatRecordFields() = default;

  // Reads the line at pos; returns the position after it, or nullptr when the attachment
  // is to be abandoned (or has no more data).
  LPCSTR ReadLine(LPCSTR pos, CStatParser* parser);

  const StatFieldRow* m_table;
  WORD m_recordType = 0;  // from the last "rcdbeg" or "rcdend" line
  WORD m_lastType = 0;    // field type of the last line whose name was found
  CStatParser* m_parser = nullptr;
};

// text with control characters written as \xNN: names from mail echoed to the log cannot
// forge or break its lines.
CString EscapeControlChars(LPCSTR text);

// The reader for a record type; kBeforeRecord gives the one that knows only "rcdbeg".
enum : int { kBeforeRecord = -1 };
CStatRecordFields* MakeStatRecordFields(int recordType);
