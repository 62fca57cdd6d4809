// The rule classes: persistence, the conditions and the alert texts of the sixteen leaves.
//
// Counts, sizes and durations are the unsigned 32-bit fields of the items; products of a
// threshold and a unit are taken in 64 bits, so that no threshold wraps.
#include "notify/rules.h"

#include <cstdint>

#include "notify/actions.h"
#include "notify/notifyhost.h"
#include "stats/items/itemfigures.h"

// A class that is never stored itself keeps its schema but gets no creation function,
// so no archive can build one.
#define IMPLEMENT_NOTIFY_BASE(class_name, base_class_name, wSchema)                     \
  AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, nullptr)             \
  static const AFX_CLASSINIT afx_init_##class_name(RUNTIME_CLASS(class_name));          \
  CArchive& operator>>(CArchive& ar, class_name*& pOb) {                                \
    pOb = static_cast<class_name*>(ar.ReadObject(RUNTIME_CLASS(class_name)));           \
    return ar;                                                                          \
  }

// Decides whether a statistics item or object-cache entry should raise an alert, writes that alert
// and runs the rule's actions on it. TestCondition finds the item's kind with dynamic_cast, so a
// rule can be offered an item of another kind and simply answers FALSE. FormatAlert relies on that
// test having held for the same item: it casts by reference and repeats the arithmetic without the
// guards. It takes the rule number and status from FillAlert, adds objects and time through the
// Place helpers, and writes the text last. SetAlertStatus and RunActions both walk the one action
// list, which Serialize replaces on loading and the destructor deletes.
IMPLEMENT_NOTIFY_BASE(CNotifyObject, CObject, 3)
IMPLEMENT_NOTIFY_BASE(CNotifyPO, CNotifyObject, 3)
IMPLEMENT_NOTIFY_BASE(CNotifyKYVPO, CNotifyObject, 2)
IMPLEMENT_NOTIFY_BASE(CNotifyRouterConn, CNotifyObject, 2)
IMPLEMENT_NOTIFY_BASE(CNotifyMsgQueue, CNotifyObject, 2)

IMPLEMENT_SERIAL(CNotifyPOSize, CNotifyPO, 1)
IMPLEMENT_SERIAL(CNotifyPOMsgStore, CNotifyPO, 1)
IMPLEMENT_SERIAL(CNotifyPOReclaim, CNotifyPO, 1)
IMPLEMENT_SERIAL(CNotifyPOLicense, CNotifyPO, 1)
IMPLEMENT_SERIAL(CNotifyPOStatusInfo, CNotifyPO, 1)
IMPLEMENT_SERIAL(CNotifyPODiskUsage, CNotifyPO, 1)
IMPLEMENT_SERIAL(CNotifyKYVPOError, CNotifyKYVPO, 1)
IMPLEMENT_SERIAL(CNotifyKYVPOErrRate, CNotifyKYVPO, 1)
IMPLEMENT_SERIAL(CNotifyKYVPOOpLast, CNotifyKYVPO, 1)
IMPLEMENT_SERIAL(CNotifyKYVPODirUpdate, CNotifyKYVPO, 1)
IMPLEMENT_SERIAL(CNotifyRouterConnTransErr, CNotifyRouterConn, 1)
IMPLEMENT_SERIAL(CNotifyRouterConnFail, CNotifyRouterConn, 1)
IMPLEMENT_SERIAL(CNotifyRouterConnLANCall, CNotifyRouterConn, 1)
IMPLEMENT_SERIAL(CNotifyRouterConnTelecom, CNotifyRouterConn, 1)
IMPLEMENT_SERIAL(CNotifyRouterConnSendFail, CNotifyRouterConn, 1)
IMPLEMENT_SERIAL(CNotifyMsgQueueSize, CNotifyMsgQueue, 1)

CNotifyObject::CNotifyObject(BOOL enabled) : m_bEnabled(enabled ? 1 : 0), m_pActions(CreateDefaultActionList()) {}

// The list is stored as passed, neither copied nor checked. Its elements must be CAction objects,
// because RunActions casts them without a test, and the caller must not delete the list
// afterwards.
CNotifyObject::CNotifyObject(BOOL enabled, CObList* actions) : m_bEnabled(enabled ? 1 : 0), m_pActions(actions) {}

