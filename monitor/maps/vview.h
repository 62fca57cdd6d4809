// The view of a map in its frame: a scrolling view that draws the map's objects through
// its object manager, maps the map's coordinates with a zoom of 50, 75 or 100 per cent,
// keeps the scroll range equal to the map's extent, repaints single objects when the
// manager announces them, prints the map tiled over pages, and is edited with the mouse,
// pop-up menus, the clipboard and drag and drop (vviewinput.cpp, vviewclip.cpp).
//
// Record of the view in the map file, after the document's own part:
//
//   the frame's record (vframe.h: placement, active byte) | WORD viewport cx, cy |
//   WORD window cx, cy | WORD scroll x, y (map units)
//
// The viewport and window extents are the zoom: (z, z) and (100, 100). A record whose
// extents are not positive is refused (the mapping would divide by them).
//
// Printing: one map unit is 0.01 inch, y downwards. The map's extent in printer pixels
// is cut into pages of the printable width and height (pages across, then down, page 1
// at the top left); page 1 carries the map's title above a line, and the other pages of
// the first row leave room for it.
#pragma once

#include "afxole.h"
#include "monitor/maps/vdoc.h"

// Command ids of the map view.
enum : UINT {
  ID_OBJECT_INFORMATION = 32840,
  ID_OBJECT_KYV_INFORMATION = 32913,
  ID_OBJECT_CONNECTIONS = 32893,
  ID_OBJECT_STATUS = 32855,
  ID_MAP_PROPERTIES = 32871,
  ID_MAP_MANAGE = 32849,
  ID_MAP_ZOOM_IN = 32931,
  ID_MAP_ZOOM_OUT = 32932,
  ID_MAP_SHOW_ROUTING = 32939,
  ID_MAP_SHOW_KYV = 32938,
  // Items of the group's pop-up menu that nothing handles (shown disabled).
  ID_GROUP_RENAME = 32950,
  ID_GROUP_COLLAPSE = 32951,
  ID_GROUP_EXPAND = 32952,
};

// Menu resources of the view's pop-up menus: the map's (sub-menu 0) and the objects'
// (sub-menu = object type - 1).
enum : UINT { IDR_MAP_POPUP = 106, IDR_OBJECT_POPUPS = 110 };

// Help contexts of the view on message-routing and on KYV maps.
inline constexpr DWORD kMessageMapHelp = 0x20066;
inline constexpr DWORD kKYVMapHelp = 0x20067;

class CVoskView : public CScrollView {
  DECLARE_DYNCREATE(CVoskView)
 public:
  CVoskView();
  // Deletes the drag data source; the drop target revokes itself.
  ~CVoskView() override;

  CVoskDoc* GetDocument() const { return static_cast<CVoskDoc*>(m_pDocument); }
  CXObjManager* GetObjManager() const { return &GetDocument()->m_objects; }
  BOOL IsKYVMap() const { return GetDocument()->GetProperties().IsKYVMap(); }

  // Writes the record of view (a default record when there is none) / reads this view's
  // record, placing the frame and scrolling.
  static void SerializeRecord(CArchive& ar, CVoskView* view);
  void Serialize(CArchive& ar) override;

  // With the map file open (the document's load archive), reads the record first; then
  // the scroll sizes and a full repaint.
  void OnInitialUpdate() override;
  // A CXObject hint repaints that object (erasing for hint 0); anything else the whole
  // view with new scroll sizes.
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  // The manager's Draw.
  void OnDraw(CDC* pDC) override;
  // The scroll view's preparation; then MM_ANISOTROPIC with the zoom on the screen, or
  // MM_LOENGLISH's scale with y downwards on a printer (from the page's top-left corner).
  void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;
  // Scroll range = the map's extent, line = half a cell, page = half the client area,
  // all through the zoom.
  void UpdateScrollSizes();

  // --- zoom ---
  // Stores both extents; when either changed, repaints the whole view and answers TRUE.
  BOOL SetZoom(CSize viewport, CSize window);
  // One step of 50, 75, 100 per cent up or down; a beep at the end of the steps; a zoom
  // that is not one of the steps (from an edited map file) is kept and not stepped.
  void ZoomIn();
  void ZoomOut();
  BOOL CanZoomIn() const { return m_viewportExt.cx != kZoomSteps[kZoomCount - 1]; }
  BOOL CanZoomOut() const { return m_viewportExt.cx != kZoomSteps[0]; }
  // A client point in map coordinates.
  void ClientToMap(CPoint& point);

