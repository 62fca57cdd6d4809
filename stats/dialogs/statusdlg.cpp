// The Status dialogs, the status button and its choice menu.
#include "stats/dialogs/statusdlg.h"

#include <new>

#include "monitor/statuslog.h"
#include "stats/db/statdb.h"

namespace {

enum : UINT { kTextWarning = 49, kTextError = 50, kTextDatabaseOperation = 757, kTextStatusNotSet = 758 };
constexpr WORD kHideFlag = 1;
constexpr char kHideQuestion[] = "Hide the selected Status record(s)?";
constexpr char kOutOfMemory[] = "Out of memory fetching status records";
// The choice menu opens this much higher per status, so that the current status's
// picture comes to lie over the button.
constexpr int kChoiceStep = 32;

// The first number of each row is the column id that DrawCell switches on: 3 the time, 7 the
// status word, 6 the description. The zero row closes the table.
const ColumnDef kStatusColumns[] = {{3, 35, 85}, {7, 43, 55}, {6, 38, 500}, {0, 0, 0}};

}  // namespace

// The bitmaps stand in status order because SetStatus and the choice menu index them by status.
// buttonName is the first bitmap's name without its final U.
const StatusLook kPOStatusLook = {"Post Office Status", {"BTN_PO_NORMU", "BTN_PO_WARN", "BTN_PO_ERR"}, "BTN_PO_NORM"};
const StatusLook kMobileUserStatusLook = {
    "Mobile User Status", {"BTN_MU_NORMU", "BTN_MU_WARN", "BTN_MU_ERR"}, "BTN_MU_NORM"};
const StatusLook kGatewayQueueStatusLook = {
    "Gateway Queue Status", {"BTN_RQ_NORMU", "BTN_RQ_WARN", "BTN_RQ_ERR"}, "BTN_RQ_NORM"};
const StatusLook kPOQueueStatusLook = {
    "Post Office Queue Status", {"BTN_EQ_NORMU", "BTN_EQ_WARN", "BTN_EQ_ERR"}, "BTN_EQ_NORM"};
const StatusLook kConnStatusLook = {
    "Connection Status", {"BTN_CONN_NORMU", "BTN_CONN_WARN", "BTN_CONN_ERR"}, "BTN_CONN_NORM"};

// ---- CStatusDlg ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CStatusDlg, CInfoDialog)
  ON_BN_CLICKED(kIdHideRecord, OnHideRecord)
  ON_BN_CLICKED(kIdHideAll, OnHideAll)
  ON_LBN_SETFOCUS(kIdList, OnSelectionChange)
  ON_LBN_SELCHANGE(kIdList, OnSelectionChange)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CStatusDlg::CStatusDlg(UINT templateId, CWnd* parent, DWORD firstId, DWORD secondId, LPCSTR name, WORD status)
    : CInfoDialog(templateId, parent), m_firstId(firstId), m_secondId(secondId), m_name(name ? name : ""),
      m_status(status) {}

const ColumnDef* CStatusDlg::GetColumns() { return kStatusColumns; }

BOOL CStatusDlg::OnInitDialog() {
  CInfoDialog::OnInitDialog();
  AttachList(m_list);
  SetWindowText(GetTitle());
  // Fill has already reported the failure, so the dialog just closes, with its button never set
  // up. An object without alerts counts as success and shows an empty list.
  if (!m_list.Fill(m_firstId, m_secondId)) {
    EndDialog(IDOK);
    return TRUE;
  }
  UpdateDetailButton();
  m_button.Setup(kIdStatusButton, this, GetStatusBitmaps(), GetStatusCount(), GetButtonName());
  // Any other value is shown as normal, which keeps the index within the three pictures.
  m_button.SetStatus(m_status == 1 || m_status == 2 ? m_status : 0);
  return TRUE;
}

void CStatusDlg::UpdateDetailButton() {
  EnableIfChanged(kIdHideRecord, m_list.GetSelCount() > 0);
  EnableIfChanged(kIdHideAll, m_list.GetCount() > 0);
}

void CStatusDlg::OnHideRecord() {
  if (AfxMessageBox(kHideQuestion, MB_OKCANCEL, static_cast<UINT>(-1)) != IDOK) return;
  m_list.HideSelected();
  UpdateDetailButton();
}

