/*
 * Runs the dialogs that edit a map's properties and choose which database objects the map holds,
 * and shows the map view's pop-up menus. Manage Map fills its two lists when it opens; moving
 * lines between them changes only the lists and two notes of pending work, and the document is
 * changed in OnOK. List lines and notes hold pointers to entries of the database's cache, which
 * the dialog neither copies nor frees, so the entries must stay valid while it is open.
 */
#include "monitor/maps/mapdlgs.h"

#include <algorithm>

#include "monitor/maps/mapdata.h"
#include "monitor/maps/mapfile.h"
#include "monitor/monitorapp.h"
#include "monitor/resource.h"
#include "monitor/statuslog.h"

namespace {

constexpr int kMaxMapName = 45;
constexpr UINT kCreateNewMapCaption = 512;   // "Create New Map"
constexpr UINT kNoObjectsDetected = 513;
constexpr UINT kNotInMapLabels = 640;        // 640 + the type filter index
constexpr UINT kObjectMissing = 771;
constexpr int kMenuMargin = 3;               // a click this near the point keeps a pop-up open
const char* const kTypeNames[] = {"All", "Post Offices", "Queues", "Gateways", "Mobile Users"};

// The wait cursor while the dialog works, ended on every path.
struct DialogWait {
  explicit DialogWait(CCmdTarget* target) : m_target(target) { m_target->BeginWaitCursor(); }
  ~DialogWait() { m_target->EndWaitCursor(); }
  CCmdTarget* m_target;
};

// Entries are compared by address, not by name or id. found tells MoveSelected whether an opposite
// move was pending.
void Erase(std::vector<const ObjectCacheEntry*>& list, const ObjectCacheEntry* entry, BOOL* found) {
  auto it = std::find(list.begin(), list.end(), entry);
  *found = it != list.end();
  if (*found) list.erase(it);
}

}  // namespace

// --- Map Properties ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CViewPropertiesDlg, CDialog)
ON_EN_CHANGE(IDC_MAP_NAME, OnNameChange)
END_MESSAGE_MAP()

CViewPropertiesDlg::CViewPropertiesDlg(CWnd* pParent, CViewProperties* properties, BOOL newMap)
    : CDialog(IDD_MAP_PROPERTIES, pParent), m_pProperties(properties), m_newMap(newMap) {}

BOOL CViewPropertiesDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_newMap) {
    CString caption;
    AfxLoadString(kCreateNewMapCaption, caption);
    SetWindowText(caption);
  }
  // The base class has filled the controls through DoDataExchange by now, so this sees the map's
  // name and not an empty field.
  EnableOK();
  return TRUE;
}

void CViewPropertiesDlg::DoDataExchange(CDataExchange* pDX) {
  CViewProperties& p = *m_pProperties;
  // The flags are 16 bits wide and DDX_Check needs an int, so they go through copies, written back
  // only when the dialog is saved.
  int queueCounts = p.m_showQueueCounts, kyvCounts = p.m_showKYVCounts;
  int autoPOs = p.m_autoAddPOs, autoMobile = p.m_autoAddMobileUsers;
  DDX_Text(pDX, IDC_MAP_NAME, p.m_name);
  // DDV_MaxChars checks the control of the DDX call just before it, so these two lines must stay
  // together.
  DDV_MaxChars(pDX, p.m_name, kMaxMapName);
  DDX_Check(pDX, IDC_MAP_QUEUE_COUNTS, queueCounts);
  DDX_Check(pDX, IDC_MAP_KYV_COUNTS, kyvCounts);
  DDX_Check(pDX, IDC_MAP_AUTO_ADD_POS, autoPOs);
  DDX_Check(pDX, IDC_MAP_AUTO_ADD_MOBILE, autoMobile);
  if (pDX->m_bSaveAndValidate) {
    p.m_showQueueCounts = static_cast<uint16_t>(queueCounts);
    p.m_showKYVCounts = static_cast<uint16_t>(kyvCounts);
    p.m_autoAddPOs = static_cast<uint16_t>(autoPOs);
    p.m_autoAddMobileUsers = static_cast<uint16_t>(autoMobile);
  }
}

