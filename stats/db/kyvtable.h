// The KYV table: directory-exchange operations (types 10, 20, 21, 30, 31, 40).
//
// EXTFLAGS bit value 1 (paired): the record's counterpart (the same message reported by
// the other side) has arrived, or the record needs none; bit value 2 (hidden): hidden by
// the KYV Information dialog. The deletion of old data removes paired records only.
#pragma once

#include "stats/db/dbrecord.h"

extern const TableDef kKYVTable;

class DBKYVRecord : public DBRecord, public CKYVItem {
  DECLARE_DYNAMIC(DBKYVRecord)
 public:
  DBKYVRecord(CXDatabase* database, DBRecordOwner* owner) : DBRecord(database, owner) {}
  const TableDef* GetTableDef() override { return &kKYVTable; }
  CStatItem* GetStatItem() override { return static_cast<CKYVItem*>(this); }
  int16_t BindFields(BOOL force) override;
  // SRCPO from the source post office (type 0); DESTPO from the destination post office
  // (type 0), or, when that is empty, from DESTNAME as a mobile user (type 20).
  void ResolveNames() override;
  void CompleteRecord() override;
  void ClearValues() override;
  BOOL HasRecordFilter() override { return TRUE; }
  // Only paired records (EXTFLAGS 1 or 3).
  BOOL AcceptRecord(const void* buffer) override;
};

// The KYV records of one destination, in key order; rewrites the flags of the records of
// a message id and origin.
class DBKYVFetchRecord : public DBKYVRecord {
  DECLARE_DYNAMIC(DBKYVFetchRecord)
 public:
  using DBKYVRecord::DBKYVRecord;
  BOOL Find(DWORD destId);
  BOOL HasRecordFilter() override { return m_match; }
  // With the match flag: only the records of the message id and origin match keys.
  BOOL AcceptRecord(const void* buffer) override;
  int16_t SetSearchKey() override;
  void SetKeyValues(const CStatItem* values) override;
  BOOL FetchNext() override;
  // Newest message first; for the same message time the sent record first.
  int CompareRecords(const CStatItem* other) override;
  // Writes EXTFLAGS only: the flags, or with the merge flag the found flags OR the flags.
  void StoreInto(void* buffer) override;
  virtual BOOL MergeFlags() { return m_merge; }

  DWORD m_keyDest = 0;
  DWORD m_keyMsgid = 0;
  DWORD m_keyOrigin = 0;
  int16_t m_match = 1;
  int16_t m_merge = 0;
};
