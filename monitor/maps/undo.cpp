/*
 * Records added and deleted nodes and reverses them through the document: undoing an add calls
 * DeleteObject, undoing a delete calls AddObject. What matters throughout is who owns the node,
 * since a delete-node entry destroys the node it still holds, while an add-node entry only points
 * at one in the map.
 */
#include "monitor/maps/undo.h"

#include "monitor/maps/vdoc.h"

namespace {
constexpr UINT kUndoText = 41;  // "&Undo\tCtrl+Z"
}

void CAddNodeUndo::Undo(CVoskDoc* doc) { doc->DeleteObject(m_pNode); }

CDeleteNodeUndo::~CDeleteNodeUndo() {
  if (m_pNode) m_pNode->Delete(nullptr);
}

void CDeleteNodeUndo::Undo(CVoskDoc* doc) {
  // The entry lets go before the call, because AddObject takes the node over and may delete it as
  // a duplicate; the destructor would otherwise delete it again.
  CXNode* node = m_pNode;
  m_pNode = nullptr;
  doc->AddObject(node);
}

template <class Entry>
void CUndoList::Push(CXNode* node) {
  try {
    m_entries.AddTail(new Entry(node));
  } catch (...) {
    AfxMessageBox("Out of memory", MB_OK, static_cast<UINT>(-1));
    // Passed on so that PushDeleteNode can free its node; PushAddNode drops it, as the map still
    // has the node.
    throw;
  }
}

void CUndoList::PushAddNode(CXNode* node) {
  try {
    Push<CAddNodeUndo>(node);
  } catch (...) {
  }
}

void CUndoList::PushDeleteNode(CXNode* node) {
  try {
    Push<CDeleteNodeUndo>(node);
  } catch (...) {
    // Nobody else holds the node any more.
    node->Delete(nullptr);
  }
}

void CUndoList::RemoveAll() {
  while (!m_entries.IsEmpty()) delete static_cast<CUndoEntry*>(m_entries.RemoveHead());
}

void CUndoList::Undo() {
  if (m_entries.IsEmpty()) {
    MessageBeep(static_cast<UINT>(-1));
    return;
  }
  // Each entry leaves the list before it is undone: undoing one may delete nodes that
  // later entries refer to, and those entries are then dropped from the list.
  while (!m_entries.IsEmpty()) {
    auto* entry = static_cast<CUndoEntry*>(m_entries.RemoveHead());
    entry->Undo(m_pDocument);
    delete entry;
  }
}

void CUndoList::UpdateUndoMenu(CCmdUI* pCmdUI) {
  const UINT id = m_entries.IsEmpty() ? kUndoText : static_cast<CUndoEntry*>(m_entries.GetHead())->GetMenuTextId();
  CString text;
  AfxLoadString(id, text);
  pCmdUI->SetText(text);
  pCmdUI->Enable(!m_entries.IsEmpty());
}

void CUndoList::DropEntriesWithin(CXNode* node) {
  auto* group = dynamic_cast<CXPOGroup*>(node);
  for (POSITION pos = m_entries.GetHeadPosition(); pos;) {
    POSITION at = pos;
    auto* entry = static_cast<CUndoEntry*>(m_entries.GetNext(pos));
    CXNode* held = entry->GetNode();
    if (!held || (held != node && !held->IsInside(group))) continue;
    m_entries.RemoveAt(at);
    entry->Forget();
    delete entry;
  }
}
