// CInfoDialog, CItemInfoDialog, Post Office Information and Queue Information.
#include "stats/dialogs/infodlg.h"

#include "monitor/monitorapp.h"
#include "monitor/statuslog.h"
#include "stats/db/statdb.h"
#include "stats/items/itemfigures.h"

namespace {

// While this is non-null it takes precedence over the application's database in InfoStatDatabase;
// nullptr brings the application's back.
CStatDatabase* g_testDatabase = nullptr;

// Pixels. The header has to be created and placed with the same height, so both steps in
// CInfoDialog::OnInitDialog use this value.
constexpr int kHeaderHeight = 20;
constexpr int kPOLines = 15;

enum : UINT { kTextYes = 22, kTextNo = 23, kTextUnlimited = 24 };

// Each row is column id, title string id and width in pixels. The row with column id 0 ends the
// table, and the loops over columns stop only there. DrawCell receives the column id, so 1 must
// stay the label and 2 the value.
const ColumnDef kItemColumns[] = {{1, 6, 250}, {2, 7, 500}, {0, 0, 0}};
const ColumnDef kQueueColumns[] = {{1, 6, 175}, {2, 7, 500}, {0, 0, 0}};

// Indexed by line: label i belongs to the value drawn by case i in CPOInfoList::DrawCell, so both
// must be reordered together.
const UINT kPOLabels[kPOLines] = {343, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};

// The queue entries: their labels, and which are shown only when their value is not 0.
enum QueueEntry {
  // The order is the display order and also the index into kQueueLabels. kQueueEntries stays last
  // because it serves as the count.
  kQueueUpdated, kQueueName, kQueueLocation, kQueueMessages, kQueueBytes, kQueueUrgentMessages,
  kQueueUrgentBytes, kQueueLowMessages, kQueueLowBytes, kQueueLastConnection, kQueueFirstMessage,
  kQueueEntries
};
const UINT kQueueLabels[kQueueEntries] = {338, 337, 336, 25, 26, 339, 340, 341, 342, 27, 28};

// Message and byte counts are tested separately, so a queue with urgent messages but 0 urgent
// bytes shows the first line without the second.
BOOL QueueEntryShown(const CQueueItem& q, int entry) {
  switch (entry) {
    case kQueueUrgentMessages: return q.m_queurgmsgs.msgs != 0;
    case kQueueUrgentBytes: return q.m_queurgmsgs.bytes != 0;
    case kQueueLowMessages: return q.m_quelowmsgs.msgs != 0;
    case kQueueLowBytes: return q.m_quelowmsgs.bytes != 0;
    default: return TRUE;
  }
}

}  // namespace

POINT InfoDialogCascadeOrigin = {-1, -1};

// Callers must check for null: it is returned when there is no application object or that object
// has no state yet.
CStatDatabase* InfoStatDatabase() {
  if (g_testDatabase) return g_testDatabase;
  CMonitorApp* app = MonitorApp();
  return app && app->m_pState ? &app->m_pState->m_database : nullptr;
}

void SetInfoStatDatabase(CStatDatabase* db) { g_testDatabase = db; }

// ---- CInfoDialog ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CInfoDialog, CDialog)
  ON_WM_PAINT()
  ON_WM_CLOSE()
END_MESSAGE_MAP()

CInfoDialog::~CInfoDialog() {
  // Destroys the header window while m_header is still a whole object; members are destroyed only
  // after this body.
  if (m_header.m_hWnd) m_header.DestroyWindow();
}

STATTIME CInfoDialog::GetInfoTime() { return static_cast<STATTIME>(CTime::GetCurrentTime().GetTime()); }

