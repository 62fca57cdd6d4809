// Drag and drop inside the program: the begin-drag test, the target's notifications,
// the drop effect, timers during the drag, and auto-scroll.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "afxole.h"
#include "testutil.h"
#include "win/user_host.h"

namespace {

// Mouse and key input is queued first; DoDragDrop then reads it in its own loop and returns the
// resulting effect. The view is registered as the drop target and logs what it is told, so a test
// can compare both the log and the effect. Something has to end each drag, a release or Escape, or
// the loop would go on. A virtual clock drives the timers, so no real time has to pass.
CWinApp theApp;

class CDropView : public CScrollView {
 public:
  std::vector<std::string> m_log;
  COleDropTarget m_target;
  // The answer to both enter and over. A drop follows only if the source allows this effect.
  DROPEFFECT m_answer = DROPEFFECT_MOVE;
  int m_scrolls = 0;
  void OnDraw(CDC*) override {}
  DROPEFFECT OnDragEnter(COleDataObject* pData, DWORD, CPoint pt) override {
    m_log.push_back("enter " + std::to_string(pt.x) + "," + std::to_string(pt.y) +
                    (pData->IsDataAvailable(CF_TEXT) ? " text" : ""));
    return m_answer;
  }
  DROPEFFECT OnDragOver(COleDataObject*, DWORD, CPoint pt) override {
    m_log.push_back("over " + std::to_string(pt.x) + "," + std::to_string(pt.y));
    return m_answer;
  }
  void OnDragLeave() override { m_log.push_back("leave"); }
  BOOL OnDrop(COleDataObject* pData, DROPEFFECT effect, CPoint pt) override {
    HGLOBAL h = pData->GetGlobalData(CF_TEXT);
    // GetGlobalData hands the block over to the caller, so the text is copied out before the block
    // is unlocked and freed.
    std::string text = h ? static_cast<const char*>(::GlobalLock(h)) : "";
    if (h) {
      ::GlobalUnlock(h);
      ::GlobalFree(h);
    }
    m_log.push_back("drop " + std::to_string(effect) + " " + std::to_string(pt.x) + "," + std::to_string(pt.y) +
                    " " + text);
    return TRUE;
  }
  BOOL OnScrollBy(CSize size, BOOL bDoScroll) override {
    BOOL b = CScrollView::OnScrollBy(size, bDoScroll);
    // With bDoScroll FALSE the call only asks whether scrolling is possible, so just the real
    // moves count.
    if (bDoScroll && b) ++m_scrolls;
    return b;
  }
};

class CTimerWnd : public CWnd {
 public:
  int m_ticks = 0;
  void OnTimer(UINT) { ++m_ticks; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTimerWnd, CWnd)
  ON_WM_TIMER()
END_MESSAGE_MAP()

class DragDropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestModule();
    WinClockUseVirtual();
    // Messages left by an earlier test would otherwise be read by the drag loop as its own input.
    WinPumpPending();
    ASSERT_TRUE(AfxOleInit());
    // A popup without a border has its client origin at screen 100,100, so screen 170,160 becomes
    // 70,60 in the view.
    ASSERT_TRUE(main.CreateEx(0, AFX_WND, "main", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr));
    theApp.m_pMainWnd = &main;
    ASSERT_TRUE(view.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &main, 1));
    view.SetScrollSizes(MM_TEXT, CSize(1000, 1000));
    ASSERT_TRUE(view.m_target.Register(&view));
    // Five letters and the terminating zero.
    HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE, 6);
    strcpy(static_cast<char*>(::GlobalLock(h)), "nodes");
    ::GlobalUnlock(h);
    // The data source takes over the block, so it is not freed here.
    source.CacheGlobalData(CF_TEXT, h);
  }
  void TearDown() override {
    // The target is a member of the view, which deletes itself with its window, so it has to be
    // revoked before main is destroyed.
    view.m_target.Revoke();
    main.DestroyWindow();
    theApp.m_pMainWnd = nullptr;
    AfxOleTerm();
    WinClockUseReal();
  }
  static void Mouse(UINT msg, int x, int y) { WinInjectMouse(msg, POINT{x, y}); }
  // The press that starts a drag, as the view's button-down handler already took it.
  static void Press(int x, int y) {
    ::SetCursorPos(x, y);
    Mouse(WM_LBUTTONDOWN, x, y);
    MSG msg;
    // Takes the press out of the queue, so DoDragDrop starts with the button down but no press
    // message waiting.
    while (::PeekMessage(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    }
  }
  CWnd main;
  CDropView& view = *new CDropView;  // deletes itself with its window
  COleDataSource source;
};