// Also runs for a half-loaded rule: ReadObject deletes the new object when its Serialize throws,
// and the list goes with it if it was already attached.
CNotifyObject::~CNotifyObject() { DeleteActionList(); }

// Can run while the pointer is still null, since a rule built for loading has no list until
// Serialize attaches one. Resetting the pointer keeps a later call, such as the destructor's, from
// reaching the deleted list.
void CNotifyObject::DeleteActionList() {
  DeleteObjectList(m_pActions);
  m_pActions = nullptr;
}

// The leaves with a threshold call this first and then read or write their own field, so the order
// here is part of the file format. On loading, the new list is read and checked in full before the
// old one is deleted; a throw in between leaves the old actions in place, though the enabled flag
// has already changed.
void CNotifyObject::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // The cast selects the one-byte operator; passing the WORD itself would write two bytes and
    // shift everything after it.
    ar << static_cast<BYTE>(m_bEnabled);
    ar << m_pActions;
    return;
  }
  BYTE enabled;
  ar >> enabled;
  // The byte is kept as read, not reduced to 0 or 1, so callers should test the flag for nonzero
  // rather than compare it with TRUE.
  m_bEnabled = enabled;
  // Naming CObList makes ReadObject refuse an object of another class, which is what makes the
  // static_cast valid. A null reference still gets through and is refused on the next line.
  auto* list = static_cast<CObList*>(ar.ReadObject(RUNTIME_CLASS(CObList)));
  if (!list) AfxThrowArchiveException(CArchiveException::generic);
  for (POSITION pos = list->GetHeadPosition(); pos;) {
    CObject* action = list->GetNext(pos);
    // This check is what lets RunActions use a plain static_cast later. A null element is refused
    // too, as SetAlertStatus calls IsKindOf on the elements without a null test.
    if (!action || !action->IsKindOf(RUNTIME_CLASS(CAction))) {
      delete list;  // its actions are still the load scope's, which deletes them
      AfxThrowArchiveException(CArchiveException::badClass);
    }
  }
  // Comes only after the whole list has passed the check: up to here the load scope answers for
  // the actions, afterwards the rule does.
  CActionLoadScope::Adopt(list);
  DeleteActionList();
  m_pActions = list;
}

// The base and the four groups never fire; a leaf overrides this together with FormatAlert and
// GetRuleNumber.
BOOL CNotifyObject::TestCondition(CStatItem*) { return FALSE; }
void CNotifyObject::FormatAlert(CStatItem*, CAlertItem*) {}

// The result is 1 in all cases, even without a list or with no enabled action, so it says nothing
// about what was done.
int16_t CNotifyObject::RunActions(CAlertItem* alert) {
  if (!m_pActions) return 1;
  for (POSITION pos = m_pActions->GetHeadPosition(); pos;) {
    auto* action = static_cast<CAction*>(m_pActions->GetNext(pos));
    if (action->IsEnabled()) action->Execute(alert, this);
  }
  return 1;
}

// Sets only the number and the status; objects, time and text are left to the caller.
// GetRuleNumber is virtual, so the alert gets the number of the leaf.
void CNotifyObject::FillAlert(CAlertItem* alert) {
  alert->m_ruleNumber = static_cast<DWORD>(GetRuleNumber());
  SetAlertStatus(alert);
}

// The first enabled highlight action decides alone. With a disabled error highlight, an enabled
// warning and an enabled error in that order, the status is 1. If the deciding action has some
// other level, the status stays kAlertNoStatus and later highlights are still not looked at.
void CNotifyObject::SetAlertStatus(CAlertItem* alert) {
  alert->m_status = kAlertNoStatus;
  if (!m_pActions) return;
  for (POSITION pos = m_pActions->GetHeadPosition(); pos;) {
    CObject* o = m_pActions->GetNext(pos);
    if (!o->IsKindOf(RUNTIME_CLASS(CHiLiteAction))) continue;
    auto* hilite = static_cast<CHiLiteAction*>(o);
    if (!hilite->IsEnabled()) continue;
    if (hilite->GetLevel() == CHiLiteAction::kWarning) alert->m_status = 1;
    if (hilite->GetLevel() == CHiLiteAction::kError) alert->m_status = 2;
    return;
  }
}

