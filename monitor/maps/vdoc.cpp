/*
 * Carries changes to a map through its object manager and keeps the title, extent, undo list and
 * views in step. User deletions are recorded in m_undo, which later calls back into AddObject or
 * DeleteObject. The extent is a cached value: SetModified(TRUE) resets it to (0, 0), and GetExtent
 * then computes it again from the nodes. Serialize handles the document's part of a map record,
 * whose fields must be read in the order they were written.
 */
#include "monitor/maps/vdoc.h"

#include "monitor/mainframe.h"
#include "monitor/maps/vview.h"

IMPLEMENT_SERIAL(CViewProperties, CObject, 2)
IMPLEMENT_DYNCREATE(CVoskDoc, CDocument)

BEGIN_MESSAGE_MAP(CVoskDoc, CDocument)
ON_COMMAND(ID_MAP_DELETE, OnEditDelete)
ON_UPDATE_COMMAND_UI(ID_MAP_DELETE, OnUpdateEditDelete)
ON_COMMAND(ID_MAP_SELECT_ALL, OnEditSelectAll)
ON_UPDATE_COMMAND_UI(ID_MAP_SELECT_ALL, OnUpdateEditSelectAll)
ON_COMMAND(ID_MAP_DESELECT_ALL, OnEditDeselectAll)
ON_UPDATE_COMMAND_UI(ID_MAP_DESELECT_ALL, OnUpdateEditDeselectAll)
ON_COMMAND(ID_EDIT_UNDO, OnEditUndo)
ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, OnUpdateEditUndo)
END_MESSAGE_MAP()

namespace {
constexpr UINT kAskDeleteMap = 42;  // "Permanently delete map '%1'?"
}

// --- CViewProperties -----------------------------------------------------------------------

void CViewProperties::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_name << static_cast<WORD>(m_routingType);
    // Each flag is cut to its low byte: 1 survives, but 256 would be stored as 0.
    ar << static_cast<BYTE>(m_showQueueCounts) << static_cast<BYTE>(m_showKYVCounts) << static_cast<BYTE>(m_autoAddPOs)
       << static_cast<BYTE>(m_autoAddMobileUsers);
  } else {
    ar >> m_name;
    ReadArchiveWord(ar, m_routingType);
    ReadArchiveByte(ar, m_showQueueCounts);
    ReadArchiveByte(ar, m_showKYVCounts);
    ReadArchiveByte(ar, m_autoAddPOs);
    ReadArchiveByte(ar, m_autoAddMobileUsers);
  }
}

void CViewProperties::CopyFrom(const CViewProperties& other) {
  m_name = other.m_name;
  m_routingType = other.m_routingType;
  m_showQueueCounts = other.m_showQueueCounts;
  m_showKYVCounts = other.m_showKYVCounts;
  m_autoAddPOs = other.m_autoAddPOs;
  m_autoAddMobileUsers = other.m_autoAddMobileUsers;
}

BOOL CViewProperties::Equals(const CViewProperties& other) const {
  // SetProperties does nothing when this is TRUE, so a new property must be compared here as well
  // as copied and serialized.
  return m_name == other.m_name && m_routingType == other.m_routingType &&
         m_showQueueCounts == other.m_showQueueCounts && m_showKYVCounts == other.m_showKYVCounts &&
         m_autoAddPOs == other.m_autoAddPOs && m_autoAddMobileUsers == other.m_autoAddMobileUsers;
}

// --- CVoskDoc ------------------------------------------------------------------------------

CVoskDoc::CVoskDoc() : m_undo(this) { m_objects.m_pDocument = this; }

CVoskDoc::~CVoskDoc() {
  // The undo list goes first, while the nodes its add-node entries point at still exist.
  m_undo.RemoveAll();
  m_objects.DeleteAll();
}

BOOL CVoskDoc::InitNewMap(const CViewProperties* properties) {
  if (!CDocument::OnNewDocument()) return FALSE;
  if (properties) SetProperties(*properties, FALSE);
  // Counts as a known extent, so the nodes are not measured until the map is modified.
  m_extent = CSize(1, 1);
  return TRUE;
}

void CVoskDoc::SetModified(BOOL modified) {
  SetModifiedFlag(modified);
  if (modified) m_extent = CSize(0, 0);
}

CSize CVoskDoc::GetExtent() {
  // If the nodes' extent is itself (0, 0), it stays unknown and is computed again on the next
  // call.
  if (m_extent.cx == 0 && m_extent.cy == 0) {
    const CRect nodes = m_objects.GetNodesExtent();
    m_extent = CSize(nodes.right, nodes.bottom);
  }
  return m_extent;
}

CVoskView* CVoskDoc::GetFirstView() const {
  POSITION pos = GetFirstViewPosition();
  return pos ? dynamic_cast<CVoskView*>(GetNextView(pos)) : nullptr;
}

void CVoskDoc::SetProperties(const CViewProperties& properties, BOOL update) {
  if (m_properties.Equals(properties)) return;
  // Compared before CopyFrom overwrites the old name.
  if (m_properties.m_name != properties.m_name) SetTitle(properties.m_name);
  m_properties.CopyFrom(properties);
  if (update) UpdateAllViews(nullptr, kHintErase, nullptr);
}

