// What each kind of statistics item does to the object and connection caches when its
// record is stored, and which rules it is tested against.
//
// Every change to a cache entry is written back to its table row and announced to the
// maps (NotifyObjectChanged with the entry and flags 0).
#include "monitor/statuslog.h"
#include "stats/db/statdb.h"
#include "stats/items/callitem.h"
#include "stats/items/itemfigures.h"
#include "notify/evaluate.h"

// --- Queue ---------------------------------------------------------------------------

BOOL CQueueItem::ResolveConnection(CStatDatabase* db, CConnectionCache* cache, PendingAlerts*) {
  CConnEntry* entry = db->GetConnection(m_localId, m_remoteId);
  if (!entry) return TRUE;
  ConnDirection dir = ConnDirectionOf(*entry, m_localId != entry->m_object1);
  // An earlier run that stopped while storing this record had written the connection
  // back already (its queue date is the record's): the decision it made then stands.
  if (db->IsRestoring() && dir.queueDate == m_opdate) return dir.lastDate == m_opdate;
  const DWORD stored = dir.queue;
  const DWORD waiting = m_quemsgs.msgs;
  dir.queueDate = m_opdate;
  // A queue that was empty and still is does not count as news.
  if (stored != 0 || waiting != 0) dir.lastDate = m_opdate;
  bool changed = false;
  if (waiting != stored) {
    dir.queue = waiting;
    changed = true;
  }
  if (!(dir.connType & 4)) {
    dir.connType |= 4;
    changed = true;
  }
  if (changed) NotifyObjectChanged(kNoticeConnectionChanged, entry, 0);
  cache->WriteConnection(*entry);
  return stored != 0 || waiting != 0;
}

BOOL CQueueItem::EvaluateRules(PendingAlerts* alerts) { return EvaluateMsgQueueRules(this, alerts); }

// --- Post office ---------------------------------------------------------------------

BOOL CPOItem::ResolveObjects(CStatDatabase* db, CObjectCache* cache, PendingAlerts*) {
  CObjectItem* po = cache->FindById(db->GetObjectId(m_local, kObjPostOffice));
  if (!po) return TRUE;
  // At most one record per granularity interval; an opdate before the last date (the
  // unsigned difference is then huge) is taken. So is a last date that is the record's
  // own, written back by an earlier run that stopped while storing it.
  const DWORD granularity = static_cast<DWORD>(GetPORecordGranularity());
  const BOOL ownDate = db->IsRestoring() && po->m_lastDate == m_opdate;
  if (po->m_lastDate != 0 && static_cast<DWORD>(m_opdate - po->m_lastDate) < granularity && !ownDate) return FALSE;
  po->m_lastDate = m_opdate;
  if (po->m_adminName.CompareNoCase(m_adminname) != 0) po->m_adminName = m_adminname;
  const DWORD adminPO = db->GetObjectId(m_adminpo, kObjExternalQueue);
  if (po->m_adminPO != adminPO) po->m_adminPO = adminPO;
  if (po->m_type != kObjPostOffice) {
    po->m_type = kObjPostOffice;
    NotifyObjectChanged(kNoticeObjectChanged, po, 0);
  }
  cache->WriteObject(*po);
  return TRUE;
}

BOOL CPOItem::EvaluateRules(PendingAlerts* alerts) { return EvaluatePORules(this, alerts); }

// --- Connection ----------------------------------------------------------------------

BOOL CConnItem::ResolveObjects(CStatDatabase* db, CObjectCache* cache, PendingAlerts*) {
  CObjectItem* remote = cache->FindById(db->GetObjectId(m_remote, kObjExternalQueue));
  // Post offices keep their type; other remote ends are classified by what they report.
  if (remote && remote->m_type != kObjPostOffice) {
    const BYTE type = static_cast<BYTE>(nodeTypeOf(*this));
    if (remote->m_type != type) {
      remote->m_type = type;
      NotifyObjectChanged(kNoticeObjectChanged, remote, 0);
      cache->WriteObject(*remote);
    }
  }
  return TRUE;
}

BOOL CConnItem::ResolveConnection(CStatDatabase* db, CConnectionCache* cache, PendingAlerts*) {
  CConnEntry* entry = db->GetConnection(m_localId, m_remoteId);
  if (!entry) return TRUE;
  DWORD& connType = ConnDirectionOf(*entry, m_localId == entry->m_object2).connType;
  if ((connType & 3) != 3) {
    connType |= 3;
    NotifyObjectChanged(kNoticeConnectionChanged, entry, 0);
    cache->WriteConnection(*entry);
  }
  return TRUE;
}

BOOL CConnItem::EvaluateRules(PendingAlerts* alerts) { return EvaluateRouterConnRules(this, alerts); }