// No question here: the list's HideAll asks it itself, once it has selected every line.
void CStatusDlg::OnHideAll() {
  m_list.HideAll();
  UpdateDetailButton();
}

void CStatusDlg::OnDestroy() {
  CInfoDialog::OnDestroy();
  // The child list window still exists while its parent handles WM_DESTROY, so the copies its
  // lines point to can still be reached and freed here.
  m_list.DeleteItems();
}

BOOL CStatusDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (CInfoDialog::OnCommand(wParam, lParam)) return TRUE;
  const UINT id = LOWORD(wParam);
  // The choice menu is owned by the button's parent, so its commands arrive here and are handed
  // back to the button.
  if (id >= CStatusButton::kChoiceNormal && id <= CStatusButton::kChoiceError) {
    m_button.OnChoice(id);
    return TRUE;
  }
  return FALSE;
}

void CStatusDlg::SaveChanges() {
  const WORD chosen = m_button.m_status <= 2 ? m_button.m_status : m_status;
  WaitCursor wait;
  // Without a change nothing is written and the callback is not called.
  if (chosen == m_status) return;
  try {
    CStatDatabase* db = InfoStatDatabase();
    // Flags 1: a status set by hand does not mark the map windows as alerted.
    const BOOL written = db && (m_secondId != 0
                                    ? db->SetConnectionState(m_firstId, m_secondId, static_cast<BYTE>(chosen), 1)
                                    : db->SetObjectState(m_firstId, static_cast<BYTE>(chosen), 1));
    // This covers both a missing database and a refused write. The callback runs only after a
    // successful write, so the map object never takes over a status that was not stored.
    if (!written) {
      AfxMessageBox(kTextStatusNotSet, MB_OK, static_cast<UINT>(-1));
    } else if (m_written) {
      m_written(chosen);
    }
  } catch (CException& e) {
    ReportException(e);
    AfxMessageBox(kTextDatabaseOperation, MB_OK, static_cast<UINT>(-1));
  }
}

CConnStatusDlg::CConnStatusDlg(CWnd* parent, DWORD firstId, DWORD secondId, LPCSTR firstName, LPCSTR secondName,
                               WORD status)
    : CStatusDlg(123, parent, firstId, secondId, firstName, status), m_secondName(secondName ? secondName : "") {}

BOOL CConnStatusDlg::OnInitDialog() {
  CStatusDlg::OnInitDialog();
  // The single name field gives way to the two fields for the connection's ends.
  if (CWnd* name = GetDlgItem(kIdName)) name->ShowWindow(SW_HIDE);
  SetDlgItemText(kIdFirstName, m_name);
  SetDlgItemText(kIdSecondName, m_secondName);
  return TRUE;
}

// ---- CStatusList ---------------------------------------------------------------------

BOOL CStatusList::Fill(DWORD firstId, DWORD secondId) {
  try {
    CStatDatabase* db = InfoStatDatabase();
    // Throwing sends the missing database down the same path as a failed read: the catch below
    // reports it and returns FALSE.
    if (!db) AfxThrowUserException();
    // The cursor stays open as a member after the list is filled, because HideSelected and HideAll
    // write through it.
    m_cursor = db->OpenStatus();
    m_record = m_cursor.get();
    if (!m_cursor->Find(firstId, secondId)) return TRUE;
    RedrawOff quiet(*this);
    do {
      const CAlertItem& current = *m_cursor;
      // In a do-while loop, continue jumps to the condition, so FetchNext still moves on past a
      // hidden row.
      if (current.m_flags != 0) continue;  // hidden
      // When a line cannot be added, the loop stops but the lines already listed stay, and Fill
      // still returns TRUE.
      if (AddCurrent(current) < 0) {
        AfxMessageBox(kOutOfMemory, MB_OK, static_cast<UINT>(-1));
        break;
      }
    } while (m_cursor->FetchNext());
    return TRUE;
  } catch (CException& e) {
    ReportOperationFailure(e);
    return FALSE;
  }
}

std::vector<int> CStatusList::SelectedLines() {
  std::vector<int> lines;
  const int n = GetSelCount();
  if (n <= 0) return lines;
  try {
    lines.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    ReportException(CMemoryException());
    return {};
  }
  // A count that differs from the one asked for makes the result unreliable, so the callers get no
  // lines and change nothing.
  if (GetSelItems(n, lines.data()) != n) lines.clear();
  return lines;
}

