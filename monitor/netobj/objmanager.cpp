/*
 * Holds the nodes, groups and connections of one map and carries out the edits on them, from
 * adding and grouping to dragging, pasting and loading. Top-level nodes are in m_nodes and a
 * group's nodes in its m_members; m_pParent must agree with the list that holds the node, since
 * Unlink relies on it. The selection and the undo list point at the same nodes, so both are
 * cleared of a node before it is deleted. Changes from the statistics side enter through
 * UpdateObject, which finds objects by id and tells the views through Notify. Those that would
 * replace nodes during a drag wait in m_deferred until EndDrag.
 */
#include "monitor/netobj/objmanager.h"

#include <algorithm>

#include "monitor/maps/mapdata.h"
#include "monitor/maps/vdoc.h"
#include "monitor/statuslog.h"

IMPLEMENT_SERIAL(CXObjManager, CObject, 1)

namespace {

// The left edge and top of automatic placement, and the least width of its rows.
constexpr int kPlaceLeft = 20;
constexpr int kPlaceTop = 10;
constexpr int kPlaceMinWidth = 600;

// The number of groups on the longest path down from node (0 for a plain node).
int GroupHeight(CXNode* node) {
  // A group of plain nodes gives 1, and a group that holds such a group gives 2. GroupSelection
  // needs this to keep within the depth limit.
  auto* group = dynamic_cast<CXPOGroup*>(node);
  if (!group) return 0;
  int below = 0;
  for (POSITION pos = group->m_members.GetHeadPosition(); pos;)
    below = std::max(below, GroupHeight(static_cast<CXNode*>(group->m_members.GetNext(pos))));
  return below + 1;
}

}  // namespace

CXObjManager::~CXObjManager() {
  // The document deletes the contents first; what is left is only freed.
  DeleteNodeList(m_nodes);
  DeleteConnectionList(m_connections);
}

void CXObjManager::Notify(LPARAM hint, CObject* object) {
  // The null sender means that no view is left out of the update. Without a document the change
  // goes unannounced, and the manager still works.
  if (m_pDocument) m_pDocument->UpdateAllViews(nullptr, hint, object);
}

void CXObjManager::SetModified() {
  if (m_pDocument) m_pDocument->SetModified(TRUE);
}

// --- lookups -------------------------------------------------------------------------------

CXNode* CXObjManager::FindById(DWORD id) {
  // An unset id finds nothing, even if a node should carry 0.
  if (id == 0) return nullptr;
  CXNodeWalk walk(m_nodes);
  while (CXNode* node = walk.Next())
    if (node->GetNodeId() == id) return node;
  return nullptr;
}

CXRouterConn* CXObjManager::FindConnection(DWORD id1, DWORD id2) {
  for (POSITION pos = m_connections.GetHeadPosition(); pos;) {
    auto* conn = static_cast<CXRouterConn*>(m_connections.GetNext(pos));
    if (conn->HasEndpoint(id1) && conn->HasEndpoint(id2)) return conn;
  }
  return nullptr;
}

CXRouterConn* CXObjManager::FindConnectionByEnds(DWORD id1, DWORD id2) {
  for (POSITION pos = m_connections.GetHeadPosition(); pos;) {
    auto* conn = static_cast<CXRouterConn*>(m_connections.GetNext(pos));
    const DWORD a = conn->GetEnd1NodeId(), b = conn->GetEnd2NodeId();
    // The ends match in either order: a connection from 5 to 9 is found for (9, 5) as well.
    if ((a == id1 && b == id2) || (a == id2 && b == id1)) return conn;
  }
  return nullptr;
}

CXNode* CXObjManager::NodeAt(CPoint pt) {
  CXNodeWalk walk(m_nodes);
  while (CXNode* node = walk.Next())
    if (node->HitTest(pt)) return node;
  return nullptr;
}

CXRouterConn* CXObjManager::ConnectionAt(CPoint pt, BOOL* firstHalf, BOOL kyvMap) {
  for (POSITION pos = m_connections.GetHeadPosition(); pos;) {
    auto* conn = static_cast<CXRouterConn*>(m_connections.GetNext(pos));
    // The map kind is tested first, so a connection that is not shown can neither be hit nor
    // change firstHalf.
    if (conn->IsShownOn(kyvMap) && conn->HitTestHalf(pt, firstHalf)) return conn;
  }
  return nullptr;
}

