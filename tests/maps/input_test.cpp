// The map view's input: clicks and their selection rules, dragging with the outline, the
// pop-up menus of each object type, the commands' states and texts, help.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "monitor/maps/vframe.h"
#include "monitor/resource.h"
#include "viewtest.h"
#include "win/user_host.h"

namespace {

class MapInputTest : public MapViewFixture {
 protected:
  void SetUp() override {
    MapViewFixture::SetUp();
    m_doc = SmallMap();
    m_view = m_doc->GetFirstView();
    m_objects = &m_doc->m_objects;
    h_.Pump();
  }
  // A click at a map point of the view (100 %, not scrolled), with keys held.
  void Press(CPoint map, const std::vector<UINT>& keys, bool right) {
    for (UINT k : keys) WinInjectKey(WM_KEYDOWN, k);
    const CPoint p = Client(m_view, map);
    if (right)
      h_.RightClick(m_view->m_hWnd, p.x, p.y);
    else
      h_.Click(m_view->m_hWnd, p.x, p.y);
    for (UINT k : keys) WinInjectKey(WM_KEYUP, k);
    h_.Pump();
  }
  void Click(CPoint map, std::vector<UINT> keys = {}) { Press(map, keys, false); }
  void RightClick(CPoint map, std::vector<UINT> keys = {}) { Press(map, keys, true); }
  POINT Screen(CPoint map) {
    CPoint p = Client(m_view, map);
    ClientToScreen(m_view->m_hWnd, &p);
    return p;
  }
  CXNode* Node(DWORD id) { return m_objects->FindById(id); }
  std::vector<DWORD> Selection() {
    std::vector<DWORD> ids;
    for (POSITION pos = m_objects->m_selection.GetHeadPosition(); pos;)
      ids.push_back(static_cast<CXNode*>(m_objects->m_selection.GetNext(pos))->GetNodeId());
    return ids;
  }
  static CPoint Centre(CXNode* node) { return node->GetRect().CenterPoint(); }

  CVoskDoc* m_doc = nullptr;
  CVoskView* m_view = nullptr;
  CXObjManager* m_objects = nullptr;
};

// A menu's items: text, "-" for a grayed one after the text.
std::vector<std::string> Items(HMENU menu) {
  std::vector<std::string> out;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char text[128] = "";
    GetMenuString(menu, i, text, sizeof text, MF_BYPOSITION);
    const UINT state = GetMenuState(menu, i, MF_BYPOSITION);
    out.push_back(std::string(text) + (state & MF_GRAYED ? " -" : "") + (state & MF_CHECKED ? " +" : ""));
  }
  return out;
}

TEST_F(MapInputTest, ClicksSelectNodesAndConnections) {
  const CPoint arnholt = Centre(Node(11)), brisford = Centre(Node(12));
  m_doc->SetAlerted(TRUE);
  m_doc->SetModifiedFlag(FALSE);
  Click(arnholt);
  EXPECT_FALSE(m_doc->IsAlerted());
  EXPECT_EQ(Selection(), (std::vector<DWORD>{11}));
  EXPECT_FALSE(m_doc->IsModified());  // pressed and released without moving
  Click(brisford, {VK_CONTROL});
  EXPECT_EQ(Selection(), (std::vector<DWORD>{11, 12}));
  Click(Centre(m_group), {VK_SHIFT});
  EXPECT_EQ(Selection().size(), 3u);
  // A plain click on a node of the selection selects it alone.
  Click(brisford);
  EXPECT_EQ(Selection(), (std::vector<DWORD>{12}));
  EXPECT_FALSE(Node(11)->IsSelected());
  // Connections by their halves: the half nearer the first end is the first.
  CXRouterConn* conn = m_objects->FindConnection(11, 12);
  Click(CPoint(conn->m_start.x + 10, conn->m_start.y));
  EXPECT_EQ(m_objects->m_pSelectedConnection, conn);
  EXPECT_TRUE(conn->m_firstHalf);
  EXPECT_TRUE(Selection().empty());
  Click(CPoint(conn->m_end.x - 10, conn->m_end.y + 3));
  EXPECT_FALSE(conn->m_firstHalf);
  // Empty space clears everything, the connection too.
  Click(CPoint(350, 250));
  EXPECT_EQ(m_objects->m_pSelectedConnection, nullptr);
  EXPECT_FALSE(conn->IsSelected());
  Click(arnholt);
  Click(CPoint(350, 250));
  EXPECT_TRUE(Selection().empty());
}

