// Copy, cut and paste of map nodes through the private clipboard format, within one map
// and between maps (with groups, read back from the map file); damaged blocks; a copy
// that runs out of memory; a drag from elsewhere over a map.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "monitor/maps/mapclip.h"
#include "monitor/maps/vframe.h"
#include "viewtest.h"
#include "win/user_host.h"

namespace {

class MapClipboardTest : public MapViewFixture {
 protected:
  void SetUp() override {
    MapViewFixture::SetUp();
    m_doc = SmallMap();
    m_view = m_doc->GetFirstView();
    SetClipboardBytes("");  // nothing of ours on the clipboard
  }
  void Command(CVoskView* view, UINT id) { h_.Command(view->m_hWnd, id); }
  static std::string ClipboardBytes() {
    std::string out;
    if (!OpenClipboard(nullptr)) return out;
    if (HGLOBAL h = GetClipboardData(MapNodesClipboardFormat())) {
      out.assign(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
      GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
  }
  // The bytes as the clipboard's block of the map format; "" empties the clipboard.
  static void SetClipboardBytes(const std::string& bytes) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    if (!bytes.empty()) {
      HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(bytes.size()));
      std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
      GlobalUnlock(h);
      SetClipboardData(MapNodesClipboardFormat(), h);
    }
    CloseClipboard();
  }
  static BOOL Enabled(CVoskView* view, UINT id) {
    struct Probe : CCmdUI {
      BOOL enabled = FALSE;
      void Enable(BOOL on) override { enabled = on; }
    } probe;
    probe.m_nID = id;
    view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &probe, nullptr);
    return probe.enabled;
  }
  static int NodeCount(CVoskDoc* doc) {
    int n = 0;
    CXNodeWalk walk(doc->m_objects.m_nodes);
    while (walk.Next()) ++n;
    return n;
  }

  CVoskDoc* m_doc = nullptr;
  CVoskView* m_view = nullptr;
};

TEST_F(MapClipboardTest, CutAndPasteWithinOneMap) {
  CXObjManager& m = m_doc->m_objects;
  EXPECT_FALSE(Enabled(m_view, ID_EDIT_COPY));
  EXPECT_FALSE(Enabled(m_view, ID_EDIT_PASTE));
  // A connection alone is not copied.
  m.SelectConnection(m.FindConnection(11, 12), TRUE, TRUE);
  EXPECT_FALSE(Enabled(m_view, ID_EDIT_CUT));
  m.Select(m.FindById(11), FALSE);
  ASSERT_TRUE(Enabled(m_view, ID_EDIT_CUT));
  const CPoint at = m.FindById(11)->m_position;
  Command(m_view, ID_EDIT_CUT);
  EXPECT_EQ(m.FindById(11), nullptr);
  EXPECT_EQ(m.FindConnection(11, 12), nullptr);
  EXPECT_EQ(m_doc->m_undo.GetCount(), 1);
  EXPECT_TRUE(Enabled(m_view, ID_EDIT_PASTE));
  // Back where it was, selected, connected again from the statistics database.
  Command(m_view, ID_EDIT_PASTE);
  CXNode* back = m.FindById(11);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->m_position, at);
  EXPECT_TRUE(back->IsSelected());
  EXPECT_NE(m.FindConnection(11, 12), nullptr);
  EXPECT_NE(m.FindConnection(11, 13), nullptr);
  // Pasting what the map shows already: the selection goes to the undo list and the
  // pasted copy takes its place; a node shown elsewhere is not pasted twice.
  m.Select(m.FindById(12), TRUE);
  Command(m_view, ID_EDIT_COPY);
  m.Select(m.FindById(13), FALSE);
  Command(m_view, ID_EDIT_PASTE);
  EXPECT_EQ(m_doc->m_undo.GetCount(), 1);  // Mobile Calder
  EXPECT_EQ(m.FindById(13), nullptr);
  EXPECT_EQ(NodeCount(m_doc), 5);  // Arnholt, Brisford, the group and its two members
  EXPECT_TRUE(m.m_selection.IsEmpty());
}