CXNode* CXObjManager::NodeOverlapping(CXNode* node) {
  const CRect bounding = node->GetBoundingRect();
  CXNodeWalk walk(m_nodes);
  while (CXNode* other = walk.Next())
    if (other != node && other->IntersectsRect(bounding)) return other;
  return nullptr;
}

CRect CXObjManager::GetNodesExtent() {
  // Starting from one unit at the origin keeps the extent of an empty map from being empty. A
  // single node at (50, 60)-(90, 80) gives (0, 0)-(90, 80), as the origin stays inside.
  CRect extent(0, 0, 1, 1);
  CXNodeWalk walk(m_nodes);
  while (CXNode* node = walk.Next()) {
    if (!node->IsVisible()) continue;
    const CRect bounding = node->GetBoundingRect();
    extent.UnionRect(&extent, &bounding);
  }
  return extent;
}

void CXObjManager::MeasureLabels(CView*) {
  // Labels are measured in map units on the nodes' own reference context, so no context
  // of the view is needed.
  CXNodeWalk walk(m_nodes);
  while (CXNode* node = walk.Next()) node->MeasureLabel(nullptr);
}

// Climbs from the node, which counts as its own ancestor, to the innermost visible group; nullptr
// when everything up to the top level is hidden.
CXNode* CXObjManager::FindVisibleAncestor(CXNode* node) {
  if (node->IsVisible()) return node;
  for (CXPOGroup* group = node->m_pParent; group; group = group->m_pParent)
    if (group->IsVisible()) return group;
  return nullptr;
}

CPoint CXObjManager::AveragePosition(CObList& list) {
  // Keeps the division below from dividing by zero.
  if (list.IsEmpty()) return CPoint(0, 0);
  long x = 0, y = 0;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    const CPoint p = static_cast<CXNode*>(list.GetNext(pos))->m_position;
    x += p.x;
    y += p.y;
  }
  // Integer division drops the fraction: x values of 10 and 25 give 17.
  return CPoint(static_cast<int>(x / list.GetCount()), static_cast<int>(y / list.GetCount()));
}

// --- adding and removing -------------------------------------------------------------------

void CXObjManager::AddNode(CXNode* node) {
  node->m_pParent = nullptr;
  // The node joins the list before AutoConnect, so the connections made there run between nodes
  // that the map already holds.
  m_nodes.AddTail(node);
  Notify(kHintErase, node);
  AutoConnect(node);
}

void CXObjManager::AddConnection(CXRouterConn* conn) { m_connections.AddTail(conn); }

// Takes the node out of its list without freeing it. The caller then has to delete it, pass it to
// undo or put it into another list. FALSE means that it was not in the list its parent names, and
// nothing has changed.
BOOL CXObjManager::Unlink(CXNode* node) {
  CObList& list = node->m_pParent ? node->m_pParent->m_members : m_nodes;
  POSITION pos = list.Find(node);
  if (!pos) return FALSE;
  list.RemoveAt(pos);
  node->m_pParent = nullptr;
  return TRUE;
}

void CXObjManager::DeselectSubtree(CXNode* node) {
  for (POSITION pos = m_selection.GetHeadPosition(); pos;) {
    // GetNext moves pos on, so the entry's own position is kept for removal, and pos stays valid
    // afterwards.
    POSITION at = pos;
    auto* selected = static_cast<CXNode*>(m_selection.GetNext(pos));
    if (selected == node || selected->IsInside(dynamic_cast<CXPOGroup*>(node))) m_selection.RemoveAt(at);
  }
}

void CXObjManager::RemoveObject(CXNode* node) {
  // The selection and the undo list hold the subtree's nodes by pointer: both let go
  // before the nodes are deleted.
  DeselectSubtree(node);
  if (!Unlink(node)) return;
  if (m_pDocument) m_pDocument->m_undo.DropEntriesWithin(node);
  node->Delete(this);
  SetModified();
}

void CXObjManager::DeleteConnection(CXRouterConn* conn) {
  // Cleared before the delete, or the next change of selection would call into a freed connection.
  if (conn == m_pSelectedConnection) m_pSelectedConnection = nullptr;
  delete conn;
}

void CXObjManager::RemoveConnectionsOf(CXNode* node) {
  const DWORD id = node->GetNodeId();
  CXListWalk walk(m_connections);
  while (auto* conn = static_cast<CXRouterConn*>(walk.Next())) {
    if (!conn->Touches(id)) continue;
    // The views get the connection itself, so they must be told while it still exists.
    Notify(kHintRepaint, conn);
    walk.RemoveCurrent();
    DeleteConnection(conn);
  }
}

