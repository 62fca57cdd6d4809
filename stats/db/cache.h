// The object and connection caches: every row of the OBJECT and OBJCONN tables, kept in
// memory while the statistics database is open.
//
// All name-to-id resolution of incoming statistics, the creation of objects and
// connections, and every change to an object's or connection's counts, dates and status
// go through these caches. Whoever changes an entry writes it back at once (WriteObject,
// WriteConnection) and announces it with NotifyObjectChanged.
//
// Objects are ordered by upper-cased name, greatest first (lstrcmp order); a name appears
// once. Connections are ordered by (object 1, object 2), greatest first, as signed 32-bit
// numbers; object 1 is the smaller id of the pair. The highest object id starts at 10 and
// only grows, so new objects get ids from 11 up and an id is never reused in one run.
#pragma once

#include <memory>
#include <vector>

#include "stats/db/objtables.h"

class CXDatabase;
class DBRecordOwner;

// Kinds of NotifyObjectChanged.
enum : int16_t {
  kNoticeObjectChanged = 0,
  kNoticeConnectionChanged = 1,
  kNoticeNewObject = 2,
  kNoticeNewConnection = 3,
  kNoticeObjectCounts = 4,  // counts or status of an object
};

// A connection-cache entry: the connection, plus the record numbers of the CONN rows that
// hold the current merged connection record of each direction (0 none). The numbers are
// the cache's own and are never written to OBJCONN.
class CConnEntry : public CObjConnItem {
 public:
  DWORD m_connRecord1 = 0;
  DWORD m_connRecord2 = 0;
};

// The values of one direction of a connection (direction 2 with second).
struct ConnDirection {
  DWORD& queue;
  STATTIME& queueDate;
  STATTIME& lastDate;
  DWORD& kyvType;
  DWORD& connType;
  BYTE& status;
};
inline ConnDirection ConnDirectionOf(CObjConnItem& c, bool second) {
  if (second) return {c.m_queue2, c.m_queueDate2, c.m_lastDate2, c.m_kyvType2, c.m_connType2, c.m_status2};
  return {c.m_queue1, c.m_queueDate1, c.m_lastDate1, c.m_kyvType1, c.m_connType1, c.m_status1};
}

// The record object in slot, made over database for owner when there is none.
template <class Record>
Record* MakeRecord(std::unique_ptr<Record>& slot, CXDatabase* database, DBRecordOwner* owner) {
  if (!slot) slot = std::make_unique<Record>(database, owner);
  return slot.get();
}

class CObjectCache {
 public:
  explicit CObjectCache(DBRecordOwner* owner) : m_owner(owner) {}
  ~CObjectCache() { Clear(); }
  CObjectCache(const CObjectCache&) = delete;
  CObjectCache& operator=(const CObjectCache&) = delete;

  // Remembers the database, makes the record object if needed and answers whether the
  // OBJECT table's file exists.
  BOOL TableExists(CXDatabase* database);
  // Fills the cache from the table (re-created empty first with recreate). FALSE when
  // the table cannot be opened. Duplicate names keep the first row read and log a
  // warning. Failures of the table layer are thrown; the cache then holds what was read.
  BOOL Load(CXDatabase* database, BOOL recreate);
  // Deletes every entry and the record object.
  void Clear();

  // The entry of name (compared upper-cased), or null.
  CObjectItem* FindByName(LPCSTR name) const;
  // The first entry in list order with that id, or null.
  CObjectItem* FindById(DWORD id) const;
  // The i-th entry in list order (from 0), or null past the end.
  CObjectItem* GetAt(int i) const;
  int GetCount() const { return static_cast<int>(m_entries.size()); }
  // Inserts a copy of item, or answers the existing entry of that name (with a warning
  // when its id differs). The highest id grows to the item's id.
  CObjectItem* Insert(const CObjectItem& item);
  // Appends a new OBJECT row for name and type and inserts it; announces the new object.
  // Answers its id, or 0 when no row was added (an empty name never adds one). An id is
  // used up even when the append fails. Failures of the table layer are thrown.
  DWORD AddObject(LPCSTR name, DWORD type);
  // Rewrites the entry's OBJECT row with all its values. Failures are thrown.
  void WriteObject(const CObjectItem& entry);
  // Sets the comment of the entry that has object's name (the post-office dialog's edit)
  // and rewrites its row; nothing when no entry has that name. Failures are thrown.
  void SetComment(const CObjectItem& object, LPCSTR comment);

  int32_t GetHighestId() const { return m_highestId; }

 private:
  // The position of the first entry whose key is not greater than key.
  size_t LowerBound(const CString& key) const;
  DBObjectRecord* Record();

  DBRecordOwner* m_owner;
  CXDatabase* m_database = nullptr;
  std::unique_ptr<DBObjectRecord> m_record;
  std::vector<std::unique_ptr<CObjectItem>> m_entries;  // greatest name first
  std::vector<CString> m_keys;                          // the entries' names upper-cased
  int32_t m_highestId = 10;
};

class CConnectionCache {
 public:
  explicit CConnectionCache(DBRecordOwner* owner) : m_owner(owner) {}
  virtual ~CConnectionCache() { Clear(); }
  CConnectionCache(const CConnectionCache&) = delete;
  CConnectionCache& operator=(const CConnectionCache&) = delete;

  BOOL TableExists(CXDatabase* database);
  // As CObjectCache::Load, over OBJCONN.
  virtual BOOL Load(CXDatabase* database, BOOL recreate);
  virtual void Clear();
  virtual CConnEntry* GetAt(int i) const;
  int GetCount() const { return static_cast<int>(m_entries.size()); }

  // Exchanges the ids so that id1 is the smaller (signed 32-bit).
  static void OrderPair(DWORD& id1, DWORD& id2);
  // The entry of the ordered pair, or null.
  CConnEntry* Find(DWORD id1, DWORD id2) const;
  // Inserts a copy of item (record numbers 0), or copies item into the existing entry of
  // its pair and answers that.
  CConnEntry* Insert(const CObjConnItem& item);
  // Appends a new OBJCONN row for the ordered pair and inserts it; announces the new
  // connection. Null when no row was added. Failures are thrown.
  CConnEntry* AddConnection(DWORD id1, DWORD id2);
  // Rewrites the pair's OBJCONN row with all values of the entry (not the record numbers).
  void WriteConnection(const CObjConnItem& entry);
  // Forgets the merged CONN record of every entry (the record numbers are stale after a
  // deletion or compaction).
  void ResetCounters();

 private:
  size_t LowerBound(DWORD id1, DWORD id2) const;
  DBObjectConnRecord* Record();

  DBRecordOwner* m_owner;
  CXDatabase* m_database = nullptr;
  std::unique_ptr<DBObjectConnRecord> m_record;
  std::vector<std::unique_ptr<CConnEntry>> m_entries;  // greatest pair first
};
