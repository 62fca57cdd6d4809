// The STATUS table (the alerts), the call-schedule record (which has no table), and the
// registration of the record classes.
#pragma once

#include "stats/db/dbrecord.h"
#include "stats/items/callitem.h"
#include "stats/items/tableitems.h"

extern const TableDef kStatusTable;

class DBStatusRecord : public DBRecord, public CAlertItem {
  DECLARE_DYNAMIC(DBStatusRecord)
 public:
  DBStatusRecord(CXDatabase* database, DBRecordOwner* owner) : DBRecord(database, owner) {}
  const TableDef* GetTableDef() override { return &kStatusTable; }
  CStatItem* GetStatItem() override { return static_cast<CAlertItem*>(this); }
  int16_t BindFields(BOOL force) override;
  void ClearValues() override;
};

// The alerts of one object (object 2 is 0) or connection, in key order; rewrites their
// hide flag.
class DBStatusFetchRecord : public DBStatusRecord {
  DECLARE_DYNAMIC(DBStatusFetchRecord)
 public:
  using DBStatusRecord::DBStatusRecord;
  BOOL Find(DWORD object1, DWORD object2);
  BOOL HasRecordFilter() override { return m_match; }
  // With the match flag: only the alerts of the time and rule number match keys.
  BOOL AcceptRecord(const void* buffer) override;
  int16_t SetSearchKey() override;
  void SetKeyValues(const CStatItem* values) override;
  BOOL FetchNext() override;
  int CompareRecords(const CStatItem* other) override;
  // Writes EXTFLAGS only: the flags, or with the merge flag the found flags OR the flags.
  void StoreInto(void* buffer) override;
  virtual BOOL MergeFlags() { return m_merge; }

  DWORD m_keyObject1 = 0;
  DWORD m_keyObject2 = 0;
  STATTIME m_keyTime = 0;
  DWORD m_keyRule = 0;
  int16_t m_match = 1;
  int16_t m_merge = 0;
};

// Carries one call-schedule record through the intake; it has no table and is never
// written. It counts as open from the start.
class DBCallRecord : public DBRecord, public CCallItem {
  DECLARE_DYNAMIC(DBCallRecord)
 public:
  DBCallRecord(CXDatabase* database, DBRecordOwner* owner);
  CStatItem* GetStatItem() override { return static_cast<CCallItem*>(this); }
  int16_t LoadFields(const void* buffer) override { (void)buffer; return -1; }
  void StoreFields(void* buffer) override { (void)buffer; }
  void CloseRecordset() override {}
  BOOL NewRecord() override;
  void ClearValues() override;
  // The local post office's id (type 0).
  void ResolveNames() override;

  DWORD m_localId = 0;
};