void CViewPropertiesDlg::OnNameChange() { EnableOK(); }

void CViewPropertiesDlg::EnableOK() {
  CString name;
  GetDlgItemText(IDC_MAP_NAME, name);
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(!name.IsEmpty());
}

// An unchanged name is not looked up, because the search would find the map being edited.
// Returning without the base call keeps the dialog open for another name.
void CViewPropertiesDlg::OnOK() {
  CString name;
  GetDlgItemText(IDC_MAP_NAME, name);
  CMonitorApp* app = MonitorApp();
  if (name != m_pProperties->m_name && app && FindMapByName(app->m_pMapTemplate, name)) {
    AfxMessageBox("A map with this name already exists. Choose a different name.", MB_OK | MB_ICONSTOP, 0);
    return;
  }
  CDialog::OnOK();
}

// --- object list box -----------------------------------------------------------------------

int CObjectListBox::AddItem(const ObjectCacheEntry* entry) {
  const int index = AddString(entry->m_name);
  if (index >= 0) SetItemDataPtr(index, const_cast<ObjectCacheEntry*>(entry));
  return index;
}

int CObjectListBox::InsertItem(const ObjectCacheEntry* entry, int index) {
  // InsertString puts the line at the given index even in a sorted list box, while AddString
  // follows the box's sort order.
  const int at = InsertString(index, entry->m_name);
  if (at >= 0) SetItemDataPtr(at, const_cast<ObjectCacheEntry*>(entry));
  return at;
}

void CObjectListBox::DeleteItem(int index) {
  SetItemData(index, 0);
  DeleteString(static_cast<UINT>(index));
}

std::vector<int> CObjectListBox::SelectedLines() const {
  const int count = GetSelCount();
  // GetSelCount gives a negative value when it fails, which must not become the size of the
  // vector.
  std::vector<int> lines(count > 0 ? count : 0);
  if (count > 0) GetSelItems(count, lines.data());
  std::sort(lines.begin(), lines.end());
  return lines;
}

// --- Manage Map ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CManageMapDlg, CDialog)
ON_CBN_SELCHANGE(IDC_MANAGE_TYPE, OnTypeChange)
ON_BN_CLICKED(IDC_MANAGE_ADD, OnAdd)
ON_BN_CLICKED(IDC_MANAGE_ADD_ALL, OnAddAll)
ON_BN_CLICKED(IDC_MANAGE_REMOVE, OnRemove)
ON_LBN_SELCHANGE(IDC_MANAGE_NOT_IN_MAP, OnListChange)
ON_LBN_SELCANCEL(IDC_MANAGE_NOT_IN_MAP, OnListChange)
ON_LBN_SELCHANGE(IDC_MANAGE_IN_MAP, OnListChange)
ON_LBN_SELCANCEL(IDC_MANAGE_IN_MAP, OnListChange)
ON_LBN_DBLCLK(IDC_MANAGE_NOT_IN_MAP, OnNotInMapDblClk)
ON_LBN_DBLCLK(IDC_MANAGE_IN_MAP, OnInMapDblClk)
END_MESSAGE_MAP()

CManageMapDlg::CManageMapDlg(CWnd* pParent, CVoskDoc* doc) : CDialog(IDD_MANAGE_MAP, pParent), m_pDoc(doc) {}

// Example: code 0 is listed under filters 0 and 1, code 20 under 0 and 4, code 31 under 0 and 3.
// Codes 21 to 29 appear under filter 0 alone.
BOOL CManageMapDlg::PassesFilter(BYTE typeCode, int filter) {
  switch (filter) {
    case 0: return TRUE;
    case 1: return typeCode == 0;
    case 2: return typeCode == 30;
    case 3: return (typeCode >= 1 && typeCode <= 19) || typeCode > 30;
    case 4: return typeCode == 20;
    default: return FALSE;
  }
}

