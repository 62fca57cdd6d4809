/*
 * Computes figures from the fields of a statistics item and decides how connection records are
 * merged. Most functions only read the item and return a code or percentage. Merging works as a
 * pair: connMustSplit checks the sums first, and addConnTotals then adds without checking, so it
 * may run only after a FALSE answer.
 */
#include "stats/items/itemfigures.h"

#include "afx.h"
#include "stats/items/storagelimits.h"
#include "win/clock.h"

CString LoadStatusName(int status) {
  CString name;
  if (status >= 0 && status <= 2) name.LoadString(48 + status);
  return name;
}

UINT ObjectTypeLabelId(DWORD type) {
  if (type <= 1) return 528 + type;
  if (type <= 8) return 530 + (type - 2);
  switch (type) {
    case kObjMobileUser: return 537;
    case kObjExternalQueue: return 538;
    case kObjX400Gateway: return 539;
    case kObjSchedulingAgent: return 540;
    case kObjSMTPGateway: return 545;
    case kObjUUCPGateway: return 546;
    default: return 160;
  }
}

BOOL PONeedsReclaim(const CPOItem& po) {
  if (po.m_msghsize <= 100000) return FALSE;
  if (po.m_frspctbl >= 2000) return TRUE;
  const DWORD now = static_cast<DWORD>(WinTime(nullptr));
  const DWORD stored = po.m_strdmsgs.bytes;
  // Unused space times 5 reaching the stored bytes means a sixth of the whole: 120000 bytes with
  // 100000 stored leave 20000, and 20000 * 5 just meets the mark.
  return now - po.m_recldate > 7u * 24 * 3600 && (po.m_msghsize - stored) * 5 >= stored;
}

// One unit of m_locmbused counts as ten thousand bytes. Files of 5000000 and 20000000 bytes, 500
// units and 70000000 bytes unused give 30000 of 100000, so 30.
DWORD poDiskUsagePercent(const CPOItem& po) {
  // In 64 bits: a sum of up to four 32-bit quantities, times 100, cannot overflow.
  const uint64_t used = uint64_t{po.m_dirhsize} / 1000 + po.m_msghsize / 1000 + uint64_t{po.m_locmbused} * 10;
  const uint64_t all = used + po.m_unusedspc / 1000;
  return all == 0 ? 0 : static_cast<DWORD>(used * 100 / all);
}

BOOL classifyGatewayName(LPCSTR name, DWORD* type) {
  static const struct {
    LPCSTR mark;
    DWORD type;
  } kMarks[] = {
      {"~DYRNAGT", kObjSchedulingAgent}, {"X400", kObjX400Gateway}, {"SMTP", kObjSMTPGateway},
      {"UUCP", kObjUUCPGateway},         {"BRISLE", kObjOwnGateway},
  };
  CString upper(name);
  upper.MakeUpper();
  // The first mark in table order wins, so a name with both X400 and SMTP is an X400 gateway.
  // Without a match *type stays untouched.
  for (const auto& m : kMarks) {
    if (upper.Find(m.mark) >= 0) {
      *type = m.type;
      return TRUE;
    }
  }
  return FALSE;
}

DWORD nodeTypeOf(const CConnItem& conn) {
  if (conn.m_remstatus == 1) return kObjMobileUser;
  if (conn.m_remstatus == 0 || conn.m_protocol == 0) return kObjExternalQueue;
  // Protocols 2 to 8 have the same numbers as their object types. For others the address is
  // searched before the name, and type is set whenever a search answers TRUE.
  if (conn.m_protocol >= 2 && conn.m_protocol <= 8) return conn.m_protocol;
  DWORD type;
  if (classifyGatewayName(conn.m_remaddr, &type) || classifyGatewayName(conn.m_remote, &type)) return type;
  return kObjRouterQueue;
}

DWORD connPacketSize(const CConnItem& conn) {
  switch (conn.m_pktsize) {
    case 1: return 128;
    case 2: return 1024;
    default: return conn.m_sndmsgs.bytes + conn.m_rcvmsgs.bytes;
  }
}

// The percentages sum 32-bit counters; they are computed in 64 bits so that no sum wraps
// (a wrapped divisor could be 0).
DWORD ConnErrorPercent(const CConnItem& conn) {
  const uint64_t size = connPacketSize(conn);
  if (size == 0) return 0;
  const uint64_t naks = uint64_t{conn.m_naksent} + conn.m_nakrecv;
  if (naks == 0) return 0;
  // A partial packet is not counted. 12800 bytes at 128 make 100 packets; with m_pktretr 0 and 25
  // naks the result is 2500 / 125 = 20.
  const uint64_t packets = conn.m_pktretr + (uint64_t{conn.m_sndmsgs.bytes} + conn.m_rcvmsgs.bytes) / size;
  if (packets == 0) return 0;
  const uint64_t percent = naks * 100 / (packets + naks);
  return percent > 100 ? 100 : static_cast<DWORD>(percent);
}