void CXObjManager::RecalcConnectionsOf(CXNode* node) {
  const DWORD id = node->GetNodeId();
  for (POSITION pos = m_connections.GetHeadPosition(); pos;) {
    auto* conn = static_cast<CXRouterConn*>(m_connections.GetNext(pos));
    if (!conn->Touches(id)) continue;
    // One notice before and one after the recalculation, so that both the old and the new course
    // of the line are redrawn.
    Notify(kHintErase, conn);
    conn->RecalcGeometry(this, node);
    Notify(kHintErase, conn);
  }
}

// Tries places row by row from (20, 10), two cells apart, and takes the first free one. With a
// cell 32 wide the step is 64, and a limit of 600 gives x = 20, 84 and so on to 596, ten places a
// row. A wider map gets longer rows.
CPoint CXObjManager::AutoPlace(CXNode* node) {
  const CSize cell = SystemCellSize();
  const int stepX = 2 * cell.cx, stepY = 2 * cell.cy;
  const int extentWidth = m_pDocument ? m_pDocument->GetExtent().cx : GetNodesExtent().right;
  const int limit = std::max(kPlaceMinWidth, extentWidth - stepX);
  // Rows go on until a place is free; the map holds finitely many nodes.
  for (int y = kPlaceTop;; y += stepY) {
    for (int x = kPlaceLeft; x < limit; x += stepX) {
      // Set before the test, because NodeOverlapping works from the node's own rectangle.
      node->m_position = CPoint(x, y);
      if (!NodeOverlapping(node)) return node->m_position;
    }
  }
}

CXNode* CXObjManager::CreateFromRecord(const ObjectCacheEntry* record, const CPoint* pos) {
  if (!record) return nullptr;
  CXNode* node = NewNodeForType(record->m_type, record->m_id);
  try {
    // The record is applied before the placing, so that the overlap test sees the node as it will
    // be.
    node->UpdateFromRecord(record);
    node->m_position = pos ? *pos : AutoPlace(node);
  } catch (...) {
    // Until AddNode no list holds the node, so a failure up to here has to free it.
    delete node;
    throw;
  }
  AddNode(node);
  SetModified();
  return node;
}

void CXObjManager::AutoConnect(CXNode* node) {
  CMapDatabase* db = GetMapDatabase();
  for (POSITION pos = m_nodes.GetHeadPosition(); pos;) {
    auto* other = static_cast<CXNode*>(m_nodes.GetNext(pos));
    if (other == node) continue;
    // A connection already on the map is not looked for, so calling this twice for one node would
    // double its connections.
    if (const ConnectionCacheEntry* entry = db->FindConnection(other->GetNodeId(), node->GetNodeId()))
      CreateConnection(other, node, entry);
  }
}

void CXObjManager::CreateConnection(CXNode* first, CXNode* second, const ConnectionCacheEntry* record) {
  CXRouterConn* conn = nullptr;
  try {
    conn = new CXRouterConn(first, second, record);
  } catch (CException& e) {
    ReportException(e);
    // The connection is left out, while both nodes stay and AutoConnect goes on with the next
    // pair.
    return;
  }
  AddConnection(conn);
  conn->RecalcGeometry(this, nullptr);
  Notify(kHintErase, conn);
  SetModified();
}

