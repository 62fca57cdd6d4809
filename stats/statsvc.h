// The statistics intake as the shell sees it: the processing state held by the
// application (mailbox session, inbox, statistics database, saved-attachment queue and
// counters), the exception of the database connection, and the path helper.
//
// CMonitorState works in small steps run at idle time: one table of an old-data
// deletion, else one record of the first saved attachment, else one message of the
// mailbox, whose items are saved and queued before it is removed. The members the shell
// calls are virtual so that its tests can put doubles in their place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "afxwin.h"
#include "stats/db/dbxexception.h"
#include "stats/db/statdb.h"
#include "stats/intake/attachment.h"
#include "stats/intake/fetchmark.h"
#include "stats/intake/parser.h"
#include "stats/intake/storenote.h"
#include "stats/intake/vimsession.h"

class CNotifySet;

// What the processing cycle uses of the statistics database: the parser's calls and the
// opening, checking, commit and maintenance. CMonitorState reaches the database only
// through this, so that the cycle can be run against a double.
class CIntakeDatabase : public CStatRecordStore {
 public:
  // TRUE when the database is open or could be reopened (showMessage: a failure is shown).
  virtual BOOL EnsureOpen(BOOL showMessage) = 0;
  virtual BOOL IsOpen() const = 0;
  // Opens the connection to the tables of directory; FALSE when there is none.
  virtual BOOL Connect(LPCSTR directory) = 0;
  // 0 when every table exists, 1 when none does, 2 when some are missing.
  virtual int Check() = 0;
  // Opens the tables (mode 1 first open, 2 reopen), creating them when asked; TRUE when open.
  virtual BOOL Open(WORD mode, BOOL create) = 0;
  // The database is not to be opened again in this run.
  virtual void SetFailed() = 0;
  // Makes what the last step wrote lasting.
  virtual void Commit() = 0;
  // Deletes the records before cutoff of the table of kind (1 KYV ... 5 STATUS) and
  // maintains the table; answers the next kind, 0 after the last.
  virtual WORD DeleteOldRecords(int64_t cutoff, WORD kind) = 0;
  virtual void ResetKYVErrorCounts() = 0;
  virtual void CheckLateObjects(WORD minutes) = 0;
  // Closes the tables and ends the connection under them.
  virtual void Disconnect() { CloseTables(); }
};

// The statistics intake state embedded in the application object. The members are made
// in this order and go in the reverse one: the queue is emptied, the database closed, the
// inbox released, the session closed.
class CMonitorState {
 public:
  CMonitorState();
  virtual ~CMonitorState();
  CMonitorState(const CMonitorState&) = delete;
  CMonitorState& operator=(const CMonitorState&) = delete;

  CVIMSession m_session;
  CVIMMailbox m_mailbox;
  CStatDatabase m_database;
  CSavedAttachmentList m_queue;
  CNotifySet* m_pRules = nullptr;  // not owned; given at OpenDatabase
  WORD m_deletionIndex = 0;        // 0: no deletion runs, else the kind of the next table
  int64_t m_deletionCutoff = 0;    // records before it are deleted
  uint32_t m_messageCount = 0;     // mailbox messages fetched in this run (shown by ShowCounters)
  uint32_t m_recordCount = 0;      // records parsed in this run
  // The database as the cycle uses it: the statistics database, or a double in tests.
  CIntakeDatabase* m_pDatabase;

  // The moments of a fetch at which a stop leaves something on disk to be settled by the
  // next run; tests stop the program at each through the hook (none in the program).
  enum class FetchStage { ItemsSaved, MarkWritten, QueueWritten, MessageRemoved };
  void (*m_fetchStageHook)(FetchStage stage) = nullptr;

  // Tests the database directory, opens (creating when needed, after asking unless
  // firstRun) the statistics database in path, then logs into the mailbox; TRUE when all
  // of it succeeded. A mail error at login is reported and the start goes on.
  virtual BOOL OpenDatabase(CNotifySet* rules, LPCSTR path, BOOL firstRun);
  // One unit of intake; *more is set when another step is due at once.
  virtual void ProcessStep(BOOL* more);
  // ProcessStep with its result: FALSE when the database is unusable, a fetch is due
  // while logged out, or the step failed.
  BOOL RunStep(BOOL* more);
  // Starts an old-data deletion with the cutoff (seconds since 1970).
  virtual void BeginOldDataDeletion(int64_t cutoff);
  // One table of the running deletion; FALSE when the database is unusable or it failed
  // (the same table is tried again).
  BOOL DeleteOldDataStep();
  virtual void ResetKYVCounts();
  virtual void CheckObjects(uint16_t minutes);
  virtual void CheckPODown();
  // Ends the intake while the program still runs: the queue is emptied, the database
  // closed and its connection ended, the inbox released and the session closed. The
  // program calls it on its way out, before anything static of the database layer goes.
  void Shutdown();

 private:
  // Fetches one message: its items saved and queued, then it leaves the mailbox.
  BOOL FetchStep(BOOL* more);
  // Parses one record of the first queued attachment.
  void ParseStep(BOOL* more);
  // The first parse or fetch step of a run settles a fetch that an earlier run left
  // between queueing a message and removing it (FETCHED.MSG): a queued message is removed
  // from the mailbox, the files of one whose queue was never written are deleted.
  void SettleFetchMark();
  // The first step of a run settles a record whose store an earlier run may have cut
  // short (STORING.MSG): when its table does not hold it, the queue goes back to its
  // start, and it is stored again with restoring on.
  void SettleStoreNote();
  void ReachFetchStage(FetchStage stage) {
    if (m_fetchStageHook) m_fetchStageHook(stage);
  }
  // Removes the message the note names from the mailbox when it is still there, then
  // deletes the note; nothing while logged out. May throw CVIMException.
  void RemoveFetchedMessage();
  // Makes mark, whose items are queued, the note of a message still to be removed: it is
  // written as queued, and the next fetch step or run removes the message first.
  void AwaitFetchedRemoval(CFetchMark mark);
  // Runs a maintenance call of the database, logging failureString when it throws.
  void Maintain(const std::function<void()>& work, UINT failureString);
  enum class FetchMarkState { Unread, RemovePending, Settled };
  FetchMarkState m_fetchMarkState = FetchMarkState::Unread;
  CFetchMark m_fetchMark;  // the note while its message is still to be removed
  BOOL m_storeNoteSettled = FALSE;
  std::optional<CStoreNote> m_restore;  // the record to store with restoring on
  std::unique_ptr<CIntakeDatabase> m_link;  // the statistics database behind m_pDatabase
};

// The size of the path buffer of GetDatabaseFilePath.
inline constexpr int kDatabasePathSize = 250;

// [Database] "Path" of TALWIEW.INI, a backslash added when the path is not empty and does
// not end with one, then fileName, into out (kDatabasePathSize characters with the NUL).
// Answers FALSE, with out empty, when the path does not fit: a cut path is never used.
BOOL GetDatabaseFilePath(LPSTR out, LPCSTR fileName);