TEST_F(DragDropTest, ADragMovesToTheTargetAndDrops) {
  Press(150, 150);
  // Right and bottom are exclusive, so this covers 147 to 153, three pixels to each side of the
  // press.
  CRect start(147, 147, 154, 154);
  Mouse(WM_MOUSEMOVE, 151, 151);  // inside the start rectangle: not yet a drag
  Mouse(WM_MOUSEMOVE, 160, 150);  // out of it: the drag starts
  Mouse(WM_MOUSEMOVE, 170, 160);
  Mouse(WM_LBUTTONUP, 170, 160);
  DROPEFFECT effect = source.DoDragDrop(DROPEFFECT_MOVE, &start);
  EXPECT_EQ(effect, DROPEFFECT_MOVE);
  // Enter, at least one over, and the drop; the exact number of overs is left open.
  ASSERT_GE(view.m_log.size(), 3u);
  EXPECT_EQ(view.m_log.front().rfind("enter", 0), 0u);
  EXPECT_NE(view.m_log.front().find("text"), std::string::npos);
  EXPECT_EQ(view.m_log.back(), "drop 2 70,60 nodes");
}

TEST_F(DragDropTest, ReleasingInsideTheStartRectangleIsNoDrag) {
  Press(150, 150);
  CRect start(147, 147, 154, 154);
  Mouse(WM_MOUSEMOVE, 151, 152);
  Mouse(WM_LBUTTONUP, 151, 152);
  EXPECT_EQ(source.DoDragDrop(DROPEFFECT_MOVE, &start), DROPEFFECT_NONE);
  // The target hears nothing until the pointer has left the start rectangle.
  EXPECT_TRUE(view.m_log.empty());
}

TEST_F(DragDropTest, EscapeCancelsAndARefusedEffectDropsNothing) {
  Press(150, 150);
  CRect start(147, 147, 154, 154);
  Mouse(WM_MOUSEMOVE, 170, 150);
  WinInjectKey(WM_KEYDOWN, VK_ESCAPE);
  EXPECT_EQ(source.DoDragDrop(DROPEFFECT_MOVE, &start), DROPEFFECT_NONE);
  EXPECT_EQ(view.m_log.back(), "leave");
  // Releases the key and the button and empties the queue, so the second drag does not begin with
  // input from the first.
  WinInjectKey(WM_KEYUP, VK_ESCAPE);
  Mouse(WM_LBUTTONUP, 170, 150);
  WinPumpPending();

  view.m_log.clear();
  view.m_answer = DROPEFFECT_COPY;  // not among the allowed effects
  Press(150, 150);
  Mouse(WM_MOUSEMOVE, 170, 150);
  Mouse(WM_LBUTTONUP, 170, 150);
  EXPECT_EQ(source.DoDragDrop(DROPEFFECT_MOVE, &start), DROPEFFECT_NONE);
  EXPECT_EQ(view.m_log.back(), "leave");
}

TEST_F(DragDropTest, TimersRunAndTheViewScrollsNearItsBorder) {
  CTimerWnd timer;
  ASSERT_TRUE(timer.CreateEx(0, AFX_WND, "timer", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  ASSERT_NE(timer.SetTimer(1, 100), 0u);
  Press(150, 150);
  CRect start(147, 147, 154, 154);
  // 5 pixels above the bottom edge of the view's client area.
  CRect rc;
  view.GetClientRect(&rc);
  // Static, because the callback in the local struct cannot use an automatic variable of the test.
  static CPoint edge;
  edge = CPoint(rc.Width() / 2, rc.bottom - 5);
  view.ClientToScreen(&edge);
  Mouse(WM_MOUSEMOVE, edge.x, edge.y);
  // Nothing else comes: the drag rests there while the virtual clock runs on, until a
  // timer of the test releases the button.
  struct Ender {
    static void CALLBACK Proc(HWND, UINT, UINT, DWORD) { WinInjectMouse(WM_LBUTTONUP, edge); }
  };
  UINT endTimer = ::SetTimer(nullptr, 0, 1000, &Ender::Proc);
  source.DoDragDrop(DROPEFFECT_MOVE, &start);
  ::KillTimer(nullptr, endTimer);
  // The 100 ms timer comes due about ten times in the 1000 ms before the release; five ticks are
  // enough to show that the drag loop passes timer messages on.
  EXPECT_GE(timer.m_ticks, 5);
  if (HasScrollBars()) {
    EXPECT_GT(view.m_scrolls, 3);
    EXPECT_GT(view.GetScrollPosition().y, 0);
  }
  timer.DestroyWindow();
}

}  // namespace