namespace {

constexpr DWORD kSecondsPerMinute = 60;
// Being 64 bits wide, this widens a product with a WORD threshold by itself. The 60 above is a
// DWORD, so the rules that multiply by it widen the threshold instead.
constexpr uint64_t kBytesPerMegabyte = 1048576;

// The alert's objects and time for each kind of item the rules test.
void PlaceAlert(CAlertItem* alert, DWORD object1, DWORD object2, STATTIME time) {
  alert->m_object1 = object1;
  alert->m_object2 = object2;
  alert->m_time = time;
}

// The item gives its post office as m_local, which the host has to turn into an object id;
// connection, queue and directory-exchange items carry their ids directly.
void PlacePOAlert(const CPOItem& po, CAlertItem* alert) {
  PlaceAlert(alert, GetNotifyHost()->FindObjectId(po.m_local), 0, po.m_opdate);
}

// Alerts about a cache entry are stamped with the moment of formatting, not with a date from the
// entry.
void PlaceObjectAlert(const CObjectItem& object, CAlertItem* alert) {
  PlaceAlert(alert, object.m_id, 0, static_cast<STATTIME>(CTime::GetCurrentTime().GetTime()));
}

// The object-cache entry item is, or nullptr.
const CObjectItem* Entry(CStatItem* item) { return dynamic_cast<const CObjectItem*>(item); }

// Rule 7's list of error texts (strings 260 .. 268, one per bit from bit 0), joined by ",".
CString KYVErrorList(DWORD errors) {
  // For errors 0x201, bits 0 and 9 are set: the result is the string for bit 0, then ",Unknown
  // error 9", because only bits 0 to 8 have strings of their own.
  CString out;
  for (UINT bit = 0; bit < 32; ++bit) {
    // The unsigned 1 keeps the shift well defined up to bit 31.
    if (!(errors & (1u << bit))) continue;
    CString text;
    if (bit <= 8)
      text.LoadString(KYVErrorTextId(bit));
    else
      text.Format("Unknown error %u", bit);
    if (!out.IsEmpty()) out += ",";
    out += text;
  }
  return out;
}

// Rule 12's error text; codes without one of their own read as the unknown code (1).
CString ConnErrorText(const CConnItem& conn) {
  CString text;
  // Code 19 is the last one passed to ConnErrorTextId; 20 and above all load string 64.
  text.LoadString(conn.m_connerror <= 19 ? ConnErrorTextId(conn) : 64);
  return text;
}

// Must return exactly TRUE or FALSE, since CallLongerThan compares the result with its own flag by
// ==.
BOOL IsModemTransport(const CConnItem& conn) { return conn.m_transport == 1 || conn.m_transport == 6 ? TRUE : FALSE; }

}  // namespace

// 1: more directory entries than the threshold.
int CNotifyPOSize::GetRuleNumber() const { return 1; }
// The comparison is strict, as in the other threshold rules: with a threshold of 1000, 1000
// entries do not fire and 1001 do.
BOOL CNotifyPOSize::TestCondition(CStatItem* item) {
  auto* po = dynamic_cast<CPOItem*>(item);
  return po && po->m_dirents > m_threshold;
}
void CNotifyPOSize::FormatAlert(CStatItem* item, CAlertItem* alert) {
  auto& po = dynamic_cast<CPOItem&>(*item);
  FillAlert(alert);
  PlacePOAlert(po, alert);
  alert->m_description.Format("Number of Directory Entries (%lu) > %lu", po.m_dirents, m_threshold);
}

// 2: a message store larger than the threshold in megabytes.
int CNotifyPOMsgStore::GetRuleNumber() const { return 2; }
BOOL CNotifyPOMsgStore::TestCondition(CStatItem* item) {
  auto* po = dynamic_cast<CPOItem*>(item);
  // A threshold of 5 gives 5242880 bytes, and a store of exactly that size does not fire. From
  // 4096 MB up the product exceeds any 32-bit size, so the rule stays quiet.
  return po && po->m_strdmsgs.bytes > m_threshold * kBytesPerMegabyte;
}
void CNotifyPOMsgStore::FormatAlert(CStatItem* item, CAlertItem* alert) {
  auto& po = dynamic_cast<CPOItem&>(*item);
  FillAlert(alert);
  PlacePOAlert(po, alert);
  alert->m_description.Format("Message Store size (%lu bytes) exceeds > %lu MB", po.m_strdmsgs.bytes,
                              static_cast<DWORD>(m_threshold));
}

