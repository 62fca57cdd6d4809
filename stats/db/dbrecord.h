// The base of every statistics table record class: a recordset that carries the values of
// one record as a statistics item and knows the statistics database that owns it.
//
// A record class derives from DBRecord and from its table's item; the field map binds the
// item's members. DBRecord adds the record-level work: open (optionally re-creating the
// table), append, a blank new record, moving first and next, key searches through the
// table's tags with a per-class record filter, reading by record number, deleting every
// record older than a time, and rewriting every record that matches a key. Each of them
// shows disk activity while it touches the table.
#pragma once

#include "stats/db/recordset.h"

class CObjectItem;

// What the records ask of the statistics database that owns them: object names and ids
// from the object cache, and the open-aggregate slots of the connection cache that the
// CONN table merges into.
class DBRecordOwner {
 public:
  virtual ~DBRecordOwner() = default;
  // The id of the object named name; an unknown name is added as an object of type. An
  // empty name gives 0 and adds nothing.
  virtual DWORD GetObjectId(LPCSTR name, DWORD type) = 0;
  // The name of the object id; "<Unknown>" when there is none.
  virtual CString GetObjectName(DWORD id) = 0;
  // The open-aggregate slot of the direction that localId reports of the connection
  // (localId, remoteId): a CONN record number, 0 for none. Null when there is no such
  // connection.
  virtual DWORD* GetConnAggregateSlot(DWORD localId, DWORD remoteId) = 0;
  // Clears the open-aggregate slots of every connection (after a CONN compaction).
  virtual void ResetConnAggregateSlots() = 0;
  // The settings of CONN merging: ConnRecordGranularity (minutes) and
  // ConnRecordDistinguishRouters; by default the application's.
  virtual DWORD GetConnGranularity();
  virtual BOOL GetConnDistinguishRouters();
};

class DBRecord : public CXRecordset {
  DECLARE_DYNAMIC(DBRecord)
 public:
  DBRecord(CXDatabase* database, DBRecordOwner* owner);
  ~DBRecord() override;

  virtual CStatItem* GetStatItem() { return nullptr; }
  virtual void CloseRecordset();
  // Appends the record (names resolved first when resolveNames). alertsRaised tells
  // whether rules fired for it (the CONN record uses it). Answers 1.
  virtual BOOL Append(BOOL resolveNames, BOOL alertsRaised);
  // A blank record: edit mode "adding", every value cleared. Answers 1.
  virtual BOOL NewRecord();
  virtual CObjectItem* GetObjectItem() { return nullptr; }
  // The next record of the cursor: 1 when one is current, 0 at the end. A failure is
  // shown to the user ("Unable to Fetch Next record", then its text) and thrown on as
  // CUserException.
  virtual BOOL FetchNext();
  // Order of records in the lists: 1 when this record comes before other.
  virtual int CompareRecords(const CStatItem* other) { (void)other; return 0; }
  // Object names to ids (the minutes of the times are derived when the record is stored).
  virtual void ResolveNames() {}
  // Ids to names after a read.
  virtual void CompleteRecord() {}
  virtual void ClearValues() {}
  // The values a rewrite puts into a found record's buffer.
  virtual void StoreInto(void* buffer) { StoreFields(buffer); }

  // Answers the open flag; with recreate the table is first made anew, empty.
  BOOL Open(BOOL recreate);
  // Open, then CompleteRecord when on a record.
  BOOL OpenFirst(BOOL recreate);
  BOOL MoveFirst();
  void MoveNextRecord();
  // MoveFirst when open, else Open without reading. TRUE when a record is current.
  BOOL Requery();
  // Loads the record with that number; FALSE (nothing loaded) when it cannot be read,
  // for instance because it is deleted.
  BOOL ReadById(uint32_t recno);
  // Key values are always an item of the record's own item class (a cache entry may
  // derive from it): the keys are taken from it at the offsets the field map binds.
  //
  // Searches the tag of keyList (kind 0 equal, 3 less than) for up to *count records into
  // the record buffer, from the key values (or the search key buffer as SetSearchKey or
  // RecSetValue left it), or after fromRecord. Answers 0 with *count found, or the -1 /
  // -1000 of a key that cannot be built; layer failures are thrown.
  int16_t Seek(const char* const* keyList, const CStatItem* keyValues, uint16_t* count, int16_t kind,
               const void* fromRecord);
  // The first (or next) record of the search key; TRUE when one was loaded.
  BOOL SeekKey(BOOL first);
  BOOL SeekFirst();
  BOOL SeekNext();
  // From the current record on, the first that AcceptRecord takes with the time limit.
  BOOL FindMatching(STATTIME limit);
  // Deletes every record before cutoff (by OPDATE, OPTIME) that AcceptRecord takes;
  // answers how many, or the -1 / -1000 of a key that cannot be built.
  int32_t DeleteBefore(STATTIME cutoff);
  // Rewrites every record whose search key equals the key values' (those AcceptRecord
  // takes) with StoreInto; answers how many, or -1 / -1000.
  int32_t ModifyByKey(const CStatItem* keyValues);

  // The cursors' common steps: SeekFirst or SeekNext, then CompleteRecord when found.
  BOOL SeekFirstComplete();
  BOOL SeekNextComplete();
  // The search key of the cursors: the ids in the order of the search key list's fields
  // (second only for a two-field key). -1 when a key cannot be set.
  int16_t SetSearchKeyIds(const DWORD* first, const DWORD* second = nullptr);
  // The filter of the "latest" cursors: the record's OPDATE and OPTIME are the time limit.
  BOOL IsStampedAtLimit(const void* buffer) const;
  // The flag rewrite of the KYV and STATUS cursors: EXTFLAGS := flags, or with merge the
  // found record's EXTFLAGS OR flags; no other field is touched.
  void StoreFlags(void* buffer, BYTE flags, BOOL merge) const;

  // 1 when a is earlier (smaller) than b, -1 when later (greater), 0 when equal.
  static int CompareTimes(STATTIME a, STATTIME b);
  static int CompareNumbers(DWORD a, DWORD b);

  DBRecordOwner* m_owner;
  STATTIME m_timeLimit = 0;  // the exact time a "latest" search accepts
};

// Shows disk activity for as long as it lives; inner scopes leave the indicator to the
// outermost one.
class DiskActivityScope {
 public:
  DiskActivityScope();
  ~DiskActivityScope();
  DiskActivityScope(const DiskActivityScope&) = delete;
  DiskActivityScope& operator=(const DiskActivityScope&) = delete;
};
