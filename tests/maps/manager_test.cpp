// The object manager: the changes the statistics side announces, placement, connecting,
// grouping, the undo list, the selection and dragging.
#include <gtest/gtest.h>

#include <functional>

#include "maptest.h"
#include "monitor/netobj/objmanager.h"

namespace {

class ManagerTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    AddObjects();
  }
  void AddObjects() {
    m_data.objects.clear();
    m_data.connections.clear();
    m_data.AddObject(11, 0, "Alpha");
    m_data.AddObject(12, 0, "Bravo");
    m_data.AddObject(13, 0, "Charlie");
    m_data.AddObject(14, 20, "Mobile");
    m_data.AddConnection(11, 12);
  }
  // A map with Alpha and Bravo and their connection, not modified, not alerted.
  std::unique_ptr<CVoskDoc> TwoNodeMap(BOOL autoAddPOs = TRUE) {
    auto doc = NewDoc(autoAddPOs);
    Insert(doc.get(), 11);
    Insert(doc.get(), 12);
    doc->SetModified(FALSE);
    doc->SetAlerted(FALSE);
    return doc;
  }
  static int Count(CObList& list) { return list.GetCount(); }
  static int NodeCount(CVoskDoc* doc) {
    int n = 0;
    CXNodeWalk walk(doc->m_objects.m_nodes);
    while (walk.Next()) ++n;
    return n;
  }
  static CXRouterConn* FirstConnection(CVoskDoc* doc) {
    return doc->m_objects.m_connections.IsEmpty() ? nullptr
                                                  : static_cast<CXRouterConn*>(doc->m_objects.m_connections.GetHead());
  }
  // Puts the nodes of ids into a new collapsed group.
  static CXPOGroup* Group(CVoskDoc* doc, std::initializer_list<DWORD> ids) {
    doc->m_objects.DeselectAll();
    for (DWORD id : ids) doc->m_objects.Select(doc->m_objects.FindById(id), TRUE);
    doc->CreateGroup("Group");
    return static_cast<CXPOGroup*>(doc->m_objects.m_selection.GetHead());
  }
};

TEST_F(ManagerTest, ChangesFromTheStatisticsSide) {
  struct Case {
    const char* what;
    int16_t kind;
    std::function<const void*(FakeMapDatabase&)> record;
    int16_t flags;
    BOOL alerted, modified;
    int nodes, connections;
    std::function<void(CVoskDoc*)> check;
  };
  const auto object = [](DWORD id, std::function<void(ObjectCacheEntry&)> change) {
    return [=](FakeMapDatabase& db) -> const void* {
      change(*db.Object(id));
      return db.Object(id);
    };
  };
  const auto link = [](DWORD id1, DWORD id2, BYTE state1) {
    return [=](FakeMapDatabase& db) -> const void* { return &db.AddConnection(id1, id2, state1, 0); };
  };
  const auto nothing = [](CVoskDoc*) {};
  const Case cases[] = {
      {"a worse node status alerts", 4, object(11, [](auto& e) { e.m_status = 2; }), 0, TRUE, TRUE, 2, 1,
       [](CVoskDoc* d) { EXPECT_EQ(d->m_objects.FindById(11)->GetStatus(), 2); }},
      {"the same status does not", 4, object(11, [](auto& e) { e.m_status = 0; }), 0, FALSE, TRUE, 2, 1, nothing},
      {"the no-alert flag keeps it quiet", 4, object(11, [](auto& e) { e.m_status = 2; }), 1, FALSE, TRUE, 2, 1,
       nothing},
      {"a node not on the map", 4, object(13, [](auto& e) { e.m_status = 2; }), 0, FALSE, FALSE, 2, 1, nothing},
      {"a worse connection alerts", 1, link(11, 12, 1), 0, TRUE, TRUE, 2, 1,
       [](CVoskDoc* d) { EXPECT_EQ(FirstConnection(d)->GetStatus(), 1); }},
      {"a connection not on the map", 1, link(11, 13, 2), 0, FALSE, FALSE, 2, 1, nothing},
      {"a new post office joins", 2, object(13, [](auto&) {}), 0, FALSE, TRUE, 3, 1, nothing},
      {"a new mobile user does not", 2, object(14, [](auto&) {}), 0, FALSE, FALSE, 2, 1, nothing},
      {"a new connection to a node not on the map", 3, link(12, 13, 0), 0, FALSE, FALSE, 2, 1, nothing},
      {"a known connection anew is a status change", 3, link(12, 11, 2), 0, TRUE, TRUE, 2, 1,
       [](CVoskDoc* d) { EXPECT_EQ(FirstConnection(d)->m_status2, 2); }},
      {"a changed type makes the node anew in place", 0, object(11, [](auto& e) { e.m_type = 20; }), 0, FALSE, TRUE, 2,
       1,
       [](CVoskDoc* d) {
         CXNode* n = d->m_objects.FindById(11);
         EXPECT_TRUE(n->IsKindOf(RUNTIME_CLASS(CXMobileUser)));
         EXPECT_EQ(n->m_position, CPoint(20, 10));
       }},
      {"a changed object not on the map is new", 0, object(13, [](auto&) {}), 0, FALSE, TRUE, 3, 1, nothing},
      {"an unknown kind", 7, object(11, [](auto&) {}), 0, FALSE, FALSE, 2, 1, nothing},
  };
  for (const Case& c : cases) {
    AddObjects();
    auto doc = TwoNodeMap();
    doc->UpdateObject(c.kind, c.record(m_data), c.flags);
    EXPECT_EQ(doc->IsAlerted(), c.alerted) << c.what;
    EXPECT_EQ(doc->IsModified(), c.modified) << c.what;
    EXPECT_EQ(NodeCount(doc.get()), c.nodes) << c.what;
    EXPECT_EQ(Count(doc->m_objects.m_connections), c.connections) << c.what;
    c.check(doc.get());
  }
}

