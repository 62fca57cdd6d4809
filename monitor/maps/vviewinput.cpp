// The map view's input: selecting and dragging with the mouse, the pop-up menus, the
// object and map commands with their menu states and texts, and the view's help.
#include "monitor/maps/mapdlgs.h"
#include "monitor/maps/vframe.h"
#include "monitor/maps/vview.h"

namespace {

// Menu texts that carry object names: the menu bar's form, then the pop-up menu's.
struct MenuText {
  UINT bar, popup;
};
constexpr MenuText kPOInformation = {672, 677};
constexpr MenuText kQueueInformation = {676, 679};
constexpr MenuText kInformation = {675, 678};
constexpr MenuText kConnectionsOf = {681, 683};
constexpr MenuText kConnections = {680, 682};

// Routing flags of a connection's direction.
constexpr DWORD kRoutingConnections = 1;
// A bit, like the one above: flags of 5 allow both commands, flags of 1 only the connections.
constexpr DWORD kRoutingInformation = 4;

// The start rectangle of a drag: the click point grown by this much each way.
constexpr int kDragStart = 3;

void Beep() { ::MessageBeep(static_cast<UINT>(-1)); }

// A drag of this view: the cursor stays as the view has it.
class CMapDropSource : public COleDropSource {
 public:
  // S_OK, unlike DRAGDROP_S_USEDEFAULTCURSORS, keeps the drag loop from showing its own cursors.
  SCODE GiveFeedback(DROPEFFECT) override { return S_OK; }
};

}  // namespace

int CVoskView::OnCreate(LPCREATESTRUCT lpcs) {
  if (CScrollView::OnCreate(lpcs) == -1) return -1;
  // Needs the window handle, so it follows the base class call. Without it OnDragOver would not be
  // called, not even for the view's own drags.
  m_dropTarget.Register(this);
  return 0;
}

void CVoskView::OnSize(UINT nType, int cx, int cy) {
  // The scroll page is half the client area, so it changes with the window. It is renewed before
  // the base class handles the new size.
  UpdateScrollSizes();
  CScrollView::OnSize(nType, cx, cy);
}

CXNode* CVoskView::SingleSelectedNode() const {
  const CObList& selection = GetObjManager()->m_selection;
  // The cast relies on the list holding nodes only; a selected connection is kept apart, in
  // m_pSelectedConnection.
  return selection.GetCount() == 1 ? static_cast<CXNode*>(selection.GetHead()) : nullptr;
}

// --- the mouse -------------------------------------------------------------------------------

void CVoskView::OnLButtonDown(UINT nFlags, CPoint point) {
  CVoskDoc* doc = GetDocument();
  doc->SetAlerted(FALSE);
  CXObjManager* objects = GetObjManager();
  CPoint at = point;
  ClientToMap(at);
  CXNode* node = objects->NodeAt(at);
  BOOL firstHalf = TRUE;
  // A node wins over a connection at the same point, so connections are looked up only where no
  // node is hit.
  CXRouterConn* conn = node ? nullptr : objects->ConnectionAt(at, &firstHalf, IsKYVMap());
  const BOOL adding = (nFlags & (MK_CONTROL | MK_SHIFT)) != 0;
  // A press on a node that is already selected keeps the whole selection, so that several nodes
  // can be dragged together. Whether it shrinks to this node is decided after the drag loop.
  if (node && !node->IsSelected() && !adding) objects->DeselectAll(node);
  if (!node) {
    if (conn)
      objects->SelectConnection(conn, TRUE, firstHalf);
    else
      objects->DeselectAll();
    return;
  }
  // Opens the manager's drag, which OnDragOver carries on, so it comes before the loop. Both ways
  // out of the loop, the normal one and the exception, must reach EndDrag.
  objects->BeginDrag(this, node, at);
  if (!m_pDragSource) m_pDragSource = new COleDataSource;
  CMapDropSource source;
  CPoint screen = point;
  ClientToScreen(&screen);
  // In screen coordinates, as the drag loop compares it with the cursor: a click at (200, 100)
  // gives 197 to 203 by 97 to 103.
  const CRect start(screen.x - kDragStart, screen.y - kDragStart, screen.x + kDragStart, screen.y + kDragStart);
  // Lets OnDragOver and OnDrop accept the drag. It must be cleared on every way out, or a later
  // drag from elsewhere would be taken for this view's own.
  m_draggingHere = TRUE;
  DROPEFFECT effect = DROPEFFECT_NONE;
  try {
    // Returns only when the drag is over; the view's OnDragEnter, OnDragOver and OnDrop run inside
    // this call.
    effect = m_pDragSource->DoDragDrop(DROPEFFECT_MOVE, &start, &source);
  } catch (...) {
    m_draggingHere = FALSE;
    objects->EndDrag(this);
    throw;
  }
  m_draggingHere = FALSE;
  // A plain click on a node of a multiple selection selects that node alone.
  if (effect != DROPEFFECT_MOVE && !objects->m_outlineShown && !adding) objects->DeselectAll(node);
  objects->EndDrag(this);
  // Moved nodes may have changed the map's extent, so the scroll range is worked out again.
  UpdateScrollSizes();
}