void CXObjManager::UpdateObject(int16_t kind, const void* record, int16_t flags) {
  if (!record) return;
  // The kind tells which of the two entries the record is. Both pointers are made here, but just
  // the fitting one may be read.
  const auto* object = static_cast<const ObjectCacheEntry*>(record);
  const auto* link = static_cast<const ConnectionCacheEntry*>(record);
  const BOOL mayAlert = !(flags & kChangeNoAlert);
  // The deferred entry is a copy, so it still holds when the drag ends, whatever has become of the
  // caller's record.
  if ((kind == kChangeObject || kind == kChangeNewObject) && IsDragging()) {
    // These remove nodes, and the drag holds the selected nodes by pointer and order.
    m_deferred.push_back(Deferred{kind, flags, *object});
    return;
  }
  switch (kind) {
    case kChangeObject: {
      CXNode* old = FindById(object->m_id);
      if (!old) {
        // An object the map does not hold is handled as a new one, so it appears if the options
        // for automatic adding take its type.
        UpdateObject(kChangeNewObject, record, flags);
      } else {
        // Selection and position are read now because RemoveObject deletes the old node. The new
        // one takes over both.
        const BOOL wasSelected = old->IsSelected();
        const CPoint pos = old->m_position;
        RemoveObject(old);
        CXNode* node = CreateFromRecord(object, &pos);
        if (wasSelected && node) Select(node, TRUE);
      }
      SetModified();
      break;
    }
    case kChangeConnection:
    case kChangeNewConnection: {
      // A new connection is matched by its real ends: one with an end inside a collapsed
      // group is shown at the group and would not be found by its shown ends.
      CXRouterConn* conn = kind == kChangeConnection ? FindConnection(link->m_object1, link->m_object2)
                                                     : FindConnectionByEnds(link->m_object1, link->m_object2);
      if (!conn) {
        // A status change makes no connection; that takes the notice of a new one, with both ends
        // on the map.
        if (kind == kChangeConnection) break;
        CXNode* first = FindById(link->m_object1);
        CXNode* second = FindById(link->m_object2);
        if (first && second) CreateConnection(first, second, link);
        break;
      }
      Notify(kHintRepaint, conn);
      // Compared before UpdateStatus replaces the values that the comparison needs.
      if (mayAlert && conn->IsWorseThan(link) && m_pDocument) m_pDocument->SetAlerted(TRUE);
      conn->UpdateStatus(link);
      Notify(kHintRepaint, conn);
      SetModified();
      break;
    }
    case kChangeNewObject: {
      const CViewProperties defaults;
      const CViewProperties& props = m_pDocument ? m_pDocument->GetProperties() : defaults;
      // Type 0 and type 20 each have an option of their own; objects of other types are not added
      // by themselves.
      if (!((props.m_autoAddPOs && object->m_type == 0) || (props.m_autoAddMobileUsers && object->m_type == 20))) break;
      // A node with the same id is replaced, not doubled. No position is passed on, so AutoPlace
      // finds a new one.
      if (CXNode* old = FindById(object->m_id)) RemoveObject(old);
      CreateFromRecord(object);
      break;
    }
    case kChangeNodeStatus: {
      CXNode* node = FindById(object->m_id);
      if (!node) break;
      // A rise of the status number raises the alert: 1 to 3 does, 3 to 1 does not. The old value
      // must be read before UpdateFromRecord.
      if (mayAlert && object->m_status > node->GetStatus() && m_pDocument) m_pDocument->SetAlerted(TRUE);
      node->UpdateFromRecord(object);
      Notify(kHintErase, node);
      SetModified();
      break;
    }
    default:
      break;
  }
}

void CXObjManager::ApplyDeferred() {
  std::vector<Deferred> deferred;
  // Swapped out first, so that a change deferred during the loop lands in the emptied member and
  // not in the vector being walked.
  deferred.swap(m_deferred);
  for (const Deferred& d : deferred) UpdateObject(d.kind, &d.record, d.flags);
}

// --- selection -------------------------------------------------------------------------

void CXObjManager::Select(CXNode* node, BOOL add) {
  if (!add) DeselectAll();
  // The list and the node's own flag are tested apart, so a node that has just one of them gets
  // the other.
  if (!m_selection.Find(node)) m_selection.AddTail(node);
  if (!node->IsSelected()) {
    node->SetSelected(TRUE);
    Notify(kHintRepaint, node);
  }
  // Selected nodes and a selected connection exclude each other.
  if (m_pSelectedConnection) SelectConnection(m_pSelectedConnection, FALSE, TRUE);
}

void CXObjManager::SelectConnection(CXRouterConn* conn, BOOL select, BOOL firstHalf) {
  // Both sides are turned into true or false before comparing, so any non-zero value counts as the
  // first half.
  if (select && conn == m_pSelectedConnection && (conn->m_firstHalf != 0) == (firstHalf != FALSE)) return;
  if (select) {
    // DeselectAll calls back into this method to clear the connection selected before, so the new
    // one is stored afterwards.
    DeselectAll();
    m_pSelectedConnection = conn;
  } else if (conn == m_pSelectedConnection) {
    m_pSelectedConnection = nullptr;
  }
  conn->SelectHalf(select, firstHalf);
  Notify(select ? kHintRepaint : kHintErase, conn);
}