TEST_F(ManagerTest, AConnectionIntoACollapsedGroupIsMatchedByItsRealEnds) {
  auto doc = TwoNodeMap();
  CXPOGroup* group = Group(doc.get(), {12});
  CXRouterConn* conn = FirstConnection(doc.get());
  EXPECT_EQ(conn->m_pShown2, group);
  EXPECT_FALSE(conn->HasInformation());
  // A status change is looked up by the shown ends and misses (as it always has).
  doc->SetModified(FALSE);
  doc->UpdateObject(kChangeConnection, &m_data.AddConnection(11, 12, 2, 0), 0);
  EXPECT_EQ(conn->GetStatus(), 0);
  EXPECT_FALSE(doc->IsModified());
  // The same connection announced as new is found by its real ends: no second line.
  doc->UpdateObject(kChangeNewConnection, &m_data.AddConnection(11, 12, 2, 0), 0);
  EXPECT_EQ(Count(doc->m_objects.m_connections), 1);
  EXPECT_EQ(conn->GetStatus(), 2);
  // Expanded, the line goes to the member again.
  doc->m_objects.DeselectAll();
  doc->m_objects.Select(group, FALSE);
  doc->m_objects.ExpandSelectedGroups();
  EXPECT_EQ(conn->m_pShown2, doc->m_objects.FindById(12));
  EXPECT_TRUE(conn->HasInformation());
}

TEST_F(ManagerTest, NodesArePlacedOnAGridWhereThereIsRoom) {
  auto doc = NewDoc();
  for (DWORD id = 100; id < 111; ++id) m_data.AddObject(id, 0, "N");
  std::vector<CPoint> placed;
  for (DWORD id = 100; id < 111; ++id) placed.push_back(Insert(doc.get(), id)->m_position);
  // Steps of twice the cell (66) from (20, 10), rows below 600.
  const std::vector<CPoint> want = {{20, 10},  {86, 10},  {152, 10}, {218, 10}, {284, 10}, {350, 10},
                                    {416, 10}, {482, 10}, {548, 10}, {20, 76},  {86, 76}};
  EXPECT_EQ(placed, want);
  // A freed place is taken again; a wider map makes longer rows.
  doc->m_objects.FindById(100)->m_position = CPoint(900, 300);
  doc->SetModified(TRUE);
  m_data.AddObject(111, 0, "N");
  EXPECT_EQ(Insert(doc.get(), 111)->m_position, CPoint(20, 10));
  m_data.AddObject(112, 0, "N");
  m_data.AddObject(113, 0, "N");
  EXPECT_EQ(Insert(doc.get(), 112)->m_position, CPoint(614, 10));
  EXPECT_EQ(Insert(doc.get(), 113)->m_position, CPoint(680, 10));
}

TEST_F(ManagerTest, AnAddedNodeIsConnectedToTheTopLevelNodesItHasConnectionsWith) {
  m_data.AddConnection(12, 13);
  m_data.AddConnection(11, 13);
  auto doc = TwoNodeMap();
  CXPOGroup* group = Group(doc.get(), {12});
  m_data.asked.clear();
  Insert(doc.get(), 13);
  // Asked: the top-level nodes (Alpha and the group), not the group's member.
  const std::vector<std::pair<DWORD, DWORD>> asked = {{11, 13}, {group->GetNodeId(), 13}};
  EXPECT_EQ(m_data.asked, asked);
  ASSERT_EQ(Count(doc->m_objects.m_connections), 2);
  auto* added = static_cast<CXRouterConn*>(doc->m_objects.m_connections.GetTail());
  EXPECT_EQ(added->GetEnd1NodeId(), 11u);
  EXPECT_EQ(added->GetEnd2NodeId(), 13u);
}