// 3: the post office needs reclaim.
int CNotifyPOReclaim::GetRuleNumber() const { return 3; }
BOOL CNotifyPOReclaim::TestCondition(CStatItem* item) {
  auto* po = dynamic_cast<CPOItem*>(item);
  return po && PONeedsReclaim(*po);
}
void CNotifyPOReclaim::FormatAlert(CStatItem* item, CAlertItem* alert) {
  FillAlert(alert);
  PlacePOAlert(dynamic_cast<CPOItem&>(*item), alert);
  alert->m_description = "Reclaim is needed";
}

// 4: kept for the files that hold it; it never fires.
int CNotifyPOLicense::GetRuleNumber() const { return 4; }
BOOL CNotifyPOLicense::TestCondition(CStatItem*) { return FALSE; }
// Needed because the leaf declares the override. The signed cast lets a shortage show as a
// negative number: 10 allowed and 12 used gives -2.
void CNotifyPOLicense::FormatAlert(CStatItem* item, CAlertItem* alert) {
  auto& po = dynamic_cast<CPOItem&>(*item);
  FillAlert(alert);
  PlacePOAlert(po, alert);
  alert->m_description.Format("Licenses remaining (%ld) is less than %ld",
                              static_cast<LONG>(po.m_locmbalwd - po.m_locmbused), static_cast<LONG>(m_threshold));
}

// 5: the object's statistics are later than its next date by more than the threshold.
int CNotifyPOStatusInfo::GetRuleNumber() const { return 5; }
BOOL CNotifyPOStatusInfo::TestCondition(CStatItem* item) {
  const CObjectItem* object = Entry(item);
  // An entry without a next date has no deadline to miss. The object type is not checked, unlike
  // in rules 8 and 10.
  if (!object || object->m_nextDate == 0) return FALSE;
  // Widening before the addition keeps a late date plus the allowance from wrapping. A next date
  // of 1000 and a threshold of 10 give 1600, so the rule fires from second 1601.
  const int64_t deadline = static_cast<int64_t>(object->m_nextDate) + int64_t{m_threshold} * kSecondsPerMinute;
  return static_cast<int64_t>(CTime::GetCurrentTime().GetTime()) > deadline;
}
void CNotifyPOStatusInfo::FormatAlert(CStatItem* item, CAlertItem* alert) {
  const CObjectItem& object = dynamic_cast<const CObjectItem&>(*item);
  FillAlert(alert);
  PlaceObjectAlert(object, alert);
  // The text quotes the threshold, not the actual delay; 0 takes the plural form.
  if (m_threshold == 1)
    alert->m_description = "Statistic message is more than 1 minute late";
  else
    alert->m_description.Format("Statistic message is more than %lu minutes late", static_cast<DWORD>(m_threshold));
}

// 6: kept for the files that hold it; it never fires and has no text.
int CNotifyPODiskUsage::GetRuleNumber() const { return 6; }
BOOL CNotifyPODiskUsage::TestCondition(CStatItem*) { return FALSE; }
void CNotifyPODiskUsage::FormatAlert(CStatItem* item, CAlertItem* alert) {
  FillAlert(alert);
  PlacePOAlert(dynamic_cast<CPOItem&>(*item), alert);
}

// 7: a directory-exchange operation reported errors.
int CNotifyKYVPOError::GetRuleNumber() const { return 7; }
BOOL CNotifyKYVPOError::TestCondition(CStatItem* item) {
  auto* kyv = dynamic_cast<CKYVItem*>(item);
  return kyv && kyv->m_operror != 0;
}
void CNotifyKYVPOError::FormatAlert(CStatItem* item, CAlertItem* alert) {
  auto& kyv = dynamic_cast<CKYVItem&>(*item);
  FillAlert(alert);
  PlaceAlert(alert, kyv.m_destId, 0, kyv.m_opdate);
  // Running out of memory while the text is built costs only the text: number, status, objects and
  // time are already set, and the alert goes on with an empty description.
  try {
    alert->m_description = "KYV Error occurred: " + KYVErrorList(kyv.m_operror);
  } catch (const CMemoryException&) {
    alert->m_description.Empty();
  } catch (const std::bad_alloc&) {
    alert->m_description.Empty();
  }
}

