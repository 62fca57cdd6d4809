// The multiple-document frames: children of a template, their menu and titles,
// activation and the routing of commands to the active child's view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testutil.h"

namespace {

// Gets one line per command that reaches a view, in order of arrival, so the test can compare the
// whole routing at once.
std::vector<std::string> g_log;

CWinApp theApp;

class CMdiDoc : public CDocument {
  DECLARE_DYNCREATE(CMdiDoc)
};
// The template gets only RUNTIME_CLASS values, so documents and views must be creatable by their
// runtime class.
IMPLEMENT_DYNCREATE(CMdiDoc, CDocument)

class CMdiView : public CView {
  DECLARE_DYNCREATE(CMdiView)
 public:
  void OnDraw(CDC*) override {}
  void OnThree() { g_log.push_back("view of " + std::string(GetDocument()->GetTitle())); }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CMdiView, CView)
BEGIN_MESSAGE_MAP(CMdiView, CView)
  ON_COMMAND(ID_TEST_THREE, OnThree)
END_MESSAGE_MAP()

bool HasMdiClient() {
  // An MDICLIENT window takes this structure as its creation parameter: no window menu, and child
  // ids counted from 0xFF00.
  CLIENTCREATESTRUCT ccs{nullptr, 0xFF00};
  HWND h = ::CreateWindowEx(0, "MDICLIENT", nullptr, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, &ccs);
  if (h != nullptr) ::DestroyWindow(h);
  return h != nullptr;
}

TEST(MdiTest, ChildrenOfATemplateShowItsMenuAndTakeTheCommands) {
  UseTestModule();
  if (!HasMdiClient()) GTEST_SKIP() << "the window system has no MDI client yet";
  g_log.clear();
  auto* pFrame = new CMDIFrameWnd;
  ASSERT_TRUE(pFrame->LoadFrame(IDR_MAIN));
  theApp.m_pMainWnd = pFrame;
  pFrame->ShowWindow(SW_SHOW);
  // Kept from before the first child exists, because an active child swaps in the template's
  // shared menu; the end of the test compares against it.
  HMENU hFrameMenu = ::GetMenu(pFrame->m_hWnd);
  auto* pTemplate = new CMultiDocTemplate(IDR_DOC, RUNTIME_CLASS(CMdiDoc), RUNTIME_CLASS(CMDIChildWnd),
                                          RUNTIME_CLASS(CMdiView));
  theApp.AddDocTemplate(pTemplate);

  // A null path makes a new, untitled document. Its title is the "Doc " part of the IDR_DOC string
  // plus a running number, hence "Doc 1" and then "Doc 2".
  CDocument* pDoc1 = pTemplate->OpenDocumentFile(nullptr);
  CDocument* pDoc2 = pTemplate->OpenDocumentFile(nullptr);
  ASSERT_NE(pDoc1, nullptr);
  ASSERT_NE(pDoc2, nullptr);
  EXPECT_EQ(pDoc1->GetTitle(), "Doc 1");
  EXPECT_EQ(pDoc2->GetTitle(), "Doc 2");

  CMDIChildWnd* pActive = pFrame->MDIGetActive();
  ASSERT_NE(pActive, nullptr);
  EXPECT_EQ(pActive->GetActiveDocument(), pDoc2);
  EXPECT_EQ(::GetMenu(pFrame->m_hWnd), pTemplate->m_hMenuShared);
  CString title;
  pActive->GetWindowText(title);
  EXPECT_EQ(title, "Doc 2");

  // The command goes to the frame, not to a view. Doc 2 is active and logs first; after
  // MDIActivate the same command lands in Doc 1's view.
  pFrame->SendMessage(WM_COMMAND, ID_TEST_THREE, 0);
  POSITION pos = pDoc1->GetFirstViewPosition();
  CFrameWnd* pFirst = pDoc1->GetNextView(pos)->GetParentFrame();
  pFrame->MDIActivate(pFirst);
  pFrame->SendMessage(WM_COMMAND, ID_TEST_THREE, 0);
  EXPECT_EQ(g_log, std::vector<std::string>({"view of Doc 2", "view of Doc 1"}));

  pFrame->MDICascade();
  pFrame->MDITile(MDITILE_HORIZONTAL);

  // Closing both documents brings the frame's own menu back.
  pDoc1->OnCloseDocument();
  pDoc2->OnCloseDocument();
  EXPECT_EQ(pFrame->MDIGetActive(), nullptr);
  EXPECT_EQ(::GetMenu(pFrame->m_hWnd), hFrameMenu);
  pFrame->DestroyWindow();
  theApp.DeleteDocTemplates();
}

}  // namespace
