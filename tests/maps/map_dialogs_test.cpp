// From a map to the statistics side's dialogs: every kind of object on a map window,
// right-clicked, its pop-up menu's Information, KYV Information, Notification Status and
// Connections items chosen, and the dialog that opens looked at. The objects and their
// records come from the dialog tests' statistics database (the intake's tables).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../stats/dlg_env.h"
#include "monitor/maps/mapdata.h"
#include "monitor/maps/mapfile.h"
#include "monitor/maps/vframe.h"
#include "monitor/maps/vview.h"
#include "monitor/resource.h"
#include "win/user_host.h"

namespace {

// The maps' view of the test's statistics database.
class TestMapDatabase : public CMapDatabase {
 public:
  // Keeps a plain pointer and does not own the database, so db must outlive this object. Lookups
  // go straight to its caches, with nothing copied here.
  explicit TestMapDatabase(CStatDatabase* db) : m_db(db) {}
  BOOL EnsureOpen(BOOL bShowMsg) override { return m_db->EnsureOpen(bShowMsg); }
  const ConnectionCacheEntry* FindConnection(DWORD id1, DWORD id2) override { return m_db->FindConnection(id1, id2); }
  int GetObjectCount() override { return m_db->Objects().GetCount(); }
  const ObjectCacheEntry* GetObjectAt(int i) override { return m_db->Objects().GetAt(i); }
  const ObjectCacheEntry* FindObjectByName(LPCSTR name) override { return m_db->Objects().FindByName(name); }
  const ObjectCacheEntry* FindObjectById(DWORD id) override { return m_db->Objects().FindById(id); }

 private:
  CStatDatabase* m_db;
};

// Joins the two sides that the tests cross. The maps read their objects through m_source, which
// forwards to the same m_sdb the dialog tests fill, so an id found on the map names the same
// record when a dialog opens.
class MapToDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    m_source = std::make_unique<TestMapDatabase>(&m_sdb);
    SetMapDatabase(m_source.get());
    // Allocated with new and not deleted here: an MFC frame window deletes itself when
    // DestroyWindow in TearDown ends it.
    m_main = new CMDIFrameWnd;
    ASSERT_TRUE(m_main->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
    m_main->ShowWindow(SW_SHOW);
    m_main->MoveWindow(0, 0, 1000, 700);
    AfxGetApp()->m_pMainWnd = m_main;
    m_template = std::make_unique<CMapDocTemplate>(IDR_MAPTYPE, RUNTIME_CLASS(CVoskDoc), RUNTIME_CLASS(CMDIHelpWnd),
                                                   RUNTIME_CLASS(CVoskView));
    CViewProperties p;
    p.m_name = "Dialogs";
    m_doc = CreateMapFrame(m_template.get(), &p);
    ASSERT_NE(m_doc, nullptr);
    m_view = m_doc->GetFirstView();
    m_view->GetParentFrame()->MoveWindow(0, 0, 900, 600);
    m_h.Pump();
  }
  void TearDown() override {
    // Documents close while their template and main window still exist. m_pMainWnd is cleared
    // before the window is destroyed, because MFC ends the message loop when the application's
    // main window goes.
    m_template->CloseAllDocuments(FALSE);
    m_template.reset();
    AfxGetApp()->m_pMainWnd = nullptr;
    m_main->DestroyWindow();
    SetMapDatabase(nullptr);
    DialogTest::TearDown();
  }
  // The first cache entry whose type passes, on the map at a place of its own.
  CXNode* PutFirst(bool (*type)(BYTE), CPoint at) {
    auto& objects = m_sdb.Objects();
    for (int i = 0; i < objects.GetCount(); ++i) {
      const ObjectCacheEntry* e = objects.GetAt(i);
      // Objects already on the map are passed over, so two calls with IsPostOffice give two
      // different post offices. When no record is left the answer is null, which the test asserts
      // against.
      if (type(e->m_type) && !m_doc->m_objects.FindById(e->m_id)) return m_doc->m_objects.CreateFromRecord(e, &at);
    }
    return nullptr;
  }
  // Right-clicks the map point, chooses the item of the object's pop-up menu that starts
  // with item, and answers the caption of the dialog that opened ("" for none).
  std::string Choose(CPoint map, const std::string& item) {
    std::string opened;
    // The handlers are set before the click, since the menu and the dialog are answered while the
    // click is being processed. This one holds item and opened by reference, so it is removed
    // again before Choose returns.
    OnMenu([&](HWND menuWindow) {
      HMENU menu = WinPopupMenuOf(menuWindow);
      for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[128] = "";
        GetMenuString(menu, i, text, sizeof text, MF_BYPOSITION);
        // With a start position of 0, rfind can match only at the beginning, which makes this a
        // prefix test: whatever follows item in the menu text is ignored.
        if (std::string(text).rfind(item, 0) != 0) continue;
        // Position i takes i + 1 presses, because the first Down moves the highlight onto the
        // first item: position 2 gets three.
        for (int k = 0; k <= i; ++k) {
          WinInjectKey(WM_KEYDOWN, VK_DOWN);
          WinInjectKey(WM_KEYUP, VK_DOWN);
        }
        WinInjectKey(WM_KEYDOWN, VK_RETURN);
        WinInjectKey(WM_KEYUP, VK_RETURN);
        return;
      }
      ADD_FAILURE() << "no item " << item;
    });
    for (const char* caption : {"Post Office Information", "Queue Information", "KYV Information", "Connection List",
                                "Post Office Status", "Gateway Queue Status", "Post Office Queue Status",
                                "Connection Status"})
      OnDialog(caption, [&opened, caption](HWND dlg) {
        opened = caption;
        EndDialog(dlg, IDCANCEL);
      });
    // The point is in map coordinates. OnPrepareDC puts the view's own mapping into the DC, and
    // LPtoDP then turns the point into the client pixels that RightClick expects.
    CClientDC dc(m_view);
    m_view->OnPrepareDC(&dc);
    dc.LPtoDP(&map);
    m_h.RightClick(m_view->m_hWnd, map.x, map.y);
    m_h.Pump();
    OnMenu(nullptr);
    return opened;
  }

  std::unique_ptr<TestMapDatabase> m_source;
  CMDIFrameWnd* m_main = nullptr;
  std::unique_ptr<CMapDocTemplate> m_template;
  CVoskDoc* m_doc = nullptr;
  CVoskView* m_view = nullptr;
};