TEST_F(MapClipboardTest, AGroupPastedIntoAnotherMapKeepsItsMembersAndTakesAnIdOfThatMap) {
  CXObjManager& a = m_doc->m_objects;
  const DWORD sourceId = m_group->GetNodeId();
  a.Select(m_group, FALSE);
  a.Select(a.FindById(11), TRUE);
  Command(m_view, ID_EDIT_COPY);
  // The other map has a group of its own, with the same id as the copied one.
  CVoskDoc* other = NewMap("Other");
  Put(other, 12, CPoint(20, 10));
  Put(other, 13, CPoint(100, 10));
  other->m_objects.Select(other->m_objects.FindById(13), FALSE);
  other->CreateGroup("Own");
  const DWORD ownId = static_cast<CXNode*>(other->m_objects.m_selection.GetHead())->GetNodeId();
  EXPECT_EQ(ownId, sourceId);
  other->m_objects.DeselectAll();
  Command(other->GetFirstView(), ID_EDIT_PASTE);
  EXPECT_EQ(NodeCount(other), 7);  // Brisford, Own with Mobile Calder, Arnholt, Group with two
  ASSERT_EQ(App().SaveConfig(), TRUE);
  // As the map file gives them back: the pasted group with the next id of its new map,
  // its members inside it, and the map's counter past it.
  ASSERT_EQ(Restart(), 2);
  CVoskDoc* reread = Maps()[1];
  ASSERT_EQ(reread->GetTitle(), "Other");
  CXObjManager& b = reread->m_objects;
  CXNode* dunmere = b.FindById(14);
  ASSERT_NE(dunmere, nullptr);
  ASSERT_NE(dunmere->m_pParent, nullptr);
  EXPECT_EQ(dunmere->m_pParent->GetName(), "Group");
  EXPECT_EQ(dunmere->m_pParent, b.FindById(15)->m_pParent);
  const DWORD pastedId = dunmere->m_pParent->GetNodeId();
  EXPECT_NE(pastedId, ownId);
  EXPECT_EQ(static_cast<int32_t>(pastedId), reread->m_nextGroupId);
  EXPECT_EQ(b.FindById(ownId)->GetName(), "Own");
  EXPECT_EQ(b.FindById(13)->m_pParent, b.FindById(ownId));
  EXPECT_EQ(b.FindById(11)->m_pParent, nullptr);
  EXPECT_FALSE(dunmere->IsVisible());  // collapsed, as it was copied
  EXPECT_EQ(Maps()[0]->m_objects.FindById(sourceId)->GetName(), "Group");
}

TEST_F(MapClipboardTest, ADamagedBlockIsRefusedWithNothingChanged) {
  CXObjManager& m = m_doc->m_objects;
  m.Select(m.FindById(11), FALSE);
  Command(m_view, ID_EDIT_COPY);
  const std::string good = ClipboardBytes();
  ASSERT_GT(good.size(), 20u);
  CXPO node(21);
  node.SetName("Twice");
  CXRouterConn line(&node, &node, nullptr);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      // (The block is as large as the copy's memory file grew, so zeros follow the data.)
      {"cut short inside the name", good.substr(0, 20)},
      {"a connection where nodes belong", StoreBytes([&](CArchive& ar) {
         CObList list;
         list.AddTail(&line);
         list.Serialize(ar);
       })},
      {"one node twice", StoreBytes([&](CArchive& ar) {
         CObList list;
         list.AddTail(&node);
         list.AddTail(&node);
         list.Serialize(ar);
       })},
      {"a count without its elements", Bytes().w(3).data()},
      {"a class nobody knows", Bytes().w(1).cls(1, "CNoSuchNode").data()},
  };
  m.Select(m.FindById(12), FALSE);
  m_doc->SetModifiedFlag(FALSE);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetClipboardBytes(c.bytes);
    WinClearHeadlessLines();
    Command(m_view, ID_EDIT_PASTE);
    EXPECT_EQ(NodeCount(m_doc), 6);
    EXPECT_TRUE(m.FindById(12)->IsSelected());
    EXPECT_EQ(m_doc->m_undo.GetCount(), 0);
    EXPECT_FALSE(m_doc->IsModified());
    ASSERT_EQ(WinHeadlessLines().size(), 1u);  // the archive's error, reported
    EXPECT_EQ(ClipboardBytes(), c.bytes);      // the block stays the clipboard's
  }
  // The reader on its own takes the good block and gives back its node.
  CObList nodes;
  ReadClipboardNodes(good.data(), static_cast<DWORD>(good.size()), nodes);
  ASSERT_EQ(nodes.GetCount(), 1);
  EXPECT_EQ(static_cast<CXNode*>(nodes.GetHead())->GetName(), "Arnholt");
  DeleteNodeList(nodes);
}