DWORD ConnFailurePercent(const CConnItem& conn) {
  const uint64_t failed = uint64_t{conn.m_usndmsgs.msgs} + conn.m_urcvmsgs.msgs;
  const uint64_t all = failed + conn.m_sndmsgs.msgs + conn.m_rcvmsgs.msgs;
  return all == 0 ? 0 : static_cast<DWORD>(failed * 100 / all);
}

namespace {

BOOL SumPasses(DWORD a, DWORD b, DWORD limit) { return uint64_t{a} + b > limit; }

}  // namespace

BOOL connMustSplit(const ConnMerge& merged, const CConnItem& item, DWORD granularityMinutes,
                   BOOL distinguishRouters, BOOL rulesFired) {
  const CConnItem& m = merged.item;
  if (rulesFired) return TRUE;
  if (item.m_usnderror || item.m_urcverror || item.m_sndalert || item.m_rcvalert || item.m_connerror) return TRUE;
  // Measured from the merged record's start, which addConnTotals leaves unchanged, so repeated
  // merging cannot stretch the record step by step.
  if (item.m_opdate - m.m_opdate > granularityMinutes * 60u) return TRUE;
  // numRecords starts at 1, so a merged record can reach 1001 records before the next one is split
  // off.
  if (merged.numRecords > 1000) return TRUE;
  if (item.m_remstatus != m.m_remstatus || item.m_oporig != m.m_oporig || item.m_transport != m.m_transport ||
      item.m_protocol != m.m_protocol || item.m_datarate != m.m_datarate || item.m_datatype != m.m_datatype ||
      item.m_pktsize != m.m_pktsize)
    return TRUE;
  if (item.m_remaddr.Compare(m.m_remaddr) != 0) return TRUE;
  if (distinguishRouters && item.m_list != m.m_list) return TRUE;
  // Every sum must stay within its table field: message counts, bytes and packet counters.
  for (const auto& c : kConnCountFields) {
    // The same field table drives the sums in addConnTotals, so a count added to it is covered in
    // both. The counters below are listed by hand in each function.
    const StatCount& a = m.*c.field;
    const StatCount& b = item.*c.field;
    if (SumPasses(a.msgs, b.msgs, kMaxStoredMsgs) || SumPasses(a.bytes, b.bytes, kMaxMergedTotal)) return TRUE;
  }
  if (SumPasses(m.m_naksent, item.m_naksent, kMaxMergedTotal) ||
      SumPasses(m.m_nakrecv, item.m_nakrecv, kMaxMergedTotal) ||
      SumPasses(m.m_pktretr, item.m_pktretr, kMaxMergedTotal) ||
      SumPasses(m.m_opcomp, item.m_opcomp, kMaxStoredOpcomp))
    return TRUE;
  return FALSE;
}

void addConnTotals(ConnMerge& merged, const CConnItem& item) {
  CConnItem& m = merged.item;
  if (m.m_list != item.m_list) m.m_list = RouterListId{0xFFFF, 0xFFFF};  // mixed
  m.m_opcomp += item.m_opcomp;
  if (m.m_conntype != 0 && m.m_conntype != item.m_conntype) m.m_conntype = 0;
  // Priority 1 wins over any other; otherwise differing values become 0: 2 with 3 gives 0, and 0
  // with 1 gives 1.
  if (m.m_priority != item.m_priority && m.m_priority != 1) m.m_priority = item.m_priority == 1 ? 1 : 0;
  for (const auto& c : kConnCountFields) {
    (m.*c.field).msgs += (item.*c.field).msgs;
    (m.*c.field).bytes += (item.*c.field).bytes;
  }
  m.m_naksent += item.m_naksent;
  m.m_nakrecv += item.m_nakrecv;
  m.m_pktretr += item.m_pktretr;
  // Taken without comparison, so this is the latest date only if items are added in time order.
  merged.endDate = item.m_opdate;
  merged.numRecords += 1;
}

void KYVPermissionMarks(const CKYVItem& kyv, char mark, CString& text) {
  // The permission bit shown at each position; 0: the position shows none.
  static const DWORD kBits[19] = {0x1000, 0x0100, 0,      0x2000, 0x4000, 0x8000, 0x0040,
                                  0x0080, 0,      0x0200, 0x0400, 0x0800, 0x0004, 0x0008,
                                  0,      0x0010, 0x0020, 0x0001, 0x0002};
  const int n = text.GetLength() < 19 ? text.GetLength() : 19;
  for (int i = 0; i < n; ++i) {
    if (kBits[i] == 0) continue;
    const BOOL granted = (kyv.m_objperm & kBits[i]) != 0;
    // The first two positions work the other way round. With m_objperm 0x1000, position 0 is
    // marked because its bit is granted, position 1 stays, and position 3 is marked because its
    // bit is missing.
    if (i < 2 ? granted : !granted) text.SetAt(i, mark);
  }
}