// Narrower than the class: type 17 also makes a CXPO, but is not accepted here.
bool IsPostOffice(BYTE t) { return t == 0; }
// 32 is left out of the 30 to 34 range because it makes a CXDayruneAgent, not a queue.
bool IsQueue(BYTE t) { return (t >= 1 && t <= 8) || t == 30 || t == 31 || t == 33 || t == 34; }

TEST_F(MapToDialogTest, EachKindOfObjectOpensItsDialogsFromTheMap) {
  CXNode* po = PutFirst(IsPostOffice, CPoint(20, 10));
  CXNode* other = PutFirst(IsPostOffice, CPoint(320, 10));
  CXNode* queue = PutFirst(IsQueue, CPoint(20, 200));
  ASSERT_TRUE(po && other && queue);
  // Nothing here creates the connection. It has to appear on its own once both ends are on the
  // map, so the database must hold a record joining its first two post offices.
  CXRouterConn* conn = m_doc->m_objects.FindConnection(po->GetNodeId(), other->GetNodeId());
  ASSERT_NE(conn, nullptr) << po->GetName() << " - " << other->GetName();
  auto centre = [](CXNode* n) { return n->GetRect().CenterPoint(); };
  const struct {
    CXNode* node;
    const char* item;
    const char* dialog;
  } nodes[] = {
      {po, "Post Office Information", "Post Office Information"},
      {po, "KYV Information", "KYV Information"},
      {po, "Notification Status", "Post Office Status"},
      {queue, "Notification Status", "Gateway Queue Status"},
  };
  for (const auto& c : nodes) {
    m_h.Advance(2000);
    EXPECT_EQ(Choose(centre(c.node), c.item), c.dialog) << c.node->GetName() << ": " << c.item;
  }
  // The connection: each half is its own direction, with the flags of that direction.
  DWORD opened = 0;
  for (BOOL first : {TRUE, FALSE}) {
    CPoint middle1, middle2;
    conn->GetMiddlePoints(middle1, middle2);
    // Aims halfway between an end and that half's middle point, well inside the half's hit area: a
    // start at x 40 with a middle at 66 gives 53.
    const CPoint half = first ? CPoint((conn->m_start.x + middle1.x) / 2, (conn->m_start.y + middle1.y) / 2)
                              : CPoint((conn->m_end.x + middle2.x) / 2, (conn->m_end.y + middle2.y) / 2);
    // Index 0 holds the flags for the direction from the connection's first end, index 1 those
    // from its second.
    const DWORD flags = conn->m_routing[first ? 0 : 1];
    m_h.Advance(2000);
    EXPECT_EQ(Choose(half, "Notification Status"), "Connection Status");
    EXPECT_EQ(conn->m_firstHalf != 0, first != 0);
    m_h.Advance(2000);
    // Choose reports a failure if the item is missing, so without bit 4 the item must still be in
    // the menu and open nothing. Flags of 6, for example, open Queue Information but no Connection
    // List.
    EXPECT_EQ(Choose(half, "Queue Information"), (flags & 4) ? "Queue Information" : "") << flags;
    m_h.Advance(2000);
    EXPECT_EQ(Choose(half, "Connections"), (flags & 1) ? "Connection List" : "") << flags;
    // Gathers bits 4 and 1 over both directions. If neither ever appeared, the checks above would
    // have passed merely by seeing no dialog, and the final expectation catches that.
    opened += flags & 5;
  }
  EXPECT_GT(opened, 0u) << "no direction of the connection offers its lists";
}

}  // namespace
