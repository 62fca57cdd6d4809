/*
 * Defines the layout of the CONN table and the records that write and read it, folding consecutive
 * statistics of one connection direction into one row. Append looks up the direction's slot with
 * the owner, loads the row it names through a second, private cursor, and either adds the new
 * figures to it or closes it and writes a fresh row. The slots live with the owner, so they
 * outlast a record object and must be cleared when the table is packed. The fetch classes share
 * the same field binding and find rows by post-office pair or by record number.
 */
#include "stats/db/conntable.h"

namespace {

// The order matters: SetSearchKeyIds fills the first name from its first id and the second name
// from its second.
const char* const kConnPairKey[] = {"LOCALPO", "REMOTEPO", nullptr};
const char* const* const kConnTags[] = {kOpDateKey, kConnPairKey, nullptr};

// These 52 fields must agree with the count in kConnTable and with the bindings made in
// BindFields.
const FieldDesc kConnFields[] = {
    RecField("RTRLIST", DB_FT_NUMBER, 2),     RecField("RTRSUBLIST", DB_FT_NUMBER, 2),
    RecField("LOCALPO", DB_FT_NUMBER, 6),     RecField("REMOTEPO", DB_FT_NUMBER, 6),
    RecField("REMOTEADDR", DB_FT_TEXT, 129),  RecField("REMSTATUS", DB_FT_NUMBER, 1),
    RecField("OPDATE", DB_FT_DATE, 0),        RecField("OPTIME", DB_FT_NUMBER, 4),
    RecField("ENDDATE", DB_FT_DATE, 0),       RecField("ENDTIME", DB_FT_NUMBER, 4),
    RecField("NUMRECORDS", DB_FT_NUMBER, 5),  RecField("OPCOMP", DB_FT_NUMBER, 6),
    RecField("OPORIG", DB_FT_NUMBER, 1),      RecField("CONNTYPE", DB_FT_NUMBER, 1),
    RecField("PRIORITY", DB_FT_NUMBER, 2),    RecField("SNDMSGS", DB_FT_NUMBER, 7),
    RecField("SNDBYTES", DB_FT_NUMBER, 10),   RecField("RCVMSGS", DB_FT_NUMBER, 7),
    RecField("RCVBYTES", DB_FT_NUMBER, 10),   RecField("SNDURGMSGS", DB_FT_NUMBER, 7),
    RecField("SNDURGBYTE", DB_FT_NUMBER, 10), RecField("SNDLOWMSGS", DB_FT_NUMBER, 7),
    RecField("SNDLOWBYTE", DB_FT_NUMBER, 10), RecField("SNDKYVMSGS", DB_FT_NUMBER, 7),
    RecField("SNDKYVBYTE", DB_FT_NUMBER, 10), RecField("SNDBBMSGS", DB_FT_NUMBER, 7),
    RecField("SNDBBBYTES", DB_FT_NUMBER, 10), RecField("RCVURGMSGS", DB_FT_NUMBER, 7),
    RecField("RCVURGBYTE", DB_FT_NUMBER, 10), RecField("RCVLOWMSGS", DB_FT_NUMBER, 7),
    RecField("RCVLOWBYTE", DB_FT_NUMBER, 10), RecField("RCVKYVMSGS", DB_FT_NUMBER, 7),
    RecField("RCVKYVBYTE", DB_FT_NUMBER, 10), RecField("RCVBBMSGS", DB_FT_NUMBER, 7),
    RecField("RCVBBBYTES", DB_FT_NUMBER, 10), RecField("TRANSPORT", DB_FT_NUMBER, 2),
    RecField("PROTOCOL", DB_FT_NUMBER, 2),    RecField("DATARATE", DB_FT_NUMBER, 2),
    RecField("DATATYPE", DB_FT_NUMBER, 1),    RecField("PKTSIZE", DB_FT_NUMBER, 1),
    RecField("NAKSENT", DB_FT_NUMBER, 10),    RecField("NAKRECV", DB_FT_NUMBER, 10),
    RecField("PKTRETR", DB_FT_NUMBER, 10),    RecField("USNDMSGS", DB_FT_NUMBER, 7),
    RecField("USNDBYTES", DB_FT_NUMBER, 10),  RecField("USNDERROR", DB_FT_NUMBER, 5),
    RecField("URCVMSGS", DB_FT_NUMBER, 7),    RecField("URCVBYTES", DB_FT_NUMBER, 10),
    RecField("URCVERROR", DB_FT_NUMBER, 5),   RecField("SNDALERT", DB_FT_NUMBER, 2),
    RecField("RCVALERT", DB_FT_NUMBER, 2),    RecField("CONNERROR", DB_FT_NUMBER, 2),
};

// The count pairs of fields 16 to 35, in file order: (messages field, bytes field).
struct CountFields {
  // A pointer to member, so that one constant table serves the item of whichever record is being
  // bound.
  StatCount CConnItem::*pair;
  const char* msgs;
  const char* bytes;
};
const CountFields kConnCounts[] = {
    {&CConnItem::m_sndmsgs, "SNDMSGS", "SNDBYTES"},          {&CConnItem::m_rcvmsgs, "RCVMSGS", "RCVBYTES"},
    {&CConnItem::m_sndurgmsgs, "SNDURGMSGS", "SNDURGBYTE"},  {&CConnItem::m_sndlowmsgs, "SNDLOWMSGS", "SNDLOWBYTE"},
    {&CConnItem::m_sndkyvmsgs, "SNDKYVMSGS", "SNDKYVBYTE"},  {&CConnItem::m_sndbbmsgs, "SNDBBMSGS", "SNDBBBYTES"},
    {&CConnItem::m_rcvurgmsgs, "RCVURGMSGS", "RCVURGBYTE"},  {&CConnItem::m_rcvlowmsgs, "RCVLOWMSGS", "RCVLOWBYTE"},
    {&CConnItem::m_rcvkyvmsgs, "RCVKYVMSGS", "RCVKYVBYTE"},  {&CConnItem::m_rcvbbmsgs, "RCVBBMSGS", "RCVBBBYTES"},
};

}  // namespace

