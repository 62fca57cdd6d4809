/*
 * Describes the STATUS table, ties its columns to the members of an alert, and filters and
 * rewrites alerts that are read back. A fetch takes its object pair from Find and, while the match
 * flag is on, its time and rule number from SetKeyValues, which AcceptRecord then compares with
 * each row it is given. The call-schedule record passes through the same intake steps as the table
 * records but overrides those that would need a table.
 */
#include "stats/db/statustable.h"

#include "stats/db/records.h"
#include "stats/items/itemfigures.h"

namespace {

const char* const kStatusObjectsKey[] = {"OBJECT1", "OBJECT2", nullptr};
const char* const* const kStatusTags[] = {kOpDateKey, kStatusObjectsKey, nullptr};

const FieldDesc kStatusFields[] = {
    RecField("OBJECT1", DB_FT_NUMBER, 6),  RecField("OBJECT2", DB_FT_NUMBER, 6),
    RecField("OPDATE", DB_FT_DATE, 0),     RecField("OPTIME", DB_FT_NUMBER, 4),
    RecField("RULENUM", DB_FT_NUMBER, 5),  RecField("STATUS", DB_FT_NUMBER, 1),
    RecField("DESCRIPT", DB_FT_TEXT, 254), RecField("EXTFLAGS", DB_FT_NUMBER, 1),
};

}  // namespace

// The 8 is the number of entries in kStatusFields and must change with them.
const TableDef kStatusTable = {"STATUS", kStatusFields, 8, kStatusTags, kStatusObjectsKey, 200};

// The runtime classes of the record classes, registered in this order at start. Each
// names the base it is registered with, which for some fetch classes is not the class
// they derive from.
IMPLEMENT_DYNAMIC(DBRecord, CXRecordset)
IMPLEMENT_DYNAMIC(DBQueueRecord, DBRecord)
IMPLEMENT_DYNAMIC(DBQueueFetchRecord, DBRecord)
IMPLEMENT_DYNAMIC(DBQueueLatestFetchRecord, DBQueueFetchRecord)
IMPLEMENT_DYNAMIC(DBPORecord, DBRecord)
IMPLEMENT_DYNAMIC(DBPOFetchRecord, DBPORecord)
IMPLEMENT_DYNAMIC(DBPOLatestFetchRecord, DBPOFetchRecord)
IMPLEMENT_DYNAMIC(DBConnRecord, DBRecord)
IMPLEMENT_DYNAMIC(DBConnFetchRecord, DBConnRecord)
IMPLEMENT_DYNAMIC(DBConnFetchByRecordIDRecord, DBConnRecord)
IMPLEMENT_DYNAMIC(DBKYVRecord, DBRecord)
IMPLEMENT_DYNAMIC(DBKYVFetchRecord, DBRecord)
IMPLEMENT_DYNAMIC(DBObjectRecord, DBRecord)
IMPLEMENT_DYNAMIC(DBObjectConnRecord, DBRecord)
IMPLEMENT_DYNAMIC(DBStatusRecord, DBRecord)
IMPLEMENT_DYNAMIC(DBStatusFetchRecord, DBRecord)
IMPLEMENT_DYNAMIC(DBCallRecord, DBRecord)

// ---------------------------------------------------------------------------------------
// STATUS
// ---------------------------------------------------------------------------------------

int16_t DBStatusRecord::BindFields(BOOL force) {
  if (!m_fieldMap.empty() && !force) return 0;
  // The 8 counts columns, not calls: the seven calls below cover eight columns because BindTime
  // takes both OPDATE and OPTIME.
  BeginBind(GetStatItem(), 8);
  Bind("OBJECT1", &m_object1, kRecLong);
  Bind("OBJECT2", &m_object2, kRecLong);
  BindTime("OPDATE", "OPTIME", &m_time);
  Bind("RULENUM", &m_ruleNumber, kRecLong);
  // An alert of a rule without highlight carries status 0xFF, which one digit cannot
  // hold: it is stored blank and reads back as 0xFF.
  Bind("STATUS", &m_status, kRecByteMarker);
  Bind("DESCRIPT", &m_description, kRecText);
  Bind("EXTFLAGS", &m_flags, kRecByte);
  return EndBind();
}

// Assigning through the CAlertItem part resets the alert's values only; the field map and any
// search keys of the record object survive.
void DBStatusRecord::ClearValues() { static_cast<CAlertItem&>(*this) = CAlertItem(); }

BOOL DBStatusFetchRecord::Find(DWORD object1, DWORD object2) {
  m_keyObject1 = object1;
  m_keyObject2 = object2;
  return SeekFirstComplete();
}

BOOL DBStatusFetchRecord::AcceptRecord(const void* buffer) {
  if (!m_match) return TRUE;
  const STATTIME t = FieldTime(buffer, "OPDATE");
  // A row without a time is refused even when the key time is 0. With the match flag on, no row
  // therefore passes until SetKeyValues has supplied a real time.
  return t != 0 && t == m_keyTime && FieldValue(buffer, "RULENUM") == m_keyRule;
}

int16_t DBStatusFetchRecord::SetSearchKey() { return SetSearchKeyIds(&m_keyObject1, &m_keyObject2); }

void DBStatusFetchRecord::SetKeyValues(const CStatItem* values) {
  // With the match flag off the keys stay as they were, so the flag has to be set before this
  // call.
  if (!m_match) return;
  const CAlertItem* alert = static_cast<const CAlertItem*>(values);
  m_keyTime = alert->m_time;
  m_keyRule = alert->m_ruleNumber;
}

BOOL DBStatusFetchRecord::FetchNext() { return SeekNextComplete(); }

int DBStatusFetchRecord::CompareRecords(const CStatItem* other) {
  return CompareTimes(m_time, static_cast<const CAlertItem*>(other)->m_time);
}

void DBStatusFetchRecord::StoreInto(void* buffer) { StoreFlags(buffer, m_flags, m_merge); }

// ---------------------------------------------------------------------------------------
// Call-schedule records
// ---------------------------------------------------------------------------------------

DBCallRecord::DBCallRecord(CXDatabase* database, DBRecordOwner* owner) : DBRecord(database, owner) { m_open = 1; }

// With no table behind it, a new record only needs its values blanked, and this cannot fail.
BOOL DBCallRecord::NewRecord() {
  ClearValues();
  return TRUE;
}

void DBCallRecord::ClearValues() {
  static_cast<CCallItem&>(*this) = CCallItem();
  m_localId = 0;
}

// GetObjectId adds an unknown name, so a call record can create a post office object. StoreRecord
// calls this before Validate, so that object stays even if the record is then dropped. An empty
// name gives id 0.
void DBCallRecord::ResolveNames() { m_localId = m_owner->GetObjectId(m_local, kObjPostOffice); }
