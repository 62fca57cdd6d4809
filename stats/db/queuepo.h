// The QUEUE and PO tables: router queue records (type 52) and post-office records (type
// 51), each with a writer, a cursor over a post office (pair) and a "latest" cursor that
// finds the record stamped with a given time.
#pragma once

#include "stats/db/dbrecord.h"

extern const TableDef kQueueTable;
extern const TableDef kPOTable;

class DBQueueRecord : public DBRecord, public CQueueItem {
  DECLARE_DYNAMIC(DBQueueRecord)
 public:
  DBQueueRecord(CXDatabase* database, DBRecordOwner* owner) : DBRecord(database, owner) {}
  const TableDef* GetTableDef() override { return &kQueueTable; }
  CStatItem* GetStatItem() override { return static_cast<CQueueItem*>(this); }
  int16_t BindFields(BOOL force) override;
  // LOCALPO from the local name (type 0), REMOTEPO from the remote name (type 30).
  void ResolveNames() override;
  void CompleteRecord() override;
  void ClearValues() override;
};

// The QUEUE records of a post-office pair, in key order.
class DBQueueFetchRecord : public DBQueueRecord {
  DECLARE_DYNAMIC(DBQueueFetchRecord)
 public:
  using DBQueueRecord::DBQueueRecord;
  // TRUE when a record of the pair is loaded.
  BOOL Find(DWORD localId, DWORD remoteId);
  int16_t SetSearchKey() override;
  BOOL FetchNext() override;

  DWORD m_keyLocal = 0;
  DWORD m_keyRemote = 0;
};

// The QUEUE record of a pair stamped exactly with a time.
class DBQueueLatestFetchRecord : public DBQueueFetchRecord {
  DECLARE_DYNAMIC(DBQueueLatestFetchRecord)
 public:
  using DBQueueFetchRecord::DBQueueFetchRecord;
  BOOL FindLatest(DWORD localId, DWORD remoteId, STATTIME time);
  BOOL HasRecordFilter() override { return TRUE; }
  BOOL AcceptRecord(const void* buffer) override;
};

class DBPORecord : public DBRecord, public CPOItem {
  DECLARE_DYNAMIC(DBPORecord)
 public:
  DBPORecord(CXDatabase* database, DBRecordOwner* owner) : DBRecord(database, owner) {}
  const TableDef* GetTableDef() override { return &kPOTable; }
  CStatItem* GetStatItem() override { return static_cast<CPOItem*>(this); }
  int16_t BindFields(BOOL force) override;
  // LOCALPO from the local name (type 0).
  void ResolveNames() override;
  void CompleteRecord() override;
  void ClearValues() override;

  DWORD m_localId = 0;
};

// The PO records of a post office, in key order.
class DBPOFetchRecord : public DBPORecord {
  DECLARE_DYNAMIC(DBPOFetchRecord)
 public:
  using DBPORecord::DBPORecord;
  BOOL Find(DWORD localId);
  int16_t SetSearchKey() override;
  BOOL FetchNext() override;

  DWORD m_keyLocal = 0;
};

class DBPOLatestFetchRecord : public DBPOFetchRecord {
  DECLARE_DYNAMIC(DBPOLatestFetchRecord)
 public:
  using DBPOFetchRecord::DBPOFetchRecord;
  BOOL FindLatest(DWORD localId, STATTIME time);
  BOOL HasRecordFilter() override { return TRUE; }
  BOOL AcceptRecord(const void* buffer) override;
};