TEST_F(MapInputTest, ADragMovesTheOutlineThenTheNodesAndIsKeptThroughDeleteAndUndo) {
  Click(Centre(Node(11)));
  Click(Centre(Node(12)), {VK_CONTROL});
  m_doc->SetModifiedFlag(FALSE);
  const CPoint from1 = Node(11)->m_position, from2 = Node(12)->m_position;
  const CSize delta(40, 60);
  const CPoint grab = Centre(Node(12));
  CXRouterConn* conn = m_objects->FindConnection(12, m_group->GetNodeId());
  const CPoint startBefore = conn->m_start;
  // The button goes down on Brisford and the mouse moves; while the drag runs, a timer
  // of the test looks at the screen and lets the button go.
  struct Drag {
    MapInputTest* test;
    POINT to;
    int ticks = 0;
    std::function<void()> look;
  } drag{this, Screen(grab + delta), 0, {}};
  h_.Advance(2000);  // not a double-click
  h_.InjectScreen(WM_LBUTTONDOWN, Screen(grab));
  h_.InjectScreen(WM_MOUSEMOVE, Screen(grab + CSize(10, 10)));
  static Drag* running;
  running = &drag;
  drag.look = [&] {
    // The outline (inverted dots) where the nodes go; the icons where they were.
    const CRect target(from2 + delta, CSize(33, 33));
    int dots = 0;
    for (int x = target.left; x < target.right; ++x)
      dots += WinHarness::Pixel(m_view->m_hWnd, x, target.top) == RGB(0, 0, 0);
    EXPECT_GT(dots, 8);
    int yellow = 0, moved = 0;
    for (int y = 0; y < 33; ++y)
      for (int x = 0; x < 33; ++x) {
        yellow += WinHarness::Pixel(m_view->m_hWnd, from2.x + x, from2.y + y) == RGB(255, 255, 0);
        moved += WinHarness::Pixel(m_view->m_hWnd, target.left + x, target.top + y) == RGB(255, 255, 0);
      }
    EXPECT_GT(yellow, 100);  // Brisford's walls: a warning
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(Node(12)->m_position, from2 + delta);  // moved already, drawn at its start
    EXPECT_TRUE(m_objects->IsDragging());
  };
  const UINT_PTR timer = SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT id, DWORD) {
    if (++running->ticks == 1) {
      WinInjectMouse(WM_MOUSEMOVE, running->to);
      return;
    }
    KillTimer(nullptr, id);
    running->look();
    WinInjectMouse(WM_LBUTTONUP, running->to);
  });
  ASSERT_NE(timer, 0u);
  h_.Pump();
  EXPECT_EQ(drag.ticks, 2);
  EXPECT_FALSE(m_objects->IsDragging());
  EXPECT_EQ(Node(11)->m_position, from1 + delta);
  EXPECT_EQ(Node(12)->m_position, from2 + delta);
  EXPECT_TRUE(m_doc->IsModified());
  EXPECT_NE(conn->m_start, startBefore);  // the line follows its end
  EXPECT_EQ(Selection(), (std::vector<DWORD>{11, 12}));
  // Moving is not an undoable change; the moved nodes come back from a delete where they
  // landed.
  EXPECT_EQ(m_doc->m_undo.GetCount(), 0);
  h_.Command(m_view->m_hWnd, ID_MAP_DELETE);
  EXPECT_EQ(Node(11), nullptr);
  h_.Command(m_view->m_hWnd, ID_EDIT_UNDO);
  ASSERT_NE(Node(11), nullptr);
  EXPECT_EQ(Node(11)->m_position, from1 + delta);
  EXPECT_EQ(Node(12)->m_position, from2 + delta);
}

