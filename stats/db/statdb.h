// The statistics database: the program's handle on its statistics tables.
//
// It owns one record object per table it writes (queue, post office, connection, KYV,
// STATUS and the call-schedule record, which has no table), the object cache and the
// connection cache; it opens, creates, checks and closes them as one unit. Every user
// tests EnsureOpen before touching a table: after a failure the tables are closed and the
// next EnsureOpen reopens them, but an exception while opening fails the database for
// good (state kFailed) until the program starts again.
//
// For the parser it selects the record object by statistics record type, hands out its
// blank item, and stores the filled record in a fixed order: Prepare; the record's name
// resolution; Validate; ResolveObjects and ResolveConnection; EvaluateRules; the append;
// then the alerts of the rules that fired.
//
// Old-data deletion, the daily and periodic object checks, alert status and the read
// cursors of the dialogs are its maintenance operations (maintain.cpp).
#pragma once

#include <memory>
#include <optional>

#include "stats/db/cache.h"
#include "stats/db/records.h"
#include "stats/intake/parser.h"

class CNotifySet;
class PendingAlerts;

// Table kinds, shared by record routing and old-data deletion (which walks 1 to 5).
enum : int16_t {
  kTableAll = 0,
  kTableKYV = 1,
  kTableConn = 2,
  kTablePO = 3,
  kTableQueue = 4,
  kTableStatus = 5,
  kTableCall = 7,
};

class CStatDatabase : public DBRecordOwner {
 public:
  enum : int16_t { kStateOpen = 0, kStateFirstOpen = 1, kStateReopen = 2, kStateFailed = 3 };

  CStatDatabase();
  ~CStatDatabase() override;
  CStatDatabase(const CStatDatabase&) = delete;
  CStatDatabase& operator=(const CStatDatabase&) = delete;

  // Opens the caches and tables of database (creating them all anew, empty, with
  // create). mode 1 is the first open, 2 a reopen, 0 keeps the state. Answers 1 when
  // open. A failed cache load answers 0. An exception closes everything, fails the
  // database for good (mode 1 or 2) and passes on. In state kFailed answers 0 at once.
  BOOL Open(CXDatabase* database, CNotifySet* rules, int16_t mode, BOOL create);
  // 0 when all seven tables exist, 1 when none does, 2 when some do. Opens nothing.
  int16_t Check(CXDatabase* database);
  // TRUE when open or reopened. A failed reopen is reported (with bShowMsg also logged,
  // and string 734 shown) and answers FALSE; so does every later call.
  virtual BOOL EnsureOpen(BOOL bShowMsg);
  virtual BOOL IsOpen() const { return m_open; }
  int16_t GetState() const { return m_state; }
  // No open is tried again in this run.
  void SetFailed() { m_state = kStateFailed; }
  // Closes every table and empties both caches.
  void CloseTables();
  void Destroy() { CloseTables(); }

  // The blank item of the record type's table, made current; null for an unknown record
  // type (logged). Exceptions pass on.
  CStatItem* BeginRecord(int16_t recordType);
  // Stores the current record. 0 when the append reported failure, else 1 (also when the
  // record was dropped). Exceptions pass on.
  BOOL StoreRecord();
  // What the current record's table holds before the record is stored; FALSE for a
  // record with no row of its own (a call schedule). Failures are thrown.
  BOOL MarkStore(CStoreMark* mark);
  // TRUE when the store that mark was taken before reached the table: the table's last
  // live record is a newer one, or the noted CONN aggregate counts more records.
  BOOL WasStored(const CStoreMark& mark);
  // See CStatRecordStore::SetRestoring; the post-office, queue and KYV records ask for it.
  void SetRestoring(const CStoreMark* mark) { m_restoring = mark ? std::optional<CStoreMark>(*mark) : std::nullopt; }
  BOOL IsRestoring() const { return m_restoring.has_value(); }
  // The mark taken before the first store of the record being stored again; null when
  // not restoring.
  const CStoreMark* RestoringMark() const { return m_restoring ? &*m_restoring : nullptr; }
  // Makes the record object of kind current (creating it); FALSE for an unknown kind.
  BOOL SelectTable(int16_t kind);
  void ClearCurrentRecord();
  DBRecord* GetCurrentRecord() const { return m_current; }
  CStatItem* GetCurrentItem() const { return m_currentItem; }
  int16_t GetCurrentRecordType() const { return m_recordType; }

