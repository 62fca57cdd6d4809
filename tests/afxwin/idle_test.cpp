// The application's message loop: the idle count restarts after every message, and the
// loop ends with the main window.
#include <gtest/gtest.h>

#include <vector>

#include "testutil.h"

namespace {

class CIdleApp : public CWinApp {
 public:
  std::vector<LONG> m_counts;
  int m_rounds = 0;
  BOOL OnIdle(LONG lCount) override {
    CWinApp::OnIdle(lCount);
    m_counts.push_back(lCount);
    if (lCount == 3 && m_rounds == 0) {
      ++m_rounds;
      m_pMainWnd->PostMessage(WM_USER);  // a message: the count starts again
    } else if (lCount == 5) {
      m_pMainWnd->DestroyWindow();  // the end of the main window ends the loop
    }
    return lCount < 5;
  }
};

CIdleApp theApp;

TEST(IdleTest, TheCountRestartsAfterEveryMessage) {
  UseTestModule();
  auto* pFrame = new CFrameWnd;  // deletes itself with its window
  ASSERT_TRUE(pFrame->Create(nullptr, "Idle"));
  theApp.m_pMainWnd = pFrame;
  pFrame->ShowWindow(SW_SHOW);
  // Messages that are there at the start go first.
  while (::PeekMessage(&theApp.m_msgCur, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessage(&theApp.m_msgCur);
  theApp.Run();
  std::vector<LONG> expected = {0, 1, 2, 3, 0, 1, 2, 3, 4, 5};
  // Painting or other messages between may add restarts; the pattern ends the same way.
  ASSERT_GE(theApp.m_counts.size(), expected.size());
  std::vector<LONG> tail(theApp.m_counts.end() - 6, theApp.m_counts.end());
  EXPECT_EQ(tail, std::vector<LONG>({0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(theApp.m_pMainWnd, nullptr);
}

}  // namespace
