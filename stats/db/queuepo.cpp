/*
 * Binds router queue records and post-office records to the QUEUE and PO tables and finds them
 * again by object id. Storing needs ResolveNames first, because the tables have id columns and no
 * name columns; after a load CompleteRecord looks the names up. The fetch classes remember the
 * wanted ids and seek with them, and the latest classes narrow that seek to the record with a
 * given time stamp by filtering on the raw buffer.
 */
#include "stats/db/queuepo.h"

#include "stats/items/itemfigures.h"

namespace {

// The key parts are in the order local, remote; SetSearchKey must pass its ids in the same order.
const char* const kQueuePairKey[] = {"LOCALPO", "REMOTEPO", nullptr};
const char* const* const kQueueTags[] = {kOpDateKey, kQueuePairKey, nullptr};

const FieldDesc kQueueFields[] = {
    RecField("OPDATE", DB_FT_DATE, 0),      RecField("OPTIME", DB_FT_NUMBER, 4),
    RecField("LOCALPO", DB_FT_NUMBER, 6),   RecField("REMOTEPO", DB_FT_NUMBER, 6),
    RecField("QUEDATE", DB_FT_DATE, 0),     RecField("QUETIME", DB_FT_NUMBER, 4),
    RecField("LASTDATE", DB_FT_DATE, 0),    RecField("LASTTIME", DB_FT_NUMBER, 4),
    RecField("QUEMSGS", DB_FT_NUMBER, 7),   RecField("QUEBYTES", DB_FT_NUMBER, 10),
    RecField("QUEURGMSGS", DB_FT_NUMBER, 7), RecField("QUEURGBYTE", DB_FT_NUMBER, 10),
    RecField("QUELOWMSGS", DB_FT_NUMBER, 7), RecField("QUELOWBYTE", DB_FT_NUMBER, 10),
};

// Also the search key of kPOTable, which has to be this same array because FindIndex compares
// addresses.
const char* const kPOKey[] = {"LOCALPO", nullptr};
const char* const* const kPOTags[] = {kOpDateKey, kPOKey, nullptr};

const FieldDesc kPOFields[] = {
    RecField("RTRLIST", DB_FT_NUMBER, 2),     RecField("RTRSUBLIST", DB_FT_NUMBER, 2),
    RecField("OPDATE", DB_FT_DATE, 0),        RecField("OPTIME", DB_FT_NUMBER, 4),
    RecField("LOCALPO", DB_FT_NUMBER, 6),     RecField("MAXMSGNO", DB_FT_NUMBER, 10),
    RecField("STRDMSGS", DB_FT_NUMBER, 10),   RecField("STRDBYTES", DB_FT_NUMBER, 10),
    RecField("FRSPCTBL", DB_FT_NUMBER, 10),   RecField("DIRENTS", DB_FT_NUMBER, 10),
    RecField("LOCMBUSED", DB_FT_NUMBER, 10),  RecField("LOCMBALWD", DB_FT_NUMBER, 10),
    RecField("DIRHSIZE", DB_FT_NUMBER, 10),   RecField("MSGHSIZE", DB_FT_NUMBER, 10),
    RecField("NFTLOGSIZE", DB_FT_NUMBER, 10), RecField("NFTLOGDATE", DB_FT_DATE, 0),
    RecField("NFTLOGTIME", DB_FT_NUMBER, 4),  RecField("UNUSEDSPC", DB_FT_NUMBER, 10),
    RecField("LASTRECDAT", DB_FT_DATE, 0),    RecField("LASTRECTIM", DB_FT_NUMBER, 4),
};

}  // namespace

// The counts here and in kPOTable must follow the field arrays, and the BindFields calls have to
// cover the same columns: a time takes one call for two columns, so 10 calls fill the 14 entries
// of QUEUE.
const TableDef kQueueTable = {"QUEUE", kQueueFields, 14, kQueueTags, kQueuePairKey, 200};
const TableDef kPOTable = {"PO", kPOFields, 20, kPOTags, kPOKey, 200};


// ---------------------------------------------------------------------------------------
// QUEUE
// ---------------------------------------------------------------------------------------

int16_t DBQueueRecord::BindFields(BOOL force) {
  if (!m_fieldMap.empty() && !force) return 0;
  BeginBind(GetStatItem(), 14);
  BindTime("OPDATE", "OPTIME", &m_opdate);
  Bind("LOCALPO", &m_localId, kRecLong);
  Bind("REMOTEPO", &m_remoteId, kRecLong);
  BindTime("QUEDATE", "QUETIME", &m_quedate);
  BindTime("LASTDATE", "LASTTIME", &m_lastconn);
  Bind("QUEMSGS", &m_quemsgs.msgs, kRecLong);
  Bind("QUEBYTES", &m_quemsgs.bytes, kRecLong);
  Bind("QUEURGMSGS", &m_queurgmsgs.msgs, kRecLong);
  // Names are matched exactly, and a dBASE column name has at most ten characters, hence no final
  // S here. One unknown name makes EndBind drop the whole map and answer -1.
  Bind("QUEURGBYTE", &m_queurgmsgs.bytes, kRecLong);
  Bind("QUELOWMSGS", &m_quelowmsgs.msgs, kRecLong);
  Bind("QUELOWBYTE", &m_quelowmsgs.bytes, kRecLong);
  return EndBind();
}

