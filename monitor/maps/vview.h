// The view of a map in its frame: a scrolling view that maps the map's coordinates with
// a zoom of 50, 75 or 100 per cent and keeps the scroll range equal to the map's extent.
// The drawing, mouse input, commands, zoom commands and printing of the view are the map
// view's own (they build on what is here).
//
// Record of the view in the map file, after the document's own part:
//
//   the frame's record (vframe.h: placement, active byte) | WORD viewport cx, cy |
//   WORD window cx, cy | WORD scroll x, y (map units)
//
// The viewport and window extents are the zoom: (z, z) and (100, 100). A record whose
// extents are not positive is refused (the mapping would divide by them).
#pragma once

#include "monitor/maps/vdoc.h"

class CVoskView : public CScrollView {
  DECLARE_DYNCREATE(CVoskView)
 public:
  CVoskView();

  CVoskDoc* GetDocument() const { return static_cast<CVoskDoc*>(m_pDocument); }
  CXObjManager* GetObjManager() const { return &GetDocument()->m_objects; }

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
  void OnDraw(CDC* pDC) override;
  // The scroll view's preparation; then MM_ANISOTROPIC with the zoom on the screen, or
  // MM_LOENGLISH's scale with y downwards on a printer.
  void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;
  // Scroll range = the map's extent, line = half a cell, page = half the client area,
  // all through the zoom.
  void UpdateScrollSizes();

  CSize m_viewportExt{100, 100};  // the zoom
  CSize m_windowExt{100, 100};
  uint16_t m_popupActive = 0;     // a pop-up menu of this view is open

 protected:
  DECLARE_MESSAGE_MAP()
};