// The first press of the double click has already gone through OnLButtonDown and set the selection
// that OnInformation reads.
void CVoskView::OnLButtonDblClk(UINT, CPoint) { OnInformation(); }

void CVoskView::OnRButtonDown(UINT nFlags, CPoint point) {
  GetDocument()->SetAlerted(FALSE);
  // Brings this map to the front before its menu opens, whichever map was active until now.
  if (auto* frame = dynamic_cast<CMDIChildWnd*>(GetParentFrame())) frame->MDIActivate();
  CXObjManager* objects = GetObjManager();
  CPoint at = point;
  ClientToMap(at);
  if (CXNode* node = objects->NodeAt(at)) {
    // The selection is set before the menu opens, because the commands and their update handlers
    // work on the selection and are not told which object was clicked.
    objects->Select(node, (nFlags & (MK_CONTROL | MK_SHIFT)) != 0);
    TrackObjectMenu(node, point);
    return;
  }
  BOOL firstHalf = TRUE;
  if (CXRouterConn* conn = objects->ConnectionAt(at, &firstHalf, IsKYVMap())) {
    objects->SelectConnection(conn, TRUE, firstHalf);
    TrackObjectMenu(conn, point);
    return;
  }
  TrackMenu(IDR_MAP_POPUP, 0, point);
}

void CVoskView::TrackObjectMenu(CXObject* object, CPoint point) {
  const WORD type = object->GetObjectType();
  // Type 1 opens sub-menu 0; the type for none is 0 and would give -1, hence the test.
  if (type != kXTypeNone) TrackMenu(IDR_OBJECT_POPUPS, type - 1, point);
}

void CVoskView::TrackMenu(UINT menuId, int subMenu, CPoint point) {
  CPopupMenuTracker menu(menuId, subMenu, point, this);
  // Set before the menu is tracked, since the update handlers choose the pop-up form of their
  // texts by it.
  m_popupActive = 1;
  menu.Track();
}

void CVoskView::OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu) {
  // The main window shows the help text of the item in its caption.
  if (CWnd* main = AfxGetMainWnd())
    main->SendMessage(WM_MENUSELECT, nItemID, MAKELPARAM(nFlags, WinHandleWord(hSysMenu)));
  Default();
}

LRESULT CVoskView::OnCommandHelp(WPARAM, LPARAM lParam) {
  DWORD context = static_cast<DWORD>(lParam);
  // CMDIHelpWnd passes its request on with a context of 0 when no command prompt applies, and the
  // kind of map then decides.
  if (context == 0) context = IsKYVMap() ? kKYVMapHelp : kMessageMapHelp;
  AfxGetApp()->WinHelp(context, HELP_CONTEXT);
  return TRUE;
}

LRESULT CVoskView::OnHelpHitTest(WPARAM, LPARAM) { return IsKYVMap() ? kKYVMapHelp : kMessageMapHelp; }

// --- object commands -------------------------------------------------------------------------

namespace {

// The text of a menu item in the form of where it is shown, with up to two names.
void SetMenuText(CCmdUI* pCmdUI, BOOL popup, const MenuText& text, const CString& a = CString(),
                 const CString& b = CString()) {
  CString format, out;
  format.LoadString(popup ? text.popup : text.bar);
  // Two strings are passed whatever the text asks for, and a format with fewer places ignores the
  // rest. No text may therefore ask for more than two.
  out.Format(format, static_cast<LPCSTR>(a), static_cast<LPCSTR>(b));
  pCmdUI->SetText(out);
}

BOOL HasDirectedFlag(const CXRouterConn* conn, DWORD flag) {
  // Takes null, so callers can pass the selected connection without testing it.
  return conn && (conn->GetDirectedRoutingFlags() & flag) != 0;
}

}  // namespace

void CVoskView::OnInformation() {
  // Makes the tests of OnUpdateInformation again, because a double click arrives here without
  // passing a menu item that could be disabled. A single selected node decides alone; the
  // connection is looked at only without one.
  if (CXNode* node = SingleSelectedNode()) {
    if (node->HasInformation())
      node->ShowInformation(this);
    else
      Beep();
    return;
  }
  CXRouterConn* conn = GetObjManager()->m_pSelectedConnection;
  if (conn && conn->HasInformation() && HasDirectedFlag(conn, kRoutingInformation))
    conn->ShowInformation(this);
  else
    Beep();
}