// 8: a post office had more directory-exchange errors today than the threshold.
int CNotifyKYVPOErrRate::GetRuleNumber() const { return 8; }
BOOL CNotifyKYVPOErrRate::TestCondition(CStatItem* item) {
  const CObjectItem* object = Entry(item);
  // The type is checked because the object cache is not limited to post offices.
  return object && object->m_type == kObjPostOffice && object->m_kyvErrors > m_threshold;
}
void CNotifyKYVPOErrRate::FormatAlert(CStatItem* item, CAlertItem* alert) {
  const CObjectItem& object = dynamic_cast<const CObjectItem&>(*item);
  FillAlert(alert);
  PlaceObjectAlert(object, alert);
  alert->m_description.Format("Number of KYV Errors today (%lu) is more than %lu", object.m_kyvErrors,
                              static_cast<DWORD>(m_threshold));
}

// 9: a directory-exchange operation lasted longer than the threshold in minutes.
int CNotifyKYVPOOpLast::GetRuleNumber() const { return 9; }
BOOL CNotifyKYVPOOpLast::TestCondition(CStatItem* item) {
  auto* kyv = dynamic_cast<CKYVItem*>(item);
  // Durations are in seconds: a threshold of 5 fires from 301. The text divides back to whole
  // minutes, so 330 seconds reads as 5.
  return kyv && kyv->m_opcomp > uint64_t{m_threshold} * kSecondsPerMinute;
}
void CNotifyKYVPOOpLast::FormatAlert(CStatItem* item, CAlertItem* alert) {
  auto& kyv = dynamic_cast<CKYVItem&>(*item);
  FillAlert(alert);
  PlaceAlert(alert, kyv.m_destId, 0, kyv.m_opdate);
  alert->m_description.Format("KYV operation duration (%lu minutes) was more than %lu minutes",
                              kyv.m_opcomp / kSecondsPerMinute, static_cast<DWORD>(m_threshold));
}

// 10: more directory updates outstanding for a post office than the threshold.
int CNotifyKYVPODirUpdate::GetRuleNumber() const { return 10; }
BOOL CNotifyKYVPODirUpdate::TestCondition(CStatItem* item) {
  const CObjectItem* object = Entry(item);
  // The order of the two tests matters: with 3 sent and 5 applied, the unsigned difference would
  // wrap to 4294967294 and exceed any threshold.
  return object && object->m_type == kObjPostOffice && object->m_kyvApplied <= object->m_kyvSent &&
         object->m_kyvSent - object->m_kyvApplied > m_threshold;
}
void CNotifyKYVPODirUpdate::FormatAlert(CStatItem* item, CAlertItem* alert) {
  const CObjectItem& object = dynamic_cast<const CObjectItem&>(*item);
  FillAlert(alert);
  PlaceObjectAlert(object, alert);
  // Subtracts without a guard, relying on TestCondition having found applied no larger than sent.
  alert->m_description.Format("Outstanding KYV updates (%lu) is more than %lu", object.m_kyvSent - object.m_kyvApplied,
                              static_cast<DWORD>(m_threshold));
}

namespace {
void PlaceConnAlert(const CConnItem& conn, CAlertItem* alert) {
  PlaceAlert(alert, conn.m_localId, conn.m_remoteId, conn.m_opdate);
}
}  // namespace

// 11: a transmission error rate above the threshold percentage.
int CNotifyRouterConnTransErr::GetRuleNumber() const { return 11; }
BOOL CNotifyRouterConnTransErr::TestCondition(CStatItem* item) {
  auto* conn = dynamic_cast<CConnItem*>(item);
  // The text calls the same helper again, so the percentage shown is worked out the same way as
  // the one tested.
  return conn && ConnErrorPercent(*conn) > m_threshold;
}
void CNotifyRouterConnTransErr::FormatAlert(CStatItem* item, CAlertItem* alert) {
  auto& conn = dynamic_cast<CConnItem&>(*item);
  FillAlert(alert);
  PlaceConnAlert(conn, alert);
  alert->m_description.Format("Transmission Error Rate (%d%%) exceeds %lu%%", static_cast<int>(ConnErrorPercent(conn)),
                              static_cast<DWORD>(m_threshold));
}