TEST_F(ManagerTest, GroupingAndCollapsing) {
  auto doc = TwoNodeMap();
  Insert(doc.get(), 13);
  CXObjManager& m = doc->m_objects;
  EXPECT_FALSE(m.CommonParent(nullptr));  // an empty selection
  EXPECT_TRUE(m.AllSelectedAreGroups());
  CXPOGroup* outer = Group(doc.get(), {11, 12});
  EXPECT_EQ(outer->GetNodeId(), static_cast<DWORD>(-11));
  EXPECT_TRUE(outer->IsCollapsed());
  EXPECT_EQ(outer->m_position, CPoint(53, 10));  // the mean of (20, 10) and (86, 10)
  EXPECT_EQ(Count(m.m_nodes), 2);
  EXPECT_EQ(m.FindById(11)->m_pParent, outer);
  EXPECT_EQ(m.FindById(11)->m_hidden, 1);
  // Nodes of different parents are not grouped.
  m.Select(m.FindById(13), TRUE);
  m.Select(m.FindById(11), TRUE);
  doc->CreateGroup("Mixed");
  EXPECT_EQ(Count(m.m_nodes), 2);
  // Inside an expanded group, a new group joins that group.
  m.Select(outer, FALSE);
  m.ExpandSelectedGroups();
  EXPECT_EQ(m.FindById(11)->m_hidden, 0);
  CXPOGroup* inner = Group(doc.get(), {11});
  EXPECT_EQ(inner->m_pParent, outer);
  EXPECT_EQ(inner->GetNodeId(), static_cast<DWORD>(-13));  // the refused group used up -12
  // Collapsing the parents of a selected member puts the line at the outermost visible group.
  m.Select(m.FindById(12), FALSE);
  m.CollapseParents();
  EXPECT_TRUE(outer->IsCollapsed());
  EXPECT_EQ(FirstConnection(doc.get())->m_pShown1, outer);
  EXPECT_EQ(FirstConnection(doc.get())->m_pShown2, outer);
}

TEST_F(ManagerTest, GroupsNestOnlyAsDeepAsAMapFileMayHoldThem) {
  auto doc = NewDoc();
  Insert(doc.get(), 11);
  CXObjManager& m = doc->m_objects;
  for (int depth = 1; depth <= CXPOGroup::kMaxGroupDepth; ++depth) {
    m.Select(m.FindById(11), FALSE);
    doc->CreateGroup("Level");
  }
  CXNode* node = m.FindById(11);
  EXPECT_EQ(node->m_pParent->Depth(), CXPOGroup::kMaxGroupDepth);
  m.Select(node, FALSE);
  doc->CreateGroup("One too many");
  EXPECT_EQ(node->m_pParent->Depth(), CXPOGroup::kMaxGroupDepth);
}

TEST_F(ManagerTest, UndoAfterAStatisticsUpdateThatDeletedANodeLeavesTheNewNode) {
  auto doc = NewDoc();
  for (DWORD id : {11, 12, 13}) doc->InsertObject(m_data.Object(id), TRUE);
  ASSERT_EQ(doc->m_undo.GetCount(), 3);
  // Bravo changes type: its node is made anew, and its add-node entry goes with the old one.
  m_data.Object(12)->m_type = 20;
  doc->UpdateObject(kChangeObject, m_data.Object(12), 0);
  EXPECT_EQ(doc->m_undo.GetCount(), 2);
  doc->OnEditUndo();
  EXPECT_EQ(NodeCount(doc.get()), 1);
  EXPECT_TRUE(doc->m_objects.FindById(12)->IsKindOf(RUNTIME_CLASS(CXMobileUser)));
}

