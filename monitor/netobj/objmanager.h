// CXObjManager: the objects of one map. Each map document embeds one.
//
// It owns the map's nodes (the node list holds the top-level ones; members are in their
// groups) and connections (all router connections), keeps the selection (selected nodes
// in order of selection) and the one selected connection, finds objects by id, point and
// rectangle, adds, removes, groups and collapses them, runs the dragging of the
// selection, applies the changes the statistics side announces (UpdateObject), and reads
// and writes the object part of the map file and the clipboard.
//
// Invariants: a node is in the selection exactly when its selected flag is set; at most
// one connection is selected, and then no node is; every node is in exactly one list;
// a node's parent pointer is the group whose list holds it (null at top level); no
// connection is kept whose ends are not on the map.
//
// Views learn of changes only through the document's UpdateAllViews with the changed
// object as hint ("notify"): hint 1 repaints without erasing, hint 0 erases first.
//
// Archive record (a map's objects, in TALWIEWM.CFG and, for the selection, the
// clipboard): the node list, then the connection list, each WORD count and one object
// reference per element. Reading refuses anything but nodes in node lists and router
// connections in the connection list, and any reference back to an object read before
// (every object has one owner); links are then made from the ids read: a node's parent
// is the group that holds it, a connection's ends are found by id (a connection with an
// end that is not on the map is dropped), a shown end id of 0 leaves that end unshown.
#pragma once

#include <memory>
#include <vector>

#include "monitor/netobj/objwalk.h"
#include "monitor/netobj/xconn.h"
#include "monitor/netobj/xgroup.h"

class CVoskDoc;
class CUndoList;

// NotifyObjectChanged kinds as the maps apply them.
enum : int16_t {
  kChangeObject = 0,       // an object's record changed: its node is made anew
  kChangeConnection = 1,   // a connection's status or figures
  kChangeNewObject = 2,    // added when the map asks for new objects of its type
  kChangeNewConnection = 3,
  kChangeNodeStatus = 4,   // a node's status or counts
};
// Flag of UpdateObject: the change does not alert the map.
inline constexpr int16_t kChangeNoAlert = 1;
// Hints of UpdateAllViews.
inline constexpr LPARAM kHintErase = 0;
inline constexpr LPARAM kHintRepaint = 1;

class CXObjManager : public CObject {
  DECLARE_SERIAL(CXObjManager)
 public:
  CXObjManager() = default;
  ~CXObjManager() override;

  // --- lookups ---
  // The first node of the tree walk with that id; id 0 finds nothing.
  CXNode* FindById(DWORD id);
  // The first connection whose two shown ends have the ids (either order): a connection
  // drawn to a collapsed group is found by the group's id.
  CXRouterConn* FindConnection(DWORD id1, DWORD id2);
  // The first connection whose two real ends have the ids (either order).
  CXRouterConn* FindConnectionByEnds(DWORD id1, DWORD id2);
  // The first node whose HitTest takes pt (invisible nodes are never hit).
  CXNode* NodeAt(CPoint pt);
  // The first connection shown on this kind of map whose half takes pt; the half in
  // *firstHalf.
  CXRouterConn* ConnectionAt(CPoint pt, BOOL* firstHalf, BOOL kyvMap);
  // The first node whose bounding rectangle meets node's at node's position.
  CXNode* NodeOverlapping(CXNode* node);
  // The union, from (0, 0, 1, 1), of the bounding rectangles of the visible nodes.
  CRect GetNodesExtent();
  void MeasureLabels(CView* pView);
  // The node itself when visible, else the nearest visible group holding it, else null.
  CXNode* FindVisibleAncestor(CXNode* node);
  // The integer mean of the positions of the nodes of list ((0, 0) for none).
  static CPoint AveragePosition(CObList& list);

  // --- adding and removing ---
  // Appends a top-level node (taking it over), notifies, connects it (AutoConnect).
  void AddNode(CXNode* node);
  void AddConnection(CXRouterConn* conn);
  // Takes the node out of its list and the selection (with the selected nodes of its
  // subtree), drops the undo entries that refer to its subtree, deletes its connections
  // and the node with its subtree, and marks the map modified.
  void RemoveObject(CXNode* node);
  // Notifies, removes and deletes every connection that touches the node.
  void RemoveConnectionsOf(CXNode* node);
  // Recomputes the geometry of every connection that touches the node.
  void RecalcConnectionsOf(CXNode* node);
  // A node of the record's type at pos (or placed automatically), added; null when the
  // record is null. An exception deletes the node and passes on.
  CXNode* CreateFromRecord(const ObjectCacheEntry* record, const CPoint* pos = nullptr);
  // For each other top-level node that the statistics database has a connection with,
  // a connection to node.
  void AutoConnect(CXNode* node);
  // Makes, adds and lays out a connection; a failure is reported and adds nothing.
  void CreateConnection(CXNode* first, CXNode* second, const ConnectionCacheEntry* record);
  // Applies a change announced by the statistics side (kinds above; flags kChangeNoAlert).
  // Kinds 0 and 2 that arrive while a drag runs are applied when it ends.
  void UpdateObject(int16_t kind, const void* record, int16_t flags);