// Derived dialogs call this first and then attach their list. The virtual calls here therefore
// reach the derived class's columns, name and time, but its list is not subclassed yet.
BOOL CInfoDialog::OnInitDialog() {
  // The class library's own initialisation (data exchange) has nothing to do here.
  m_header.Create(this, kHeaderHeight);
  // The list's rectangle comes in screen coordinates and is converted to the dialog's. A list
  // whose top is at y 60 gets a header from 40 to 60, reaching from the dialog's left edge to the
  // list's right edge.
  if (CWnd* list = GetDlgItem(kIdList)) {
    CRect r;
    list->GetWindowRect(&r);
    ScreenToClient(&r);
    m_header.MoveWindow(0, r.top - kHeaderHeight, r.right, kHeaderHeight);
  }
  // The local title keeps the text alive during AddColumn, which copies it. A title id of 0 gives
  // a column with an empty heading.
  for (const ColumnDef* c = GetColumns(); c->columnId != 0; ++c) {
    const CString title = c->titleId ? StringText(c->titleId) : CString();
    m_header.AddColumn(c->titleId ? static_cast<LPCSTR>(title) : nullptr, c->width);
  }
  // Both controls are optional; a template without them skips the text.
  if (GetDlgItem(kIdName)) SetDlgItemText(kIdName, GetObjectName());
  if (GetDlgItem(kIdInfoTime))
    SetDlgItemText(kIdInfoTime, CTime(static_cast<time_t>(GetInfoTime())).Format("%B %d, %Y %H:%M"));
  return TRUE;
}

void CInfoDialog::OnPaint() {
  // Created before any return, because its constructor begins the painting that validates the
  // window. Otherwise WM_PAINT would keep coming.
  CPaintDC dc(this);
  CWnd* place = GetDlgItem(kIdIcon);
  if (!place) return;
  CRect r;
  place->GetWindowRect(&r);
  ScreenToClient(&r);
  CRect clip;
  // The clip box is in logical units and is converted to device units, to be comparable with the
  // client rectangle of the icon control. Without an overlap the icon need not be painted.
  dc.GetClipBox(&clip);
  dc.LPtoDP(&clip);
  CRect visible;
  if (!visible.IntersectRect(&r, &clip)) return;
  if (HICON icon = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(GetIconId()))) dc.DrawIcon(r.left, r.top, icon);
}

void CInfoDialog::OnClose() { Default(); }

void CInfoDialog::OnOK() {
  // Runs before the base class ends the dialog, while the controls can still be read. It returns
  // nothing, so a failed save does not keep the dialog open.
  SaveChanges();
  CDialog::OnOK();
}

void CInfoDialog::EnableIfChanged(int id, BOOL enable) {
  CWnd* c = GetDlgItem(id);
  // Both states are reduced to true or false first, since a BOOL may hold any nonzero value.
  if (c && (c->IsWindowEnabled() != FALSE) != (enable != FALSE)) c->EnableWindow(enable);
}

void CInfoDialog::AttachList(CRecordListBox& list, void* record) {
  // The columns are set before subclassing, because a list without columns draws no cells. A null
  // record leaves the list's present record as it was.
  list.m_columns = GetColumns();
  list.SubclassDlgItem(kIdList, this);
  if (record) list.m_record = record;
}

void ReportOperationFailure(const CException& e) {
  ReportException(e);
  AfxMessageBox(762, MB_OK, static_cast<UINT>(-1));
}

void CInfoDialog::UpdateDetailButton() {
  auto* detail = static_cast<CButton*>(GetDlgItem(kIdDetail));
  if (!detail) return;
  CRecordListBox& list = GetList();
  int selected = list.m_hWnd ? list.GetSelCount() : 0;
  // GetSelCount gives LB_ERR for a single-selection list, where the current selection stands for a
  // count of 0 or 1.
  if (selected == LB_ERR) selected = list.GetCurSel() != LB_ERR ? 1 : 0;
  const HWND focus = ::GetFocus();
  if (selected == 1) {
    // The button already has the focus, perhaps because the operator tabbed to it, so its default
    // state is left alone.
    if (focus == detail->m_hWnd) return;
    if (focus == list.m_hWnd) {
      // SetDefID decides which button Enter presses, while the button styles decide which one
      // looks like the default. Both have to change together.
      SetDefID(kIdDetail);
      detail->SetButtonStyle(BS_DEFPUSHBUTTON, TRUE);
      if (auto* done = static_cast<CButton*>(GetDlgItem(kIdDone))) done->SetButtonStyle(BS_PUSHBUTTON, TRUE);
      return;
    }
  }
  // Also reached when one line is selected but the focus is in some other control. The test leaves
  // the default alone unless the Detail button has it.
  if (detail->GetButtonStyle() == BS_DEFPUSHBUTTON) {
    SetDefID(kIdDone);
    detail->SetButtonStyle(BS_PUSHBUTTON, TRUE);
  }
}