void CStatusList::RemoveLines(const std::vector<int>& lines, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const int line = lines[i] - static_cast<int>(i);
    delete static_cast<CAlertItem*>(LineItem(line));
    DeleteString(static_cast<UINT>(line));
  }
}

void CStatusList::HideSelected() {
  const std::vector<int> lines = SelectedLines();
  if (lines.empty()) return;
  {
    RedrawOff quiet(*this);
    size_t done = 0;
    try {
      for (; done < lines.size(); ++done) {
        auto* alert = static_cast<CAlertItem*>(LineItem(lines[done]));
        if (!alert) continue;
        alert->m_flags |= kHideFlag;
        // The cursor's fields supply the new values, while the line's own copy is passed as the
        // key of the row to change.
        static_cast<CAlertItem&>(*m_cursor) = *alert;
        WaitCursor wait;
        m_cursor->ModifyByKey(alert);
        wait.Off();
        delete alert;
        // The pointer is cleared once the copy is freed, so that RemoveLines deletes a null
        // pointer instead of freeing the copy twice.
        SetItemDataPtr(lines[done], nullptr);
      }
    } catch (...) {
      // Only the lines whose rows are hidden go.
      RemoveLines(lines, done);
      throw;
    }
    RemoveLines(lines, lines.size());
  }
  // One commit covers all the selected lines. It is not reached when a write has thrown.
  CStatDatabase* db = InfoStatDatabase();
  if (db) db->Commit();
}

void CStatusList::HideAll() {
  if (GetCount() < 1) return;
  // Selecting everything first shows what the question refers to and lets SelectedLines return
  // every line.
  SetSel(-1, TRUE);
  if (AfxMessageBox(kHideQuestion, MB_OKCANCEL, static_cast<UINT>(-1)) != IDOK) return;
  const std::vector<int> lines = SelectedLines();
  if (lines.empty()) return;
  // Any line with a copy will do as the key, since Fill listed rows of one pair of ids only.
  const CAlertItem* first = nullptr;
  for (int line : lines)
    if ((first = static_cast<const CAlertItem*>(LineItem(line)))) break;
  if (first) {
    CAlertItem keys = *first;
    keys.m_flags = kHideFlag;
    static_cast<CAlertItem&>(*m_cursor) = keys;
    // Every row of the ids, listed or not, gets the flag added to its own.
    struct AllRows {
      DBStatusFetchRecord& c;
      explicit AllRows(DBStatusFetchRecord& cursor) : c(cursor) { c.m_match = 0, c.m_merge = 1; }
      // The destructor restores exact matching even when the write throws; HideSelected uses the
      // same cursor and would otherwise change every row of the ids.
      ~AllRows() { c.m_match = 1, c.m_merge = 0; }
    } allRows(*m_cursor);
    WaitCursor wait;
    m_cursor->ModifyByKey(&keys);
    if (CStatDatabase* db = InfoStatDatabase()) db->Commit();
  }
  RedrawOff quiet(*this);
  // The lines go only after the write, so an exception there leaves the list as it was.
  RemoveLines(lines, lines.size());
}

void CStatusList::DrawCell(CDC* dc, LPDRAWITEMSTRUCT lpDIS, WORD columnId, int x, int y, int width) {
  const CAlertItem* alert = LineOf(lpDIS);
  if (!alert) return;
  switch (columnId) {
    case 3: DrawShortDateTime(dc, alert->m_time, x, y, width); break;
    case 7:
      // Statuses other than 1 and 2 leave the cell blank.
      if (alert->m_status == 1 || alert->m_status == 2)
        DrawCellString(dc, alert->m_status == 1 ? kTextWarning : kTextError, x, y, width);
      break;
    case 6: DrawCellText(dc, alert->m_description, x, y, width); break;
    default: break;
  }
}

BOOL CStatusList::IsErrorItem(LPDRAWITEMSTRUCT lpDIS) {
  const CAlertItem* alert = LineOf(lpDIS);
  return alert && alert->m_status == 2;
}

BOOL CStatusList::IsWarningItem(LPDRAWITEMSTRUCT lpDIS) {
  const CAlertItem* alert = LineOf(lpDIS);
  return alert && alert->m_status == 1;
}

