// The map dialogs: Map Properties (also Create New Map, dialog 113) and Manage Map
// (dialog 114), and the two helpers of the map view's pop-up menus and object lists.
#pragma once

#include <vector>

#include "monitor/maps/vview.h"

// Control ids of the dialogs (resources in mapres.cpp).
enum : UINT {
  IDD_MAP_PROPERTIES = 113,
  IDC_MAP_NAME = 103,
  IDC_MAP_AUTO_ADD_POS = 106,
  IDC_MAP_QUEUE_COUNTS = 107,
  IDC_MAP_KYV_COUNTS = 108,
  IDC_MAP_AUTO_ADD_MOBILE = 109,

  IDD_MANAGE_MAP = 114,
  IDC_MANAGE_IN_MAP = 110,
  IDC_MANAGE_TYPE = 111,
  IDC_MANAGE_REMOVE = 113,
  IDC_MANAGE_NOT_IN_MAP = 129,
  IDC_MANAGE_ADD_ALL = 143,
  IDC_MANAGE_ADD = 154,
  IDC_MANAGE_NOT_IN_MAP_LABEL = 252,
};

// The end of Manage Map when the database is closed, or has no objects, or lacks an
// object of the map: nothing changed.
inline constexpr int kManageMapNotPossible = 3;

// Edits a map's name and flags. In new-map mode the caption is "Create New Map".
class CViewPropertiesDlg : public CDialog {
 public:
  // REQUIRES: properties outlives the dialog; it receives the values on OK.
  CViewPropertiesDlg(CWnd* pParent, CViewProperties* properties, BOOL newMap);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  // Refuses a name that another open map has (compared with case); else the values go
  // to the properties.
  void OnOK() override;

 protected:
  void OnNameChange();
  void EnableOK();

  CViewProperties* m_pProperties;
  BOOL m_newMap;
  DECLARE_MESSAGE_MAP()
};

// A list box of object cache entries: each line an entry's name, its data the entry.
class CObjectListBox : public CListBox {
 public:
  using CListBox::DeleteItem;
  // The line's index.
  int AddItem(const ObjectCacheEntry* entry);
  int InsertItem(const ObjectCacheEntry* entry, int index);
  void DeleteItem(int index);
  const ObjectCacheEntry* EntryAt(int index) const {
    return static_cast<const ObjectCacheEntry*>(GetItemDataPtr(index));
  }
  // The selected lines, in ascending order.
  std::vector<int> SelectedLines() const;

  CString m_scratch;
};

// Adds objects of the statistics database to a map and removes them.
class CManageMapDlg : public CDialog {
 public:
  CManageMapDlg(CWnd* pParent, CVoskDoc* doc);

  BOOL OnInitDialog() override;
  // Adds the objects to add (with undo), removes those to remove.
  void OnOK() override;

  // TRUE when an entry of the type code is listed under the type filter index (0 All,
  // 1 Post Offices, 2 Queues, 3 Gateways, 4 Mobile Users).
  static BOOL PassesFilter(BYTE typeCode, int filter);

 protected:
  void FillNotInMap();
  void UpdateButtons();
  void OnTypeChange();
  void OnAdd();
  void OnAddAll();
  void OnRemove();
  void OnListChange();
  void OnNotInMapDblClk();
  void OnInMapDblClk();
  // Moves the selected lines of from to to (into the map's list when adding, selected
  // there; out of it under the type filter) and notes what OK must do.
  void MoveSelected(CObjectListBox& from, CObjectListBox& to, BOOL adding);
  // Enables button id; when it loses the focus, the focus moves on (forward or back).
  void EnableButton(UINT id, BOOL enable, BOOL forward);

  CVoskDoc* m_pDoc;
  CComboBox m_type;
  CObjectListBox m_notInMap;
  CObjectListBox m_inMap;
  std::vector<const ObjectCacheEntry*> m_toAdd;
  std::vector<const ObjectCacheEntry*> m_toRemove;
  DECLARE_MESSAGE_MAP()
};

// A pop-up menu of the map view: sub-menu position of menu resource id, at a client
// point of the owner view. A missing menu or sub-menu throws CResourceException.
class CPopupMenuTracker {
 public:
  CPopupMenuTracker(UINT menuId, int subMenu, CPoint clientPoint, CVoskView* owner);
  // Clears the owner's pop-up-menu-active flag.
  ~CPopupMenuTracker();
  CPopupMenuTracker(const CPopupMenuTracker&) = delete;
  CPopupMenuTracker& operator=(const CPopupMenuTracker&) = delete;

  // Brings the items up to date through the owner's frame and tracks the menu (right
  // button; a click within 3 units of the point does not dismiss it).
  void Track();

 private:
  HMENU m_hMenu;
  HMENU m_hSubMenu;
  CPoint m_screenPoint;
  CVoskView* m_pOwner;
};