TEST_F(ManagerTest, DeleteAndUndoPutNodesBackOnceAndAtTopLevel) {
  auto doc = TwoNodeMap();
  Insert(doc.get(), 13);
  CXObjManager& m = doc->m_objects;
  CXPOGroup* group = Group(doc.get(), {12, 13});
  // Select All takes the hidden members too; Delete takes the group whole, once.
  m.SelectAll();
  EXPECT_EQ(Count(m.m_selection), 4);
  doc->OnEditDelete();
  EXPECT_EQ(doc->m_undo.GetCount(), 2);
  EXPECT_EQ(NodeCount(doc.get()), 0);
  EXPECT_TRUE(m.m_connections.IsEmpty());
  doc->OnEditUndo();
  EXPECT_EQ(NodeCount(doc.get()), 4);
  EXPECT_EQ(Count(m.m_selection), 2);
  EXPECT_EQ(m.FindById(12)->m_pParent, group);
  // A member deleted on its own comes back at the top, not inside its old group.
  m.Select(m.FindById(13), FALSE);
  doc->OnEditDelete();
  EXPECT_EQ(Count(group->m_members), 1);
  doc->OnEditUndo();
  EXPECT_EQ(m.FindById(13)->m_pParent, nullptr);
  EXPECT_TRUE(m.m_nodes.Find(m.FindById(13)));
  // A node whose id came back meanwhile is not put back twice.
  m.Select(m.FindById(11), FALSE);
  doc->OnEditDelete();
  Insert(doc.get(), 11);
  doc->OnEditUndo();
  EXPECT_EQ(NodeCount(doc.get()), 4);
}

TEST_F(ManagerTest, TheSelectedConnectionIsForgottenWithTheConnection) {
  auto doc = TwoNodeMap();
  CXObjManager& m = doc->m_objects;
  m.SelectConnection(FirstConnection(doc.get()), TRUE, FALSE);
  ASSERT_NE(m.m_pSelectedConnection, nullptr);
  doc->DeleteObjectById(12);
  EXPECT_EQ(m.m_pSelectedConnection, nullptr);
  EXPECT_TRUE(m.m_connections.IsEmpty());
  // Selecting a node deselects the connection, and the other way round.
  Insert(doc.get(), 12);
  m.SelectConnection(FirstConnection(doc.get()), TRUE, TRUE);
  m.Select(m.FindById(11), TRUE);
  EXPECT_EQ(m.m_pSelectedConnection, nullptr);
  EXPECT_FALSE(FirstConnection(doc.get())->IsSelected());
  m.SelectConnection(FirstConnection(doc.get()), TRUE, TRUE);
  EXPECT_TRUE(m.m_selection.IsEmpty());
  EXPECT_FALSE(m.FindById(11)->IsSelected());
}

TEST_F(ManagerTest, RemovalsThatComeDuringADragWaitForItsEnd) {
  auto doc = TwoNodeMap();
  CXObjManager& m = doc->m_objects;
  CXNode* alpha = m.FindById(11);
  m.BeginDrag(nullptr, alpha, CPoint(25, 15));
  m_data.Object(11)->m_type = 20;
  doc->UpdateObject(kChangeObject, m_data.Object(11), 0);
  doc->UpdateObject(kChangeNodeStatus, &(m_data.Object(12)->m_status = 1, *m_data.Object(12)), 0);
  EXPECT_EQ(m.FindById(11), alpha);                  // still the dragged node
  EXPECT_EQ(m.FindById(12)->GetStatus(), 1);         // other kinds apply at once
  m.DragTo(nullptr, CPoint(125, 215), TRUE, FALSE);
  EXPECT_EQ(alpha->m_position, CPoint(120, 210));
  m.EndDrag(nullptr);
  CXNode* anew = m.FindById(11);
  EXPECT_TRUE(anew->IsKindOf(RUNTIME_CLASS(CXMobileUser)));
  EXPECT_EQ(anew->m_position, CPoint(120, 210));
  EXPECT_TRUE(anew->IsSelected());
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(ManagerTest, DraggingAMemberOfASelectedGroupMovesTheMemberAlone) {
  auto doc = TwoNodeMap();
  CXObjManager& m = doc->m_objects;
  CXPOGroup* group = Group(doc.get(), {11, 12});
  m.ExpandSelectedGroups();
  m.SelectAll();  // the group and both members
  CXNode* alpha = m.FindById(11);
  m.BeginDrag(nullptr, alpha, alpha->m_position);
  EXPECT_FALSE(group->IsSelected());
  EXPECT_EQ(Count(m.m_selection), 2);  // the two members
  m.DragTo(nullptr, CPoint(alpha->m_position.x + 10, alpha->m_position.y), TRUE, FALSE);
  m.DragTo(nullptr, CPoint(alpha->m_position.x + 10, alpha->m_position.y), TRUE, FALSE);
  m.EndDrag(nullptr);
  EXPECT_EQ(alpha->m_position, CPoint(40, 10));
  EXPECT_EQ(m.FindById(12)->m_position, CPoint(106, 10));
  EXPECT_EQ(group->m_position, CPoint(53, 10));
}

}  // namespace
