#include "stats/statsvc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "dos/dos.h"
#include "monitor/statuslog.h"
#include "stats/intake/statattach.h"
#include "win/paths.h"
#include "win/text.h"

IMPLEMENT_DYNAMIC(DBXException, CException)

namespace {
constexpr const char kIni[] = "TALWIEW.INI";
constexpr const char kJournalName[] = "INTAKE.JNL";

// Opens the commit journal of the tables in directory (a DOS path with its backslash),
// which keeps SAVED.MSG too when the queue lives there: a step's record, its position
// and the rows it changed are then made lasting by one flush (see Int21JournalOpen).
// Without it (the directory does not take the file) every file is flushed on its own.
void OpenCommitJournal(const CString& directory) {
  auto oem = [](LPCSTR ansi) {
    std::string out(strlen(ansi), '\0');
    AnsiToOemBuff(ansi, out.data(), static_cast<UINT>(out.size()));
    return out;
  };
  // The notes it keeps images of, where the queue's directory is this one (the layer
  // takes only files of the journal's own directory).
  std::vector<std::string> kept;
  for (LPCSTR name : {kSavedQueueName, kFetchNoteName}) {
    char path[kDatabasePathSize];
    if (GetDatabaseFilePath(path, name)) kept.push_back(oem(path));
  }
  std::vector<const char*> keep;
  for (const std::string& k : kept) keep.push_back(k.c_str());
  keep.push_back(nullptr);
  Int21JournalOpen(oem(directory + kJournalName).c_str(), keep.data());
}

// The statistics database behind the cycle, over its own connection to the tables.
class CStatDatabaseLink : public CIntakeDatabase {
 public:
  CStatDatabaseLink(CStatDatabase* db, CNotifySet* const* rules) : m_db(db), m_rules(rules) {}
  // The tables close before the connection under them ends.
  ~CStatDatabaseLink() override {
    m_db->CloseTables();
    if (m_journal) Int21JournalClose();
  }
  BOOL EnsureOpen(BOOL showMessage) override { return m_db->EnsureOpen(showMessage); }
  BOOL IsOpen() const override { return m_db->IsOpen(); }
  BOOL Connect(LPCSTR directory) override {
    if (!m_connection.Open(directory, kDBaseIVType)) return FALSE;
    // Before any table is opened: the journal first puts back what a stopped run left.
    if (!m_journal) {
      OpenCommitJournal(m_connection.GetDirectory());
      m_journal = Int21JournalDirectory() != nullptr;
    }
    return TRUE;
  }
  int Check() override { return m_db->Check(&m_connection); }
  BOOL Open(WORD mode, BOOL create) override {
    return m_db->Open(&m_connection, *m_rules, static_cast<int16_t>(mode), create);
  }
  void SetFailed() override { m_db->SetFailed(); }
  void Commit() override { m_db->Commit(); }
  WORD DeleteOldRecords(int64_t cutoff, WORD kind) override {
    int16_t index = static_cast<int16_t>(kind);
    m_db->DeleteOldRecords(static_cast<STATTIME>(cutoff), index);
    return static_cast<WORD>(CStatDatabase::NextDeletionTable(index));
  }
  void ResetKYVErrorCounts() override { m_db->ResetKYVErrorCounts(); }
  // The late rule carries its own minutes.
  void CheckLateObjects(WORD) override { m_db->CheckLateObjects(); }
  CStatItem* BeginRecord(WORD recordType) override { return m_db->BeginRecord(static_cast<int16_t>(recordType)); }
  BOOL StoreRecord() override { return m_db->StoreRecord(); }
  BOOL MarkStore(CStoreMark* mark) override { return m_db->MarkStore(mark); }
  BOOL WasStored(const CStoreMark& mark) override { return m_db->WasStored(mark); }
  void SetRestoring(const CStoreMark* mark) override { m_db->SetRestoring(mark); }
  void CloseTables() override { m_db->CloseTables(); }
  void Disconnect() override {
    m_db->CloseTables();
    if (m_journal) Int21JournalClose();
    m_journal = false;
    if (m_connection.IsLoggedIn()) m_connection.Close();
  }
  void ClearCurrentRecord() override { m_db->ClearCurrentRecord(); }

 private:
  static constexpr uint32_t kDBaseIVType = 7;  // the table type of the statistics tables
  CStatDatabase* m_db;
  CNotifySet* const* m_rules;  // the state's rule set, given at OpenDatabase
  CXDatabase m_connection;
  bool m_journal = false;  // this link opened the commit journal
};

// A Yes/No question with %1 replaced by the directory; TRUE for Yes.
BOOL AskAboutDirectory(UINT id, LPCSTR directory) {
  CString text;
  AfxFormatString1(text, id, directory);
  return AfxMessageBox(text, MB_YESNO, 0) == IDYES;
}

}  // namespace