  // Object and connection lookups. GetObjectId adds an unknown name as a new object of
  // type (an empty name gives 0); GetConnection adds an unknown pair. Exceptions of the
  // adds pass on.
  DWORD GetObjectId(LPCSTR name, DWORD type) override;
  BOOL GetObjectName(DWORD id, CString& text);
  CString GetObjectName(DWORD id) override;
  CConnEntry* FindConnection(DWORD id1, DWORD id2);
  CConnEntry* GetConnection(DWORD id1, DWORD id2);
  DWORD* GetConnAggregateSlot(DWORD localId, DWORD remoteId) override;
  void ResetConnAggregateSlots() override;
  CObjectCache& Objects() { return m_objects; }
  CConnectionCache& Connections() { return m_connections; }
  CXDatabase* GetDatabase() const { return m_database; }
  CNotifySet* GetRules() const { return m_rules; }

  // --- maintenance (maintain.cpp) ---

  // index + 1, wrapping from 5 to 0.
  static int16_t NextDeletionTable(int16_t& index);
  // Deletes the records of table index (0: all five) older than cutoff, then compacts
  // and re-indexes a table that needs it. Answers how many were deleted. No table is
  // current afterwards. Failures of the table layer are thrown.
  int32_t DeleteOldRecords(STATTIME cutoff, int16_t index);
  // Sets every object's KYV error count to 0. Failures are logged and thrown.
  BOOL ResetKYVErrorCounts();
  // Runs the late-statistics rule for every object; an object for which it fires has its
  // next date cleared and its alerts run. Failures are thrown.
  BOOL CheckLateObjects();
  // The object's status; FALSE when there is no such object or the write-back failed.
  BOOL SetObjectState(DWORD id, BYTE status, WORD flags);
  // The status of the direction that id1 reports of the connection. With flags bit value
  // 2 a status is never lowered. FALSE when there is no such connection or the notice
  // failed; a failed write-back is thrown.
  BOOL SetConnectionState(DWORD id1, DWORD id2, BYTE status, WORD flags);
  // Kind 1 counts one KYV message applied, kind 2 one sent. FALSE when there is no such
  // object or the write-back failed.
  BOOL AddKYVCount(DWORD id, int kind);
  // Appends the alert to STATUS; FALSE when no row was added.
  BOOL WriteAlert(const CAlertItem& alert);
  // Commits every open table; failures are thrown.
  void Commit();
  // Read cursors, opened on their first record; the caller owns them.
  std::unique_ptr<DBPOLatestFetchRecord> OpenPOLatest();
  std::unique_ptr<DBQueueLatestFetchRecord> OpenQueueLatest();
  std::unique_ptr<DBConnFetchRecord> OpenConnections();
  std::unique_ptr<DBKYVFetchRecord> OpenKYV();
  std::unique_ptr<DBStatusFetchRecord> OpenStatus();
  std::unique_ptr<DBConnFetchByRecordIDRecord> OpenConnByRecordId();

 private:
  void CreateTableObjects();
  // The record object of kind, made when missing; null for an unknown kind.
  DBRecord* TableObject(int16_t kind);
  // Opens a read cursor of type Cursor on its first record.
  template <class Cursor>
  std::unique_ptr<Cursor> OpenCursor();

  CXDatabase* m_database = nullptr;  // not owned
  BOOL m_open = FALSE;
  CNotifySet* m_rules = nullptr;     // not owned
  int16_t m_state = kStateOpen;
  int16_t m_recordType = 0;
  std::optional<CStoreMark> m_restoring;
  DBRecord* m_current = nullptr;
  CStatItem* m_currentItem = nullptr;
  std::unique_ptr<DBQueueRecord> m_queue;
  std::unique_ptr<DBPORecord> m_po;
  std::unique_ptr<DBConnRecord> m_conn;
  std::unique_ptr<DBKYVRecord> m_kyv;
  std::unique_ptr<DBStatusRecord> m_status;
  std::unique_ptr<DBCallRecord> m_call;
  CObjectCache m_objects;
  CConnectionCache m_connections;
};