const ColumnDef* CItemInfoDialog::GetColumns() { return kItemColumns; }

// ---- Post Office Information ---------------------------------------------------------

CPOInfoDlg::CPOInfoDlg(CWnd* parent, CObjectItem* object, CPOItem* item)
    : CItemInfoDialog(120, parent), m_object(object), m_item(item) {}

BOOL CPOInfoDlg::OnInitDialog() {
  CInfoDialog::OnInitDialog();
  // The list must be attached before lines can be added. The lines carry no data of their own:
  // each is drawn from the record and its line number.
  AttachList(m_list, m_item);
  m_list.PadLines(kPOLines);

  CString admin;
  try {
    CString po;
    CStatDatabase* db = InfoStatDatabase();
    if (!db || !db->GetObjectName(m_object->m_adminPO, po)) po = "???";
    admin = m_object->m_adminName + " at " + po;
  } catch (CException&) {
    admin.Empty();
  }
  SetDlgItemText(kIdAdmin, admin);

  if (auto* comment = static_cast<CEdit*>(GetDlgItem(kIdComment))) {
    comment->SetWindowText(m_object->m_comment);
    // Removes the selection, so that the first key typed does not replace the whole comment.
    comment->SetSel(-1, 0);
    comment->LimitText(kCommentLimit);
  }
  return TRUE;
}

void CPOInfoDlg::SaveChanges() {
  auto* comment = static_cast<CEdit*>(GetDlgItem(kIdComment));
  if (!comment || !comment->GetModify()) return;
  CString text;
  comment->GetWindowText(text);
  // The modify flag is also set when a character is typed and deleted again; comparing the texts
  // avoids a needless write.
  if (strcmp(text, m_object->m_comment) == 0) return;
  CStatDatabase* db = InfoStatDatabase();
  if (!db || !db->EnsureOpen(FALSE)) {
    AfxMessageBox("Comment information cannot be updated because the database has been closed", MB_OK,
                  static_cast<UINT>(-1));
    return;
  }
  try {
    // Exceptions end in this function, so OnOK still closes the dialog after the message.
    db->Objects().SetComment(*m_object, text);
  } catch (CException& e) {
    db->CloseTables();
    ReportException(e);
    AfxMessageBox("Error: unable to update comment information", MB_OK, static_cast<UINT>(-1));
  }
}

void CPOInfoList::DrawCell(CDC* dc, LPDRAWITEMSTRUCT lpDIS, WORD columnId, int x, int y, int width) {
  const int line = static_cast<int>(lpDIS->itemID);
  const bool known = line >= 0 && line < kPOLines;
  if (columnId == 1) {
    if (known) DrawCellString(dc, kPOLabels[line], x, y, width);
    return;
  }
  if (columnId != 2) return;
  const auto* po = static_cast<const CPOItem*>(m_record);
  if (!known || !po) {
    DrawCellString(dc, kTextUnknown, x, y, width);
    return;
  }
  switch (line) {
    case 0: DrawDateTime(dc, po->m_opdate, x, y, width); break;
    case 1: DrawCellString(dc, PONeedsReclaim(*po) ? kTextYes : kTextNo, x, y, width); break;
    case 2: DrawDateTime(dc, po->m_recldate, x, y, width); break;
    case 3: DrawPercent(dc, static_cast<int16_t>(poDiskUsagePercent(*po)), x, y, width); break;
    case 4: DrawSize(dc, po->m_msghsize, x, y, width); break;
    case 5: DrawSize(dc, po->m_dirhsize, x, y, width); break;
    case 6: DrawNumber(dc, po->m_maxmsgno, x, y, width); break;
    case 7: DrawNumber(dc, po->m_strdmsgs.msgs, x, y, width); break;
    case 8: DrawSize(dc, po->m_strdmsgs.bytes, x, y, width); break;
    case 9: DrawNumber(dc, po->m_frspctbl, x, y, width); break;
    case 10: DrawNumber(dc, po->m_dirents, x, y, width); break;
    case 11: DrawNumber(dc, po->m_locmbused, x, y, width); break;
    case 12:
      // 65535 stands for no limit and is shown as a word rather than a number.
      if (po->m_locmbalwd == 65535)
        DrawCellString(dc, kTextUnlimited, x, y, width);
      else
        DrawNumber(dc, po->m_locmbalwd, x, y, width);
      break;
    case 13: DrawSize(dc, po->m_nftlogsize, x, y, width); break;
    case 14: DrawDateTime(dc, po->m_nftlogdate, x, y, width); break;
  }
}