TEST_F(MapClipboardTest, ACopyThatRunsOutOfMemoryClosesTheClipboardAndFreesItsBlock) {
  // Enough nodes for the block to grow past its first 4096 bytes.
  for (DWORD id = 30; id < 60; ++id) {
    m_data.AddObject(id, 0, (std::string(200, 'N') + std::to_string(id)).c_str());
    Put(m_doc, id, CPoint(10 * static_cast<int>(id), 400));
  }
  m_doc->m_objects.SelectAll();
  const long before = WinLiveBlockCount();
  const long first = WinAllocationCount();
  Command(m_view, ID_EDIT_COPY);
  const long used = WinAllocationCount() - first;
  ASSERT_GE(used, 2);  // the block, then its growth
  ASSERT_GT(ClipboardBytes().size(), 4096u);
  const long withBlock = WinLiveBlockCount();
  WinClearHeadlessLines();
  WinFailAllocation(used);  // the last growth fails
  Command(m_view, ID_EDIT_COPY);
  WinFailAllocation(0);
  ASSERT_EQ(WinHeadlessLines().size(), 1u);
  EXPECT_NE(WinHeadlessLines()[0].find("Insufficient memory"), std::string::npos);
  EXPECT_EQ(WinLiveBlockCount(), withBlock - 1);  // the old block went with the emptying
  EXPECT_EQ(WinLiveBlockCount(), before);
  ASSERT_TRUE(OpenClipboard(nullptr));  // closed again
  EXPECT_FALSE(IsClipboardFormatAvailable(MapNodesClipboardFormat()));
  CloseClipboard();
}

TEST_F(MapClipboardTest, ADragFromElsewhereIsRefused) {
  m_doc->SetModifiedFlag(FALSE);
  CXNode* arnholt = m_doc->m_objects.FindById(11);
  const CPoint before = arnholt->m_position;
  // Another data source drags over the map and lets go there.
  CPoint over = Client(m_view, CPoint(300, 200));
  ClientToScreen(m_view->m_hWnd, &over);
  h_.InjectScreen(WM_MOUSEMOVE, over);
  h_.InjectScreen(WM_MOUSEMOVE, CPoint(over.x + 5, over.y + 5));
  h_.InjectScreen(WM_LBUTTONUP, CPoint(over.x + 5, over.y + 5));
  COleDataSource source;
  const CRect start(0, 0, 1, 1);
  EXPECT_EQ(source.DoDragDrop(DROPEFFECT_MOVE | DROPEFFECT_COPY, &start), static_cast<DROPEFFECT>(DROPEFFECT_NONE));
  EXPECT_EQ(m_view->OnDragOver(nullptr, MK_LBUTTON, CPoint(50, 50)), static_cast<DROPEFFECT>(DROPEFFECT_NONE));
  EXPECT_FALSE(m_view->OnDrop(nullptr, DROPEFFECT_MOVE, CPoint(50, 50)));
  EXPECT_EQ(arnholt->m_position, before);
  EXPECT_FALSE(m_doc->IsModified());
}

}  // namespace