void CVoskDoc::SetAlerted(BOOL alerted) {
  m_alerted = alerted ? 1 : 0;
  if (!alerted) return;
  if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) frame->StartFlashing();
}

BOOL CVoskDoc::LoadFromArchive(CArchive& ar) {
  if (!CDocument::OnNewDocument()) return FALSE;
  Serialize(ar);
  return TRUE;
}

void CVoskDoc::InsertObject(const ObjectCacheEntry* entry, BOOL undo) {
  CXNode* node = m_objects.CreateFromRecord(entry);
  if (!node) return;
  if (undo) m_undo.PushAddNode(node);
  UpdateAllViews(nullptr, kHintErase, nullptr);
}

void CVoskDoc::AddObject(CXNode* node) {
  // Undo can bring back a node whose id has meanwhile returned to the map; the one already there
  // wins.
  if (m_objects.FindById(node->GetNodeId())) {
    node->Delete(nullptr);
    return;
  }
  m_objects.AddNode(node);
  m_objects.Select(node, TRUE);
  SetModified(TRUE);
}

void CVoskDoc::DeleteObject(CXNode* node) {
  if (m_objects.m_pSelectedConnection) m_objects.SelectConnection(m_objects.m_pSelectedConnection, FALSE, TRUE);
  // The views get the node as their hint, so they must be told before RemoveObject takes it away.
  UpdateAllViews(nullptr, kHintErase, node);
  m_objects.RemoveObject(node);
}

void CVoskDoc::DeleteObjectById(DWORD id) {
  if (CXNode* node = m_objects.FindById(id)) DeleteObject(node);
}

void CVoskDoc::CreateGroup(LPCSTR name) {
  // The counter is lowered before use: from -10 the first group gets -11, which is 4294967285 as a
  // DWORD. The id is used up whatever GroupSelection does with it.
  m_objects.GroupSelection(name, NextGroupId());
  UpdateAllViews(nullptr, kHintErase, nullptr);
}

void CVoskDoc::UpdateObject(int16_t kind, const void* entry, int16_t flags) { m_objects.UpdateObject(kind, entry, flags); }

void CVoskDoc::SerializeSelection(CArchive& ar) { m_objects.SerializeSelection(ar); }

void CVoskDoc::DeleteContents() { m_objects.DeleteAll(); }

BOOL CVoskDoc::CanCloseFrame(CFrameWnd*) {
  CString prompt;
  AfxFormatPrompt(prompt, kAskDeleteMap, m_properties.m_name);
  // MB_DEFBUTTON2 makes No the default, so pressing Enter keeps the map.
  return AfxMessageBox(prompt, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, 0) == IDYES;
}

void CVoskDoc::Serialize(CArchive& ar) {
  m_objects.Serialize(ar);
  m_properties.Serialize(ar);
  if (ar.IsStoring()) {
    ar << GetTitle();
    // Forgetting the extent forces GetExtent to measure the nodes, even if the map was not marked
    // modified.
    m_extent = CSize(0, 0);
    WriteArchiveSize(ar, GetExtent());
    ar << static_cast<DWORD>(m_nextGroupId);
    // The view's record follows; it is read back by the view itself when its window is
    // first updated (through m_pLoadArchive).
    CVoskView::SerializeRecord(ar, GetFirstView());
  } else {
    CString title;
    ar >> title;
    SetTitle(title);
    m_extent = ReadArchiveSize(ar);
    DWORD counter;
    ar >> counter;
    // The cast restores the sign: -12 is written as 4294967284 and comes back as -12, so new
    // groups continue below the ids already used.
    m_nextGroupId = static_cast<int32_t>(counter);
  }
}

// --- commands ------------------------------------------------------------------------------

void CVoskDoc::OnEditDelete() {
  // Undo takes back the whole list at once, so older entries must go or they would be undone
  // together with this deletion. Nodes still held by earlier delete entries are destroyed here for
  // good.
  m_undo.RemoveAll();
  m_objects.DeleteSelection(&m_undo);
  UpdateAllViews(nullptr, kHintErase, nullptr);
}

void CVoskDoc::OnUpdateEditDelete(CCmdUI* pCmdUI) { pCmdUI->Enable(!m_objects.IsSelectionEmpty()); }
void CVoskDoc::OnEditSelectAll() { m_objects.SelectAll(); }
void CVoskDoc::OnUpdateEditSelectAll(CCmdUI* pCmdUI) { pCmdUI->Enable(!m_objects.m_nodes.IsEmpty()); }
void CVoskDoc::OnEditDeselectAll() { m_objects.DeselectAll(); }
void CVoskDoc::OnUpdateEditDeselectAll(CCmdUI* pCmdUI) { pCmdUI->Enable(!m_objects.IsSelectionEmpty()); }
void CVoskDoc::OnEditUndo() { m_undo.Undo(); }
void CVoskDoc::OnUpdateEditUndo(CCmdUI* pCmdUI) { m_undo.UpdateUndoMenu(pCmdUI); }