CMonitorState::CMonitorState() : m_link(std::make_unique<CStatDatabaseLink>(&m_database, &m_pRules)) {
  m_pDatabase = m_link.get();
  SetStatItemLog(LogStatus);
}

CMonitorState::~CMonitorState() {
  m_queue.RemoveAll();
  m_mailbox.Release();
  m_session.m_pMailbox = nullptr;
}

void CMonitorState::Shutdown() {
  m_queue.RemoveAll();
  m_link->Disconnect();
  m_mailbox.Release();
  m_session.m_pMailbox = nullptr;
  m_session.Close();
}

BOOL CMonitorState::OpenDatabase(CNotifySet* rules, LPCSTR path, BOOL firstRun) {
  m_pRules = rules;
  CDatabaseDirectoryScope::EndPeriod();
  BOOL result = TRUE;
  if (!TestDatabaseDirectory(path)) {
    AfxMessageBox(734, MB_OK, static_cast<UINT>(-1));
    return FALSE;
  }
  CIntakeDatabase* db = m_pDatabase;
  if (!db->IsOpen()) {
    try {
      if (db->Connect(path)) {
        BOOL create = FALSE;
        switch (db->Check()) {
          case 1: create = TRUE; result = firstRun || AskAboutDirectory(766, path); break;
          case 2: create = TRUE; result = AskAboutDirectory(767, path); break;
          default: break;
        }
        if (result) {
          if (!db->Open(1, create)) result = FALSE;
          else if (firstRun) WritePrivateProfileString("Monitor", "FirstTimeRunning", "0", kIni);
        } else {
          AfxMessageBox(768, MB_OK, static_cast<UINT>(-1));
          db->SetFailed();
        }
      }
    } catch (CException& e) {
      ReportException(e);
      AfxMessageBox(734, MB_OK, static_cast<UINT>(-1));
      result = FALSE;
    }
  }
  if (!result) return FALSE;
  // A mail error while logging in must not end the start: the session is closed and
  // the user told how to log in later.
  try {
    if (m_session.Open()) {
      m_mailbox.Attach(&m_session);
      m_mailbox.Restart();
      return TRUE;
    }
  } catch (CVIMException& e) {
    m_mailbox.Release();
    m_session.Close();
    LogException(e, TRUE);
    ReportException(e);
  }
  if (!m_session.IsLoggedIn()) AfxMessageBox(763, MB_OK, static_cast<UINT>(-1));
  return FALSE;
}

void CMonitorState::ProcessStep(BOOL* more) { RunStep(more); }

BOOL CMonitorState::RunStep(BOOL* more) {
  const CDatabaseDirectoryScope directory;
  *more = FALSE;
  BOOL result = TRUE;
  CIntakeDatabase* db = m_pDatabase;
  if (!db->EnsureOpen(TRUE)) return FALSE;
  SettleStoreNote();
  if (m_deletionIndex == 0) SettleFetchMark();
  if (m_deletionIndex != 0) {
    result = DeleteOldDataStep();
    *more = TRUE;
    if (m_deletionIndex == 0) {
      SetOldDataDeletionPending(0);
      db->CloseTables();
      db->Open(2, FALSE);
      LogStatus("Finished deleting old records from the database", FALSE);
    }
  } else if (m_queue.HasWork()) {
    ParseStep(more);
  } else if (m_mailbox.m_pSession && m_mailbox.HasMore()) {
    if (!m_session.IsLoggedIn()) return FALSE;
    result = FetchStep(more);
  }
  if (!*more) {
    m_mailbox.Restart();
    // Nothing more to do for now: the notes emptied during the period go, and the
    // journal is emptied into the tables.
    m_queue.EndOfPeriod();
    RemoveEmptyFetchMark();
    Int21JournalCheckpoint();
    CDatabaseDirectoryScope::EndPeriod();
  }
  ShowCounters(this);
  return result;
}

void CMonitorState::ParseStep(BOOL* more) {
  if (!m_queue.Load()) return;
  try {
    if (CFileReadAttachment* entry = m_queue.GetCurrent()) {
      CStatAttachment attachment(entry->GetName(), entry, m_pDatabase);
      const BOOL restoring = m_restore && entry->m_path == m_restore->path && entry->m_position == m_restore->start;
      m_pDatabase->SetRestoring(restoring ? &m_restore->mark : nullptr);
      const BOOL parsed = attachment.Process();  // lets no exception out
      m_pDatabase->SetRestoring(nullptr);
      if (restoring) m_restore.reset();
      m_pDatabase->Commit();
      // The position is lasting also after a record that changed no table.
      Int21JournalCommit();
      if (parsed) m_recordCount += attachment.m_recordCount;
      m_queue.Finish(more);
    } else {
      *more = m_queue.GetCount() > 0;
    }
  } catch (CException& e) {
    ReportException(e);
  }
  if (!*more) *more = m_mailbox.m_pSession ? m_mailbox.HasMore() : FALSE;
  // Attachments left from an earlier run count as one message.
  if (m_messageCount == 0) m_messageCount = 1;
}

