// The OBJECT and OBJCONN tables: the persistent side of the object and connection caches.
// Rows are appended for new objects and pairs and rewritten when a cached value changes;
// they are never deleted.
#pragma once

#include "stats/db/dbrecord.h"
#include "stats/items/tableitems.h"

extern const TableDef kObjectTable;
extern const TableDef kObjConnTable;

class DBObjectRecord : public DBRecord, public CObjectItem {
  DECLARE_DYNAMIC(DBObjectRecord)
 public:
  DBObjectRecord(CXDatabase* database, DBRecordOwner* owner) : DBRecord(database, owner) {}
  const TableDef* GetTableDef() override { return &kObjectTable; }
  CStatItem* GetStatItem() override { return static_cast<CObjectItem*>(this); }
  CObjectItem* GetObjectItem() override { return this; }
  int16_t BindFields(BOOL force) override;
  void ClearValues() override;
  // Rewrites every row whose OBJECTID is entry's id with this record's values; answers
  // how many.
  int32_t UpdateObject(const CObjectItem& entry) { return ModifyByKey(&entry); }
};

class DBObjectConnRecord : public DBRecord, public CObjConnItem {
  DECLARE_DYNAMIC(DBObjectConnRecord)
 public:
  DBObjectConnRecord(CXDatabase* database, DBRecordOwner* owner) : DBRecord(database, owner) {}
  const TableDef* GetTableDef() override { return &kObjConnTable; }
  CStatItem* GetStatItem() override { return static_cast<CObjConnItem*>(this); }
  int16_t BindFields(BOOL force) override;
  void ClearValues() override;
  // Rewrites every row of entry's pair with this record's values; answers how many.
  int32_t UpdateConnection(const CObjConnItem& entry) { return ModifyByKey(&entry); }
};