  // --- selection ---
  void Select(CXNode* node, BOOL add);
  void SelectConnection(CXRouterConn* conn, BOOL select, BOOL firstHalf);
  // Deselects every node but spare (which keeps its flag but leaves the list) and the
  // selected connection.
  void DeselectAll(CXNode* spare = nullptr);
  void SelectAll();
  BOOL AllSelectedAreGroups();
  // TRUE when the selection is not empty and all its nodes have one parent (null too).
  BOOL CommonParent(CXPOGroup** parent);
  BOOL CanGroup();
  // Takes out of the selection every node that a selected group holds, so that a
  // subtree is never handled twice (copy, cut, delete, drag).
  void ReduceSelection();
  BOOL IsSelectionEmpty() const { return m_selection.IsEmpty(); }

  // --- groups ---
  // Puts the selected nodes into a new collapsed group of that name and id (nothing when
  // they have different parents); a failure is reported and adds nothing.
  void GroupSelection(LPCSTR name, DWORD id);
  void ExpandSelectedGroups();
  void CollapseParents();

  // --- deleting ---
  // Removes the selected nodes; with an undo list they go to it (their connections are
  // deleted), else they are deleted.
  void DeleteSelection(CUndoList* undo);
  // Deletes every node and connection.
  void DeleteAll();

  // --- dragging (map coordinates) ---
  void BeginDrag(CView* pView, CXNode* anchor, CPoint point);
  void DragTo(CView* pView, CPoint point, BOOL eraseOld, BOOL drawNew);
  void DragBy(CView* pView, CSize delta, BOOL eraseOld, BOOL drawNew);
  void EndDrag(CView* pView);
  void ShowDragOutline(CView* pView);
  BOOL IsDragging() const { return m_pDragAnchor != nullptr; }

  // --- drawing ---
  // The map in map units: the connections (the selected one last), then the top-level
  // nodes; while a drag runs, the selected nodes as focus frames where they move and as
  // icons where the drag began.
  void Draw(CDC* pDC);

  // --- archive ---
  void Serialize(CArchive& ar) override;
  // The selection (reduced) as one object list; reading adds the pasted top-level nodes
  // whose ids are not on the map (groups with fresh ids) and selects them.
  void SerializeSelection(CArchive& ar);
  // Reads a selection list into pasted (nodes with their member trees, parents set from
  // the member lists) without touching the map. Throws CArchiveException for anything
  // the map file's reader refuses; pasted is then empty. REQUIRES: pasted is empty.
  static void ReadSelection(CArchive& ar, CObList& pasted);
  // Adds the read nodes as SerializeSelection's reading does, and empties pasted: a node
  // whose id is on the map is deleted instead; groups get fresh ids.
  void AddPasted(CObList& pasted);

  CObList m_selection{10};   // the selected nodes, in order of selection; not owned
  CObList m_nodes{10};       // top-level nodes, owned
  CObList m_connections{10}; // every connection (CXRouterConn), owned
  CVoskDoc* m_pDocument = nullptr;
  CXNode* m_pDragAnchor = nullptr;   // the node under the mouse when the drag began
  CSize m_anchorOffset;              // mouse point - anchor position at the start
  CPoint m_lastDragPoint{-1, -1};
  uint16_t m_outlineShown = 0;
  uint16_t m_anchorWasSelected = 0;
  CXRouterConn* m_pSelectedConnection = nullptr;
  std::vector<CPoint> m_savedPositions;  // the selected nodes' positions at the start

 private:
  void Notify(LPARAM hint, CObject* object);
  void SetModified();
  // Removes node from the list that holds it; its parent is cleared.
  BOOL Unlink(CXNode* node);
  // Takes node and the nodes of its subtree out of the selection.
  void DeselectSubtree(CXNode* node);
  void DeleteConnection(CXRouterConn* conn);
  CPoint AutoPlace(CXNode* node);
  // Links what was read (see the top of this file).
  void LinkAfterLoading();
  // Gives each group of the subtree a fresh id from the document's counter.
  void RenumberGroups(CXNode* node);
  void ApplyDeferred();

  struct Deferred {
    int16_t kind;
    int16_t flags;
    ObjectCacheEntry record;  // a copy: the cache's entry may be gone when the drag ends
  };
  std::vector<Deferred> m_deferred;  // kinds 0 and 2 that came during a drag
};

// Reads a connection list: WORD count, then router connections only. The connections
// read before a failure are deleted.
void ReadConnectionList(CArchive& ar, CObList& list);
// Deletes every connection of list and empties it.
void DeleteConnectionList(CObList& list);
