// TALWIEWM.CFG: golden bytes, the two-stage read back and the same bytes written again,
// damaged files, and saves that fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "maptest.h"
#include "monitor/maps/mapfile.h"
#include "monitor/maps/vframe.h"
#include "monitor/maps/vview.h"
#include "monitor/resource.h"
#include "win/user_host.h"

namespace {

// Twenty bytes: a 32-bit show command, then eight 16-bit values. The four 0xFFFF words are the
// minimised and maximised positions (-1, -1) that Place sets, so windows positioned by Place match
// this record.
Bytes& Placement(Bytes& b, const RECT& r) {
  return b.dw(SW_SHOWNORMAL).w(0xFFFF).w(0xFFFF).w(0xFFFF).w(0xFFFF).w(r.left).w(r.top).w(r.right).w(r.bottom);
}

class MapFileTest : public MapWindowTest {
 protected:
  // The header of a file: version, the main window's placement, the map count.
  static Bytes Header(unsigned maps) {
    // 1 byte of version, 20 of placement and 2 of map count make the 23 bytes that the file
    // without maps must have.
    Bytes b;
    b.b(3);
    Placement(b, kMainPlace);
    b.w(maps);
    return b;
  }
};

// A CXObject's record and a CXNode's after it (parent id 0, cell 33 x 33).
Bytes& NodeRecord(Bytes& b, unsigned selected, unsigned hidden, unsigned status, const std::string& name, uint32_t id,
                  int x, int y, uint32_t parent) {
  // The part shared by all nodes; callers append what the class adds. A CXPO adds its 32-bit
  // pending count, a group its member count, the members and a collapsed byte, a CXMobileUser
  // nothing. With a one-letter name this part takes 22 bytes.
  return b.b(selected).b(hidden).w(status).str(name).dw(id).w(x).w(y).w(33).w(33).dw(parent);
}

TEST_F(MapFileTest, AFileWithoutMapsHoldsTwentyThreeBytes) {
  ASSERT_TRUE(SaveConfig(&App()));
  const std::string want = Header(0).data();
  EXPECT_EQ(want.size(), 23u);
  EXPECT_EQ(File(), want);
  EXPECT_FALSE(std::filesystem::exists(DbFile(kMapTempName)));
}

TEST_F(MapFileTest, StringsOf254And255Characters) {
  // 254 is the longest length that fits the single length byte. From 255 on, that byte is 0xFF and
  // a 16-bit length follows.
  for (size_t n : {254u, 255u}) {
    CXMobileUser node(20);
    node.SetName(std::string(n, 'x').c_str());
    const std::string bytes = StoreBytes([&](CArchive& ar) { node.Serialize(ar); });
    Bytes want;
    NodeRecord(want, 0, 0, 0, std::string(n, 'x'), 20, 0, 0, 0);
    EXPECT_EQ(bytes, want.data()) << n;
    // Byte 4 is the length byte: selected, hidden and the two status bytes come before it. The
    // cast keeps 0xFE from comparing as a negative char.
    EXPECT_EQ(static_cast<unsigned char>(bytes[4]), n == 254 ? 0xFE : 0xFF) << n;
  }
}

TEST_F(MapFileTest, GoldenMapReadBackAndWrittenAgainByteForByte) {
  // A post office; a collapsed group holding a post office and an expanded group with a
  // mobile user; a connection from the first post office into the collapsed group with
  // every field set.
  CVoskDoc* doc = NewMap("Net");
  ASSERT_NE(doc, nullptr);
  CXObjManager& m = doc->m_objects;
  auto* a = new CXPO(11);
  a->SetName("A");
  a->m_position = CPoint(20, 10);
  a->m_pendingCount = 3;
  auto* g = new CXPOGroup(static_cast<DWORD>(-11));
  g->SetName("G");
  g->m_position = CPoint(86, 10);
  auto* b = new CXPO(12);
  b->SetName("B");
  b->m_position = CPoint(86, 76);
  auto* h = new CXPOGroup(static_cast<DWORD>(-12));
  h->SetName("H");
  h->m_position = CPoint(152, 76);
  auto* u = new CXMobileUser(14);
  u->SetName("M");
  u->m_position = CPoint(152, 142);
  u->m_status = 2;
  // The manager's list takes top-level nodes only. B, H and M hang in their group's m_members, and
  // each needs m_pParent set by hand to match, since the lists are filled directly here.
  m.m_nodes.AddTail(a);
  m.m_nodes.AddTail(g);
  g->m_members.AddTail(b);
  b->m_pParent = g;
  g->m_members.AddTail(h);
  h->m_pParent = g;
  h->m_members.AddTail(u);
  u->m_pParent = h;
  // Done once the members are in place. The expected bytes below show hidden as 1 for G's direct
  // members B and H, but 0 for M, whose own group H is expanded.
  g->SetCollapsed(TRUE);
  auto* c = new CXRouterConn(a, b, nullptr);
  // B sits inside the collapsed G, so the line is drawn to G while the real end stays B. The file
  // keeps both ids.
  c->m_pShown2 = g;
  c->m_start = CPoint(40, 26);
  c->m_end = CPoint(-5, 300);
  c->m_octant = 2;
  c->m_status = 1;
  c->m_status2 = 2;
  c->SelectHalf(FALSE, FALSE);
  c->m_routing[0] = 6, c->m_routing[1] = 1;
  c->m_kyvFlags[0] = 0xE000, c->m_kyvFlags[1] = 0x12345678;
  c->m_counts[0] = 7, c->m_counts[1] = 0xFFFFFFFF;
  m.m_connections.AddTail(c);
  doc->m_nextGroupId = -12;
  ASSERT_TRUE(SaveConfig(&App()));

  // The label height depends on the font, so it is measured rather than written as a number; 10 is
  // the least room a node leaves for its label.
  const int labelHeight = std::max<int>(a->GetLabelSize().cy, 10);
  Bytes want = Header(1);
  want.w(2);                                      // top-level nodes
  // CArchive numbers classes and objects in one sequence starting at 1, so a new class takes a
  // number and its first object the next one. The numbers noted below follow from that, and adding
  // an object shifts all later ones.
  want.cls(2, "CXPO");                            // class 1, object 2
  NodeRecord(want, 0, 0, 0, "A", 11, 20, 10, 0).dw(3);
  want.cls(2, "CXPOGroup");                       // class 3, object 4
  NodeRecord(want, 0, 0, 0, "G", 0xFFFFFFF5, 86, 10, 0).w(2);
  // The tag for a known class is 0x8000 plus the class's number: 0x8001 is CXPO, 0x8003 is
  // CXPOGroup.
  want.w(0x8001);                                 // a CXPO again: object 5
  NodeRecord(want, 0, 1, 0, "B", 12, 86, 76, 0xFFFFFFF5).dw(0);
  want.w(0x8003);                                 // a group again: object 6
  NodeRecord(want, 0, 1, 0, "H", 0xFFFFFFF4, 152, 76, 0xFFFFFFF5).w(1);
  want.cls(1, "CXMobileUser");                    // class 7, object 8
  NodeRecord(want, 0, 0, 2, "M", 14, 152, 142, 0xFFFFFFF4);
  // A group's collapsed byte comes after its members, so the inner group H closes before G.
  want.b(0);                                      // H expanded
  want.b(1);                                      // G collapsed
  want.w(1).cls(8, "CXRouterConn");               // class 9, object 10
  want.b(0).b(0).w(1);                            // CXObject
  // Ends are stored as node ids, not as archive references, so reading has to look them up among
  // the loaded nodes.
  want.dw(11).dw(12).dw(11).dw(0xFFFFFFF5);       // ends and shown ends
  // Coordinates are 16-bit, so the end's x of -5 is written as 0xFFFB. After the two points come
  // the octant, the selected half and the second status.
  want.w(40).w(26).w(0xFFFB).w(300).w(2).b(0).w(2);
  want.dw(6).dw(1).dw(0xE000).dw(0x12345678).dw(7).dw(0xFFFFFFFF);
  want.str("Net").w(0).b(1).b(1).b(1).b(0);       // properties
  want.str("Net");                                // title
  // G reaches furthest: 86 + 16 + 16 = 118 across, and 10 + 33 = 43 plus the label down. B, H and
  // M lie further out but are not visible, so they do not count.
  want.w(118).w(43 + labelHeight);                // extent: the visible A and G
  want.dw(0xFFFFFFF4);                            // group counter
  Placement(want, kMapPlace).b(1);                // the frame, active
  want.w(100).w(100).w(100).w(100).w(0).w(0);     // zoom and scroll
  const std::string written = File();
  EXPECT_EQ(written, want.data());

  // Read back in two stages: the same map, linked, and the same bytes again.
  ASSERT_EQ(Restart(), 1);
  POSITION pos = m_template->GetFirstDocPosition();
  auto* back = static_cast<CVoskDoc*>(m_template->GetNextDoc(pos));
  EXPECT_EQ(back->GetTitle(), "Net");
  EXPECT_FALSE(back->IsModified());
  CXObjManager& m2 = back->m_objects;
  CXNode* b2 = m2.FindById(12);
  ASSERT_NE(b2, nullptr);
  EXPECT_EQ(b2->m_pParent, m2.FindById(static_cast<DWORD>(-11)));
  EXPECT_EQ(m2.FindById(14)->m_pParent, m2.FindById(static_cast<DWORD>(-12)));
  auto* c2 = static_cast<CXRouterConn*>(m2.m_connections.GetHead());
  EXPECT_EQ(c2->m_pEnd2, b2);
  EXPECT_EQ(c2->m_pShown2, m2.FindById(static_cast<DWORD>(-11)));
  // The label size is not in the file; (-1, -1) marks it as not yet measured.
  EXPECT_EQ(b2->m_labelSize, CSize(-1, -1));
  EXPECT_EQ(m_main->MDIGetActive(), back->GetFirstView()->GetParentFrame());
  // Saving what was just loaded must give identical bytes, which shows that reading loses no
  // field, including those not checked one by one above.
  ASSERT_TRUE(SaveConfig(&App()));
  EXPECT_EQ(File(), written);
}

TEST_F(MapFileTest, MapsComeBackWithTheirFramesAndTheActiveOneActive) {
  CVoskDoc* one = NewMap("One");
  CVoskDoc* two = NewMap("Two");
  CFrameWnd* frameOne = one->GetFirstView()->GetParentFrame();
  Place(frameOne->m_hWnd, RECT{40, 50, 240, 150});
  // One is activated after Two has been created, so the active map differs from the last one in
  // the file and cannot come back right by load order alone.
  static_cast<CMDIChildWnd*>(frameOne)->MDIActivate();
  CWnd* frameTwo = two->GetFirstView()->GetParentFrame();
  frameTwo->ShowWindow(SW_SHOWMINIMIZED);
  ASSERT_TRUE(SaveConfig(&App()));
  ASSERT_EQ(Restart(), 2);
  POSITION pos = m_template->GetFirstDocPosition();
  auto* back1 = static_cast<CVoskDoc*>(m_template->GetNextDoc(pos));
  auto* back2 = static_cast<CVoskDoc*>(m_template->GetNextDoc(pos));
  EXPECT_EQ(back1->GetTitle(), "One");
  EXPECT_EQ(back2->GetTitle(), "Two");
  CFrameWnd* f1 = back1->GetFirstView()->GetParentFrame();
  CFrameWnd* f2 = back2->GetFirstView()->GetParentFrame();
  EXPECT_EQ(m_main->MDIGetActive(), f1);
  WINDOWPLACEMENT wp{};
  // GetWindowPlacement needs the length filled in beforehand.
  wp.length = sizeof wp;
  GetWindowPlacement(f1->m_hWnd, &wp);
  EXPECT_EQ(CRect(wp.rcNormalPosition), CRect(40, 50, 240, 150));
  EXPECT_TRUE(f2->IsIconic());
}

TEST_F(MapFileTest, AFailedSaveLeavesThePreviousFileAndSaysSo) {
  NewMap("Kept");
  ASSERT_TRUE(SaveConfig(&App()));
  const std::string before = File();
  NewMap("Lost");
  // Marks the maps as changed, so that the flags can be seen surviving the failed save and being
  // cleared by the one that succeeds.
  SetAllModified(TRUE, m_template.get());
  // The temporary file cannot be made: a directory stands in its place.
  std::filesystem::create_directory(DbFile(kMapTempName));
  EXPECT_FALSE(SaveConfig(&App()));
  // The save goes through the temporary name first, so failing there leaves the real file
  // untouched.
  EXPECT_EQ(File(), before);
  EXPECT_TRUE(AnyMapModified(m_template.get()));  // the next save tries again
  // Asserted, because back() on an empty list is undefined.
  ASSERT_FALSE(WinHeadlessLines().empty());
  EXPECT_NE(WinHeadlessLines().back().find("Unable to write to"), std::string::npos) << WinHeadlessLines().back();
  std::filesystem::remove(DbFile(kMapTempName));
  EXPECT_TRUE(SaveConfig(&App()));
  EXPECT_FALSE(AnyMapModified(m_template.get()));
  EXPECT_EQ(Restart(), 2);
}

TEST_F(MapFileTest, AnUnreadableFileIsCopiedAsideBeforeItIsWrittenOver) {
  NewMap("First");
  NewMap("Second");
  ASSERT_TRUE(SaveConfig(&App()));
  const std::string good = File();
  // The second map is cut short: the first comes back, the second is discarded whole.
  const std::string damaged = good.substr(0, good.size() - 5);
  WriteDbFile(kMapFileName, damaged);
  EXPECT_EQ(Restart(), 1);
  EXPECT_NE(WinHeadlessLines().back().find("Unexpected file format."), std::string::npos);
  EXPECT_TRUE(App().m_configUnreadable);
  ASSERT_TRUE(SaveConfig(&App()));
  EXPECT_EQ(File(kMapBackupName), damaged);
  EXPECT_EQ(Restart(), 1);
  // A second unreadable file never replaces the first copy; a wrong version is unreadable.
  std::string other = good;
  // The first byte is the version; the files here are written with 3.
  other[0] = 4;
  WriteDbFile(kMapFileName, other);
  EXPECT_EQ(Restart(), 0);
  EXPECT_TRUE(App().m_configUnreadable);
  NewMap("After");
  ASSERT_TRUE(SaveConfig(&App()));
  EXPECT_EQ(File(kMapBackupName), damaged);
  EXPECT_EQ(Restart(), 1);
}

TEST_F(MapFileTest, ReadingTakesOnlyWhatAMapCanHold) {
  // Node lists and member lists hold nodes, connection lists router connections, each
  // object once; octants are 0..7 and groups nest at most 64 deep.
  const auto node = [](Bytes& b, uint32_t id) -> Bytes& { return NodeRecord(b, 0, 0, 0, "N", id, 0, 0, 0).dw(0); };
  // Both ends and both shown ends are node 11, so the octant is the only value that differs
  // between cases.
  const auto conn = [](Bytes& b, unsigned octant) -> Bytes& {
    return b.b(0).b(0).w(0).dw(11).dw(11).dw(11).dw(11).w(0).w(0).w(0).w(0).w(octant).b(1).w(0).dw(0).dw(0).dw(0).dw(0).dw(0).dw(0);
  };
  struct Case {
    const char* what;
    Bytes bytes;
    bool good;
  };
  std::vector<Case> cases;
  {
    Bytes b;
    b.w(1).cls(2, "CXPO");
    node(b, 11).w(1).cls(8, "CXRouterConn");
    conn(b, 7);
    cases.push_back({"a node and a connection", b, true});
  }
  {
    Bytes b;
    b.w(2).cls(2, "CXPO");
    // A tag without the high bit refers back to an object already read. CXPO is number 1 and its
    // first node number 2, so this lists that node again.
    node(b, 11).w(0x0002).w(0);
    cases.push_back({"the same object twice", b, false});
  }
  {
    Bytes b;
    b.w(1).cls(8, "CXRouterConn");
    conn(b, 0).w(0);
    cases.push_back({"a connection among the nodes", b, false});
  }
  {
    Bytes b;
    // A zero tag is how CArchive stores a null pointer.
    b.w(1).w(0).w(0);
    cases.push_back({"an empty place among the nodes", b, false});
  }
  {
    Bytes b;
    b.w(1).cls(2, "CXPO");
    node(b, 11).w(1).w(0x8001);
    node(b, 12);
    cases.push_back({"a node among the connections", b, false});
  }
  {
    Bytes b;
    b.w(1).cls(2, "CXPO");
    node(b, 11).w(1).cls(8, "CXRouterConn");
    conn(b, 8);
    cases.push_back({"octant 8", b, false});
  }
  {
    Bytes b;
    // CViewProperties is a class the archive can create, so the refusal has to come from the check
    // that list entries are nodes.
    b.w(1).cls(2, "CViewProperties").str("x").w(0).b(1).b(1).b(1).b(0).w(0);
    cases.push_back({"a class that is no node", b, false});
  }
  for (int levels : {64, 65}) {
    Bytes b;
    b.w(1).cls(2, "CXPOGroup");
    NodeRecord(b, 0, 0, 0, "G", 1, 0, 0, 0).w(1);
    // Each group holds one member, the next group, and the innermost holds the post office. The
    // loop starts at 1 because the first group, which introduces the class, is already written.
    for (int i = 1; i < levels; ++i) NodeRecord(b.w(0x8001), 0, 0, 0, "G", 1 + i, 0, 0, 0).w(1);
    b.cls(2, "CXPO");
    node(b, 11);
    // One collapsed byte per group, all after the innermost node because each group writes its own
    // behind its members.
    for (int i = 0; i < levels; ++i) b.b(1);
    b.w(0);
    cases.push_back({levels == 64 ? "groups 64 deep" : "groups 65 deep", b, levels == 64});
  }
  for (const Case& c : cases) {
    CXObjManager manager;
    bool good = true;
    try {
      LoadBytes(c.bytes.data(), [&](CArchive& ar) { manager.Serialize(ar); });
    } catch (CArchiveException&) {
      good = false;
    }
    EXPECT_EQ(good, c.good) << c.what;
    // A refused map must leave no nodes behind, not even those read before the fault was met.
    EXPECT_EQ(!manager.m_nodes.IsEmpty(), c.good) << c.what;
    manager.DeleteAll();
  }
}

TEST_F(MapFileTest, AConnectionWhoseEndIsNotOnTheMapIsDropped) {
  Bytes b;
  b.w(1).cls(2, "CXPO");
  NodeRecord(b, 0, 0, 0, "N", 11, 0, 0, 0).dw(0);
  b.w(1).cls(8, "CXRouterConn");
  // Id 99 is on no node here. The connection is also stored as selected, so the manager must not
  // be left pointing at it once it is dropped.
  b.b(1).b(0).w(0).dw(11).dw(99).dw(11).dw(99).w(0).w(0).w(0).w(0).w(2).b(1).w(0);
  for (int i = 0; i < 6; ++i) b.dw(0);
  CXObjManager manager;
  LoadBytes(b.data(), [&](CArchive& ar) { manager.Serialize(ar); });
  EXPECT_TRUE(manager.m_connections.IsEmpty());
  EXPECT_EQ(manager.m_pSelectedConnection, nullptr);
  manager.DeleteAll();
}

}  // namespace