void CMonitorState::SettleStoreNote() {
  if (m_storeNoteSettled) return;
  m_storeNoteSettled = TRUE;
  CStoreNote note;
  if (!ReadStoreNote(&note)) return;
  const BOOL queued = m_queue.HasWork() && m_queue.Load() && m_queue.GetCount() > 0;
  CFileReadAttachment* entry = queued ? m_queue.GetAt(0) : nullptr;
  if (!entry || entry->m_path != note.path || (entry->m_position != note.start && entry->m_position != note.end)) {
    // The noted record's store ended: its entry went on past it or is gone.
    m_queue.DeleteStoreNote();
    return;
  }
  if (entry->m_position == note.end) {
    BOOL stored = TRUE;  // when it cannot be told, the record is not stored a second time
    try {
      stored = m_pDatabase->WasStored(note.mark);
    } catch (CException& e) {
      LogException(e, TRUE);
    }
    if (stored) {
      m_queue.DeleteStoreNote();
      return;
    }
    // The store was cut short: the record is read again. The note stays until then, so
    // that another stop finds it too.
    entry->m_position = note.start;
    entry->m_done = FALSE;
    m_queue.Save();  // a failure is logged; this run goes on from the start all the same
  }
  m_restore = note;
}

void CMonitorState::SettleFetchMark() {
  if (m_fetchMarkState == FetchMarkState::Unread) {
    m_fetchMarkState = FetchMarkState::Settled;
    if (!ReadFetchMark(&m_fetchMark)) return;
    BOOL queued = m_fetchMark.queued;
    if (!queued && m_queue.HasWork() && m_queue.Load()) {
      queued = TRUE;
      for (const CFetchedItem& want : m_fetchMark.items) {
        BOOL found = FALSE;
        for (size_t i = 0; i < m_queue.GetCount() && !found; ++i) found = m_queue.GetAt(i)->m_path == want.path;
        if (!found) queued = FALSE;
      }
    }
    if (!queued) {
      // The save was cut off before the queue named the files: the message is still in
      // the mailbox and is fetched again.
      for (const CFetchedItem& item : m_fetchMark.items) unlink(WinHostPath(item.path).c_str());
      DeleteFetchMark();
      m_fetchMark = CFetchMark();
      return;
    }
    AwaitFetchedRemoval(std::move(m_fetchMark));
  }
  if (m_fetchMarkState != FetchMarkState::RemovePending || !m_session.IsLoggedIn()) return;
  try {
    RemoveFetchedMessage();
  } catch (CVIMException& e) {
    // Tried again by the next fetch step, which deals with the mail error.
    LogException(e, TRUE);
  }
}

void CMonitorState::AwaitFetchedRemoval(CFetchMark mark) {
  if (!mark.queued) {
    // From now on the files may be parsed and deleted, so the note must say by itself
    // that the message was queued.
    mark.queued = TRUE;
    try {
      WriteFetchMark(mark);
    } catch (CException& e) {
      LogException(e, TRUE);
    }
  }
  m_fetchMark = std::move(mark);
  m_fetchMarkState = FetchMarkState::RemovePending;
}

void CMonitorState::RemoveFetchedMessage() {
  if (m_fetchMarkState != FetchMarkState::RemovePending || !m_session.IsLoggedIn()) return;
  CVIMAttachment item;
  m_mailbox.Restart();
  for (;;) {
    CVIMMessage message(&m_mailbox);
    BOOL got = FALSE;
    if (!m_mailbox.NextMessage(&message, &got)) return;
    if (!got) break;
    if (FetchedMessageMatches(&message, &item, m_fetchMark)) {
      item.Close();
      message.Remove();
      break;
    }
  }
  m_mailbox.Restart();
  DeleteFetchMark();
  m_fetchMark = CFetchMark();
  m_fetchMarkState = FetchMarkState::Settled;
}

