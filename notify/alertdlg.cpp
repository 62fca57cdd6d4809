// The alert box (dialog 169).
#include "notify/alertdlg.h"

#include <memory>

#include "monitor/statuslog.h"
#include "notify/notifyhost.h"
#include "stats/items/itemfigures.h"

namespace {

enum : int {
  kTypeLabel = 160, kName = 130, kOnLabel = 161, kName2 = 131, kDate = 163, kDescription = 159, kIconPlace = 162,
};
constexpr UINT kDialogId = 169;
constexpr UINT kIconId = 148;
constexpr UINT kUnableToDisplay = 560;

WORD g_openBoxes = 0;
// The start value counts as a real position: the first box of a run goes one step from the corner,
// while the first one after all have closed stays where it was created.
POINT g_lastPosition = {0, 0};  // (-1, -1): no box placed since the last one closed

CString LoadText(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

}  // namespace

BEGIN_MESSAGE_MAP(CAlertDlg, CDialog)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CAlertDlg::CAlertDlg(const CAlertItem& alert, WORD kind) : m_alert(alert), m_kind(kind) {}

CAlertDlg* CAlertDlg::Open(const CAlertItem& alert, WORD kind) {
  std::unique_ptr<CAlertDlg> box;
  try {
    box.reset(new CAlertDlg(alert, kind));
  } catch (...) {
    LogStatusString(kUnableToDisplay, TRUE);
    return nullptr;
  }
  // During Create m_bSelfDelete is still FALSE, so a window destroyed on the way only sets m_bGone
  // and the object remains for the unique_ptr to free. Ownership passes to the window once both
  // tests have passed; setting the flag earlier would delete the object twice.
  if (!box->Create(kDialogId, nullptr) || box->m_bGone) {
    // Nothing will ever delete a box whose window did not come about.
    if (box->m_hWnd) box->DestroyWindow();
    LogStatusString(kUnableToDisplay, TRUE);
    return nullptr;
  }
  box->m_bSelfDelete = TRUE;
  return box.release();
}

WORD CAlertDlg::GetOpenCount() { return g_openBoxes; }
POINT CAlertDlg::GetLastPosition() { return g_lastPosition; }

BOOL CAlertDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CNotifyHost* host = GetNotifyHost();
  const CObjectItem* one = host->FindObject(m_alert.m_object1);
  const CObjectItem* two = m_alert.m_object2 ? host->FindObject(m_alert.m_object2) : nullptr;

  if (one) {
    SetDlgItemText(kTypeLabel, LoadText(ObjectTypeLabelId(one->m_type)));
    // For a queue the two names change places: the second object stands on the first line and the
    // first object on the second.
    SetDlgItemText(kName, m_kind == kQueue && two ? two->m_name : one->m_name);
  } else {
    // 160 is a string number here, unrelated to the control kTypeLabel with the same value.
    SetDlgItemText(kTypeLabel, LoadText(160));
    SetDlgItemText(kName, LoadText(160));
  }
  if (!two) {
    GetDlgItem(kOnLabel)->ShowWindow(SW_HIDE);
    GetDlgItem(kName2)->ShowWindow(SW_HIDE);
  } else {
    // A second object found without the first leaves the first line at "???".
    SetDlgItemText(kName2, m_kind == kQueue ? (one ? one->m_name : LoadText(160)) : two->m_name);
    // With two objects the label names the pair and replaces the type label set above.
    SetDlgItemText(kTypeLabel, LoadText(m_kind == kConnection ? 542 : 541));
    SetDlgItemText(kOnLabel, LoadText(m_kind == kConnection ? 543 : 544));
  }
  SetDlgItemText(kDescription, m_alert.m_description);
  SetDlgItemText(kDate, CTime(static_cast<time_t>(m_alert.m_time)).Format("%B %d, %Y %I:%M%p"));

  PlaceCascaded();
  ++g_openBoxes;
  // Lets PostNcDestroy take off only boxes that were added here; a window that goes earlier leaves
  // the count alone.
  m_bCounted = TRUE;
  return TRUE;
}

void CAlertDlg::PlaceCascaded() {
  WINDOWPLACEMENT wp{};
  // GetWindowPlacement needs the structure's length filled in beforehand.
  wp.length = sizeof wp;
  GetWindowPlacement(&wp);
  if (g_lastPosition.x != -1 || g_lastPosition.y != -1) {
    const int step = 2 * GetSystemMetrics(SM_CYBORDER) + GetSystemMetrics(SM_CYCAPTION);
    CRect r(wp.rcNormalPosition);
    // Moves the box without resizing it. With a border of 1 and a caption of 19 the step is 21, so
    // after a box at (100, 100) the next goes to (121, 121); if its right or bottom edge then
    // passes the screen, it goes to (0, 0).
    r.OffsetRect(g_lastPosition.x + step - r.left, g_lastPosition.y + step - r.top);
    if (r.right > GetSystemMetrics(SM_CXSCREEN) || r.bottom > GetSystemMetrics(SM_CYSCREEN))
      r.OffsetRect(-r.left, -r.top);
    wp.rcNormalPosition = r;
    SetWindowPlacement(&wp);
  }
  g_lastPosition = {wp.rcNormalPosition.left, wp.rcNormalPosition.top};
}

void CAlertDlg::OnPaint() {
  // Must be made before any return: it validates the update region, and without that Windows would
  // keep sending WM_PAINT.
  CPaintDC dc(this);
  CWnd* place = GetDlgItem(kIconPlace);
  if (!place) return;
  CRect r;
  place->GetWindowRect(&r);
  ScreenToClient(&r);
  CRect visible;
  if (visible.IntersectRect(&r, &dc.m_ps.rcPaint))
    if (HICON icon = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(kIconId))) dc.DrawIcon(r.left, r.top, icon);
}

// The box is modeless, so it must be destroyed; the base version calls EndDialog, which would only
// hide it.
void CAlertDlg::OnOK() { DestroyWindow(); }
void CAlertDlg::OnCancel() { DestroyWindow(); }

void CAlertDlg::PostNcDestroy() {
  // With two boxes open, closing one keeps the last position and closing the other resets it. The
  // delete below must stay last, as no member may be touched after it.
  if (m_bCounted && --g_openBoxes == 0) g_lastPosition = {-1, -1};
  m_bCounted = FALSE;
  if (m_bSelfDelete)
    delete this;
  else
    m_bGone = TRUE;
}
