// The scroll view: scroll sizes, positions, the viewport offset of OnPrepareDC, and the
// owner-draw calls of menus and list boxes reaching their objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testutil.h"

namespace {

CWinApp theApp;

class CMapView : public CScrollView {
 public:
  void OnDraw(CDC*) override {}
};

TEST(ScrollViewTest, PositionsAndTheViewportOffset) {
  UseTestModule();
  if (!HasScrollBars()) GTEST_SKIP() << "the window system has no scroll bars yet";
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AFX_WND, "parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
  auto* pView = new CMapView;  // deletes itself with its window
  ASSERT_TRUE(pView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &parent, 1));
  pView->SetScrollSizes(MM_TEXT, CSize(1000, 800), CSize(100, 100), CSize(10, 10));
  EXPECT_EQ(pView->GetScrollPosition(), CPoint(0, 0));

  pView->ScrollToPosition(CPoint(250, 120));
  EXPECT_EQ(pView->GetScrollPosition(), CPoint(250, 120));
  // Past the end: as far as the range goes.
  pView->ScrollToPosition(CPoint(5000, 5000));
  CPoint end = pView->GetScrollPosition();
  CRect rc;
  pView->GetClientRect(&rc);
  EXPECT_EQ(end, CPoint(1000 - rc.Width(), 800 - rc.Height()));

  // A line and a page step, and no step beyond the start.
  pView->ScrollToPosition(CPoint(0, 0));
  EXPECT_TRUE(pView->OnScroll(MAKEWORD(SB_LINEDOWN, SB_PAGEDOWN), 0));
  EXPECT_EQ(pView->GetScrollPosition(), CPoint(10, 100));
  EXPECT_TRUE(pView->OnScroll(MAKEWORD(SB_LINEUP, 0xFF), 0));
  EXPECT_FALSE(pView->OnScroll(MAKEWORD(SB_LINEUP, 0xFF), 0));

  // Drawing starts at the scroll position: the viewport moves by it.
  CClientDC dc(pView);
  pView->OnPrepareDC(&dc);
  CPoint p(0, 100);
  dc.LPtoDP(&p);
  EXPECT_EQ(p, CPoint(0, 0));
  parent.DestroyWindow();
}

class COwnerMenu : public CMenu {
 public:
  std::vector<UINT> m_drawn;
  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override { m_drawn.push_back(lpDIS->itemID); }
};

class COwnerList : public CListBox {
 public:
  std::vector<UINT> m_drawn;
  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override { m_drawn.push_back(lpDIS->itemID); }
};

TEST(OwnerDrawTest, DrawCallsReachTheMenuAndTheListBoxObjects) {
  UseTestModule();
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, AFX_WND, "owner", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr));
  COwnerMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendMenu(MF_OWNERDRAW, 32915, reinterpret_cast<LPCSTR>(1));
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_MENU;
  dis.itemID = 32915;
  dis.hwndItem = reinterpret_cast<HWND>(menu.m_hMenu);
  owner.SendMessage(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
  EXPECT_EQ(menu.m_drawn, std::vector<UINT>({32915}));

  if (HasControls()) {
    COwnerList list;
    ASSERT_TRUE(list.Create(LBS_OWNERDRAWFIXED | WS_VISIBLE, CRect(0, 0, 100, 50), &owner, 156));
    DRAWITEMSTRUCT ldis{};
    ldis.CtlType = ODT_LISTBOX;
    ldis.CtlID = 156;
    ldis.itemID = 3;
    ldis.hwndItem = list.m_hWnd;
    owner.SendMessage(WM_DRAWITEM, 156, reinterpret_cast<LPARAM>(&ldis));
    EXPECT_EQ(list.m_drawn, std::vector<UINT>({3}));
  }
  owner.DestroyWindow();
}

}  // namespace
