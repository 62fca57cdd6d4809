// CMenu: menus, popups and owner-drawn items.
#include "afxwin.h"
#include "handlemap.h"

// Pairs menu handles with CMenu objects through one process-wide map, which FromHandle and
// GetSubMenu use to turn a raw handle into an object. A CMenu destroys the menu it still holds
// when it dies, so Detach is the way to keep a menu alive past its object. While a popup is
// tracked, its handle is kept aside so that FindOwnerOfItem can go from a command ID to the
// attached CMenu holding it.
IMPLEMENT_DYNCREATE(CMenu, CObject)

namespace {

CHandleMap<HMENU, CMenu>& MenuMap() {
  // With m_hMenu cleared, the destructor's DestroyMenu returns early and the menu itself survives.
  static CHandleMap<HMENU, CMenu> map([](CMenu* p) { p->m_hMenu = nullptr; });
  return map;
}

// The popup TrackPopupMenu is running, for WM_MEASUREITEM of its owner-drawn items.
HMENU g_hTrackingMenu = nullptr;

// The menu (hMenu or one of its popups, at any depth) that holds command nID.
HMENU FindMenuOfItem(HMENU hMenu, UINT nID) {
  if (hMenu == nullptr) return nullptr;
  int n = ::GetMenuItemCount(hMenu);
  for (int i = 0; i < n; ++i) {
    HMENU hSub = ::GetSubMenu(hMenu, i);
    // An entry that opens a popup is searched, not compared; only plain items are matched by ID.
    if (hSub != nullptr) {
      if (HMENU h = FindMenuOfItem(hSub, nID)) return h;
    } else if (::GetMenuItemID(hMenu, i) == nID) {
      return hMenu;
    }
  }
  return nullptr;
}

}  // namespace

CMenu::~CMenu() { DestroyMenu(); }

BOOL CMenu::Attach(HMENU hMenu) {
  if (hMenu == nullptr) return FALSE;
  m_hMenu = hMenu;
  MenuMap().SetPermanent(hMenu, this);
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  // Another object may be the one registered for this handle; its entry must stay.
  if (h != nullptr && MenuMap().LookupPermanent(h) == this) MenuMap().RemovePermanent(h);
  m_hMenu = nullptr;
  return h;
}

CMenu* CMenu::FromHandle(HMENU hMenu) {
  return MenuMap().FromHandle(hMenu, [](HMENU h) {
    auto* p = new CMenu;
    p->m_hMenu = h;
    return p;
  });
}

CMenu* CMenu::FromHandlePermanent(HMENU hMenu) { return hMenu ? MenuMap().LookupPermanent(hMenu) : nullptr; }

void CMenu::DeleteTempMap() { MenuMap().DeleteTemp(); }

BOOL CMenu::LoadMenu(LPCSTR lpszResourceName) {
  return Attach(::LoadMenu(AfxGetResourceHandle(), lpszResourceName));
}

BOOL CMenu::DestroyMenu() {
  if (m_hMenu == nullptr) return FALSE;
  // Detach runs first, so the map entry is gone before the handle becomes invalid.
  return ::DestroyMenu(Detach());
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
  char buf[256];
  int n = ::GetMenuString(m_hMenu, nIDItem, buf, sizeof buf, nFlags);
  rString = CString(buf, n);
  return n;
}

CMenu* CMenu::GetSubMenu(int nPos) const { return FromHandle(::GetSubMenu(m_hMenu, nPos)); }

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect) {
  // The previous value is put back afterwards, so a nested call leaves the outer menu's tracking
  // intact.
  HMENU hOld = g_hTrackingMenu;
  g_hTrackingMenu = m_hMenu;
  BOOL b = ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, pWnd ? pWnd->m_hWnd : nullptr, lpRect);
  g_hTrackingMenu = hOld;
  return b;
}

CMenu* CMenu::FindOwnerOfItem(UINT nID) {
  HMENU h = FindMenuOfItem(g_hTrackingMenu, nID);
  return h ? FromHandlePermanent(h) : nullptr;
}

void CMenu::DrawItem(LPDRAWITEMSTRUCT) {}
void CMenu::MeasureItem(LPMEASUREITEMSTRUCT) {}
