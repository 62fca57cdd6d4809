// The network objects: the class a type code makes, bitmaps, node rectangles and hits,
// connection geometry and the hit areas of its halves.
#include <gtest/gtest.h>

#include <functional>

#include "maptest.h"
#include "monitor/netobj/objmanager.h"
#include "stats/dialogs/infodlg.h"
#include "win/user_host.h"

namespace {

class ObjectsTest : public MapTest {};

TEST_F(ObjectsTest, TypeCodesMakeTheirClassesWithTheirBitmaps) {
  struct Case {
    BYTE code;
    const char* cls;
    WORD type;
    UINT image[3], mask, mono[3], kyvImage[3], kyvMask;
  } cases[] = {
      {0, "CXPO", 1, {129, 166, 167}, 207, {249, 250, 251}, {138, 177, 176}, 208},
      {17, "CXPO", 1, {129, 166, 167}, 207, {249, 250, 251}, {138, 177, 176}, 208},
      {1, "CXRouterQueue", 4, {139, 170, 171}, 209, {255, 256, 257}, {139, 170, 171}, 209},
      {8, "CXRouterQueue", 4, {198, 201, 199}, 200, {228, 229, 230}, {198, 201, 199}, 200},
      {20, "CXMobileUser", 5, {133, 168, 169}, 205, {237, 238, 239}, {133, 168, 169}, 205},
      {30, "CXExternalQueue", 4, {140, 173, 172}, 202, {225, 226, 227}, {140, 173, 172}, 202},
      {34, "CXExternalQueue", 4, {214, 217, 215}, 216, {264, 265, 266}, {214, 217, 215}, 216},
      {32, "CXDayruneAgent", 6, {134, 175, 174}, 206, {240, 241, 242}, {134, 175, 174}, 206},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CXNode> node(NewNodeForType(c.code, 11));
    EXPECT_STREQ(node->GetRuntimeClass()->m_lpszClassName, c.cls) << int(c.code);
    EXPECT_EQ(node->GetObjectType(), c.type) << int(c.code);
    EXPECT_EQ(node->GetMaskId(), c.mask) << int(c.code);
    EXPECT_EQ(node->GetKYVMaskId(), c.kyvMask) << int(c.code);
    for (int16_t status = 0; status <= 2; ++status) {
      node->m_status = status;
      EXPECT_EQ(node->GetBitmapId(), c.image[status]) << int(c.code) << " status " << status;
      EXPECT_EQ(node->GetMonoBitmapId(), c.mono[status]) << int(c.code) << " status " << status;
      EXPECT_EQ(node->GetKYVBitmapId(), c.kyvImage[status]) << int(c.code) << " status " << status;
    }
  }
  // An external queue of subtype 32 (a file may hold one) takes the agent's bitmaps; a
  // subtype no table has, and a status past error, stay inside the tables.
  CXExternalQueue agentLike(12);
  agentLike.m_subtype = 32;
  EXPECT_EQ(agentLike.GetBitmapId(), 134u);
  EXPECT_EQ(agentLike.GetMaskId(), 206u);
  agentLike.m_subtype = 7;
  EXPECT_EQ(agentLike.GetBitmapId(), 0u);
  CXPO po(13);
  po.m_status = 9;
  EXPECT_EQ(po.GetBitmapId(), 167u);
  CXPOGroup group(static_cast<DWORD>(-11));
  EXPECT_EQ(group.GetBitmapId(), 130u);
  EXPECT_EQ(group.GetKYVBitmapId(), 137u);
  EXPECT_EQ(group.GetMaskId(), 0u);
}

TEST_F(ObjectsTest, ThePostOfficeTakesItsPendingCountAndANameOnlyOnce) {
  ObjectCacheEntry& e = m_data.AddObject(11, 0, "Arnholt", 1);
  e.m_kyvSent = 5;
  e.m_kyvApplied = 7;
  CXPO po(11);
  po.UpdateFromRecord(&e);
  EXPECT_EQ(po.GetName(), "Arnholt");
  EXPECT_EQ(po.m_pendingCount, -2);
  EXPECT_EQ(po.GetStatus(), 1);
  e.m_name = "Renamed";
  po.UpdateFromRecord(&e);
  EXPECT_EQ(po.GetName(), "Arnholt");
}

TEST_F(ObjectsTest, NodeRectanglesHitsAndVisibility) {
  CXPO po(11);
  EXPECT_EQ(po.GetCellSize(), CSize(33, 33));
  po.m_position = CPoint(100, 50);
  // An empty name: the bounding rectangle spans the cell (both halves of it, 16 each),
  // with room for a label.
  EXPECT_EQ(po.GetBoundingRect(), CRect(100, 50, 132, 50 + 33 + std::max<int>(po.GetLabelSize().cy, 10)));
  po.SetName("A name much wider than its icon");
  po.m_labelSize = CSize(-1, -1);
  const CSize label = po.GetLabelSize();
  ASSERT_GT(label.cx, 33);
  const int half = label.cx / 2;
  EXPECT_EQ(po.GetBoundingRect(), CRect(116 - half, 50, 116 + half, 83 + std::max<int>(label.cy, 10)));
  EXPECT_EQ(po.GetLabelRectAt(po.m_position), CRect(116 - half, 83, 116 + half, 83 + label.cy));
  // Hits count on the cell only.
  EXPECT_TRUE(po.HitTest(CPoint(100, 50)));
  EXPECT_TRUE(po.HitTest(CPoint(132, 82)));
  EXPECT_FALSE(po.HitTest(CPoint(133, 60)));
  EXPECT_FALSE(po.HitTest(CPoint(116, 90)));  // on the label

  // Visibility: a member of a collapsed group is hidden, the group is shown; expanded,
  // the other way round; a collapsed group inside an expanded one is shown.
  CXPOGroup outer(static_cast<DWORD>(-11)), inner(static_cast<DWORD>(-12));
  CXPO member(12);
  inner.m_pParent = &outer;
  member.m_pParent = &inner;
  struct Case {
    BOOL outer, inner;
    BOOL outerVisible, innerVisible, memberVisible;
  } cases[] = {{TRUE, TRUE, TRUE, FALSE, FALSE}, {FALSE, TRUE, FALSE, TRUE, FALSE},
               {FALSE, FALSE, FALSE, FALSE, TRUE}, {TRUE, FALSE, TRUE, FALSE, FALSE}};
  for (const Case& c : cases) {
    outer.m_collapsed = c.outer;
    inner.m_collapsed = c.inner;
    EXPECT_EQ(outer.IsVisible(), c.outerVisible) << c.outer << c.inner;
    EXPECT_EQ(inner.IsVisible(), c.innerVisible) << c.outer << c.inner;
    EXPECT_EQ(member.IsVisible(), c.memberVisible) << c.outer << c.inner;
  }
  member.m_position = CPoint(0, 0);
  EXPECT_FALSE(member.HitTest(CPoint(5, 5)));
}

TEST_F(ObjectsTest, ConnectionEndsAndOctants) {
  // Cells are 33 wide: centres at position + 16, r = 24, 12 more below a label.
  struct Case {
    CPoint a, b;
    WORD octant;
    CPoint start, end;
  } cases[] = {
      {{0, 0}, {100, 0}, 2, {40, 16}, {92, 16}},     // side by side
      {{100, 0}, {0, 0}, 6, {92, 16}, {40, 16}},
      {{0, 0}, {0, 100}, 4, {16, 52}, {16, 92}},     // straight below: the upper end leaves the label room
      {{0, 100}, {0, 0}, 0, {16, 92}, {16, 52}},
      {{0, 0}, {30, 100}, 4, {26, 52}, {38, 92}},    // steeper than 2
      {{0, 0}, {60, 100}, 3, {37, 52}, {61, 92}},    // between 1 and 2
      {{60, 100}, {0, 0}, 7, {61, 92}, {37, 52}},
      {{0, 0}, {100, 60}, 3, {52, 37}, {92, 61}},    // shallow, past 0.5: +12 at the start
      {{100, 60}, {0, 0}, 7, {92, 61}, {52, 37}},    // and at the end going back
      {{0, 0}, {100, 20}, 2, {40, 20}, {92, 31}},    // below 0.5
      {{0, 100}, {100, 40}, 1, {40, 101}, {80, 77}},  // rising past -0.5: +12 at the end
      {{100, 0}, {0, 60}, 5, {80, 37}, {40, 61}},    // and falling to the west: at the start
      {{0, 100}, {60, 0}, 1, {30, 92}, {54, 52}},    // rising steeply, between -2 and -1
      {{-100, 0}, {-40, 100}, 3, {-62, 52}, {-38, 92}},  // x from the line, truncated to 0
  };
  for (const Case& c : cases) {
    CXPO a(11), b(12);
    a.m_position = c.a;
    b.m_position = c.b;
    CXObjManager manager;
    CXRouterConn conn(&a, &b, nullptr);
    conn.RecalcGeometry(&manager, nullptr);
    EXPECT_EQ(conn.GetOctant(), c.octant) << c.b.x << "," << c.b.y;
    EXPECT_EQ(conn.m_start, c.start) << c.b.x << "," << c.b.y;
    EXPECT_EQ(conn.m_end, c.end) << c.b.x << "," << c.b.y;
  }
}

TEST_F(ObjectsTest, EachHalfIsHitNearItsPartOfTheLine) {
  CXPO a(11), b(12);
  b.m_position = CPoint(100, 0);
  CXObjManager manager;
  CXRouterConn conn(&a, &b, nullptr);
  conn.RecalcGeometry(&manager, nullptr);  // from (40, 16) to (92, 16), middle 66
  struct Case {
    CPoint pt;
    BOOL hit, first;
  } cases[] = {{{50, 16}, TRUE, TRUE},  {{37, 12}, TRUE, TRUE},  {{80, 20}, TRUE, FALSE},
               {{95, 16}, TRUE, FALSE}, {{66, 16}, TRUE, TRUE},  {{50, 23}, FALSE, FALSE},
               {{30, 16}, FALSE, FALSE}, {{100, 16}, FALSE, FALSE}};
  for (const Case& c : cases) {
    BOOL first = 2;
    EXPECT_EQ(conn.HitTestHalf(c.pt, &first), c.hit) << c.pt.x << "," << c.pt.y;
    if (c.hit) {
      EXPECT_EQ(first, c.first) << c.pt.x << "," << c.pt.y;
    }
  }
  // Vertical (the halves' areas reach along y) and westward (the first half is on the
  // right) lines.
  CXPO c(13), d(14);
  d.m_position = CPoint(0, 100);
  CXRouterConn down(&c, &d, nullptr);
  down.RecalcGeometry(&manager, nullptr);  // (16, 52) to (16, 92), middle 72
  b.m_position = CPoint(-100, 0);
  conn.RecalcGeometry(&manager, nullptr);  // (-8, 16) to (-60, 16), middle -34
  const struct {
    CXRouterConn* line;
    CPoint pt;
    BOOL hit, first;
  } more[] = {{&down, {16, 48}, TRUE, TRUE},    {&down, {16, 47}, FALSE, FALSE}, {&down, {20, 73}, TRUE, TRUE},
              {&down, {16, 95}, TRUE, FALSE},   {&down, {16, 96}, FALSE, FALSE}, {&down, {21, 60}, FALSE, FALSE},
              {&down, {11, 60}, TRUE, TRUE},    {&conn, {-5, 16}, TRUE, TRUE},   {&conn, {-4, 16}, FALSE, FALSE},
              {&conn, {-63, 12}, TRUE, FALSE},  {&conn, {-65, 16}, FALSE, FALSE}};
  for (const auto& c : more) {
    BOOL first = 2;
    EXPECT_EQ(c.line->HitTestHalf(c.pt, &first), c.hit) << c.pt.x << "," << c.pt.y;
    if (c.hit) {
      EXPECT_EQ(first, c.first) << c.pt.x << "," << c.pt.y;
    }
  }
  // An unshown end: neither drawn nor hit.
  conn.m_pShown2 = nullptr;
  BOOL first;
  EXPECT_FALSE(conn.HitTestHalf(CPoint(-20, 16), &first));
}

TEST_F(ObjectsTest, StatusesAndFiguresFollowTheConnectionsOwnOrientation) {
  CXPO a(20), b(15);
  ConnectionCacheEntry& e = m_data.AddConnection(20, 15, 2, 1, 5, 2);  // stored as (15, 20)
  e.m_kyvType1 = 0xE000;
  e.m_queue1 = 7, e.m_queue2 = 9;  // 7 waiting at 15 for 20
  CXRouterConn conn(&a, &b, &e);
  EXPECT_EQ(conn.GetStatus(), 2);   // from 20, its first end
  EXPECT_EQ(conn.m_status2, 1);
  EXPECT_EQ(conn.m_routing[0], 5u);
  EXPECT_EQ(conn.m_kyvFlags[1], 0xE000u);
  EXPECT_EQ(conn.m_counts[0], 9u);
  EXPECT_TRUE(conn.IsShownOn(FALSE));
  EXPECT_TRUE(conn.IsShownOn(TRUE));
  // Worse is greater in either direction; equal is not.
  EXPECT_FALSE(conn.IsWorseThan(&e));
  e.m_status1 = 2;  // the direction from 15
  EXPECT_TRUE(conn.IsWorseThan(&e));
  // The selected half orders the ends.
  a.SetName("Twenty");
  conn.SelectHalf(TRUE, FALSE);
  EXPECT_EQ(conn.GetFromNodeId(), 15u);
  EXPECT_EQ(conn.GetToNodeName(), "Twenty");
  EXPECT_EQ(conn.GetDirectedStatus(), 1);
}

TEST_F(ObjectsTest, EachObjectOpensItsDialogsThroughTheStatisticsLaunchers) {
  // With the statistics database closed every launcher says so and opens nothing: one
  // message per command shows that each object reaches its launcher.
  struct Closed : CStatDatabase {
    BOOL EnsureOpen(BOOL) override { return FALSE; }
  } closed;
  SetInfoStatDatabase(&closed);
  CXPO po(11);
  CXMobileUser mobile(12);
  CXRouterQueue router(13);
  CXExternalQueue external(14);
  external.m_subtype = 31;
  CXRouterConn conn(&po, &mobile, nullptr);
  const std::function<void()> commands[] = {
      [&] { po.ShowInformation(nullptr); },       [&] { po.ShowKYVInformation(nullptr); },
      [&] { po.ShowStatus(nullptr); },            [&] { mobile.ShowStatus(nullptr); },
      [&] { router.ShowStatus(nullptr); },        [&] { external.ShowStatus(nullptr); },
      [&] { conn.ShowInformation(nullptr); },     [&] { conn.ShowStatus(nullptr); },
      [&] { conn.ShowConnections(nullptr); },
  };
  for (const auto& command : commands) command();
  SetInfoStatDatabase(nullptr);
  const auto& lines = WinHeadlessLines();
  ASSERT_EQ(lines.size(), 9u);
  for (const std::string& line : lines)
    EXPECT_NE(line.find("This operation is not allowed because the database is closed"), std::string::npos) << line;
  // A plain node and a group open nothing.
  WinClearHeadlessLines();
  CXPOGroup group(static_cast<DWORD>(-11));
  EXPECT_TRUE(group.ShowInformation(nullptr));
  group.ShowStatus(nullptr);
  EXPECT_TRUE(WinHeadlessLines().empty());
}

}  // namespace
