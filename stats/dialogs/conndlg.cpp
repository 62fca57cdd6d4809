// Connection List and Connection Detail.
#include "stats/dialogs/conndlg.h"

#include "monitor/statuslog.h"
#include "stats/db/statdb.h"
#include "stats/items/itemfigures.h"

namespace {

enum : UINT { kTextVariousRouters = 875, kTextNoSpeed = 162 };

// The first number of each row is the column id that DrawCell switches on; the row of zeros ends
// the table.
const ColumnDef kListColumns[] = {{3, 4, 175}, {16, 5, 48}, {11, 47, 500}, {0, 0, 0}};
const ColumnDef kDetailColumns[] = {{1, 6, 180}, {2, 7, 700}, {0, 0, 0}};

// The detail entries in their order, by their label.
constexpr int kDetailEntries = 49;
// The position in this array is the entry number used by the enum below, so the two must change
// together. Position 20, for example, holds label 123 and is kEntryFirstPair.
const UINT kDetailLabels[kDetailEntries] = {
    157, 158, 159, 164, 115, 112, 113, 114, 150, 153, 154, 155, 156, 116, 117, 118, 119,
    120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136,
    137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 151, 152};
// Only the first and the last of the sixteen count entries are named; 21 to 34 are reached by
// arithmetic. kEntryTransport follows kEntryLastPair and so is 36.
enum : int {
  kEntryLocal = 0, kEntryRemote, kEntryTime, kEntryCalls, kEntryDuration, kEntryRouter, kEntryAddress,
  kEntryDestination, kEntryUnsent, kEntryUnreceived, kEntrySentWarning, kEntryReceivedWarning,
  kEntryConnError, kEntryOrigination, kEntryDirection, kEntryPriority, kEntrySent, kEntrySentBytes,
  kEntryReceived, kEntryReceivedBytes, kEntryFirstPair = 20, kEntryLastPair = 35, kEntryTransport,
  kEntryProtocol, kEntrySpeed, kEntryDataType, kEntryPacketSize, kEntryErrorRate, kEntryNaksSent,
  kEntryNaksReceived, kEntryRetransmitted, kEntryUnsentMsgs, kEntryUnsentBytes, kEntryUnreceivedMsgs,
  kEntryUnreceivedBytes,
};

// Entries 20 to 35: the urgent, low, KYV and BBoard counts, sent and received, each its
// messages then their size.
StatCount CConnItem::* const kPairs[8] = {&CConnItem::m_sndurgmsgs, &CConnItem::m_rcvurgmsgs,
                                           &CConnItem::m_sndlowmsgs, &CConnItem::m_rcvlowmsgs,
                                           &CConnItem::m_sndkyvmsgs, &CConnItem::m_rcvkyvmsgs,
                                           &CConnItem::m_sndbbmsgs,  &CConnItem::m_rcvbbmsgs};
// Valid for entries 20 to 35 only, since anything else would index outside kPairs. Entry 23 is 3
// past the start: 3 / 2 picks kPairs[1], the received urgent count, and the odd remainder picks
// its bytes.
DWORD PairValue(const CConnItem& c, int entry) {
  const StatCount& pair = c.*kPairs[(entry - kEntryFirstPair) / 2];
  return (entry - kEntryFirstPair) % 2 == 0 ? pair.msgs : pair.bytes;
}

// The masks of the entries that take one line per set bit, and the first text of each.
DWORD MaskOf(const CConnItem& c, int entry) {
  switch (entry) {
    case kEntryUnsent: return c.m_usnderror;
    case kEntryUnreceived: return c.m_urcverror;
    case kEntrySentWarning: return c.m_sndalert;
    case kEntryReceivedWarning: return c.m_rcvalert;
    default: return 0;
  }
}
// The text of a set bit is this base plus the bit's index, so bit 2 of the unreceived mask is text
// 306. The default serves the received warnings.
UINT MaskTextBase(int entry) {
  switch (entry) {
    case kEntryUnsent: return 288;
    case kEntryUnreceived: return 304;
    case kEntrySentWarning: return 320;
    default: return 325;
  }
}

// Answers how many list lines an entry takes for this record; 0 hides it. The comparisons yield 0
// or 1, while a mask yields one line per set bit, so m_usnderror 0x5 takes two lines. VisibleItem
// builds its line numbering on these answers, so each condition here has to agree with what
// DrawCell can draw.
int LinesOf(const CConnRecordItem& c, int entry) {
  switch (entry) {
    // The number of calls is worth a line only where several calls were merged into one record.
    case kEntryCalls: return c.m_numRecords > 1;
    case kEntryAddress: return !c.m_remaddr.IsEmpty();
    case kEntryUnsent:
    case kEntryUnreceived:
    case kEntrySentWarning:
    case kEntryReceivedWarning: return CountSetBits(MaskOf(c, entry));
    case kEntryConnError: return c.m_connerror != 0;
    case kEntrySentBytes: return c.m_sndmsgs.bytes != 0;
    case kEntryReceivedBytes: return c.m_rcvmsgs.bytes != 0;
    case kEntryErrorRate: return ConnErrorPercent(c) != 0;
    case kEntryNaksSent: return c.m_naksent != 0;
    case kEntryNaksReceived: return c.m_nakrecv != 0;
    case kEntryRetransmitted: return c.m_pktretr != 0;
    case kEntryUnsentMsgs: return c.m_usndmsgs.msgs != 0;
    case kEntryUnsentBytes: return c.m_usndmsgs.bytes != 0;
    case kEntryUnreceivedMsgs: return c.m_urcvmsgs.msgs != 0;
    case kEntryUnreceivedBytes: return c.m_urcvmsgs.bytes != 0;
    default:
      if (entry >= kEntryFirstPair && entry <= kEntryLastPair) return PairValue(c, entry) != 0;
      // Entries with no case of their own, such as the names, the time and the router, are shown
      // for every record.
      return 1;
  }
}

// A code's text from a table of texts for 0, 1, 2 ...; "???" past its end.
UINT CodeText(DWORD code, std::initializer_list<UINT> texts) {
  // With three texts, code 2 gives the third and code 3 gives kTextUnknown.
  return code < texts.size() ? texts.begin()[code] : kTextUnknown;
}

// Indexed by m_datarate. The leading 0 only keeps the positions aligned, since DrawCell shows a
// text instead of a number for rate 0.
const DWORD kSpeeds[10] = {0, 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

}  // namespace

// ---- Connection List -----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CConnListDlg, CInfoDialog)
  ON_LBN_DBLCLK(kIdList, OnCallDetail)
  ON_BN_CLICKED(kIdDetail, OnCallDetail)
  ON_LBN_SELCHANGE(kIdList, OnSelectionChange)
  ON_LBN_SELCANCEL(kIdList, OnSelectionChange)
  ON_LBN_SETFOCUS(kIdList, OnListFocus)
  ON_LBN_KILLFOCUS(kIdList, OnListFocus)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CConnListDlg::CConnListDlg(CWnd* parent, DWORD localId, DWORD remoteId, LPCSTR localName, LPCSTR remoteName)
    : CInfoDialog(121, parent), m_localId(localId), m_remoteId(remoteId), m_localName(localName ? localName : ""),
      m_remoteName(remoteName ? remoteName : "") {}

const ColumnDef* CConnListDlg::GetColumns() { return kListColumns; }

BOOL CConnListDlg::OnInitDialog() {
  CInfoDialog::OnInitDialog();
  SetDlgItemText(kIdRemoteName, m_remoteName);
  // Fill adds lines to the list window, so the list has to be attached first.
  AttachList(m_list);
  if (!m_list.Fill(m_localId, m_remoteId)) {
    // Fill has already told the user why it failed. Ending the dialog during its initialization
    // closes it before it is shown, and DoModal answers 3.
    EndDialog(3);
    return TRUE;
  }
  UpdateDetailButton();
  return TRUE;
}

void CConnListDlg::UpdateDetailButton() {
  CInfoDialog::UpdateDetailButton();
  EnableIfChanged(kIdDetail, m_list.GetCurSel() != LB_ERR);
}

void CConnListDlg::OnCallDetail() {
  const int line = m_list.GetCurSel();
  // A double-click comes here without passing the button, so the button being disabled is no
  // guarantee of a selection.
  if (line == LB_ERR) return;
  auto* item = static_cast<CConnRecordItem*>(m_list.LineItem(line));
  if (!item) return;
  // The detail dialog borrows the list's item and does not copy it. That holds because DoModal
  // returns before this list can delete its items.
  CConnDetailDlg detail(this, item);
  detail.DoModal();
}

void CConnListDlg::OnDestroy() {
  CInfoDialog::OnDestroy();
  // WM_DESTROY reaches the dialog before its child windows are destroyed, so the list window still
  // exists while its items are deleted.
  m_list.DeleteItems();
}

BOOL CConnList::Fill(DWORD localId, DWORD remoteId) {
  try {
    CStatDatabase* db = InfoStatDatabase();
    // A missing database is thrown so that it ends in the same report and FALSE answer as a
    // failure of the table layer.
    if (!db) AfxThrowUserException();
    m_cursor = db->OpenConnections();
    // m_record only points at the cursor that m_cursor owns, so it is valid no longer than that
    // cursor.
    m_record = m_cursor.get();
    if (!m_cursor->Find(localId, remoteId)) {
      AfxMessageBox("There are no connection records for this connection.", MB_OK, static_cast<UINT>(-1));
      return FALSE;
    }
    RedrawOff quiet(*this);
    // Find has already loaded the first record, so the loop adds before it fetches.
    do {
      // Each line gets its own copy, because the next fetch overwrites the cursor's values. A line
      // that cannot be added is thrown as a memory failure, so a partly filled list is never
      // reported as a success.
      if (AddCurrent(CConnRecordItem(*m_cursor)) < 0) AfxThrowMemoryException();
    } while (m_cursor->FetchNext());
    return TRUE;
  } catch (CException& e) {
    ReportOperationFailure(e);
    return FALSE;
  }
}

// One text stands for the whole record, taken from the first nonzero field in this order: warnings
// sent, warnings received, unsent, unreceived, connection error. An m_sndalert of 0x4 has only bit
// 2 set and gives 322, even if the record also carries errors. 0 means there is nothing to
// describe.
UINT CConnList::DescriptionId(const CConnItem& c) {
  if (c.m_sndalert) return 320 + IndexOfNthSetBit(c.m_sndalert, 0);
  if (c.m_rcvalert) return 325 + IndexOfNthSetBit(c.m_rcvalert, 0);
  if (c.m_usnderror) return 288 + IndexOfNthSetBit(c.m_usnderror, 0);
  if (c.m_urcverror) return 304 + IndexOfNthSetBit(c.m_urcverror, 0);
  if (c.m_connerror) return ConnErrorTextId(c);
  return 0;
}

void CConnList::DrawCell(CDC* dc, LPDRAWITEMSTRUCT lpDIS, WORD columnId, int x, int y, int width) {
  const CConnRecordItem* c = LineOf(lpDIS);
  if (!c) return;
  switch (columnId) {
    case 3:
      // A record of one call has a single time; a merged one covers the range from m_opdate to
      // m_endDate.
      if (c->m_numRecords == 1)
        DrawShortDateTime(dc, c->m_opdate, x, y, width);
      else
        DrawShortDateTimeRange(dc, c->m_opdate, c->m_endDate, x, y, width);
      break;
    case 16: DrawNumber(dc, c->m_numRecords, x, y, width); break;
    case 11:
      // Id 0 draws nothing and leaves the cell blank.
      if (const UINT id = DescriptionId(*c)) DrawCellString(dc, id, x, y, width);
      break;
  }
}

BOOL CConnList::IsErrorItem(LPDRAWITEMSTRUCT lpDIS) {
  const CConnItem* c = LineOf(lpDIS);
  // Independent of the warning test below: a record with both an error and a warning answers TRUE
  // to both.
  return c && (c->m_usnderror || c->m_urcverror || c->m_connerror);
}

BOOL CConnList::IsWarningItem(LPDRAWITEMSTRUCT lpDIS) {
  const CConnItem* c = LineOf(lpDIS);
  return c && (c->m_sndalert || c->m_rcvalert);
}

// ---- Connection Detail ---------------------------------------------------------------

CConnDetailDlg::CConnDetailDlg(CWnd* parent, CConnRecordItem* item) : CItemInfoDialog(133, parent), m_item(item) {}

const ColumnDef* CConnDetailDlg::GetColumns() { return kDetailColumns; }

BOOL CConnDetailDlg::OnInitDialog() {
  CInfoDialog::OnInitDialog();
  AttachList(m_list, m_item);
  // The padding depends on the item that AttachList has just handed over. Without an item
  // VisibleItem would reckon with one line for each of the 49 entries.
  m_list.PadLines(m_list.VisibleItem(-2));
  return TRUE;
}

int CConnDetailList::VisibleItem(int n, int* position) const {
  const CConnRecordItem* c = Item();
  return EntryOfLine(n, kDetailEntries, [&](int entry) { return c ? LinesOf(*c, entry) : 1; }, position);
}

UINT CConnDetailList::GetLabelId(UINT label) const {
  const CConnRecordItem* c = Item();
  // The totals wording is for merged records only, so a single call keeps its plain label.
  if (!c || c->m_numRecords == 1) return label;
  static const struct {
    UINT single, total;
  } kTotals[] = {{115, 166}, {119, 167}, {120, 169}, {121, 168}, {122, 170}, {123, 171}, {124, 172}, {125, 173},
                 {126, 174}, {127, 175}, {128, 864}, {129, 865}, {130, 866}, {131, 867}, {132, 868}, {133, 869},
                 {134, 870}, {135, 871}, {136, 872}, {137, 873}, {138, 874}, {159, 165}};
  // For a merged record label 119 becomes 167, for example. Labels that are not listed, such as
  // 157, read the same for one call and for many.
  for (const auto& t : kTotals)
    if (t.single == label) return t.total;
  return label;
}

void CConnDetailList::DrawCell(CDC* dc, LPDRAWITEMSTRUCT lpDIS, WORD columnId, int x, int y, int width) {
  const CConnRecordItem* c = Item();
  if (!c || (columnId != 1 && columnId != 2)) return;
  int position = 0;
  // Both columns find their entry through the same lookup, so label and value stay on the same
  // line however many entries are hidden.
  const int entry = VisibleItem(static_cast<int>(lpDIS->itemID), &position);
  if (columnId == 1) {
    // The bound keeps a line beyond the last entry from indexing past kDetailLabels.
    DrawCellString(dc, entry < kDetailEntries ? GetLabelId(kDetailLabels[entry]) : kTextUnknown, x, y, width);
    return;
  }
  switch (entry) {
    case kEntryLocal: DrawCellText(dc, c->m_local, x, y, width); break;
    case kEntryRemote: DrawCellText(dc, c->m_remote, x, y, width); break;
    case kEntryTime:
      if (c->m_numRecords == 1)
        DrawDateTime(dc, c->m_opdate, x, y, width);
      else
        DrawDateTimeRange(dc, c->m_opdate, c->m_endDate, x, y, width);
      break;
    case kEntryCalls: DrawNumber(dc, c->m_numRecords, x, y, width); break;
    case kEntryDuration: DrawSeconds(dc, c->m_opcomp, x, y, width); break;
    case kEntryRouter:
      // 0xFFFF in either half marks a record with no single router. It is tested before the casts
      // below, which would turn it into -1.
      if (c->m_list.list == 0xFFFF || c->m_list.sublist == 0xFFFF)
        DrawCellString(dc, kTextVariousRouters, x, y, width);
      else
        DrawRouterId(dc, static_cast<int16_t>(c->m_list.list), static_cast<int16_t>(c->m_list.sublist), x, y, width);
      break;
    case kEntryAddress: DrawCellText(dc, c->m_remaddr, x, y, width); break;
    case kEntryDestination: DrawCellString(dc, CodeText(c->m_remstatus, {98, 99, 100}), x, y, width); break;
    case kEntryUnsent:
    case kEntryUnreceived:
    case kEntrySentWarning:
    case kEntryReceivedWarning:
      // The position within the entry selects which set bit this line shows. An m_usnderror of 0x5
      // has its bits 0 and 2 on two lines, drawn as texts 288 and 290.
      DrawCellString(dc, MaskTextBase(entry) + IndexOfNthSetBit(MaskOf(*c, entry), static_cast<uint16_t>(position)),
                     x, y, width);
      break;
    case kEntryConnError: DrawCellString(dc, ConnErrorTextId(*c), x, y, width); break;
    case kEntryOrigination: DrawCellString(dc, CodeText(c->m_oporig, {101, 102}), x, y, width); break;
    case kEntryDirection: DrawCellString(dc, CodeText(c->m_conntype, {103, 104, 105}), x, y, width); break;
    case kEntryPriority: DrawCellString(dc, CodeText(c->m_priority, {106, 107, 108}), x, y, width); break;
    case kEntrySent: DrawMessageCount(dc, c->m_sndmsgs.msgs, x, y, width); break;
    case kEntrySentBytes: DrawSize(dc, c->m_sndmsgs.bytes, x, y, width); break;
    case kEntryReceived: DrawMessageCount(dc, c->m_rcvmsgs.msgs, x, y, width); break;
    case kEntryReceivedBytes: DrawSize(dc, c->m_rcvmsgs.bytes, x, y, width); break;
    // Transport, protocol and packet size texts are numbered in code order from a base, so
    // protocol 3 draws text 195.
    case kEntryTransport: DrawCellString(dc, 176u + c->m_transport, x, y, width); break;
    case kEntryProtocol: DrawCellString(dc, 192u + c->m_protocol, x, y, width); break;
    case kEntrySpeed:
      // Rate 0 has its own text, 1 to 9 index kSpeeds (6 draws 19200), and from 10 on the code is
      // beyond the table.
      if (c->m_datarate == 0)
        DrawCellString(dc, kTextNoSpeed, x, y, width);
      else if (c->m_datarate < 10)
        DrawNumber(dc, kSpeeds[c->m_datarate], x, y, width);
      else
        DrawCellString(dc, kTextUnknown, x, y, width);
      break;
    case kEntryDataType: DrawCellString(dc, c->m_datatype ? 208 : 209, x, y, width); break;
    case kEntryPacketSize: DrawCellString(dc, 210u + c->m_pktsize, x, y, width); break;
    // LinesOf tests this same percentage, so the line appears only when the figure is not 0.
    case kEntryErrorRate: DrawPercent(dc, static_cast<int16_t>(ConnErrorPercent(*c)), x, y, width); break;
    case kEntryNaksSent: DrawNumber(dc, c->m_naksent, x, y, width); break;
    case kEntryNaksReceived: DrawNumber(dc, c->m_nakrecv, x, y, width); break;
    case kEntryRetransmitted: DrawNumber(dc, c->m_pktretr, x, y, width); break;
    case kEntryUnsentMsgs: DrawMessageCount(dc, c->m_usndmsgs.msgs, x, y, width); break;
    case kEntryUnsentBytes: DrawSize(dc, c->m_usndmsgs.bytes, x, y, width); break;
    case kEntryUnreceivedMsgs: DrawMessageCount(dc, c->m_urcvmsgs.msgs, x, y, width); break;
    case kEntryUnreceivedBytes: DrawSize(dc, c->m_urcvmsgs.bytes, x, y, width); break;
    default:
      // The sixteen count entries share this branch. Entry 26 is 6 past the start, so it is even
      // and draws the messages of kPairs[3], the received low count; entry 27 draws that count's
      // size.
      if (entry >= kEntryFirstPair && entry <= kEntryLastPair) {
        if ((entry - kEntryFirstPair) % 2 == 0)
          DrawMessageCount(dc, PairValue(*c, entry), x, y, width);
        else
          DrawSize(dc, PairValue(*c, entry), x, y, width);
      } else {
        DrawCellString(dc, kTextUnknown, x, y, width);
      }
      break;
  }
}
