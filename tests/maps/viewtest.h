// The map view's tests: a map window with a small map, its objects from the statistics
// double, placed by hand.
//
//   Arnholt (11, PO)  (20, 10)  ----  Brisford (12, PO, warning)  (200, 10)
//        |                                    |
//   Mobile Calder (13, error)  (20, 140)       Group (collapsed: Dunmere 14, Elsworth 15)
//
// Connections: Arnholt-Brisford (normal / error), Arnholt-Mobile Calder (warning both),
// Brisford-Dunmere (normal, shown at the group).
#pragma once

#include "maptest.h"
#include "monitor/maps/vview.h"
#include "win/harness.h"

class MapViewFixture : public MapWindowTest {
 protected:
  void SetUp() override {
    MapWindowTest::SetUp();
    m_data.AddObject(11, 0, "Arnholt");
    m_data.AddObject(12, 0, "Brisford", 1);
    m_data.AddObject(13, 20, "Mobile Calder", 2);
    m_data.AddObject(14, 0, "Dunmere");
    m_data.AddObject(15, 0, "Elsworth");
    m_data.AddConnection(11, 12, 0, 2);
    m_data.AddConnection(11, 13, 1, 1);
    m_data.AddConnection(12, 14, 0, 0);
  }
  // A node of the double's entry id at a place of the map.
  CXNode* Put(CVoskDoc* doc, DWORD id, CPoint at) { return doc->m_objects.CreateFromRecord(m_data.Object(id), &at); }
  // The small map in a window large enough to show it whole at 100 %.
  CVoskDoc* SmallMap() {
    CVoskDoc* doc = NewMap("Small");
    Place(doc->GetFirstView()->GetParentFrame()->m_hWnd, RECT{0, 0, 420, 300});
    Put(doc, 11, CPoint(20, 10));
    Put(doc, 12, CPoint(200, 10));
    Put(doc, 13, CPoint(20, 140));
    Put(doc, 14, CPoint(200, 140));
    Put(doc, 15, CPoint(300, 140));
    CXObjManager& m = doc->m_objects;
    m.Select(m.FindById(14), FALSE);
    m.Select(m.FindById(15), TRUE);
    doc->CreateGroup("Group");
    m_group = m.m_selection.IsEmpty() ? nullptr : static_cast<CXNode*>(m.m_selection.GetHead());
    m.DeselectAll();
    h_.Pump();
    return doc;
  }
  // A client point of the view at a map point (100 %, not scrolled).
  static CPoint Client(CVoskView* view, CPoint map) {
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    dc.LPtoDP(&map);
    return map;
  }

  WinHarness h_;
  CXNode* m_group = nullptr;
};