// 12: a connection attempt failed.
int CNotifyRouterConnFail::GetRuleNumber() const { return 12; }
BOOL CNotifyRouterConnFail::TestCondition(CStatItem* item) {
  auto* conn = dynamic_cast<CConnItem*>(item);
  return conn && conn->m_connerror != 0;
}
void CNotifyRouterConnFail::FormatAlert(CStatItem* item, CAlertItem* alert) {
  auto& conn = dynamic_cast<CConnItem&>(*item);
  FillAlert(alert);
  PlaceConnAlert(conn, alert);
  // As in rule 7, a lack of memory leaves the description empty but keeps the fields set above.
  try {
    alert->m_description = "A call attempt failed: " + ConnErrorText(conn);
  } catch (const CMemoryException&) {
    alert->m_description.Empty();
  } catch (const std::bad_alloc&) {
    alert->m_description.Empty();
  }
}

namespace {
// Rules 13 and 14: a call over a modem or not, longer than the threshold in minutes.
BOOL CallLongerThan(CStatItem* item, BOOL modem, WORD minutes) {
  auto* conn = dynamic_cast<CConnItem*>(item);
  // A connection can match only one of the two rules: with transport 1, 400 seconds and a
  // threshold of 5 in both, rule 14 fires and rule 13 does not.
  return conn && IsModemTransport(*conn) == modem && conn->m_opcomp > uint64_t{minutes} * kSecondsPerMinute;
}
void FormatCallAlert(CNotifyObject* rule, CStatItem* item, CAlertItem* alert, LPCSTR kind, WORD minutes) {
  auto& conn = dynamic_cast<CConnItem&>(*item);
  // Called through the rule, so the alert carries 13 or 14 and the status from that rule's own
  // actions.
  rule->FillAlert(alert);
  PlaceConnAlert(conn, alert);
  alert->m_description.Format("%s call duration (%lu minutes) was more than %lu minutes", kind,
                              conn.m_opcomp / kSecondsPerMinute, static_cast<DWORD>(minutes));
}
}  // namespace

// 13: a LAN call (any transport but a modem) lasted longer than the threshold.
int CNotifyRouterConnLANCall::GetRuleNumber() const { return 13; }
BOOL CNotifyRouterConnLANCall::TestCondition(CStatItem* item) { return CallLongerThan(item, FALSE, m_threshold); }
void CNotifyRouterConnLANCall::FormatAlert(CStatItem* item, CAlertItem* alert) {
  FormatCallAlert(this, item, alert, "LAN", m_threshold);
}

// 14: a telecom (modem) call lasted longer than the threshold.
int CNotifyRouterConnTelecom::GetRuleNumber() const { return 14; }
BOOL CNotifyRouterConnTelecom::TestCondition(CStatItem* item) { return CallLongerThan(item, TRUE, m_threshold); }
void CNotifyRouterConnTelecom::FormatAlert(CStatItem* item, CAlertItem* alert) {
  FormatCallAlert(this, item, alert, "Telecom", m_threshold);
}

// 15: more of a router's messages not sent or received than the threshold percentage.
int CNotifyRouterConnSendFail::GetRuleNumber() const { return 15; }
BOOL CNotifyRouterConnSendFail::TestCondition(CStatItem* item) {
  auto* conn = dynamic_cast<CConnItem*>(item);
  return conn && ConnFailurePercent(*conn) > m_threshold;
}
void CNotifyRouterConnSendFail::FormatAlert(CStatItem* item, CAlertItem* alert) {
  auto& conn = dynamic_cast<CConnItem&>(*item);
  FillAlert(alert);
  PlaceConnAlert(conn, alert);
  alert->m_description.Format("Percent of messages not sent/received (%u%%) is more than %lu%%",
                              ConnFailurePercent(conn), static_cast<DWORD>(m_threshold));
}

// 16: a message queue longer than the threshold.
int CNotifyMsgQueueSize::GetRuleNumber() const { return 16; }
BOOL CNotifyMsgQueueSize::TestCondition(CStatItem* item) {
  auto* queue = dynamic_cast<CQueueItem*>(item);
  // Counts messages, not bytes; the WORD threshold is widened for the comparison, so it can be at
  // most 65535.
  return queue && queue->m_quemsgs.msgs > m_threshold;
}
void CNotifyMsgQueueSize::FormatAlert(CStatItem* item, CAlertItem* alert) {
  auto& queue = dynamic_cast<CQueueItem&>(*item);
  FillAlert(alert);
  PlaceAlert(alert, queue.m_localId, queue.m_remoteId, queue.m_opdate);
  alert->m_description.Format("Message Queue Length (%lu) is more than %lu", queue.m_quemsgs.msgs,
                              static_cast<DWORD>(m_threshold));
}
