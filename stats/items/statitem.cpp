// The statistics items' own checks and completions. The cache updates and rule runs of
// each kind live with the caches and the rules.
#include "stats/items/statitem.h"

#include "stats/items/storagelimits.h"

namespace {

// Shared by all items; stays null until SetStatItemLog is called, and StatItemWarning tests it
// before each use.
StatLogFn g_log = nullptr;

// Masks a bit field; a value with bits outside the mask is logged first.
void MaskBits(DWORD& value, DWORD mask, LPCSTR warning) {
  // With mask 0x0FFF, 0x1005 has a bit outside and becomes 0x0005, while 0x0FFF passes untouched.
  // A null warning still masks, but silently.
  if (value & ~mask) {
    if (warning) StatItemWarning(warning);
    value &= mask;
  }
}

// Clamps a number that does not fit its table field, with a warning.
template <class T>
void ClampTo(T& value, DWORD limit, LPCSTR warning) {
  if (value > limit) {
    StatItemWarning(warning);
    // The old value was larger than limit and fitted T, so limit fits too and the cast loses
    // nothing, even for a BYTE.
    value = static_cast<T>(limit);
  }
}

// A table field of the item with its warning text, for the checks that run over several
// fields the same way.
template <class Item, class T>
struct FieldCheck {
  // A pointer to member, so one static table serves every item; it is applied to the current one
  // with this->*field.
  T Item::*field;
  DWORD limit;      // the largest valid value, or the mask of valid bits
  T replacement;    // used for a value above limit (ranges only)
  // May be null only in entries that go through MaskBits; the other loops hand it straight to
  // StatItemWarning.
  LPCSTR warning;
};

}  // namespace

void SetStatItemLog(StatLogFn fn) { g_log = fn; }

void StatItemWarning(LPCSTR text) {
  if (g_log) g_log(text, TRUE);
}

// The base answers TRUE here and in the next two checks, so a kind of item that overrides none of
// them is not dropped by the routing.
BOOL CStatItem::ResolveConnection(CStatDatabase*, CConnectionCache*, PendingAlerts*) { return TRUE; }
BOOL CStatItem::ResolveObjects(CStatDatabase*, CObjectCache*, PendingAlerts*) { return TRUE; }
void CStatItem::Prepare() {}
BOOL CStatItem::Validate() { return TRUE; }
BOOL CStatItem::EvaluateRules(PendingAlerts*) { return FALSE; }

// --- Queue ---------------------------------------------------------------------------

BOOL CQueueItem::Validate() {
  // Tests the local end by id but the remote end by name only: a named remote whose id is 0 passes
  // here, and also passes the next test because m_localId is then nonzero.
  if (m_localId == 0 || m_remote.IsEmpty()) {
    StatItemWarning("Warning: Source or Destination PO in Queue record is NULL -- record skipped");
    return FALSE;
  }
  if (m_localId == m_remoteId) {
    StatItemWarning("Warning: Local PO and Remote PO in Queue record are equal -- record skipped");
    return FALSE;
  }
  static const FieldCheck<CQueueItem, StatCount> kCounts[] = {
      {&CQueueItem::m_quemsgs, kMaxStoredMsgs, {}, "Warning: Invalid Queue::quemsgs value -- corrected"},
      {&CQueueItem::m_queurgmsgs, kMaxStoredMsgs, {}, "Warning: Invalid Queue::queurgmsgs value -- corrected"},
      {&CQueueItem::m_quelowmsgs, kMaxStoredMsgs, {}, "Warning: Invalid Queue::quelowmsgs value -- corrected"},
  };
  // Only msgs is limited: 10000000 becomes 9999999 while the bytes of the pair stay as parsed. The
  // replacement member plays no part, since ClampTo writes the limit itself.
  for (const auto& c : kCounts) ClampTo((this->*c.field).msgs, c.limit, c.warning);
  return TRUE;
}

// --- Post office ---------------------------------------------------------------------

void CPOItem::Prepare() {
  // The name is moved rather than copied, so calling Prepare again changes nothing. A record
  // without a remote name keeps its own m_local.
  if (!m_remote.IsEmpty()) {
    m_local = m_remote;
    m_remote.Empty();
  }
}

// --- Connection ----------------------------------------------------------------------

const ConnCountField kConnCountFields[12] = {
    {&CConnItem::m_sndmsgs, "sndmsgs"},       {&CConnItem::m_rcvmsgs, "rcvmsgs"},
    {&CConnItem::m_sndurgmsgs, "sndurgmsgs"}, {&CConnItem::m_sndlowmsgs, "sndlowmsgs"},
    {&CConnItem::m_sndkyvmsgs, "sndkyvmsgs"}, {&CConnItem::m_sndbbmsgs, "sndbbmsgs"},
    {&CConnItem::m_rcvurgmsgs, "rcvurgmsgs"}, {&CConnItem::m_rcvlowmsgs, "rcvlowmsgs"},
    {&CConnItem::m_rcvkyvmsgs, "rcvkyvmsgs"}, {&CConnItem::m_rcvbbmsgs, "rcvbbmsgs"},
    {&CConnItem::m_usndmsgs, "usndmsgs"},     {&CConnItem::m_urcvmsgs, "urcvmsgs"},
};

void CConnItem::Prepare() {
  m_remote = PreparedRemote();
}

