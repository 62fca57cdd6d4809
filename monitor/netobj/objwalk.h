// The two walks over the objects of a map.
//
// CXListWalk goes over one list; CXNodeWalk over a node list and, right after each group,
// the group's members, depth first (a group before its members), at any depth. Both can
// remove the element they last returned, so that a loop may delete while it walks.
#pragma once

#include <vector>

#include "afxcoll.h"

class CXNode;

class CXListWalk {
 public:
  explicit CXListWalk(CObList& list) : m_list(list), m_next(list.GetHeadPosition()) {}
  // The next element, or null at the end.
  CObject* Next();
  // Removes the element last returned from the list. REQUIRES: Next returned one and
  // it was not removed yet.
  void RemoveCurrent();

 private:
  CObList& m_list;
  POSITION m_next;
  POSITION m_current = nullptr;
};

class CXNodeWalk {
 public:
  enum Filter { kAllNodes, kSkipGroups };  // kSkipGroups still descends into groups
  explicit CXNodeWalk(CObList& nodes, Filter filter = kAllNodes);
  // The next node, or null at the end.
  CXNode* Next();
  // Removes the node last returned from the list that holds it (its subtree goes with
  // it and is not walked). REQUIRES: Next returned one and it was not removed yet.
  void RemoveCurrent();

 private:
  struct Level {
    CObList* list;
    POSITION next;
  };
  CXNode* Step();

  Filter m_filter;
  std::vector<Level> m_levels;    // the list being walked at each depth
  CXNode* m_current = nullptr;    // last returned by Step
  CObList* m_currentList = nullptr;
  POSITION m_currentPos = nullptr;
  bool m_descend = false;         // the current node is a group whose members come next
};