// ---- Queue Information ---------------------------------------------------------------

CQueueInfoDlg::CQueueInfoDlg(CWnd* parent, const MapNode* source, const MapNode* destination, CQueueItem* item,
                             STATTIME queueTime)
    : CItemInfoDialog(118, parent), m_source(source), m_destination(destination), m_item(item),
      m_queueTime(queueTime) {}

const ColumnDef* CQueueInfoDlg::GetColumns() { return kQueueColumns; }

BOOL CQueueInfoDlg::OnInitDialog() {
  CInfoDialog::OnInitDialog();
  // The record and the queue time must be in place before lines are added. VisibleItem(-2) reads
  // the record to count the lines: with no urgent or low traffic, 4 of the 11 entries drop out and
  // 7 lines remain.
  AttachList(m_list, m_item);
  m_list.m_queueTime = m_queueTime;
  m_list.PadLines(m_list.VisibleItem(-2));
  return TRUE;
}

int CQueueInfoList::VisibleItem(int n) const {
  const auto* q = static_cast<const CQueueItem*>(m_record);
  return EntryOfLine(n, kQueueEntries, [&](int entry) { return !q || QueueEntryShown(*q, entry) ? 1 : 0; });
}

void CQueueInfoList::DrawCell(CDC* dc, LPDRAWITEMSTRUCT lpDIS, WORD columnId, int x, int y, int width) {
  const auto* q = static_cast<const CQueueItem*>(m_record);
  if (!q || (columnId != 1 && columnId != 2)) return;
  // The line number must be translated first, since hidden entries shift the later ones up.
  const int entry = VisibleItem(static_cast<int>(lpDIS->itemID));
  if (columnId == 1) {
    DrawCellString(dc, entry < kQueueEntries ? kQueueLabels[entry] : kTextUnknown, x, y, width);
    return;
  }
  switch (entry) {
    // The update time is not read from the queue record; the dialog hands it to the list
    // separately.
    case kQueueUpdated: DrawDateTime(dc, m_queueTime, x, y, width); break;
    case kQueueName: DrawCellText(dc, q->m_remote, x, y, width); break;
    case kQueueLocation: DrawCellText(dc, q->m_local, x, y, width); break;
    case kQueueMessages: DrawMessageCount(dc, q->m_quemsgs.msgs, x, y, width); break;
    case kQueueBytes: DrawSize(dc, q->m_quemsgs.bytes, x, y, width); break;
    case kQueueUrgentMessages: DrawMessageCount(dc, q->m_queurgmsgs.msgs, x, y, width); break;
    case kQueueUrgentBytes: DrawSize(dc, q->m_queurgmsgs.bytes, x, y, width); break;
    case kQueueLowMessages: DrawMessageCount(dc, q->m_quelowmsgs.msgs, x, y, width); break;
    case kQueueLowBytes: DrawSize(dc, q->m_quelowmsgs.bytes, x, y, width); break;
    case kQueueLastConnection: DrawDateTime(dc, q->m_lastconn, x, y, width); break;
    case kQueueFirstMessage: DrawDateTime(dc, q->m_quedate, x, y, width); break;
    default: break;
  }
}