BOOL CConnItem::Validate() {
  // Two ids that are both 0 count as equal as well, so such a record is dropped before any value
  // is corrected.
  if (m_localId == m_remoteId) {
    StatItemWarning("Warning: Local PO and RemotePO in Connection record are equal -- record skipped");
    return FALSE;
  }
  // Each entry gives the highest valid code, then the default. The default is not always 0: a
  // priority of 3 becomes 1 and a remstatus of 7 becomes 2. BYTE is unsigned, so no lower bound is
  // needed.
  static const FieldCheck<CConnItem, BYTE> kCodes[] = {
      {&CConnItem::m_remstatus, 2, 2, "Warning: Invalid Conn::remstatus value -- using default"},
      {&CConnItem::m_oporig, 1, 0, "Warning: Invalid Conn::oporig value -- using default"},
      {&CConnItem::m_conntype, 2, 0, "Warning: Invalid Conn::conntype value -- using default"},
      {&CConnItem::m_priority, 2, 1, "Warning: Invalid Conn::priority value -- using default"},
      {&CConnItem::m_transport, 10, 0, "Warning: Invalid Conn::transport value -- using default"},
      {&CConnItem::m_protocol, 8, 0, "Warning: Invalid Conn::protocol value -- using default"},
      {&CConnItem::m_datarate, 9, 0, "Warning: Invalid Conn::datarate value -- using default"},
      {&CConnItem::m_datatype, 1, 0, "Warning: Invalid Conn::datatype value -- using default"},
      {&CConnItem::m_pktsize, 2, 0, "Warning: Invalid Conn::pktsize value -- using default"},
  };
  for (const auto& c : kCodes) {
    if (this->*c.field > c.limit) {
      StatItemWarning(c.warning);
      this->*c.field = c.replacement;
    }
  }
  static const FieldCheck<CConnItem, DWORD> kBits[] = {
      {&CConnItem::m_usnderror, 0x0FFF, 0, "Warning: Invalid Conn::usnderror value -- corrected"},
      {&CConnItem::m_urcverror, 0x0FFF, 0, "Warning: Invalid Conn::urcverror value -- corrected"},
      {&CConnItem::m_sndalert, 0x0003, 0, "Warning: Invalid Conn::sndalert value -- corrected"},
      {&CConnItem::m_rcvalert, 0x0003, 0, "Warning: Invalid Conn::rcvalert value -- corrected"},
  };
  for (const auto& c : kBits) MaskBits(this->*c.field, c.limit, c.warning);
  // Codes 0 to 19 are kept. A larger one becomes 1 and not 0, because 0 means no error and would
  // hide that the record reported one.
  if (m_connerror > 19) {
    StatItemWarning("Warning: Invalid Conn::connerror value -- using default");
    m_connerror = 1;
  }
  ClampTo(m_opcomp, kMaxStoredOpcomp, "Warning: Invalid Conn::opcomp value -- corrected");
  for (const auto& c : kConnCountFields) {
    // A reference into the item, so the assignment below corrects the stored count itself.
    DWORD& msgs = (this->*c.field).msgs;
    if (msgs > kMaxStoredMsgs) {
      // The text is built from the field's name because this table holds no ready warnings. It
      // lives only until the end of this block, so the log function must not keep the pointer it
      // receives.
      CString text;
      text.Format("Warning: Invalid Conn::%s value -- corrected", c.name);
      StatItemWarning(text);
      msgs = kMaxStoredMsgs;
    }
  }
  return TRUE;
}

// --- Directory synchronisation -------------------------------------------------------

BOOL CKYVItem::Validate() {
  // Both the id and the name of each end are required. Testing this first also means the
  // comparison below sees only nonzero ids, so two unresolved ends are reported as missing rather
  // than as equal.
  if (m_destId == 0 || m_destpo.IsEmpty() || m_srcpoId == 0 || m_srcpo.IsEmpty()) {
    StatItemWarning("Warning: Source or Destination PO in KYV record is NULL -- record skipped");
    return FALSE;
  }
  if (m_srcpoId == m_destId) {
    StatItemWarning("Warning: Source PO and Destination PO in KYV record are equal -- record skipped");
    return FALSE;
  }
  static const FieldCheck<CKYVItem, DWORD> kBits[] = {
      {&CKYVItem::m_origin, 0x0003, 0, "Warning: Invalid KYV::origin value -- corrected"},
      {&CKYVItem::m_optype, 0x001F, 0, nullptr},
      {&CKYVItem::m_objtype, 0x003F, 0, "Warning: Invalid KYV::objtype value -- corrected"},
      {&CKYVItem::m_objperm, 0xFFFF, 0, "Warning: Invalid KYV::objperm value -- corrected"},
      {&CKYVItem::m_operror, 0x000F, 0, "Warning: Invalid KYV::operror value -- corrected"},
      {&CKYVItem::m_opalert, 0x001F, 0, "Warning: Invalid KYV::opalert value -- corrected"},
  };
  // An optype of 0x21 becomes 0x01 without a warning, because its entry has none; an objtype of
  // 0x41 also becomes 0x01, but is logged.
  for (const auto& c : kBits) MaskBits(this->*c.field, c.limit, c.warning);
  // The field is a BYTE, which can hold up to 255, but the table has one digit for it: 12 is
  // stored as 9.
  ClampTo(m_duplnames, kMaxStoredDuplnames, "Warning: Invalid KYV::duplnames value -- corrected");
  ClampTo(m_opcomp, kMaxStoredOpcomp, "Warning: Invalid KYV::opcomp value -- corrected");
  return TRUE;
}
