#include "stats/intake/statattach.h"

#include <memory>
#include <new>

#include "monitor/statuslog.h"
#include "stats/intake/attachment.h"
#include <strings.h>

namespace {

// Reads one line with reader, the disk light on meanwhile.
LPCSTR ReadOneLine(CStatRecordFields* reader, LPCSTR pos, CStatParser* parser) {
  SetDiskActivity(TRUE);
  LPCSTR next = reader->ReadLine(pos, parser);
  SetDiskActivity(FALSE);
  return next;
}

// Any other failure while parsing: the entry keeps its position and is read again.
void ReportRestart(const CException& e) {
  LogException(e, TRUE);
  LogStatus("An error occurred, the data collector will be restarted", TRUE);
}

}  // namespace

WORD StatAttachmentKind(LPCSTR name) {
  if (strcasecmp(name, "QZMSTAT") == 0) return CStatAttachment::kStatistics;
  if (strcasecmp(name, "QZMUPDAT") == 0) return CStatAttachment::kDirectoryUpdate;
  if (strcasecmp(name, "QZMUPDAT.UND") == 0) return CStatAttachment::kDirectoryUndo;
  return CStatAttachment::kUnknown;
}

CStatAttachment::CStatAttachment(LPCSTR name, CAttachment* attachment, CStatRecordStore* db)
    : m_kind(StatAttachmentKind(name)), m_pAttachment(attachment), m_pDatabase(db) {
  if (m_kind == kUnknown) StatItemWarning(CString("Unrecognized attachment type: ") + EscapeControlChars(name));
}

BOOL CStatAttachment::Process() {
  BOOL result = TRUE;
  std::unique_ptr<CStatParser> parser;
  try {
    if (m_kind != kStatistics) {
      m_pAttachment->SetPosition(nullptr, FALSE);
      return TRUE;
    }
    parser = std::make_unique<CStatParser>(m_pDatabase, m_pAttachment);
    LPCSTR text = m_pAttachment->ReadChunk(nullptr, 500);
    if (!text) return FALSE;
    do {
      text = parser->ParseRecord(text);
      ++m_recordCount;
    } while (text);
    result = !parser->m_stop;
  } catch (CFileException& e) {
    m_pAttachment->SetPosition(nullptr, TRUE);
    LogException(e, TRUE);
    LogStatus("Error with file attachment -- attachment skipped", FALSE);
    result = FALSE;
  } catch (CException& e) {
    ReportRestart(e);
    result = FALSE;
  } catch (std::bad_alloc&) {
    ReportRestart(CMemoryException());
    result = FALSE;
  }
  return result;
}

LPCSTR CStatParser::ParseRecord(LPCSTR pos) {
  std::unique_ptr<CStatRecordFields> begin(MakeStatRecordFields(kBeforeRecord));
  LPCSTR text = ReadOneLine(begin.get(), pos, this);
  if (!text || begin->m_lastType != kFieldRecordBegin) {
    // A well-formed line of another kind ends the attachment as read. No text: a
    // malformed line (already logged), or the end of the data. The end right after a
    // record is the normal end of a file that filled the last read exactly.
    const BOOL normalEnd = text || (m_noData && m_attachment->HasConsumed());
    if (!normalEnd) {
      StatItemWarning("Parser: Missing record begin field -- message skipped");
      m_stop = TRUE;
    }
    m_attachment->SetPosition(nullptr, !normalEnd);
    return nullptr;
  }
  const WORD type = begin->m_recordType;
  try {
    m_item = m_database->BeginRecord(type);
  } catch (...) {
    m_database->CloseTables();
    throw;
  }
  std::unique_ptr<CStatRecordFields> fields(MakeStatRecordFields(type));
  do {
    text = ReadOneLine(fields.get(), text, this);
  } while (text && fields->m_lastType != kFieldRecordEnd);
  const BOOL ended = text && fields->m_lastType == kFieldRecordEnd && fields->m_recordType == type;
  fields.reset();
  if (!ended) {
    StatItemWarning("Parser: Missing or mismatched record end field");
    text = nullptr;
    m_attachment->SetPosition(nullptr, TRUE);
  } else {
    // The position is made lasting before the record is stored: a record whose storing
    // fails is not read again. What the table holds is noted first, so that the next run
    // can store a record whose store a stop of the program cut short.
    const BOOL store = m_item && !m_skip;
    try {
      CStoreMark mark;
      if (store && m_database->MarkStore(&mark)) m_attachment->NoteStore(text, mark);
      LPCSTR next = m_attachment->SetPosition(text, FALSE) ? nullptr : text;
      if (store && !m_database->StoreRecord()) next = nullptr;
      text = next;
    } catch (...) {
      m_database->CloseTables();
      throw;
    }
  }
  m_database->ClearCurrentRecord();
  m_item = nullptr;
  return text;
}