void CXObjManager::DeselectAll(CXNode* spare) {
  for (POSITION pos = m_selection.GetHeadPosition(); pos;) {
    auto* node = static_cast<CXNode*>(m_selection.GetNext(pos));
    // The spared node keeps its flag and is not repainted, but it leaves the list with the others.
    // A caller that wants it selected has to add it again.
    if (node == spare || !node->IsSelected()) continue;
    node->SetSelected(FALSE);
    Notify(kHintRepaint, node);
  }
  m_selection.RemoveAll();
  if (m_pSelectedConnection) SelectConnection(m_pSelectedConnection, FALSE, TRUE);
}

void CXObjManager::SelectAll() {
  CXNodeWalk walk(m_nodes);
  while (CXNode* node = walk.Next())
    if (!node->IsSelected()) Select(node, TRUE);
}

BOOL CXObjManager::AllSelectedAreGroups() {
  for (POSITION pos = m_selection.GetHeadPosition(); pos;)
    if (!m_selection.GetNext(pos)->IsKindOf(RUNTIME_CLASS(CXPOGroup))) return FALSE;
  // An empty selection gives TRUE as well, since nothing in it speaks against it.
  return TRUE;
}

// TRUE with a null parent means that the whole selection is at the top level. On FALSE, which an
// empty selection gives too, the caller's pointer is left as it was.
BOOL CXObjManager::CommonParent(CXPOGroup** parent) {
  if (m_selection.IsEmpty()) return FALSE;
  CXPOGroup* common = static_cast<CXNode*>(m_selection.GetHead())->m_pParent;
  for (POSITION pos = m_selection.GetHeadPosition(); pos;)
    if (static_cast<CXNode*>(m_selection.GetNext(pos))->m_pParent != common) return FALSE;
  if (parent) *parent = common;
  return TRUE;
}

BOOL CXObjManager::CanGroup() { return !m_selection.IsEmpty() && CommonParent(nullptr); }

// Drops nodes that lie under a selected group at any depth, since the group takes them along and
// they would be moved or deleted twice. List order does not matter: with G holding H, H holding A
// and all three selected, A still finds G after H has been dropped.
void CXObjManager::ReduceSelection() {
  for (POSITION pos = m_selection.GetHeadPosition(); pos;) {
    POSITION at = pos;
    auto* node = static_cast<CXNode*>(m_selection.GetNext(pos));
    BOOL underSelected = FALSE;
    for (CXPOGroup* g = node->m_pParent; g && !underSelected; g = g->m_pParent) underSelected = g->IsSelected();
    if (!underSelected) continue;
    m_selection.RemoveAt(at);
    node->SetSelected(FALSE);
    Notify(kHintRepaint, node);
  }
}

// --- groups ------------------------------------------------------------------------------

void CXObjManager::GroupSelection(LPCSTR name, DWORD id) {
  CXPOGroup* parent = nullptr;
  if (!CommonParent(&parent)) return;
  // A map must stay readable: no group nests deeper than the file reader takes.
  int height = 0;
  for (POSITION pos = m_selection.GetHeadPosition(); pos;)
    height = std::max(height, GroupHeight(static_cast<CXNode*>(m_selection.GetNext(pos))));
  // Levels above, one for the new group, and levels below: a parent depth of 2 and a selected
  // group of height 1 make 2 + 1 + 1 = 4. Above the limit nothing is changed.
  if ((parent ? parent->Depth() : 0) + 1 + height > CXPOGroup::kMaxGroupDepth) return;

  CXPOGroup* group = nullptr;
  try {
    group = new CXPOGroup(id);
    group->SetName(name);
    group->m_position = AveragePosition(m_selection);
    group->SetCollapsed(TRUE);
    group->m_hidden = 0;
  } catch (CException& e) {
    delete group;
    ReportException(e);
    return;
  }
  if (parent) {
    // AddNode would clear the parent and put the group at the top level, so a nested group is
    // linked by hand.
    parent->m_members.AddTail(group);
    group->m_pParent = parent;
  } else {
    AddNode(group);
  }
  while (!m_selection.IsEmpty()) {
    auto* node = static_cast<CXNode*>(m_selection.RemoveHead());
    // Unlink finds the owning list through m_pParent, so it must run before the node is given its
    // new parent.
    Unlink(node);
    group->m_members.AddTail(node);
    node->m_pParent = group;
    node->SetSelected(FALSE);
    node->m_hidden = 1;
    // Done once parent and hidden flag are set, because the line's ends are worked out from them.
    RecalcConnectionsOf(node);
  }
  Select(group, TRUE);
  SetModified();
}