TEST_F(MapInputTest, EachKindOfObjectHasItsPopUpMenu) {
  m_data.AddObject(16, 3, "Fax queue");
  m_data.AddObject(17, 31, "X400-GW-1");
  m_data.AddObject(18, 32, "Arnholt~DYRNAGT");
  Put(m_doc, 16, CPoint(100, 200));
  Put(m_doc, 17, CPoint(180, 200));
  Put(m_doc, 18, CPoint(260, 200));
  h_.Pump();
  std::vector<std::string> shown;
  h_.OnModal([&](HWND modal, const std::string& kind) {
    if (kind == "menu") shown = Items(WinPopupMenuOf(modal));
  });
  CXRouterConn* conn = m_objects->FindConnection(11, 12);
  const struct {
    CPoint at;
    std::vector<std::string> items;
  } cases[] = {
      {Centre(Node(11)),
       {"Post Office Information (Arnholt)...", "KYV Information...", "Notification Status...", "Delete"}},
      {Centre(m_group), {"Status... -", "Rename... -", "Collapse -", "Expand -", "Delete"}},
      {CPoint(conn->m_start.x + 10, conn->m_start.y),
       {"Queue Information (Arnholt to Brisford)...", "Connections (Arnholt <--> Brisford)... -",
        "Notification Status..."}},
      {Centre(Node(13)), {"Delete"}},
      {Centre(Node(16)), {"Notification Status...", "Delete"}},
      {Centre(Node(17)), {"Notification Status...", "Delete"}},
      {Centre(Node(18)), {"Notification Status... -", "Delete"}},  // the agent has no status
      {CPoint(380, 250),
       {"Show Message Routing +", "Show KYV Messages", "Properties...", "Manage Map...", "Zoom In -", "Zoom Out",
        "Select All", "Close", "Delete Map", "Print..."}},
  };
  for (const auto& c : cases) {
    shown.clear();
    RightClick(c.at);
    EXPECT_EQ(shown, c.items) << c.at.x << "," << c.at.y;
    EXPECT_EQ(m_view->m_popupActive, 0);
  }
  // The click selects what it hits alone, with Ctrl or Shift in addition; empty space
  // leaves the selection as it is.
  RightClick(Centre(Node(11)));
  RightClick(Centre(Node(12)), {VK_CONTROL});
  EXPECT_EQ(Selection(), (std::vector<DWORD>{11, 12}));
  RightClick(CPoint(380, 250));
  EXPECT_EQ(Selection(), (std::vector<DWORD>{11, 12}));
  RightClick(Centre(Node(13)));
  EXPECT_EQ(Selection(), (std::vector<DWORD>{13}));
}

