// Command routing (view, document, template, frame, application), update handlers and
// the window message maps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testutil.h"

namespace {

// Handlers of an application, a document, a view and a frame add a word to one shared log, so a
// test can send a command id to the frame and read back who answered and in what order. The same
// classes serve the checks of update handlers, view hints and document lifetime. A second group
// sends window messages to a window with a log of its own and compares the unpacked arguments. The
// shared log is global, so it has to be cleared before each routed command.
std::vector<std::string> g_log;

// Ids mapped by one class show that the route reaches it; ids mapped by several show the order,
// since each class logs a different word.
enum : UINT {
  ID_VIEW_ONLY = 41001,
  ID_DOC_ONLY = 41002,
  ID_FRAME_ONLY = 41003,
  ID_APP_ONLY = 41004,
  ID_ALL = 41005,      // handled everywhere: the view wins
  ID_DOC_FRAME = 41006,  // document and frame: the document wins
  ID_PASS = 41007,     // the view's ON_COMMAND_EX answers FALSE: on to the document
  ID_RANGE_FIRST = 41100,
  ID_RANGE_LAST = 41109,
  ID_UPDATE_ONLY = 41200,  // an update handler but no command handler
  ID_CONTINUE = 41201,     // the view's update handler continues the routing
};

class CTestApp : public CWinApp {
 public:
  void OnAppOnly() { g_log.push_back("app"); }
  void OnAll() { g_log.push_back("app"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
  ON_COMMAND(ID_APP_ONLY, OnAppOnly)
  ON_COMMAND(ID_ALL, OnAll)
END_MESSAGE_MAP()

CTestApp theApp;

class CTestDoc : public CDocument {
  DECLARE_DYNCREATE(CTestDoc)
 public:
  void OnDocOnly() { g_log.push_back("doc"); }
  void OnAll() { g_log.push_back("doc"); }
  void OnPass() { g_log.push_back("doc"); }
  void OnUpdateContinue(CCmdUI* pCmdUI) { pCmdUI->SetText("from the document"); }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CTestDoc, CDocument)
BEGIN_MESSAGE_MAP(CTestDoc, CDocument)
  ON_COMMAND(ID_DOC_ONLY, OnDocOnly)
  ON_COMMAND(ID_ALL, OnAll)
  ON_COMMAND(ID_DOC_FRAME, OnAll)
  ON_COMMAND(ID_PASS, OnPass)
  ON_UPDATE_COMMAND_UI(ID_CONTINUE, OnUpdateContinue)
END_MESSAGE_MAP()

class CTestView : public CView {
  DECLARE_DYNCREATE(CTestView)
 public:
  void OnDraw(CDC*) override {}
  void OnViewOnly() { g_log.push_back("view"); }
  void OnAll() { g_log.push_back("view"); }
  // Logs first and then declines. The FALSE sends the routing on, so ID_PASS leaves "view-ex,doc"
  // in the log.
  BOOL OnPass(UINT) {
    g_log.push_back("view-ex");
    return FALSE;
  }
  // One handler serves 41100 to 41109 and gets the actual id, so ID_RANGE_FIRST + 4 logs "range
  // 41104".
  void OnRange(UINT nID) { g_log.push_back("range " + std::to_string(nID)); }
  void OnUpdateOnly(CCmdUI* pCmdUI) { pCmdUI->SetCheck(1); }
  void OnUpdateContinue(CCmdUI* pCmdUI) { pCmdUI->ContinueRouting(); }
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override {
    m_hints.push_back({pSender, lHint, pHint});
  }
  // The pointers are kept for comparison only and own nothing.
  struct Hint {
    CView* sender;
    LPARAM hint;
    CObject* object;
  };
  std::vector<Hint> m_hints;
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CTestView, CView)
BEGIN_MESSAGE_MAP(CTestView, CView)
  ON_COMMAND(ID_VIEW_ONLY, OnViewOnly)
  ON_COMMAND(ID_ALL, OnAll)
  ON_COMMAND_EX(ID_PASS, OnPass)
  ON_COMMAND_RANGE(ID_RANGE_FIRST, ID_RANGE_LAST, OnRange)
  ON_UPDATE_COMMAND_UI(ID_UPDATE_ONLY, OnUpdateOnly)
  ON_UPDATE_COMMAND_UI(ID_CONTINUE, OnUpdateContinue)
END_MESSAGE_MAP()

class CTestFrame : public CFrameWnd {
 public:
  void OnFrameOnly() { g_log.push_back("frame"); }
  void OnAll() { g_log.push_back("frame"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
  ON_COMMAND(ID_FRAME_ONLY, OnFrameOnly)
  ON_COMMAND(ID_ALL, OnAll)
  ON_COMMAND(ID_DOC_FRAME, OnAll)
END_MESSAGE_MAP()

// A command user interface that records what the handlers asked for.
struct CRecordCmdUI : public CCmdUI {
  // -1 means that nobody has set the state, which tells it apart from an explicit 0 or 1.
  int enabled = -1;
  int checked = -1;
  std::string text;
  void Enable(BOOL bOn) override {
    enabled = bOn;
    // DoUpdate uses this flag to learn whether a handler has already chosen the state. As the
    // override replaces the base method, it has to set the flag itself, or the disable rule would
    // overrule the handler.
    m_bEnableChanged = TRUE;
  }
  void SetCheck(int n) override { checked = n; }
  void SetText(LPCSTR s) override { text = s; }
};

// A view and its document in a frame, without windows: routing needs none.
class RoutingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestModule();
    g_log.clear();
    // The document is a member of the fixture, so it must not delete itself when TearDown removes
    // its last view.
    doc.m_bAutoDelete = FALSE;
    doc.AddView(&view);
    // Commands enter at the frame, which reaches the view, and through it the document, by way of
    // its active view.
    frame.SetActiveView(&view, FALSE);
  }
  void TearDown() override {
    // The frame lets go of the view before the document does, so neither still points to it when
    // the fixture's members are destroyed.
    frame.SetActiveView(nullptr, FALSE);
    doc.RemoveView(&view);
  }
  // Returns the log entries of one command joined by commas. If nobody handles it, the result is
  // "unhandled:" plus whatever was logged on the way, so a handler that ran but declined still
  // shows.
  std::string Route(UINT nID) {
    g_log.clear();
    // With no handler info asked for, OnCmdMsg runs the handler instead of only looking it up.
    BOOL handled = frame.OnCmdMsg(nID, CN_COMMAND, nullptr, nullptr);
    std::string s;
    for (auto& e : g_log) s += (s.empty() ? "" : ",") + e;
    return handled ? s : "unhandled:" + s;
  }
  CTestDoc doc;
  CTestView view;
  CTestFrame frame;
};

TEST_F(RoutingTest, CommandsGoToTheFirstTargetOnTheRoute) {
  struct Case {
    UINT id;
    const char* expected;
  } cases[] = {
      {ID_VIEW_ONLY, "view"},   {ID_DOC_ONLY, "doc"},  {ID_FRAME_ONLY, "frame"}, {ID_APP_ONLY, "app"},
      {ID_ALL, "view"},         {ID_DOC_FRAME, "doc"}, {ID_PASS, "view-ex,doc"}, {ID_TEST_NONE, "unhandled:"},
      {ID_RANGE_FIRST + 4, "range 41104"},
  };
  // The whole string has to match, so a row also fails when a second target runs: ID_ALL has a
  // handler in all four classes, yet only "view" may appear.
  for (const Case& c : cases) EXPECT_EQ(Route(c.id), c.expected) << c.id;
}

// DoUpdate's result says whether an update handler ran, not whether the item ends up enabled:
// ID_APP_ONLY gives FALSE and is enabled, ID_UPDATE_ONLY gives TRUE and is grayed.
TEST_F(RoutingTest, UpdateHandlersAndTheDisableRule) {
  // An update handler decides; without one, an item is enabled exactly when a command
  // handler exists somewhere on the route.
  CRecordCmdUI withUpdate;
  withUpdate.m_nID = ID_UPDATE_ONLY;
  EXPECT_TRUE(withUpdate.DoUpdate(&frame, TRUE));
  EXPECT_EQ(withUpdate.checked, 1);
  EXPECT_EQ(withUpdate.enabled, 0);  // no command handler: grayed all the same

  CRecordCmdUI handled;
  handled.m_nID = ID_APP_ONLY;
  EXPECT_FALSE(handled.DoUpdate(&frame, TRUE));
  EXPECT_EQ(handled.enabled, 1);

  CRecordCmdUI nobody;
  nobody.m_nID = ID_TEST_NONE;
  nobody.DoUpdate(&frame, TRUE);
  EXPECT_EQ(nobody.enabled, 0);

  // File Exit is the application's own command: enabled without a mapping of the program.
  CRecordCmdUI exit;
  exit.m_nID = ID_APP_EXIT;
  exit.DoUpdate(&frame, TRUE);
  EXPECT_EQ(exit.enabled, 1);

  CRecordCmdUI noDisable;
  noDisable.m_nID = ID_TEST_NONE;
  // With the disable rule off and no handler on the route, Enable is not called and the initial -1
  // survives.
  noDisable.DoUpdate(&frame, FALSE);
  EXPECT_EQ(noDisable.enabled, -1);

  // ContinueRouting in the view lets the document's handler answer too.
  CRecordCmdUI cont;
  cont.m_nID = ID_CONTINUE;
  EXPECT_TRUE(cont.DoUpdate(&frame, FALSE));
  EXPECT_EQ(cont.text, "from the document");
}

TEST_F(RoutingTest, UpdateAllViewsPassesTheHintToEveryViewButTheSender) {
  CTestView second;
  doc.AddView(&second);
  // Only the address is compared, so any CObject can serve as the hint.
  CObject* hint = &doc;
  doc.UpdateAllViews(&view, 7, hint);
  EXPECT_TRUE(view.m_hints.empty());
  ASSERT_EQ(second.m_hints.size(), 1u);
  EXPECT_EQ(second.m_hints[0].sender, &view);
  EXPECT_EQ(second.m_hints[0].hint, 7);
  EXPECT_EQ(second.m_hints[0].object, hint);

  // A null sender excludes nobody: view goes from no hints to one, second from one to two.
  doc.UpdateAllViews(nullptr);
  EXPECT_EQ(view.m_hints.size(), 1u);
  EXPECT_EQ(second.m_hints.size(), 2u);
  doc.RemoveView(&second);
}

// The document has to come from the heap, because removing its last view deletes it. After that
// pDoc dangles and only the view may be asked, whose GetDocument has turned null.
TEST(DocumentTest, TheLastViewClosesAnAutoDeleteDocument) {
  UseTestModule();
  auto* pDoc = new CTestDoc;  // m_bAutoDelete: deleted with its last view
  CTestView a, b;
  pDoc->AddView(&a);
  pDoc->AddView(&b);
  // Unsaved changes do not hold the deletion back: RemoveView does not ask about them.
  pDoc->SetModifiedFlag();
  EXPECT_TRUE(pDoc->IsModified());
  pDoc->RemoveView(&a);
  EXPECT_EQ(b.GetDocument(), pDoc);
  pDoc->RemoveView(&b);  // deletes the document
  EXPECT_EQ(b.GetDocument(), nullptr);
}

TEST(DocTemplateTest, DocStringsAndNewDocuments) {
  UseTestModule();
  CMultiDocTemplate tmpl(IDR_DOC, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(CTestView));
  CString s;
  EXPECT_TRUE(tmpl.GetDocString(s, CDocTemplate::windowTitle));
  EXPECT_EQ(s, "Test App");
  EXPECT_TRUE(tmpl.GetDocString(s, CDocTemplate::docName));
  EXPECT_EQ(s, "Doc ");
  EXPECT_FALSE(tmpl.GetDocString(s, CDocTemplate::filterExt));
  EXPECT_NE(tmpl.m_hMenuShared, nullptr);

  CDocument* pDoc = tmpl.CreateNewDocument();
  ASSERT_NE(pDoc, nullptr);
  EXPECT_TRUE(pDoc->IsKindOf(RUNTIME_CLASS(CTestDoc)));
  EXPECT_EQ(pDoc->GetDocTemplate(), &tmpl);
  // The number is appended directly to the document name, whose trailing blank separates the two:
  // "Doc " and 1 give "Doc 1".
  tmpl.SetDefaultTitle(pDoc);
  EXPECT_EQ(pDoc->GetTitle(), "Doc 1");
  POSITION pos = tmpl.GetFirstDocPosition();
  // GetNextDoc also moves pos on, so a null pos after one step proves that the list holds this
  // document alone.
  EXPECT_EQ(tmpl.GetNextDoc(pos), pDoc);
  EXPECT_EQ(pos, nullptr);
  delete pDoc;  // leaves the template's list
  EXPECT_EQ(tmpl.GetFirstDocPosition(), nullptr);
}

// ---- Window messages ----

class CMsgWnd : public CWnd {
 public:
  std::vector<std::string> m_log;
  // Logs before it may fail, so "create" appears either way. A -1 makes the system give up the
  // window, and CreateEx then fails.
  int OnCreate(LPCREATESTRUCT lpcs) {
    m_log.push_back("create");
    return m_failCreate ? -1 : CWnd::OnCreate(lpcs);
  }
  void OnSize(UINT nType, int cx, int cy) {
    m_log.push_back("size " + std::to_string(nType) + " " + std::to_string(cx) + "x" + std::to_string(cy));
  }
  void OnLButtonDown(UINT nFlags, CPoint pt) {
    m_log.push_back("down " + std::to_string(nFlags) + " " + std::to_string(pt.x) + "," + std::to_string(pt.y));
  }
  void OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hMenu) {
    m_log.push_back("menuselect " + std::to_string(nItemID) + " " + std::to_string(nFlags) + " " +
                    (hMenu ? "menu" : "none"));
  }
  void OnTimer(UINT nIDEvent) {
    // Id 99 lets a test make a handler throw; nothing is logged for it.
    if (nIDEvent == 99) throw CNotSupportedException();
    m_log.push_back("timer " + std::to_string(nIDEvent));
  }
  LRESULT OnPrivate(WPARAM w, LPARAM l) { return static_cast<LRESULT>(w + l); }
  LRESULT OnRegistered(WPARAM w, LPARAM) { return static_cast<LRESULT>(w * 2); }
  void OnButton() { m_log.push_back("clicked"); }
  // Does not delete the object, because the tests keep these windows on the stack.
  void PostNcDestroy() override { m_log.push_back("postncdestroy"); }
  BOOL m_failCreate = FALSE;
  DECLARE_MESSAGE_MAP()
};

// The message map refers to this variable, not to a constant, since RegisterWindowMessage hands
// out the number at run time. It has to be set before the message is sent.
UINT g_registered = 0;

BEGIN_MESSAGE_MAP(CMsgWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_LBUTTONDOWN()
  ON_WM_MENUSELECT()
  ON_WM_TIMER()
  ON_MESSAGE(WM_USER + 5, OnPrivate)
  ON_REGISTERED_MESSAGE(g_registered, OnRegistered)
  ON_BN_CLICKED(77, OnButton)
END_MESSAGE_MAP()

TEST(MessageMapTest, HandlersGetTheirArgumentsCracked) {
  UseTestModule();
  const bool bMessageBoxes = HasMessageBoxes();
  g_registered = ::RegisterWindowMessage("AfxWinTestMessage");
  CMsgWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, AFX_WND, "msg", WS_OVERLAPPED, 0, 0, 100, 80, nullptr, nullptr));
  EXPECT_EQ(CWnd::FromHandlePermanent(wnd.m_hWnd), &wnd);
  EXPECT_EQ(wnd.m_log.front(), "create");  // the first messages already reached the object

  wnd.m_log.clear();
  wnd.SendMessage(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(640, 480));
  // The x word is 0xFFFD and has to be sign-extended to -3, as a captured mouse can be left of the
  // window. MK_CONTROL is the 8 in the expected text.
  wnd.SendMessage(WM_LBUTTONDOWN, MK_CONTROL, MAKELPARAM(static_cast<WORD>(-3), 12));
  HMENU hMenu = ::CreatePopupMenu();
  // The flags go into the low word of lParam and the menu into the high word, so the handle is
  // first reduced to a word. MF_POPUP is the expected 16.
  wnd.SendMessage(WM_MENUSELECT, 57607, MAKELPARAM(MF_POPUP, WinHandleWord(hMenu)));
  // Flags of 0xFFFF with no menu are how Windows reports a closed menu; they must arrive as 65535,
  // not as -1.
  wnd.SendMessage(WM_MENUSELECT, 0, MAKELPARAM(0xFFFF, 0));
  ::DestroyMenu(hMenu);
  wnd.SendMessage(WM_TIMER, 5, 0);
  // This packing keeps the id alone in wParam, with the control's handle word and the notification
  // code together in lParam.
  wnd.SendMessage(WM_COMMAND, 77, MAKELPARAM(WinHandleWord(wnd.m_hWnd), BN_CLICKED));
  std::vector<std::string> expected = {"size 2 640x480", "down 8 -3,12", "menuselect 57607 16 menu",
                                       "menuselect 0 65535 none", "timer 5", "clicked"};
  EXPECT_EQ(wnd.m_log, expected);
  EXPECT_EQ(wnd.SendMessage(WM_USER + 5, 3, 4), 7);
  EXPECT_EQ(wnd.SendMessage(g_registered, 21, 0), 42);

  // An exception that leaves a handler is the application's: the message answers 0.
  EXPECT_EQ(wnd.SendMessage(WM_TIMER, 99, 0), 0);
  if (bMessageBoxes) {
    EXPECT_NE(LastHeadlessLine().find("Internal application error."), std::string::npos);
  }

  wnd.DestroyWindow();
  EXPECT_EQ(wnd.m_hWnd, nullptr);
  EXPECT_EQ(wnd.m_log.back(), "postncdestroy");
}

// A -1 from OnCreate undoes the creation in full, and PostNcDestroy still runs. A class that
// deletes itself there is therefore already gone when CreateEx returns FALSE.
TEST(MessageMapTest, AFailedCreateLeavesNoWindowBehind) {
  UseTestModule();
  CMsgWnd wnd;
  wnd.m_failCreate = TRUE;
  EXPECT_FALSE(wnd.CreateEx(0, AFX_WND, "msg", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr));
  EXPECT_EQ(wnd.m_hWnd, nullptr);
  EXPECT_EQ(wnd.m_log.back(), "postncdestroy");
}

TEST(MessageMapTest, ControlsAreSubclassedAndTemporaryObjectsGoAtIdle) {
  UseTestModule();
  if (!HasControls()) GTEST_SKIP() << "the window system has no controls yet";
  CMsgWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AFX_WND, "parent", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr));
  CButton button;
  ASSERT_TRUE(button.Create("Press", BS_PUSHBUTTON | WS_VISIBLE, CRect(0, 0, 50, 20), &parent, 77));
  EXPECT_EQ(CWnd::FromHandlePermanent(button.m_hWnd), &button);
  EXPECT_EQ(parent.GetDlgItem(77), &button);
  CString text;
  button.GetWindowText(text);
  EXPECT_EQ(text, "Press");

  // A window without an object gets a temporary one.
  HWND hOther = ::CreateWindowEx(0, "STATIC", "x", WS_CHILD, 0, 0, 5, 5, parent.m_hWnd,
                                 reinterpret_cast<HMENU>(static_cast<uintptr_t>(78)), nullptr, nullptr);
  // The temporary object belongs to the handle map and lasts only until the next idle cleanup, so
  // it must be neither kept nor deleted here.
  CWnd* pTemp = parent.GetDlgItem(78);
  ASSERT_NE(pTemp, nullptr);
  EXPECT_EQ(pTemp->m_hWnd, hOther);
  EXPECT_EQ(CWnd::FromHandlePermanent(hOther), nullptr);
  // From here on pTemp dangles. The window itself still exists, so the next line looks it up
  // afresh.
  theApp.OnIdle(1);  // deletes the temporary objects
  EXPECT_NE(parent.GetDlgItem(78), nullptr);
  parent.DestroyWindow();
}

}  // namespace