void CXObjManager::ExpandSelectedGroups() {
  std::vector<CXPOGroup*> groups;
  for (POSITION pos = m_selection.GetHeadPosition(); pos;)
    if (auto* group = dynamic_cast<CXPOGroup*>(m_selection.GetNext(pos))) groups.push_back(group);
  // Every group is opened before a connection is recalculated, as a line between two of them
  // depends on what is visible at both ends.
  for (CXPOGroup* group : groups) group->SetCollapsed(FALSE);
  for (CXPOGroup* group : groups) RecalcConnectionsOf(group);
}

void CXObjManager::CollapseParents() {
  std::vector<CXPOGroup*> parents;
  for (POSITION pos = m_selection.GetHeadPosition(); pos;) {
    CXPOGroup* parent = static_cast<CXNode*>(m_selection.GetNext(pos))->m_pParent;
    // Several selected nodes can share a parent, which is collapsed once; top-level nodes have
    // none to collapse.
    if (parent && std::find(parents.begin(), parents.end(), parent) == parents.end()) parents.push_back(parent);
  }
  for (CXPOGroup* parent : parents) parent->SetCollapsed(TRUE);
  for (CXPOGroup* parent : parents) {
    RecalcConnectionsOf(parent);
    // The members' own connections are recalculated too, because their ends are now out of sight
    // and the lines have to run to the group.
    CXNodeWalk walk(parent->m_members);
    while (CXNode* node = walk.Next()) RecalcConnectionsOf(node);
  }
}

// --- deleting ----------------------------------------------------------------------------

void CXObjManager::DeleteSelection(CUndoList* undo) {
  // Without this, deleting a group would leave its selected members in the list as pointers to
  // freed nodes.
  ReduceSelection();
  while (!m_selection.IsEmpty()) {
    auto* node = static_cast<CXNode*>(m_selection.RemoveHead());
    if (!Unlink(node)) continue;
    if (m_pDocument) m_pDocument->m_undo.DropEntriesWithin(node);
    if (undo) {
      // The node lives on in the undo list, but it is off the map, so connections that point at it
      // are deleted here.
      RemoveConnectionsOf(node);
      undo->PushDeleteNode(node);
    } else {
      node->Delete(this);
    }
  }
  SetModified();
}

void CXObjManager::DeleteAll() {
  m_selection.RemoveAll();
  m_pSelectedConnection = nullptr;
  while (!m_nodes.IsEmpty()) {
    auto* node = static_cast<CXNode*>(m_nodes.RemoveHead());
    if (m_pDocument) m_pDocument->m_undo.DropEntriesWithin(node);
    node->Delete(nullptr);
  }
  DeleteConnectionList(m_connections);
  // The drag state goes too, so a later EndDrag returns at once. Deferred changes are dropped, not
  // applied.
  m_pDragAnchor = nullptr;
  m_outlineShown = m_anchorWasSelected = 0;
  m_savedPositions.clear();
  m_deferred.clear();
}

// --- dragging ------------------------------------------------------------------------------

void CXObjManager::BeginDrag(CView* pView, CXNode* anchor, CPoint point) {
  // Read before Select sets the flag; EndDrag needs the earlier state.
  m_anchorWasSelected = anchor->IsSelected() ? 1 : 0;
  Select(anchor, TRUE);
  // The anchor is what moves: a selected group holding it gives way, and no node moves
  // twice through a selected group of its own.
  for (CXPOGroup* g = anchor->m_pParent; g; g = g->m_pParent) {
    if (!g->IsSelected()) continue;
    if (POSITION at = m_selection.Find(g)) m_selection.RemoveAt(at);
    g->SetSelected(FALSE);
    Notify(kHintRepaint, g);
  }
  // The anchor itself survives this, since no group above it is selected any more.
  ReduceSelection();
  // Waiting repaints are carried out now. Later they could paint over part of an outline, and
  // drawing it a second time would no longer erase it.
  if (pView) pView->UpdateWindow();
  m_pDragAnchor = anchor;
  // The grip on the anchor: with the anchor at (100, 50) and the mouse at (108, 55) it is (8, 5),
  // and DragTo keeps it.
  m_anchorOffset = CSize(point.x - anchor->m_position.x, point.y - anchor->m_position.y);
  // Saved in selection order, and EndDrag matches them by index, so the selection must keep its
  // entries and order until then.
  m_savedPositions.clear();
  for (POSITION pos = m_selection.GetHeadPosition(); pos;)
    m_savedPositions.push_back(static_cast<CXNode*>(m_selection.GetNext(pos))->m_position);
  m_lastDragPoint = point;
}