TEST_F(MapInputTest, TheObjectMenuNamesTheSelectionAndEnablesWhatItCanShow) {
  h_.Pump();  // the map's menu on the main window
  HMENU bar = GetMenu(m_main->m_hWnd);
  HMENU object = GetSubMenu(bar, 3);
  ASSERT_NE(object, nullptr);
  auto shown = [&] {
    m_main->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(object), MAKELPARAM(3, FALSE));
    return Items(object);
  };
  EXPECT_EQ(shown(), (std::vector<std::string>{"&Information...\tCtrl+I -", "K&YV Information...\tCtrl+D -",
                                               "C&onnections...\tCtrl+O -", "Notific&ation Status...\tCtrl+A -"}));
  Click(Centre(Node(11)));
  EXPECT_EQ(shown(), (std::vector<std::string>{"Post Office &Information (Arnholt)...\tCtrl+I",
                                               "K&YV Information...\tCtrl+D", "C&onnections...\tCtrl+O -",
                                               "Notific&ation Status...\tCtrl+A"}));
  // The second half of a connection names its ends the other way round; Connections
  // needs bit 0 of that direction's routing flags, Information bit 2.
  CXRouterConn* conn = m_objects->FindConnection(11, 12);
  conn->m_routing[1] = 1;
  Click(CPoint(conn->m_end.x - 10, conn->m_end.y));
  EXPECT_EQ(shown(), (std::vector<std::string>{"Queue &Information (Brisford to Arnholt)...\tCtrl+I -",
                                               "K&YV Information...\tCtrl+D -",
                                               "C&onnections (Brisford <--> Arnholt)...\tCtrl+O",
                                               "Notific&ation Status...\tCtrl+A"}));
  // A connection drawn to a collapsed group has no information of its own: beep.
  CXRouterConn* toGroup = m_objects->FindConnection(12, m_group->GetNodeId());
  Click(CPoint((toGroup->m_start.x + toGroup->m_end.x) / 2, (toGroup->m_start.y + toGroup->m_end.y) / 2));
  ASSERT_EQ(m_objects->m_pSelectedConnection, toGroup);
  EXPECT_EQ(shown()[0], "Queue &Information (Brisford to Dunmere)...\tCtrl+I -");
  // Disabled commands do not run from menus and keys; the handlers themselves (a
  // double-click runs Information) beep.
  const int beeps = WinBeepCount();
  h_.Command(m_view->m_hWnd, ID_OBJECT_INFORMATION);
  EXPECT_EQ(WinBeepCount(), beeps);
  m_view->OnCmdMsg(ID_OBJECT_INFORMATION, CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(WinBeepCount(), beeps + 1);
  // A lone group: no status.
  Click(Centre(m_group));
  EXPECT_EQ(shown()[3], "Notific&ation Status...\tCtrl+A -");
  m_view->OnCmdMsg(ID_OBJECT_STATUS, CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(WinBeepCount(), beeps + 2);
  // A mobile user has no information.
  h_.Advance(2000);
  const CPoint mobile = Client(m_view, Centre(Node(13)));
  h_.DoubleClick(m_view->m_hWnd, mobile.x, mobile.y);
  EXPECT_EQ(WinBeepCount(), beeps + 3);
}

TEST_F(MapInputTest, TheMapCommandsAndTheViewsHelp) {
  // Switching the kind of map repaints but is not a change of the map.
  m_doc->SetModifiedFlag(FALSE);
  h_.Command(m_view->m_hWnd, ID_MAP_SHOW_KYV);
  EXPECT_TRUE(m_doc->GetProperties().IsKYVMap());
  EXPECT_FALSE(m_doc->IsModified());
  WinClearHelpCalls();
  m_view->SendMessage(WM_COMMANDHELP, 0, 0);
  EXPECT_EQ(m_view->SendMessage(WM_HELPHITTEST, 0, 0), static_cast<LRESULT>(kKYVMapHelp));
  h_.Command(m_view->m_hWnd, ID_MAP_SHOW_ROUTING);
  m_view->SendMessage(WM_COMMANDHELP, 0, 0);
  m_view->SendMessage(WM_COMMANDHELP, 0, 1234);
  EXPECT_EQ(m_view->SendMessage(WM_HELPHITTEST, 0, 0), static_cast<LRESULT>(kMessageMapHelp));
  const auto& calls = WinHelpCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].data, kKYVMapHelp);
  EXPECT_EQ(calls[1].data, kMessageMapHelp);
  EXPECT_EQ(calls[2].data, 1234u);
  EXPECT_EQ(calls[0].command, static_cast<UINT>(HELP_CONTEXT));
  // Properties edits a copy, which the map takes on OK (its title follows the name).
  WinSetAnswers({"dialog 113 103=\"Renamed\" -107 OK"});
  h_.Command(m_view->m_hWnd, ID_MAP_PROPERTIES);
  EXPECT_EQ(m_doc->GetTitle(), "Renamed");
  EXPECT_EQ(m_doc->GetProperties().m_showQueueCounts, 0);
  WinSetAnswers({"dialog 113 103=\"Again\" Cancel", "dialog 114 Cancel"});
  h_.Command(m_view->m_hWnd, ID_MAP_PROPERTIES);
  EXPECT_EQ(m_doc->GetTitle(), "Renamed");
  h_.Command(m_view->m_hWnd, ID_MAP_MANAGE);
  EXPECT_NE(std::find(WinHeadlessLines().begin(), WinHeadlessLines().end(),
                      "dialog 114 \"Manage Map\" answered: Cancel"),
            WinHeadlessLines().end());
  // Close (which menus send to the map window) minimises it.
  h_.Command(m_view->GetParentFrame()->m_hWnd, ID_MAP_CLOSE);
  EXPECT_TRUE(m_view->GetParentFrame()->IsIconic());
}

}  // namespace
