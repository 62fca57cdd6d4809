/*
 * Reads, writes, deletes and folds groups of nodes that own their members. Loading goes through
 * ReadNodeList, which links each member to its group at once, so a nested group is read and linked
 * inside the read of its parent. Deletion recurses in the same way through the virtual Delete of
 * each member, while visibility and depth are found by walking the parent pointers upwards.
 */
#include "monitor/netobj/xgroup.h"

#include "monitor/netobj/objmanager.h"

IMPLEMENT_SERIAL(CXPOGroup, CXNode, 2)

namespace {

// Groups being read inside one another (one reader at a time: the program has one thread).
int g_groupsBeingRead = 0;

// The first group tests a count of 0 and the 64th nested one tests 63, so both pass, and the 65th
// throws. A constructor that throws runs no destructor, so the refused group leaves the count as
// it was.
struct GroupReadScope {
  GroupReadScope() {
    if (g_groupsBeingRead >= CXPOGroup::kMaxGroupDepth) AfxThrowArchiveException(CArchiveException::badClass);
    ++g_groupsBeingRead;
  }
  ~GroupReadScope() { --g_groupsBeingRead; }
};

}  // namespace

void DeleteNodeList(CObList& list) {
  while (!list.IsEmpty()) {
    auto* node = static_cast<CXNode*>(list.RemoveHead());
    node->m_pParent = nullptr;
    node->Delete(nullptr);
  }
}

void ReadNodeList(CArchive& ar, CObList& list, CXPOGroup* parent) {
  ReadObjectList(ar, list, RUNTIME_CLASS(CXNode), DeleteNodeList);
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    auto* node = static_cast<CXNode*>(list.GetNext(pos));
    node->m_pParent = parent;
    // The nesting in the archive already gives the owner, so the stored parent id is dropped.
    node->m_pendingParentId = 0;
  }
}

void CXPOGroup::Serialize(CArchive& ar) {
  CXNode::Serialize(ar);
  if (ar.IsStoring()) {
    m_members.Serialize(ar);
    ar << static_cast<BYTE>(m_collapsed);
    return;
  }
  GroupReadScope scope;
  ReadNodeList(ar, m_members, this);
  try {
    ReadArchiveByte(ar, m_collapsed);
  } catch (...) {
    // The archive deletes the group; its members are its own to delete.
    DeleteNodeList(m_members);
    throw;
  }
}

void CXPOGroup::Delete(CXObjManager* manager) {
  if (manager) manager->RemoveConnectionsOf(this);
  while (!m_members.IsEmpty()) {
    auto* member = static_cast<CXNode*>(m_members.RemoveHead());
    member->m_pParent = nullptr;
    member->Delete(manager);
  }
  delete this;
}

BOOL CXPOGroup::IsVisible() { return IsCollapsed() && (!m_pParent || m_pParent->IsChainOpen()); }

BOOL CXPOGroup::IsChainOpen() const {
  for (const CXPOGroup* g = this; g; g = g->m_pParent)
    if (g->IsCollapsed()) return FALSE;
  return TRUE;
}

int CXPOGroup::Depth() const {
  int depth = 0;
  for (const CXPOGroup* g = this; g; g = g->m_pParent) ++depth;
  return depth;
}

void CXPOGroup::SetCollapsed(BOOL collapsed) {
  for (POSITION pos = m_members.GetHeadPosition(); pos;)
    static_cast<CXNode*>(m_members.GetNext(pos))->m_hidden = collapsed ? 1 : 0;
  m_collapsed = collapsed ? 1 : 0;
}