// --- Directory synchronisation -------------------------------------------------------

namespace {

// Marks the stored record of the other side of item's message (same destination and
// message id, origin side) as paired; TRUE when there was one.
BOOL PairWithOtherSide(CStatDatabase* db, const CKYVItem& item, DWORD side) {
  std::unique_ptr<DBKYVFetchRecord> cursor = db->OpenKYV();
  CKYVItem& values = *cursor;
  values = item;
  values.m_origin = side;
  values.m_flags = CKYVItem::kPaired;
  cursor->m_match = 1;
  cursor->m_merge = 0;
  return cursor->ModifyByKey(&values) > 0;
}

}  // namespace

BOOL CKYVItem::UpdateKYVCounts(CStatDatabase* db, CObjectItem& dest) {
  // An earlier run that stopped while storing this record counted it already when the
  // object's counts differ from those noted before that store: they are not raised again
  // (the write-back and the count rules still follow).
  const CStoreMark* mark = db->RestoringMark();
  const DWORD step = mark && (dest.m_kyvSent != mark->kyvSent || dest.m_kyvApplied != mark->kyvApplied ||
                              dest.m_kyvErrors != mark->kyvErrors)
                         ? 0
                         : 1;
  bool changed = false;
  const bool counted = m_objtype != 40 && !(m_optype & 8);
  if (counted && (m_origin & 1)) {
    dest.m_kyvSent += step;
    changed = true;
    if (PairWithOtherSide(db, *this, 2)) m_flags |= kPaired;
  }
  if (counted && (m_origin & 2)) {
    dest.m_kyvApplied += step;
    changed = true;
    if (PairWithOtherSide(db, *this, 1)) m_flags |= kPaired;
  }
  if (m_operror != 0) {
    dest.m_kyvErrors += step;
    changed = true;
  }
  // Such a record has no partner to wait for.
  if (!counted || !(m_origin & 3)) m_flags |= kPaired;
  if (dest.m_kyvSent == 999 && dest.m_kyvApplied == 999) {
    dest.m_kyvSent = dest.m_kyvApplied = 1;
    changed = true;
  }
  return changed;
}

BOOL CKYVItem::ResolveObjects(CStatDatabase* db, CObjectCache* cache, PendingAlerts* alerts) {
  CObjectItem* dest = cache->FindById(db->GetObjectId(m_destpo, kObjExternalQueue));
  if (dest && UpdateKYVCounts(db, *dest)) {
    cache->WriteObject(*dest);
    NotifyObjectChanged(kNoticeObjectCounts, dest, 0);
    EvaluateKYVCountRules(dest, alerts);
  }
  return TRUE;
}

BOOL CKYVItem::ResolveConnection(CStatDatabase* db, CConnectionCache* cache, PendingAlerts*) {
  CConnEntry* entry = db->GetConnection(m_srcpoId, m_destId);
  if (!entry) return TRUE;
  // The direction of the reporting side: the source reports what it sent (origin 1), the
  // destination what it applied (origin 2).
  const bool second = (m_srcpoId == entry->m_object2 && m_origin == 1) ||
                      (m_srcpoId == entry->m_object1 && m_origin == 2);
  DWORD& kyvType = ConnDirectionOf(*entry, second).kyvType;
  if (kyvType != m_objperm) {
    kyvType = m_objperm;
    NotifyObjectChanged(kNoticeConnectionChanged, entry, 0);
    cache->WriteConnection(*entry);
  }
  return TRUE;
}

BOOL CKYVItem::EvaluateRules(PendingAlerts* alerts) { return EvaluateKYVOperationRules(this, alerts); }

// --- Call schedule -------------------------------------------------------------------

BOOL CCallItem::ResolveObjects(CStatDatabase* db, CObjectCache* cache, PendingAlerts*) {
  CObjectItem* po = cache->FindById(db->GetObjectId(m_local, kObjPostOffice));
  if (!po) return FALSE;
  const STATTIME next = NextCallTime(*this);
  if (next == 0) return FALSE;
  // The object keeps the earliest coming call of all its schedule entries; a date that
  // has passed gives way to the next report.
  const STATTIME now = static_cast<STATTIME>(WinTime(nullptr));
  if (po->m_nextDate == 0 || po->m_nextDate < now || next < po->m_nextDate) {
    po->m_nextDate = next;
    cache->WriteObject(*po);
  }
  return FALSE;
}

// --- Cache entries -------------------------------------------------------------------

BOOL CObjectItem::EvaluateRules(PendingAlerts* alerts) { return EvaluateKYVCountRules(this, alerts); }
BOOL CObjConnItem::EvaluateRules(PendingAlerts* alerts) { return EvaluateNoRules(this, alerts); }
