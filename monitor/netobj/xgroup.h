// A group of nodes: collapsed, it is drawn as one icon and its members are hidden;
// expanded, its members are drawn and its own icon is not.
//
// Group membership is a tree. The group owns its members (its member list holds the
// direct ones, groups included); each member's parent pointer is the group. A group's id
// is negative, taken from its map's group counter, so it never meets a database id.
//
// Archive record, after CXNode's:
//
//   object list of the members (WORD count, then one object reference each) | BYTE collapsed
//
// Reading accepts only nodes as members, no reference back to an object read before
// (every member has this one owner), and groups nested at most kMaxGroupDepth deep; the
// members read before a failure are deleted with the group. Schema 2.
#pragma once

#include "monitor/netobj/xnode.h"

class CXPOGroup : public CXNode {
  DECLARE_SERIAL(CXPOGroup)
 public:
  // Groups inside groups: the deepest nesting a map may hold (a file that nests deeper is
  // refused, and grouping stops there).
  static constexpr int kMaxGroupDepth = 64;

  explicit CXPOGroup(DWORD id = 0) : CXNode(id) {}
  // Frees the member list, not the members (Delete and the manager delete those).
  ~CXPOGroup() override = default;

  void Serialize(CArchive& ar) override;
  // Deletes the group's connections, then every member (through its own Delete), then
  // the group.
  void Delete(CXObjManager* manager) override;
  // TRUE only when collapsed and no group above is collapsed.
  BOOL IsVisible() override;
  WORD GetObjectType() override { return kXTypeGroup; }
  void DrawIcon(CDC* pDC, BOOL kyvMap, BOOL dragging) override;
  UINT GetBitmapId() override { return 130; }
  UINT GetKYVBitmapId() override { return 137; }

  // Sets the hidden flag of every direct member to collapsed, then the group's flag.
  void SetCollapsed(BOOL collapsed);
  BOOL IsCollapsed() const { return m_collapsed != 0; }
  // TRUE when no group from this one up its parent chain is collapsed.
  BOOL IsChainOpen() const;
  // The number of groups from this one up to the top (1 for a top-level group).
  int Depth() const;

  CObList m_members{10};     // direct members, owned
  uint16_t m_collapsed = 0;
};

// Reads an object list whose elements must all be nodes (the members of a group, the
// node list of a map) into list, and sets each element's parent to parent. Throws
// CArchiveException when an element is missing or is not a node; the elements read
// before are deleted then. REQUIRES: the archive is loading; list is empty.
void ReadNodeList(CArchive& ar, CObList& list, CXPOGroup* parent);
// Deletes every node of list (and their subtrees) without touching any connection, and
// empties the list.
void DeleteNodeList(CObList& list);