  // --- printing ---
  BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
  // The page grid: the map's extent on the printer in pages across and down.
  void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
  // The page's tile of the map (below the header on the first row).
  void OnPrint(CDC* pDC, CPrintInfo* pInfo) override;
  void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;
  // The map's title and a line under it at the top of page 1; the drawing rectangle's
  // top moves up by what they take.
  virtual void OnPrintHeader(CDC* pDC, CPrintInfo* pInfo);

  // --- clipboard and drag and drop (vviewclip.cpp) ---
  // Answers the move effect while this view's own drag moves the selection (the outline
  // follows the point); none for a point the drag is already at and for every drag that
  // did not start here.
  DROPEFFECT OnDragEnter(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
  DROPEFFECT OnDragOver(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
  void OnDragLeave() override;
  // TRUE only for this view's own drag (the nodes are already in place).
  BOOL OnDrop(COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point) override;
  // Scrolling, also the drop target's auto-scroll: the outline goes, the view scrolls,
  // and the outline comes back under the cursor.
  BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE) override;

  static constexpr int kZoomCount = 3;
  static constexpr int kZoomSteps[kZoomCount] = {50, 75, 100};

  COleDropTarget m_dropTarget;
  COleDataSource* m_pDragSource = nullptr;  // made on the first drag from this view
  CSize m_viewportExt{100, 100};  // the zoom
  CSize m_windowExt{100, 100};
  uint16_t m_popupActive = 0;     // a pop-up menu of this view is open
  uint16_t m_headerHeight = 0;    // printing: what the header takes on the first row
  uint16_t m_pageHeight = 0;      // printing: the printable page, in printer pixels
  uint16_t m_pageWidth = 0;
  uint16_t m_pagesAcross = 0;
  BOOL m_draggingHere = FALSE;    // this view's drag loop runs

 protected:
  void SwitchZoom(int step);

  // Messages and commands (vviewinput.cpp).
  int OnCreate(LPCREATESTRUCT lpcs);
  void OnSize(UINT nType, int cx, int cy);
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnLButtonDblClk(UINT nFlags, CPoint point);
  void OnRButtonDown(UINT nFlags, CPoint point);
  void OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu);
  LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
  LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam);
  // The pop-up menu of an object (none for type 0) at a client point.
  void TrackObjectMenu(CXObject* object, CPoint point);
  void TrackMenu(UINT menuId, int subMenu, CPoint point);

  void OnInformation();
  void OnUpdateInformation(CCmdUI* pCmdUI);
  void OnKYVInformation();
  void OnUpdateKYVInformation(CCmdUI* pCmdUI);
  void OnConnections();
  void OnUpdateConnections(CCmdUI* pCmdUI);
  void OnStatus();
  void OnUpdateStatus(CCmdUI* pCmdUI);
  void OnProperties();
  void OnManageMap();
  void OnUpdateAlways(CCmdUI* pCmdUI);
  void OnZoomIn() { ZoomIn(); }
  void OnUpdateZoomIn(CCmdUI* pCmdUI);
  void OnZoomOut() { ZoomOut(); }
  void OnUpdateZoomOut(CCmdUI* pCmdUI);
  void OnShowRouting();
  void OnUpdateShowRouting(CCmdUI* pCmdUI);
  void OnShowKYV();
  void OnUpdateShowKYV(CCmdUI* pCmdUI);
  void SetRoutingType(uint16_t type);
  // The one selected node, or null when none or several are selected.
  CXNode* SingleSelectedNode() const;

  // Clipboard (vviewclip.cpp).
  void OnEditCopy();
  void OnEditCut();
  void OnEditPaste();
  void OnUpdateEditCopy(CCmdUI* pCmdUI);
  void OnUpdateEditPaste(CCmdUI* pCmdUI);

  DECLARE_MESSAGE_MAP()
};
