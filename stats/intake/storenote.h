// STORING.MSG: the note of the record being stored.
//
// The position after a record is made lasting in SAVED.MSG before the record is stored,
// so that a record whose store fails is not read again; a stop of the program during the
// store would then lose the record. So before the position moves, the parser notes here
// which bytes of which queued file the record is and what its table held (CStoreMark).
// The next run looks at a note left over before it parses anything: when the queue's
// first entry stands behind the noted record and the table shows that the store did not
// reach it, the entry goes back to the record's start and the record is stored again,
// with the values its first store wrote back taken as its own. Text, padded with blanks
// to kStoreNoteSize bytes:
//
//   STORING 1 <start> <end> <kind> <last record> <merge record> <merge count>   (one line)
//             <sent> <applied> <errors> <path length> <path>
//   END
//
// The note is written for every record, so it is rewritten in place (one write of the
// whole file, which a stop of the program cannot cut) and not flushed to disk: it guards
// against a stop of the program, and the SAVED.MSG write that follows it is flushed. Only
// the bytes that can differ from the file's are written: the text, and blanks over the
// rest of the text written before. When a queued file is done the note is blanked, not
// deleted (a note of blanks is no note), so that the next file's records do not make a new
// file; it goes when the processing period ends (Remove).
#pragma once


#include "afx.h"
#include "stats/intake/parser.h"

inline constexpr size_t kStoreNoteSize = 1024;

struct CStoreNote {
  CString path;     // the queued file, a numbered .ATT file of the database directory
  DWORD start = 0;  // the record's first byte: where parsing stood before it
  DWORD end = 0;    // the position after it
  CStoreMark mark;
};

// The note file, kept open between writes.
class CStoreNoteFile {
 public:
  CStoreNoteFile() = default;
  ~CStoreNoteFile() { Close(); }
  CStoreNoteFile(const CStoreNoteFile&) = delete;
  CStoreNoteFile& operator=(const CStoreNoteFile&) = delete;

  // Writes STORING.MSG (owner-only, never through a link); throws CFileException.
  void Write(const CStoreNote& note);
  // Ends the note: STORING.MSG is emptied (the file stays open for the next note) or,
  // when this object has it not open, deleted; a missing one is no error.
  void Delete();
  // Deletes STORING.MSG when it holds no note.
  void Remove();
  void Close();

 private:
  int m_fd = -1;
  bool m_mayExist = true;  // false once this object deleted the note and wrote none since
  bool m_empty = false;    // the open note was blanked and not written since
  size_t m_written = kStoreNoteSize;  // bytes from the start that may not be blanks
};

// Reads STORING.MSG: 1 when read into *note, 0 when there is none. A damaged one is
// renamed aside (STORING.BAD or a numbered .BAD file), logged, and 0 answered.
int ReadStoreNote(CStoreNote* note);