void CXObjManager::DragTo(CView* pView, CPoint point, BOOL eraseOld, BOOL drawNew) {
  if (!m_pDragAnchor || point == m_lastDragPoint) return;
  // Drawing the outline again at the same place removes it, so this has to happen before the nodes
  // move.
  if (eraseOld && m_outlineShown) ShowDragOutline(pView);
  m_lastDragPoint = point;
  m_outlineShown = 1;
  const CPoint target(point.x - m_anchorOffset.cx, point.y - m_anchorOffset.cy);
  // Measured from where the anchor is now, so repeated calls do not add up. With the anchor at
  // (100, 50) and a grip of (8, 5), a mouse at (118, 60) gives a target of (110, 55) and a move of
  // (10, 5) for each selected node.
  const CSize delta(target.x - m_pDragAnchor->m_position.x, target.y - m_pDragAnchor->m_position.y);
  for (POSITION pos = m_selection.GetHeadPosition(); pos;) {
    CXNode* node = static_cast<CXNode*>(m_selection.GetNext(pos));
    node->m_position.Offset(delta);
  }
  if (drawNew) ShowDragOutline(pView);
}

void CXObjManager::DragBy(CView* pView, CSize delta, BOOL eraseOld, BOOL drawNew) {
  if (!m_pDragAnchor) return;
  // The step is added to the last drag point, not to the anchor: (108, 55) and a step of (0, 10)
  // lead to (108, 65).
  DragTo(pView, CPoint(m_lastDragPoint.x + delta.cx, m_lastDragPoint.y + delta.cy), eraseOld, drawNew);
}

void CXObjManager::ShowDragOutline(CView* pView) {
  if (!m_pDragAnchor || !pView || !pView->m_hWnd) return;
  CClientDC dc(pView);
  // Gives the context the view's own mapping, so that map coordinates land where the view draws
  // them.
  pView->OnPrepareDC(&dc);
  for (POSITION pos = m_selection.GetHeadPosition(); pos;) static_cast<CXNode*>(m_selection.GetNext(pos))->DrawFocus(&dc);
}

void CXObjManager::EndDrag(CView* pView) {
  if (!m_pDragAnchor) return;
  const BOOL moved = m_outlineShown != 0;
  if (moved) {
    ShowDragOutline(pView);
    size_t i = 0;
    for (POSITION pos = m_selection.GetHeadPosition(); pos; ++i) {
      auto* node = static_cast<CXNode*>(m_selection.GetNext(pos));
      // Both the place the node left and the one it reached are invalidated; otherwise its old
      // picture would stay on the screen.
      if (pView && i < m_savedPositions.size()) node->InvalidateAt(pView, m_savedPositions[i], TRUE);
      if (pView) node->InvalidateAt(pView, node->m_position, TRUE);
      RecalcConnectionsOf(node);
    }
  }
  CXNode* anchor = m_pDragAnchor;
  if (anchor->IsSelected()) {
    Select(anchor, TRUE);
  } else if (POSITION at = m_selection.Find(anchor)) {
    m_selection.RemoveAt(at);
  }
  if (m_anchorWasSelected && !anchor->IsSelected()) Notify(kHintErase, anchor);
  if (moved) SetModified();
  // Cleared before ApplyDeferred, or UpdateObject would still see a drag and defer the changes
  // again. The applied changes may delete the anchor, which is not used after this.
  m_pDragAnchor = nullptr;
  m_outlineShown = m_anchorWasSelected = 0;
  m_savedPositions.clear();
  ApplyDeferred();
}

// --- archive -------------------------------------------------------------------------------

void DeleteConnectionList(CObList& list) {
  while (!list.IsEmpty()) delete static_cast<CXRouterConn*>(list.RemoveHead());
}

void ReadConnectionList(CArchive& ar, CObList& list) {
  ReadObjectList(ar, list, RUNTIME_CLASS(CXRouterConn), DeleteConnectionList);
}