void DBQueueRecord::ResolveNames() {
  m_localId = m_owner->GetObjectId(m_local, kObjPostOffice);
  // The remote side is looked up as an external queue and not as a post office, so the object kind
  // must stay as it is for the id to lead to the right object.
  m_remoteId = m_owner->GetObjectId(m_remote, kObjExternalQueue);
}

void DBQueueRecord::CompleteRecord() {
  m_local = m_owner->GetObjectName(m_localId);
  m_remote = m_owner->GetObjectName(m_remoteId);
}

void DBQueueRecord::ClearValues() { static_cast<CQueueItem&>(*this) = CQueueItem(); }

BOOL DBQueueFetchRecord::Find(DWORD localId, DWORD remoteId) {
  // Both ids are set before the seek because SetSearchKey reads them from the members.
  m_keyLocal = localId;
  m_keyRemote = remoteId;
  return SeekFirstComplete();
}

int16_t DBQueueFetchRecord::SetSearchKey() { return SetSearchKeyIds(&m_keyLocal, &m_keyRemote); }

BOOL DBQueueFetchRecord::FetchNext() { return SeekNextComplete(); }

BOOL DBQueueLatestFetchRecord::FindLatest(DWORD localId, DWORD remoteId, STATTIME time) {
  // Without a record of the pair the second search is not started and the answer is FALSE.
  return Find(localId, remoteId) && FindMatching(time);
}

BOOL DBQueueLatestFetchRecord::AcceptRecord(const void* buffer) { return IsStampedAtLimit(buffer); }

// ---------------------------------------------------------------------------------------
// PO
// ---------------------------------------------------------------------------------------

int16_t DBPORecord::BindFields(BOOL force) {
  if (!m_fieldMap.empty() && !force) return 0;
  BeginBind(GetStatItem(), 20);
  // The marker code lets the value 0xFFFF stand for "no list": it is stored as a blank and a blank
  // reads back as 0xFFFF. Without it StoreFields would cut 65535 down to 99, the largest number of
  // two digits.
  Bind("RTRLIST", &m_list.list, kRecWordMarker);
  Bind("RTRSUBLIST", &m_list.sublist, kRecWordMarker);
  BindTime("OPDATE", "OPTIME", &m_opdate);
  // m_localId belongs to the record class and not to CPOItem, so the member offset computed from
  // the item is valid only for the CPOItem inside a DBPORecord, not for a free-standing one.
  Bind("LOCALPO", &m_localId, kRecLong);
  Bind("MAXMSGNO", &m_maxmsgno, kRecLong);
  Bind("STRDMSGS", &m_strdmsgs.msgs, kRecLong);
  Bind("STRDBYTES", &m_strdmsgs.bytes, kRecLong);
  Bind("FRSPCTBL", &m_frspctbl, kRecLong);
  Bind("DIRENTS", &m_dirents, kRecLong);
  Bind("LOCMBUSED", &m_locmbused, kRecLong);
  Bind("LOCMBALWD", &m_locmbalwd, kRecLong);
  Bind("DIRHSIZE", &m_dirhsize, kRecLong);
  Bind("MSGHSIZE", &m_msghsize, kRecLong);
  Bind("NFTLOGSIZE", &m_nftlogsize, kRecLong);
  BindTime("NFTLOGDATE", "NFTLOGTIME", &m_nftlogdate);
  Bind("UNUSEDSPC", &m_unusedspc, kRecLong);
  BindTime("LASTRECDAT", "LASTRECTIM", &m_recldate);
  return EndBind();
}

void DBPORecord::ResolveNames() { m_localId = m_owner->GetObjectId(m_local, kObjPostOffice); }

void DBPORecord::CompleteRecord() { m_local = m_owner->GetObjectName(m_localId); }

void DBPORecord::ClearValues() {
  static_cast<CPOItem&>(*this) = CPOItem();
  // Not part of CPOItem, so the assignment above leaves it alone; without this line the id of the
  // previous record would stay.
  m_localId = 0;
}

BOOL DBPOFetchRecord::Find(DWORD localId) {
  m_keyLocal = localId;
  return SeekFirstComplete();
}

int16_t DBPOFetchRecord::SetSearchKey() { return SetSearchKeyIds(&m_keyLocal); }

BOOL DBPOFetchRecord::FetchNext() { return SeekNextComplete(); }

BOOL DBPOLatestFetchRecord::FindLatest(DWORD localId, STATTIME time) {
  // As for the queue records, the time is looked for only after the post office has been found.
  return Find(localId) && FindMatching(time);
}

BOOL DBPOLatestFetchRecord::AcceptRecord(const void* buffer) { return IsStampedAtLimit(buffer); }
