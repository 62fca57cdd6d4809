// The CONN table: router connection records (type 50). A CONN row is an aggregate of
// consecutive statistics records of one direction of a connection: it covers NUMRECORDS
// records from its start (OPDATE, OPTIME) to its end (ENDDATE, ENDTIME). Each direction of
// a cached connection remembers the record number of its open aggregate, into which the
// next record of that direction is merged until connMustSplit asks for a new one.
#pragma once

#include <memory>

#include "stats/db/dbrecord.h"
#include "stats/items/itemfigures.h"

extern const TableDef kConnTable;

class DBConnFetchByRecordIDRecord;

// The record's values are a ConnMerge: the connection item, the number of records merged
// into it and its end time.
class DBConnRecord : public DBRecord, public ConnMerge {
  DECLARE_DYNAMIC(DBConnRecord)
 public:
  DBConnRecord(CXDatabase* database, DBRecordOwner* owner);
  ~DBConnRecord() override;
  const TableDef* GetTableDef() override { return &kConnTable; }
  CStatItem* GetStatItem() override { return &item; }
  int16_t BindFields(BOOL force) override;
  // LOCALPO from the local name (type 0), REMOTEPO from the remote name (nodeTypeOf).
  void ResolveNames() override;
  void CompleteRecord() override;
  // Everything 0 or empty; the record count 1.
  void ClearValues() override;
  // Merges the record into the open aggregate of its direction, or appends it (see the
  // file comment). Answers 1.
  BOOL Append(BOOL resolveNames, BOOL alertsRaised) override;
  // Packs the table; no open aggregate remains afterwards.
  void Compact() override;
  void Close() override;
  // The record count of the aggregate row recno; 0 when it cannot be read.
  DWORD AggregateRecords(uint32_t recno);

 private:
  DBConnFetchByRecordIDRecord& Aggregate();
  // The cursor that reads and rewrites open aggregates; opened on first use.
  std::unique_ptr<DBConnFetchByRecordIDRecord> m_aggregate;
};

// The CONN records of a post-office pair, in key order.
class DBConnFetchRecord : public DBConnRecord {
  DECLARE_DYNAMIC(DBConnFetchRecord)
 public:
  using DBConnRecord::DBConnRecord;
  BOOL Find(DWORD localId, DWORD remoteId);
  int16_t SetSearchKey() override;
  BOOL FetchNext() override;
  int CompareRecords(const CStatItem* other) override;

  DWORD m_keyLocal = 0;
  DWORD m_keyRemote = 0;
};

// One CONN record by its record number.
class DBConnFetchByRecordIDRecord : public DBConnRecord {
  DECLARE_DYNAMIC(DBConnFetchByRecordIDRecord)
 public:
  using DBConnRecord::DBConnRecord;
  BOOL Find(uint32_t recno);
  // Writes the loaded record back with its current values. The stored object ids are
  // kept as they are: only the minutes of the times are derived again.
  BOOL Rewrite();
};