const TableDef kConnTable = {"CONN", kConnFields, 52, kConnTags, kConnPairKey, 1000};

DBConnRecord::DBConnRecord(CXDatabase* database, DBRecordOwner* owner) : DBRecord(database, owner) {}

// Closing here, while the virtual call still reaches this class's Close, also clears m_open, so
// the base destructor does not close a second time.
DBConnRecord::~DBConnRecord() {
  m_aggregate.reset();
  if (m_open) CloseRecordset();
}

int16_t DBConnRecord::BindFields(BOOL force) {
  // The map holds the addresses of this object's members, so one binding lasts until force asks
  // for another.
  if (!m_fieldMap.empty() && !force) return 0;
  CConnItem& c = item;
  BeginBind(GetStatItem(), 52);
  Bind("RTRLIST", &c.m_list.list, kRecWordMarker);
  Bind("RTRSUBLIST", &c.m_list.sublist, kRecWordMarker);
  Bind("LOCALPO", &c.m_localId, kRecLong);
  Bind("REMOTEPO", &c.m_remoteId, kRecLong);
  Bind("REMOTEADDR", &c.m_remaddr, kRecText);
  Bind("REMSTATUS", &c.m_remstatus, kRecByte);
  // Two columns, date and minutes, share one time member.
  BindTime("OPDATE", "OPTIME", &c.m_opdate);
  BindTime("ENDDATE", "ENDTIME", &endDate);
  Bind("NUMRECORDS", &numRecords, kRecLong);
  Bind("OPCOMP", &c.m_opcomp, kRecLong);
  Bind("OPORIG", &c.m_oporig, kRecByte);
  Bind("CONNTYPE", &c.m_conntype, kRecByte);
  Bind("PRIORITY", &c.m_priority, kRecByte);
  for (const CountFields& f : kConnCounts) {
    Bind(f.msgs, &(c.*f.pair).msgs, kRecLong);
    Bind(f.bytes, &(c.*f.pair).bytes, kRecLong);
  }
  Bind("TRANSPORT", &c.m_transport, kRecByte);
  Bind("PROTOCOL", &c.m_protocol, kRecByte);
  Bind("DATARATE", &c.m_datarate, kRecByte);
  Bind("DATATYPE", &c.m_datatype, kRecByte);
  Bind("PKTSIZE", &c.m_pktsize, kRecByte);
  Bind("NAKSENT", &c.m_naksent, kRecLong);
  Bind("NAKRECV", &c.m_nakrecv, kRecLong);
  Bind("PKTRETR", &c.m_pktretr, kRecLong);
  Bind("USNDMSGS", &c.m_usndmsgs.msgs, kRecLong);
  Bind("USNDBYTES", &c.m_usndmsgs.bytes, kRecLong);
  Bind("USNDERROR", &c.m_usnderror, kRecLong);
  Bind("URCVMSGS", &c.m_urcvmsgs.msgs, kRecLong);
  Bind("URCVBYTES", &c.m_urcvmsgs.bytes, kRecLong);
  Bind("URCVERROR", &c.m_urcverror, kRecLong);
  Bind("SNDALERT", &c.m_sndalert, kRecLong);
  Bind("RCVALERT", &c.m_rcvalert, kRecLong);
  Bind("CONNERROR", &c.m_connerror, kRecByte);
  return EndBind();
}

// Can add objects to the owner's cache, since an unknown name is created there; an empty name
// gives id 0.
void DBConnRecord::ResolveNames() {
  item.m_localId = m_owner->GetObjectId(item.m_local, kObjPostOffice);
  item.m_remoteId = m_owner->GetObjectId(item.m_remote, nodeTypeOf(item));
}

void DBConnRecord::CompleteRecord() {
  item.m_local = m_owner->GetObjectName(item.m_localId);
  item.m_remote = m_owner->GetObjectName(item.m_remoteId);
}