BOOL CMonitorState::FetchStep(BOOL* more) {
  BOOL result = TRUE;
  CVIMMessage message(&m_mailbox);
  CVIMAttachment item;
  const size_t firstEntry = m_queue.GetCount();
  CFetchMark mark;
  BOOL marked = FALSE;
  BOOL queued = FALSE;  // the queue on disk names the message's items
  try {
    m_session.ThrowIfPODown();
    RemoveFetchedMessage();
    // A note still waiting for its message to go must not be replaced by the next one.
    if (m_fetchMarkState == FetchMarkState::RemovePending) return FALSE;
    BOOL got = FALSE;
    if (!m_mailbox.NextMessage(&message, &got)) {
      result = FALSE;
    } else if (got) {
      for (;;) {
        BOOL gotItem = FALSE;
        if (!message.NextItem(&item, &gotItem)) result = FALSE;
        if (!result || !gotItem) break;
        result = m_queue.AddAttachment(&item);
      }
      // The message leaves the mailbox only once all its items are saved and the queue
      // naming them is on disk; otherwise its entries go and it is fetched again later.
      // The note written first lets the next run finish either way after a stop.
      if (result) ReachFetchStage(FetchStage::ItemsSaved);
      if (result && m_queue.GetCount() > firstEntry) {
        try {
          for (size_t i = firstEntry; i < m_queue.GetCount(); ++i) mark.items.push_back(FetchedItemOf(*m_queue.GetAt(i)));
          WriteFetchMark(mark);
          marked = TRUE;
          ReachFetchStage(FetchStage::MarkWritten);
        } catch (CFileException& e) {
          LogException(e, TRUE);
          result = FALSE;
        }
      }
      if (result) result = m_queue.Save();
      if (result) {
        queued = marked;
        ReachFetchStage(FetchStage::QueueWritten);
        result = message.Remove();
        ++m_messageCount;
        ReachFetchStage(FetchStage::MessageRemoved);
      } else {
        m_queue.RemoveFrom(firstEntry);
        m_queue.Save();
      }
      if (marked) DeleteFetchMark();
    }
    *more = got ? result : m_mailbox.HasMore();
  } catch (CVIMException& e) {
    item.Close();
    message.Close();
    if (queued) {
      // The removal failed: the message may be gone already or still be there. Its items
      // stay queued, and the note makes a later step remove it when it is still there,
      // so that its records are stored once either way.
      AwaitFetchedRemoval(std::move(mark));
    } else {
      m_queue.RemoveFrom(firstEntry);
      m_queue.Save();
      if (marked) DeleteFetchMark();
    }
    m_mailbox.Release();
    m_session.Close();
    LogException(e, TRUE);
    ReportException(e);
    AfxMessageBox(764, MB_OK, static_cast<UINT>(-1));
    result = FALSE;
  } catch (CException& e) {
    ReportException(e);
    result = FALSE;
  }
  return result;
}

void CMonitorState::BeginOldDataDeletion(int64_t cutoff) {
  m_deletionIndex = 1;
  m_deletionCutoff = cutoff;
  LogStatus("Beginning deletion of old data...", FALSE);
}

BOOL CMonitorState::DeleteOldDataStep() {
  if (!m_pDatabase->EnsureOpen(TRUE)) return FALSE;
  try {
    m_deletionIndex = m_pDatabase->DeleteOldRecords(m_deletionCutoff, m_deletionIndex);
  } catch (CException& e) {
    m_pDatabase->CloseTables();
    LogException(e, TRUE);
    LogStatusString(759, TRUE);
    return FALSE;
  }
  return TRUE;
}

void CMonitorState::Maintain(const std::function<void()>& work, UINT failureString) {
  if (!m_pDatabase->EnsureOpen(TRUE)) return;
  try {
    work();
  } catch (CException& e) {
    m_pDatabase->CloseTables();
    LogException(e, TRUE);
    LogStatusString(failureString, TRUE);
  }
}

void CMonitorState::ResetKYVCounts() {
  Maintain([this] { m_pDatabase->ResetKYVErrorCounts(); }, 760);
}

void CMonitorState::CheckObjects(uint16_t minutes) {
  Maintain([this, minutes] { m_pDatabase->CheckLateObjects(minutes); }, 760);
}

void CMonitorState::CheckPODown() {
  if (!m_session.IsLoggedIn() || IsOldDataDeletionPending()) return;
  try {
    m_session.ThrowIfPODown();
  } catch (CVIMException& e) {
    m_mailbox.Release();
    m_session.Close();
    ReportException(e);
    AfxMessageBox(764, MB_OK, static_cast<UINT>(-1));
  } catch (CException& e) {
    ReportException(e);
  }
}

BOOL GetDatabaseFilePath(LPSTR out, LPCSTR fileName) {
  char dir[kDatabasePathSize];
  GetPrivateProfileString("Database", "Path", "", dir, sizeof dir, kIni);
  size_t n = strlen(dir);
  const bool slash = n > 0 && dir[n - 1] != '\\';
  const size_t need = n + (slash ? 1 : 0) + strlen(fileName);
  if (need >= static_cast<size_t>(kDatabasePathSize) || n + 1 >= sizeof dir) {
    out[0] = '\0';
    return FALSE;
  }
  memcpy(out, dir, n);
  if (slash) out[n++] = '\\';
  strcpy(out + n, fileName);
  return TRUE;
}