void CXObjManager::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    m_nodes.Serialize(ar);
    m_connections.Serialize(ar);
    return;
  }
  // Every object of a map has one owner: a reference back to one read before is refused.
  ar.m_bNoObjectRefs = TRUE;
  ReadNodeList(ar, m_nodes, nullptr);
  try {
    ReadConnectionList(ar, m_connections);
  } catch (...) {
    // Nodes without their connections are not kept: they are freed, and the exception goes on to
    // the caller.
    DeleteNodeList(m_nodes);
    throw;
  }
  LinkAfterLoading();
}

void CXObjManager::LinkAfterLoading() {
  // Parents came from the lists that hold the nodes (ReadNodeList).
  CXListWalk walk(m_connections);
  while (auto* conn = static_cast<CXRouterConn*>(walk.Next())) {
    // The archive gives ids, which can be turned into pointers once all nodes are read. A shown
    // end may stay null, a real end may not.
    conn->m_pEnd1 = FindById(conn->m_pendingEnd1);
    conn->m_pEnd2 = FindById(conn->m_pendingEnd2);
    conn->m_pShown1 = FindById(conn->m_pendingShown1);
    conn->m_pShown2 = FindById(conn->m_pendingShown2);
    conn->m_pendingEnd1 = conn->m_pendingEnd2 = conn->m_pendingShown1 = conn->m_pendingShown2 = 0;
    if (!conn->m_pEnd1 || !conn->m_pEnd2) {
      // Every operation on a connection relies on both of its ends.
      walk.RemoveCurrent();
      delete conn;
      continue;
    }
    if (conn->IsSelected()) {
      // One connection can be selected at a time: the first with the flag keeps it, later ones
      // lose it.
      if (m_pSelectedConnection)
        conn->m_selected = 0;
      else
        m_pSelectedConnection = conn;
    }
  }
  CXNodeWalk nodes(m_nodes);
  // The selection list is rebuilt from the flags that came with the nodes.
  while (CXNode* node = nodes.Next())
    if (node->IsSelected() && !m_selection.Find(node)) m_selection.AddTail(node);
}

void CXObjManager::RenumberGroups(CXNode* node) {
  if (!m_pDocument || !node->IsKindOf(RUNTIME_CLASS(CXPOGroup))) return;
  // Group ids are handed out by the document. Plain nodes keep theirs, since the statistics
  // records are matched by them.
  node->m_id = m_pDocument->NextGroupId();
  CXNodeWalk walk(static_cast<CXPOGroup*>(node)->m_members);
  while (CXNode* member = walk.Next())
    if (member->IsKindOf(RUNTIME_CLASS(CXPOGroup))) member->m_id = m_pDocument->NextGroupId();
}

void CXObjManager::ReadSelection(CArchive& ar, CObList& pasted) {
  // The same checks as the map file's: nodes only, each object once, groups not too deep.
  ar.m_bNoObjectRefs = TRUE;
  ReadNodeList(ar, pasted, nullptr);
}

void CXObjManager::AddPasted(CObList& pasted) {
  while (!pasted.IsEmpty()) {
    auto* node = static_cast<CXNode*>(pasted.RemoveHead());
    // A group always comes with ids of its own map: it gets fresh ones here.
    const BOOL group = node->IsKindOf(RUNTIME_CLASS(CXPOGroup));
    // A plain node whose id is on the map already is dropped, so that an id leads to one node.
    // Nodes pasted earlier in this loop count too, as AddNode has put them on the map.
    if (!group && FindById(node->GetNodeId())) {
      node->Delete(nullptr);
      continue;
    }
    if (group) RenumberGroups(node);
    // Flags come from the source map's selection.
    node->m_selected = 0;
    if (group) {
      CXNodeWalk walk(static_cast<CXPOGroup*>(node)->m_members);
      while (CXNode* member = walk.Next()) member->m_selected = 0;
    }
    AddNode(node);
    // Added to the selection, so the whole paste ends up selected along with what was selected
    // before.
    Select(node, TRUE);
  }
}

void CXObjManager::SerializeSelection(CArchive& ar) {
  if (ar.IsStoring()) {
    // A member selected together with its group would be written twice, and reading refuses a
    // reference back to an object read before.
    ReduceSelection();
    m_selection.Serialize(ar);
    return;
  }
  CObList pasted(10);
  // The whole selection is read before a node enters the map, so a bad archive leaves the map as
  // it was.
  ReadSelection(ar, pasted);
  AddPasted(pasted);
}