void DBConnRecord::ClearValues() {
  // Assigned in place, so the addresses bound in BindFields stay valid.
  item = CConnItem();
  numRecords = 1;
  endDate = 0;
}

void DBConnRecord::Close() {
  m_aggregate.reset();
  DBRecord::Close();
}

// The cursor is itself a DBConnRecord, so creating it on demand rather than in the constructor
// keeps construction from recursing without end. The reference lasts until Close, Compact or the
// destructor drops the cursor.
DBConnFetchByRecordIDRecord& DBConnRecord::Aggregate() {
  if (!m_aggregate) {
    m_aggregate = std::make_unique<DBConnFetchByRecordIDRecord>(m_database, m_owner);
    m_aggregate->OpenRecordset(FALSE);
  }
  return *m_aggregate;
}

DWORD DBConnRecord::AggregateRecords(uint32_t recno) {
  DBConnFetchByRecordIDRecord& open = Aggregate();
  return open.ReadById(recno) ? open.numRecords : 0;
}

BOOL DBConnRecord::Append(BOOL resolveNames, BOOL alertsRaised) {
  DiskActivityScope disk;
  if (resolveNames) ResolveNames();
  // Needs the ids, so names are resolved first; with resolveNames off the caller must have set
  // them. A null slot means an unknown connection, whose record simply gets a row of its own.
  DWORD* slot = m_owner->GetConnAggregateSlot(item.m_localId, item.m_remoteId);
  if (slot && *slot) {
    DBConnFetchByRecordIDRecord& open = Aggregate();
    if (!open.ReadById(*slot)) {
      *slot = 0;  // deleted with the old data, for instance
    } else if (connMustSplit(open, item, m_owner->GetConnGranularity(), m_owner->GetConnDistinguishRouters(),
                             alertsRaised)) {
      // The old row ends where the new one starts: if the new record is stamped 10:30, the old
      // row's end becomes 10:30 and the new row opens at 10:30.
      open.endDate = item.m_opdate;
      open.Rewrite();
      *slot = 0;
    } else {
      addConnTotals(open, item);
      open.Rewrite();
      // The figures now live in the aggregate row, so the pending new record is dropped instead of
      // being stored as well. The slot keeps its number for the next merge.
      CancelUpdate();
      return TRUE;
    }
  }
  // A fresh row covers a single moment, with start and end equal and the count of 1 from
  // ClearValues.
  endDate = item.m_opdate;
  Update();
  // A record with errors or alerts stays a row of its own. With m_usnderror at 2, for instance,
  // the slot remains 0 and the next record of this direction starts another row.
  const BOOL clean = !item.m_usnderror && !item.m_urcverror && !item.m_sndalert && !item.m_rcvalert &&
                     !item.m_connerror && !alertsRaised;
  // Read only after Update, when the row has been written and has its number.
  if (slot && clean) *slot = CurrentRecordNumber();
  return TRUE;
}

void DBConnRecord::Compact() {
  // The aggregate cursor holds a use of the table, which the compaction must have alone.
  m_aggregate.reset();
  CXRecordset::Compact();
  // Packing can renumber rows, so a remembered number could lead the next merge into another
  // connection's row.
  m_owner->ResetConnAggregateSlots();
}

BOOL DBConnFetchRecord::Find(DWORD localId, DWORD remoteId) {
  // Both ids are stored before the search because SeekFirst calls back into SetSearchKey, which
  // reads them.
  m_keyLocal = localId;
  m_keyRemote = remoteId;
  return SeekFirstComplete();
}

int16_t DBConnFetchRecord::SetSearchKey() { return SetSearchKeyIds(&m_keyLocal, &m_keyRemote); }

// Steps along the search key instead of through the whole table as the base does, so it ends after
// the pair's last record.
BOOL DBConnFetchRecord::FetchNext() { return SeekNextComplete(); }

int DBConnFetchRecord::CompareRecords(const CStatItem* other) {
  // An earlier start sorts first: 100 against 200 gives 1. The other item must be a CConnItem, as
  // the cast is unchecked.
  return CompareTimes(item.m_opdate, static_cast<const CConnItem*>(other)->m_opdate);
}

BOOL DBConnFetchByRecordIDRecord::Find(uint32_t recno) {
  // Opens the table if needed. On an open one it loads the first row, so after a FALSE answer the
  // values are not those of recno.
  Requery();
  if (!ReadById(recno)) return FALSE;
  CompleteRecord();
  return TRUE;
}

BOOL DBConnFetchByRecordIDRecord::Rewrite() {
  // The buffer must still hold the row ReadById loaded, because it alone tells DbModifyRecord
  // which record to replace. Names are not resolved, since ReadById leaves them unfilled and an
  // empty name would turn into id 0.
  StoreFields(m_buffer);
  ThrowIfDbFailed(DbModifyRecord(m_table, m_buffer));
  return TRUE;
}
