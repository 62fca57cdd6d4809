/*
 * Binds the members of a directory-exchange item to the columns of the KYV table and converts
 * between the names the program uses and the object ids the table stores. ResolveNames fills the
 * ids before a record is stored, and CompleteRecord fetches the names again from loaded ids. The
 * fetch class keeps its search values in key members: the destination drives the seek, while
 * message id and origin serve the record filter.
 */
#include "stats/db/kyvtable.h"

#include "stats/items/itemfigures.h"

namespace {

// This one array is both an index tag and the search key of kKYVTable. FindIndex compares list
// addresses, not names, so a second array with the same text would not be found.
const char* const kKYVDestKey[] = {"DESTPO", nullptr};
const char* const* const kKYVTags[] = {kOpDateKey, kKYVDestKey, nullptr};

const FieldDesc kKYVFields[] = {
    RecField("OPDATE", DB_FT_DATE, 0),      RecField("OPTIME", DB_FT_NUMBER, 4),
    RecField("MSGID", DB_FT_NUMBER, 10),    RecField("SRCNAME", DB_FT_TEXT, 129),
    RecField("SRCPO", DB_FT_NUMBER, 6),     RecField("DESTNAME", DB_FT_TEXT, 129),
    RecField("DESTPO", DB_FT_NUMBER, 6),    RecField("MSGSUBJ", DB_FT_TEXT, 100),
    RecField("ORIGIN", DB_FT_NUMBER, 1),    RecField("OPTYPE", DB_FT_NUMBER, 2),
    RecField("OBJTYPE", DB_FT_NUMBER, 3),   RecField("DUPLNAMES", DB_FT_NUMBER, 1),
    RecField("OBJPERM", DB_FT_NUMBER, 10),  RecField("OPERROR", DB_FT_NUMBER, 3),
    RecField("OPALERT", DB_FT_NUMBER, 3),   RecField("OPCOMP", DB_FT_NUMBER, 6),
    RecField("MSGDATE", DB_FT_DATE, 0),     RecField("MSGTIME", DB_FT_NUMBER, 4),
    RecField("OPTOTAL", DB_FT_NUMBER, 10),  RecField("OBJADD", DB_FT_NUMBER, 10),
    RecField("OBJDEL", DB_FT_NUMBER, 10),   RecField("OBJCHG", DB_FT_NUMBER, 10),
    RecField("OBJUNCHG", DB_FT_NUMBER, 10), RecField("OBJDIS", DB_FT_NUMBER, 10),
    RecField("EXTFLAGS", DB_FT_NUMBER, 1),
};

}  // namespace

// The count 25 must equal the entries of kKYVFields, since CreateTable copies that many. The 200
// is the default number of uncompacted deletions at which NeedsCompaction answers TRUE.
const TableDef kKYVTable = {"KYV", kKYVFields, 25, kKYVTags, kKYVDestKey, 200};

int16_t DBKYVRecord::BindFields(BOOL force) {
  // An existing map is kept unless force is set; OpenRecordset forces it because the offsets come
  // from the table handle just opened.
  if (!m_fieldMap.empty() && !force) return 0;
  BeginBind(GetStatItem(), 25);
  Bind("MSGID", &m_msgid, kRecLong);
  Bind("ORIGIN", &m_origin, kRecLong);
  Bind("OPTYPE", &m_optype, kRecLong);
  Bind("OBJTYPE", &m_objtype, kRecLong);
  Bind("DUPLNAMES", &m_duplnames, kRecByte);
  Bind("OBJPERM", &m_objperm, kRecLong);
  Bind("OPERROR", &m_operror, kRecLong);
  Bind("OPALERT", &m_opalert, kRecLong);
  // One call adds two map entries, so the 23 calls here fill the 25 reserved.
  BindTime("OPDATE", "OPTIME", &m_opdate);
  Bind("OPCOMP", &m_opcomp, kRecLong);
  Bind("SRCNAME", &m_srcname, kRecText);
  Bind("SRCPO", &m_srcpoId, kRecLong);
  Bind("DESTNAME", &m_destname, kRecText);
  Bind("DESTPO", &m_destId, kRecLong);
  BindTime("MSGDATE", "MSGTIME", &m_msgdate);
  Bind("MSGSUBJ", &m_msgsubj, kRecText);
  Bind("OPTOTAL", &m_optotal, kRecLong);
  Bind("OBJADD", &m_objadd, kRecLong);
  Bind("OBJDEL", &m_objdel, kRecLong);
  Bind("OBJCHG", &m_objchg, kRecLong);
  Bind("OBJUNCHG", &m_objunchg, kRecLong);
  Bind("OBJDIS", &m_objdis, kRecLong);
  Bind("EXTFLAGS", &m_flags, kRecByte);
  return EndBind();
}

void DBKYVRecord::ResolveNames() {
  // The table holds ids only (SRCPO is bound to m_srcpoId), so they must be resolved before the
  // fields are stored.
  m_srcpoId = m_owner->GetObjectId(m_srcpo, kObjPostOffice);
  if (m_destpo.IsEmpty()) {
    // A message to a mobile user names no post office: the user is the destination.
    m_destpo = m_destname;
    m_destId = m_owner->GetObjectId(m_destpo, kObjMobileUser);
  } else {
    m_destId = m_owner->GetObjectId(m_destpo, kObjPostOffice);
  }
}

void DBKYVRecord::CompleteRecord() {
  m_srcpo = m_owner->GetObjectName(m_srcpoId);
  m_destpo = m_owner->GetObjectName(m_destId);
}

// Assigns in place through the item base: the bound member addresses stay valid and the
// recordset's own state is untouched.
void DBKYVRecord::ClearValues() { static_cast<CKYVItem&>(*this) = CKYVItem(); }

BOOL DBKYVRecord::AcceptRecord(const void* buffer) {
  // Reads the raw buffer, so a rejected record need not be loaded into the members. A blank column
  // counts as 0 and is rejected.
  const uint32_t flags = FieldValue(buffer, "EXTFLAGS");
  return flags == kPaired || flags == (kPaired | kHidden);
}

BOOL DBKYVFetchRecord::Find(DWORD destId) {
  m_keyDest = destId;
  return SeekFirstComplete();
}

BOOL DBKYVFetchRecord::AcceptRecord(const void* buffer) {
  if (!m_match) return TRUE;
  return FieldValue(buffer, "MSGID") == m_keyMsgid && FieldValue(buffer, "ORIGIN") == m_keyOrigin;
}

int16_t DBKYVFetchRecord::SetSearchKey() { return SetSearchKeyIds(&m_keyDest); }

void DBKYVFetchRecord::SetKeyValues(const CStatItem* values) {
  if (!m_match) return;
  // The cast is unchecked: with the match flag set, values must be a CKYVItem.
  const CKYVItem* kyv = static_cast<const CKYVItem*>(values);
  m_keyMsgid = kyv->m_msgid;
  m_keyOrigin = kyv->m_origin;
}

BOOL DBKYVFetchRecord::FetchNext() { return SeekNextComplete(); }

int DBKYVFetchRecord::CompareRecords(const CStatItem* other) {
  const CKYVItem* o = static_cast<const CKYVItem*>(other);
  const int byTime = CompareTimes(m_msgdate, o->m_msgdate);
  if (byTime != 0) return byTime;
  return -CompareNumbers(m_origin, o->m_origin);
}

void DBKYVFetchRecord::StoreInto(void* buffer) { StoreFlags(buffer, m_flags, m_merge); }
