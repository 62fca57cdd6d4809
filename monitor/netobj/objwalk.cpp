/*
 * Both walks move past an element before handing it out, so removing that element leaves the saved
 * next position valid. The node walk keeps a stack of lists and puts off entering a group until
 * the following step.
 */
#include "monitor/netobj/objwalk.h"

#include "monitor/netobj/xgroup.h"

CObject* CXListWalk::Next() {
  if (!m_next) {
    m_current = nullptr;
    return nullptr;
  }
  m_current = m_next;
  return m_list.GetNext(m_next);
}

void CXListWalk::RemoveCurrent() {
  if (!m_current) return;
  m_list.RemoveAt(m_current);
  m_current = nullptr;
}

CXNodeWalk::CXNodeWalk(CObList& nodes, Filter filter) : m_filter(filter) {
  m_levels.push_back(Level{&nodes, nodes.GetHeadPosition()});
}

CXNode* CXNodeWalk::Step() {
  if (m_descend) {
    // The members of the group returned last come next (a group that was removed in the
    // meantime is not entered).
    m_descend = false;
    auto* group = static_cast<CXPOGroup*>(m_current);
    m_levels.push_back(Level{&group->m_members, group->m_members.GetHeadPosition()});
  }
  while (!m_levels.empty() && !m_levels.back().next) m_levels.pop_back();
  if (m_levels.empty()) {
    m_current = nullptr;
    return nullptr;
  }
  Level& level = m_levels.back();
  m_currentList = level.list;
  m_currentPos = level.next;
  m_current = static_cast<CXNode*>(level.list->GetNext(level.next));
  m_descend = m_current->IsKindOf(RUNTIME_CLASS(CXPOGroup));
  return m_current;
}

CXNode* CXNodeWalk::Next() {
  for (;;) {
    CXNode* node = Step();
    // Right after Step, m_descend tells whether node is a group; a skipped group's members are
    // entered on the next pass.
    if (!node || m_filter == kAllNodes || !m_descend) return node;
  }
}

void CXNodeWalk::RemoveCurrent() {
  if (!m_current || !m_currentPos) return;
  m_currentList->RemoveAt(m_currentPos);
  m_currentPos = nullptr;
  // Keeps the next Step from reading the members of a group the caller may have deleted by then.
  m_descend = false;
}
