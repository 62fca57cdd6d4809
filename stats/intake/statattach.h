// One saved attachment handed to a processing step: a statistics attachment (QZMSTAT) is
// parsed one record per step; directory-update attachments and unknown ones are finished
// unread.
#pragma once

#include "afx.h"
#include "stats/intake/parser.h"

class CAttachment;

class CStatAttachment {
 public:
  enum Kind : WORD { kUnknown = 0, kStatistics = 1, kDirectoryUpdate = 2, kDirectoryUndo = 3 };

  // The kind comes from the item name (ASCII case ignored); an unknown name is logged.
  CStatAttachment(LPCSTR name, CAttachment* attachment, CStatRecordStore* db);

  // Parses the next record of a statistics attachment, or marks any other attachment
  // done. TRUE when handled without error; no exception leaves it. A file that cannot be
  // read is marked bad; after any other exception the entry keeps its position and the
  // next step reads from there again.
  BOOL Process();

  WORD m_kind;
  CAttachment* m_pAttachment;  // not owned
  CStatRecordStore* m_pDatabase;  // not owned
  DWORD m_recordCount = 0;     // record-parsing calls made
};

// The kind of an attachment by its item name.
WORD StatAttachmentKind(LPCSTR name);