BOOL CManageMapDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_type.SubclassDlgItem(IDC_MANAGE_TYPE, this);
  m_notInMap.SubclassDlgItem(IDC_MANAGE_NOT_IN_MAP, this);
  m_inMap.SubclassDlgItem(IDC_MANAGE_IN_MAP, this);
  // A name's position becomes the filter index, so kTypeNames must keep the order of the cases in
  // PassesFilter and of the label strings from 640 on.
  for (const char* name : kTypeNames) m_type.AddString(name);
  m_type.SetCurSel(0);
  CMapDatabase* db = GetMapDatabase();
  if (!db->EnsureOpen(TRUE)) {
    AfxMessageBox(IDS_DATABASE_CLOSED, MB_OK | MB_ICONEXCLAMATION, static_cast<UINT>(-1));
    // EndDialog does not leave the function. The return after it keeps the lists from being filled
    // for a dialog that is already ending.
    EndDialog(kManageMapNotPossible);
    return TRUE;
  }
  CXNodeWalk walk(m_pDoc->m_objects.m_nodes, CXNodeWalk::kSkipGroups);
  while (CXNode* node = walk.Next()) {
    const ObjectCacheEntry* entry = db->FindObjectByName(node->GetName());
    if (!entry) {
      AfxMessageBox(kObjectMissing, MB_OK | MB_ICONEXCLAMATION, 0);
      EndDialog(kManageMapNotPossible);
      return TRUE;
    }
    m_inMap.AddItem(entry);
  }
  // The map's list must be complete before this call, which leaves out the objects found there.
  FillNotInMap();
  return TRUE;
}

void CManageMapDlg::FillNotInMap() {
  DialogWait wait(this);
  m_notInMap.ResetContent();
  // Without a selection GetCurSel gives -1, which is taken as filter 0.
  const int filter = std::max(0, m_type.GetCurSel());
  CString label;
  AfxLoadString(kNotInMapLabels + static_cast<UINT>(filter), label);
  SetDlgItemText(IDC_MANAGE_NOT_IN_MAP_LABEL, label);
  CMapDatabase* db = GetMapDatabase();
  const int count = db->GetObjectCount();
  if (count == 0) {
    AfxMessageBox(kNoObjectsDetected, MB_OK | MB_ICONINFORMATION, 0);
    EndDialog(kManageMapNotPossible);
    return;
  }
  const int inMap = m_inMap.GetCount();
  int found = 0, next = 0;
  for (int i = 0; i < count; ++i) {
    const ObjectCacheEntry* entry = db->GetObjectAt(i);
    if (!entry || !PassesFilter(entry->m_type, filter)) continue;
    // Once as many entries were found as the map's list has lines, the search is skipped. With 3
    // lines, the entries after the third match are inserted directly. Lines of other types are
    // never matched under a filter, so the search then just goes on to the end.
    if (found < inMap && m_inMap.FindStringExact(-1, entry->m_name) >= 0) {
      ++found;
      continue;
    }
    m_notInMap.InsertItem(entry, next++);
  }
  UpdateButtons();
}

void CManageMapDlg::EnableButton(UINT id, BOOL enable, BOOL forward) {
  CWnd* button = GetDlgItem(static_cast<int>(id));
  if (!button) return;
  // The focus moves while the button is still enabled: a disabled control that kept it would leave
  // the keyboard without a target.
  if (!enable && ::GetFocus() == button->m_hWnd) {
    if (forward)
      NextDlgCtrl();
    else
      PrevDlgCtrl();
  }
  button->EnableWindow(enable);
}

void CManageMapDlg::UpdateButtons() {
  EnableButton(IDC_MANAGE_ADD, m_notInMap.GetSelCount() > 0, TRUE);
  EnableButton(IDC_MANAGE_REMOVE, m_inMap.GetSelCount() > 0, FALSE);
}

void CManageMapDlg::OnTypeChange() { FillNotInMap(); }
void CManageMapDlg::OnListChange() { UpdateButtons(); }
void CManageMapDlg::OnNotInMapDblClk() { OnAdd(); }
void CManageMapDlg::OnInMapDblClk() { OnRemove(); }