// ---- CStatusButton and its menu ------------------------------------------------------

BOOL CStatusButton::Setup(UINT id, CWnd* parent, const char* const* names, WORD count, LPCSTR caption) {
  // The caption must be set before AutoLoad, which reads the control's text to find its bitmaps:
  // BTN_PO_NORM leads to BTN_PO_NORMU.
  parent->SetDlgItemText(static_cast<int>(id), caption);
  const BOOL loaded = AutoLoad(id, parent);
  // Only the pointer is kept, so the array of names must outlive the button; the constant
  // StatusLook tables do.
  m_names = names;
  m_count = count;
  return loaded;
}

void CStatusButton::SetStatus(WORD status) {
  // The status is kept even when there is no picture for it. SaveChanges later reads it from here.
  m_status = status;
  if (m_names && status < m_count) LoadBitmaps(m_names[status]);
  if (m_hWnd) Invalidate(FALSE);
}

void CStatusButton::OnChoice(UINT command) {
  // The three commands are consecutive in status order: 32917 - 32915 gives 2, error.
  SetStatus(static_cast<WORD>(command - kChoiceNormal));
}

LRESULT CStatusButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A press opens the choices; the button itself is never pushed and never clicked.
  if (message == WM_LBUTTONDOWN) {
    ShowChoiceMenu();
    return 0;
  }
  return CBitmapButton::WindowProc(message, wParam, lParam);
}

void CStatusButton::ShowChoiceMenu() {
  // The menu below reads three names, so a shorter array must not get that far.
  if (!m_names || m_count < 3) return;
  CWnd* owner = GetParent();
  if (!owner) owner = this;
  CStatusChoiceMenu menu;
  if (!menu.CreatePopupMenu()) return;
  // Each item is owner-drawn and carries its bitmap's name as item data, which MeasureItem and
  // DrawItem load the picture from.
  const UINT commands[3] = {kChoiceNormal, kChoiceWarning, kChoiceError};
  for (int i = 0; i < 3; ++i)
    if (!menu.AppendMenu(MF_OWNERDRAW, commands[i], m_names[i])) return;
  CRect r;
  GetWindowRect(&r);
  // With status 2 and the button's top at 300, the menu opens at 300 - 64 - 1 = 235, two steps
  // higher than for normal.
  menu.TrackPopupMenu(TPM_LEFTBUTTON | TPM_LEFTALIGN, r.left - 1, r.top - m_status * kChoiceStep - 1, owner);
  menu.DestroyMenu();
}

void CStatusChoiceMenu::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  CBitmap picture;
  if (!picture.LoadBitmap(reinterpret_cast<LPCSTR>(lpDIS->itemData))) return;
  CDC* dc = CDC::FromHandle(lpDIS->hDC);
  CDC memory;
  if (memory.CreateCompatibleDC(dc)) {
    CBitmap* old = memory.SelectObject(&picture);
    const CRect r(lpDIS->rcItem);
    dc->BitBlt(r.left, r.top, r.Width(), r.Height(), &memory, 0, 0, SRCCOPY);
    // A bitmap must not be deleted while a device context holds it, so the old one is selected
    // back before picture is destroyed.
    memory.SelectObject(old);
  }
  // The frame marks the item under the cursor. When the selection leaves, the picture is drawn
  // again without it, which wipes the old frame.
  if ((lpDIS->itemAction & (ODA_SELECT | ODA_FOCUS)) && (lpDIS->itemState & (ODS_FOCUS | ODS_SELECTED))) {
    CRect frame(lpDIS->rcItem);
    frame.InflateRect(-1, -1);
    ::FrameRect(dc->m_hDC, &frame, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
}

void CStatusChoiceMenu::MeasureItem(LPMEASUREITEMSTRUCT lpMIS) {
  CBitmap picture;
  // If the picture cannot be loaded, the item's size stays as it was passed in.
  if (!picture.LoadBitmap(reinterpret_cast<LPCSTR>(lpMIS->itemData))) return;
  BITMAP bm{};
  picture.GetObject(sizeof bm, &bm);
  lpMIS->itemWidth = static_cast<UINT>(bm.bmWidth - 14);
  lpMIS->itemHeight = static_cast<UINT>(bm.bmHeight);
}