void CVoskView::OnUpdateInformation(CCmdUI* pCmdUI) {
  CXNode* node = SingleSelectedNode();
  CXRouterConn* conn = GetObjManager()->m_pSelectedConnection;
  pCmdUI->Enable((node && node->HasInformation()) ||
                 (conn && conn->HasInformation() && HasDirectedFlag(conn, kRoutingInformation)));
  // Only a node of this type puts its own name in the text; with any other node and no connection
  // selected, the plain text is used.
  if (node && node->GetObjectType() == kXTypePO)
    SetMenuText(pCmdUI, m_popupActive, kPOInformation, node->GetName());
  else if (conn)
    SetMenuText(pCmdUI, m_popupActive, kQueueInformation, conn->GetFromNodeName(), conn->GetToNodeName());
  else
    SetMenuText(pCmdUI, m_popupActive, kInformation);
}

void CVoskView::OnKYVInformation() {
  CXNode* node = SingleSelectedNode();
  if (node && node->HasKYVInformation())
    node->ShowKYVInformation(this);
  else
    Beep();
}

void CVoskView::OnUpdateKYVInformation(CCmdUI* pCmdUI) {
  CXNode* node = SingleSelectedNode();
  pCmdUI->Enable(node && node->HasKYVInformation());
}

void CVoskView::OnConnections() {
  if (CXRouterConn* conn = GetObjManager()->m_pSelectedConnection)
    conn->ShowConnections(this);
  else
    Beep();
}

void CVoskView::OnUpdateConnections(CCmdUI* pCmdUI) {
  CXRouterConn* conn = GetObjManager()->m_pSelectedConnection;
  // With no connection selected this disables the item, which then takes the text without names.
  pCmdUI->Enable(HasDirectedFlag(conn, kRoutingConnections));
  if (conn)
    SetMenuText(pCmdUI, m_popupActive, kConnectionsOf, conn->GetFromNodeName(), conn->GetToNodeName());
  else
    SetMenuText(pCmdUI, m_popupActive, kConnections);
}

void CVoskView::OnStatus() {
  if (CXNode* node = SingleSelectedNode()) {
    if (node->HasStatus())
      node->ShowStatus(this);
    else
      Beep();
    return;
  }
  if (CXRouterConn* conn = GetObjManager()->m_pSelectedConnection)
    conn->ShowStatus(this);
  else
    Beep();
}

void CVoskView::OnUpdateStatus(CCmdUI* pCmdUI) {
  CXNode* node = SingleSelectedNode();
  // A node has to report that it has a status, while a selected connection is enough by itself;
  // OnStatus draws the same line.
  pCmdUI->Enable((node && node->HasStatus()) || GetObjManager()->m_pSelectedConnection != nullptr);
}

// --- map commands ----------------------------------------------------------------------------

void CVoskView::OnProperties() {
  // The dialog works on a copy, so leaving it without OK changes nothing in the document.
  CViewProperties properties;
  properties.CopyFrom(GetDocument()->GetProperties());
  CViewPropertiesDlg dlg(this, &properties, FALSE);
  if (dlg.DoModal() == IDOK) GetDocument()->SetProperties(properties, TRUE);
}

void CVoskView::OnManageMap() {
  CManageMapDlg dlg(this, GetDocument());
  dlg.DoModal();
}

void CVoskView::OnUpdateAlways(CCmdUI* pCmdUI) { pCmdUI->Enable(TRUE); }
void CVoskView::OnUpdateZoomIn(CCmdUI* pCmdUI) { pCmdUI->Enable(CanZoomIn()); }
void CVoskView::OnUpdateZoomOut(CCmdUI* pCmdUI) { pCmdUI->Enable(CanZoomOut()); }

void CVoskView::SetRoutingType(uint16_t type) {
  CVoskDoc* doc = GetDocument();
  // Choosing the type already shown costs no repaint.
  if (doc->GetProperties().m_routingType == type) return;
  // A way of looking at the map, not a change of it: the map is not marked modified.
  doc->m_properties.m_routingType = type;
  Invalidate(TRUE);
}

void CVoskView::OnShowRouting() { SetRoutingType(CViewProperties::kMessageRouting); }
void CVoskView::OnShowKYV() { SetRoutingType(CViewProperties::kKYVRouting); }

void CVoskView::OnUpdateShowRouting(CCmdUI* pCmdUI) {
  pCmdUI->Enable(TRUE);
  // The opposite of the test in OnUpdateShowKYV, so exactly one of the two items is checked.
  pCmdUI->SetCheck(!IsKYVMap());
}

void CVoskView::OnUpdateShowKYV(CCmdUI* pCmdUI) {
  pCmdUI->Enable(TRUE);
  pCmdUI->SetCheck(IsKYVMap());
}
