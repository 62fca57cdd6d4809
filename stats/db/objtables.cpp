/*
 * Describes the columns and keys of the OBJECT and OBJCONN tables and binds each column to a
 * member of the cached item that the record class inherits. Because the item is a base of the
 * record, loading a row fills the item directly, and assigning an item prepares the record for
 * storing.
 */
#include "stats/db/objtables.h"

namespace {

const char* const kObjectKey[] = {"OBJECTID", nullptr};
const char* const* const kObjectTags[] = {kObjectKey, nullptr};

const FieldDesc kObjectFields[] = {
    RecField("OBJECTID", DB_FT_NUMBER, 6),   RecField("NAME", DB_FT_TEXT, 129),
    RecField("OBJECTTYPE", DB_FT_NUMBER, 3), RecField("STATUS", DB_FT_NUMBER, 1),
    RecField("ADMINNAME", DB_FT_TEXT, 129),  RecField("ADMINPO", DB_FT_NUMBER, 6),
    RecField("COMMENT", DB_FT_TEXT, 254),    RecField("KYVSENT", DB_FT_NUMBER, 6),
    RecField("KYVAPPLIED", DB_FT_NUMBER, 6), RecField("KYVERRORS", DB_FT_NUMBER, 5),
    RecField("LASTDATE", DB_FT_DATE, 0),     RecField("LASTTIME", DB_FT_NUMBER, 4),
    RecField("NEXTDATE", DB_FT_DATE, 0),     RecField("NEXTTIME", DB_FT_NUMBER, 4),
};

// The order fixes the key layout: RecBuildKeyMap puts OBJECT1 at offset 0 and OBJECT2 at 9, 18
// bytes in all. The pair 5, 7 is therefore another key than 7, 5.
const char* const kObjConnKey[] = {"OBJECT1", "OBJECT2", nullptr};
const char* const* const kObjConnTags[] = {kObjConnKey, nullptr};

const FieldDesc kObjConnFields[] = {
    RecField("OBJECT1", DB_FT_NUMBER, 6),   RecField("OBJECT2", DB_FT_NUMBER, 6),
    RecField("STATUS1", DB_FT_NUMBER, 1),   RecField("STATUS2", DB_FT_NUMBER, 1),
    RecField("QUEUE1", DB_FT_NUMBER, 7),    RecField("QUEUE2", DB_FT_NUMBER, 7),
    RecField("KYVTYPE1", DB_FT_NUMBER, 10), RecField("KYVTYPE2", DB_FT_NUMBER, 10),
    RecField("CONNTYPE1", DB_FT_NUMBER, 1), RecField("CONNTYPE2", DB_FT_NUMBER, 1),
    RecField("QUEUEDATE1", DB_FT_DATE, 0),  RecField("QUEUETIME1", DB_FT_NUMBER, 4),
    RecField("QUEUEDATE2", DB_FT_DATE, 0),  RecField("QUEUETIME2", DB_FT_NUMBER, 4),
    RecField("LASTDATE1", DB_FT_DATE, 0),   RecField("LASTTIME1", DB_FT_NUMBER, 4),
    RecField("LASTDATE2", DB_FT_DATE, 0),   RecField("LASTTIME2", DB_FT_NUMBER, 4),
};

}  // namespace

// With a threshold of 0, NeedsCompaction answers TRUE even for a count of 0, unless the INI file
// sets another threshold.
const TableDef kObjectTable = {"OBJECT", kObjectFields, 14, kObjectTags, kObjectKey, 0};
const TableDef kObjConnTable = {"OBJCONN", kObjConnFields, 18, kObjConnTags, kObjConnKey, 0};

int16_t DBObjectRecord::BindFields(BOOL force) {
  if (!m_fieldMap.empty() && !force) return 0;
  BeginBind(GetStatItem(), 14);
  Bind("OBJECTID", &m_id, kRecLong);
  // The size code must match the member's type: a kRecLong here would make LoadFields write four
  // bytes over a one-byte member.
  Bind("OBJECTTYPE", &m_type, kRecByte);
  Bind("NAME", &m_name, kRecText);
  Bind("ADMINNAME", &m_adminName, kRecText);
  Bind("ADMINPO", &m_adminPO, kRecLong);
  Bind("COMMENT", &m_comment, kRecText);
  BindTime("LASTDATE", "LASTTIME", &m_lastDate);
  Bind("KYVSENT", &m_kyvSent, kRecLong);
  Bind("KYVAPPLIED", &m_kyvApplied, kRecLong);
  // Five digits hold at most 99999; StoreFields writes a larger count as 99999 and logs a warning.
  Bind("KYVERRORS", &m_kyvErrors, kRecLong);
  BindTime("NEXTDATE", "NEXTTIME", &m_nextDate);
  Bind("STATUS", &m_status, kRecByte);
  return EndBind();
}

void DBObjectRecord::ClearValues() { static_cast<CObjectItem&>(*this) = CObjectItem(); }

int16_t DBObjectConnRecord::BindFields(BOOL force) {
  if (!m_fieldMap.empty() && !force) return 0;
  BeginBind(GetStatItem(), 18);
  Bind("OBJECT1", &m_object1, kRecLong);
  Bind("OBJECT2", &m_object2, kRecLong);
  Bind("QUEUE1", &m_queue1, kRecLong);
  Bind("QUEUE2", &m_queue2, kRecLong);
  Bind("KYVTYPE1", &m_kyvType1, kRecLong);
  Bind("KYVTYPE2", &m_kyvType2, kRecLong);
  Bind("CONNTYPE1", &m_connType1, kRecLong);
  Bind("CONNTYPE2", &m_connType2, kRecLong);
  // Times are kept as a day and the minutes since midnight, so the seconds are lost once a row is
  // written and read back.
  BindTime("QUEUEDATE1", "QUEUETIME1", &m_queueDate1);
  BindTime("QUEUEDATE2", "QUEUETIME2", &m_queueDate2);
  BindTime("LASTDATE1", "LASTTIME1", &m_lastDate1);
  BindTime("LASTDATE2", "LASTTIME2", &m_lastDate2);
  Bind("STATUS1", &m_status1, kRecByte);
  Bind("STATUS2", &m_status2, kRecByte);
  return EndBind();
}

// Resets the item values only; the open table and the field map remain usable.
void DBObjectConnRecord::ClearValues() { static_cast<CObjConnItem&>(*this) = CObjConnItem(); }