void CManageMapDlg::MoveSelected(CObjectListBox& from, CObjectListBox& to, BOOL adding) {
  // The line numbers stay valid through the loop, since it adds lines to the other list only; from
  // is not changed until the loop has ended.
  const std::vector<int> lines = from.SelectedLines();
  const int filter = std::max(0, m_type.GetCurSel());
  // A move cancels the opposite one not yet done; else it is noted to be done on OK.
  std::vector<const ObjectCacheEntry*>& opposite = adding ? m_toRemove : m_toAdd;
  std::vector<const ObjectCacheEntry*>& noted = adding ? m_toAdd : m_toRemove;
  for (int line : lines) {
    const ObjectCacheEntry* entry = from.EntryAt(line);
    if (!entry) continue;
    if (adding) {
      const int at = to.AddItem(entry);
      if (at >= 0) to.SetSel(at, TRUE);
    } else if (PassesFilter(entry->m_type, filter)) {
      to.AddItem(entry);
    }
    BOOL cancelled;
    // Example: an object added and then removed before OK is taken out of m_toAdd and not put into
    // m_toRemove, so OnOK does nothing for it.
    Erase(opposite, entry, &cancelled);
    if (!cancelled) noted.push_back(entry);
  }
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) from.DeleteItem(*it);
  UpdateButtons();
}

void CManageMapDlg::OnAdd() { MoveSelected(m_notInMap, m_inMap, TRUE); }

void CManageMapDlg::OnAddAll() {
  const int count = m_notInMap.GetCount();
  // The list holds what the type filter lets through, so only those objects are added. An empty
  // list has no last line to select.
  if (count > 0) m_notInMap.SelItemRange(TRUE, 0, count - 1);
  OnAdd();
}

void CManageMapDlg::OnRemove() { MoveSelected(m_inMap, m_notInMap, FALSE); }

void CManageMapDlg::OnOK() {
  {
    // The enclosing block ends the wait cursor before CDialog::OnOK closes the dialog.
    DialogWait wait(this);
    m_pDoc->m_undo.RemoveAll();
    try {
      for (const ObjectCacheEntry* entry : m_toAdd) m_pDoc->InsertObject(entry, TRUE);
    } catch (CException& e) {
      ReportException(e);
    }
    for (const ObjectCacheEntry* entry : m_toRemove) m_pDoc->DeleteObjectById(entry->m_id);
  }
  CDialog::OnOK();
}

// --- pop-up menus --------------------------------------------------------------------------

CPopupMenuTracker::CPopupMenuTracker(UINT menuId, int subMenu, CPoint clientPoint, CVoskView* owner)
    : m_hMenu(::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(menuId))),
      m_hSubMenu(m_hMenu ? ::GetSubMenu(m_hMenu, subMenu) : nullptr),
      m_screenPoint(clientPoint),
      m_pOwner(owner) {
  // A constructor that throws gets no destructor call, so the loaded menu is destroyed here. A
  // menu that failed to load also arrives here, with m_hSubMenu null.
  if (!m_hSubMenu) {
    if (m_hMenu) ::DestroyMenu(m_hMenu);
    AfxThrowResourceException();
  }
  ::ClientToScreen(owner->m_hWnd, &m_screenPoint);
}

// Destroying the loaded menu destroys its sub-menu too, so m_hSubMenu needs no call of its own.
CPopupMenuTracker::~CPopupMenuTracker() {
  ::DestroyMenu(m_hMenu);
  m_pOwner->m_popupActive = 0;
}

void CPopupMenuTracker::Track() {
  CFrameWnd* frame = m_pOwner->GetParentFrame();
  if (frame) frame->OnInitMenuPopup(CMenu::FromHandle(m_hSubMenu), 0, FALSE);
  // For a screen point of (100, 80) the rectangle runs from (97, 77) to (103, 83). The menu's
  // commands go to the frame when there is one, else to the view.
  const CRect keep(m_screenPoint.x - kMenuMargin, m_screenPoint.y - kMenuMargin, m_screenPoint.x + kMenuMargin,
                   m_screenPoint.y + kMenuMargin);
  ::TrackPopupMenu(m_hSubMenu, TPM_RIGHTBUTTON, m_screenPoint.x, m_screenPoint.y, 0,
                   frame ? frame->m_hWnd : m_pOwner->m_hWnd, &keep);
}
