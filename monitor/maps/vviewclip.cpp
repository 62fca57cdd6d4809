// The map view's clipboard commands and its drag and drop: the selected nodes are copied
// to and pasted from the private clipboard format (mapclip.h), and moved within the view
// by a drag through the drag-and-drop loop with the view as source and target.
#include "monitor/maps/mapclip.h"
#include "monitor/maps/vview.h"

namespace {

// The clipboard, open for as long as this lives.
class OpenClipboardScope {
 public:
  explicit OpenClipboardScope(HWND owner) : m_open(::OpenClipboard(owner)) {}
  ~OpenClipboardScope() {
    if (m_open) ::CloseClipboard();
  }
  OpenClipboardScope(const OpenClipboardScope&) = delete;
  OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
  BOOL IsOpen() const { return m_open; }

 private:
  BOOL m_open;
};

class WaitCursorScope {
 public:
  explicit WaitCursorScope(CCmdTarget* target) : m_target(target) { m_target->BeginWaitCursor(); }
  ~WaitCursorScope() { m_target->EndWaitCursor(); }
  WaitCursorScope(const WaitCursorScope&) = delete;
  WaitCursorScope& operator=(const WaitCursorScope&) = delete;

 private:
  CCmdTarget* m_target;
};

// A global block locked for as long as this lives.
class LockedBlock {
 public:
  explicit LockedBlock(HGLOBAL block) : m_block(block), m_data(block ? ::GlobalLock(block) : nullptr) {}
  ~LockedBlock() {
    if (m_data) ::GlobalUnlock(m_block);
  }
  LockedBlock(const LockedBlock&) = delete;
  LockedBlock& operator=(const LockedBlock&) = delete;
  const void* Data() const { return m_data; }
  DWORD Size() const { return m_data ? ::GlobalSize(m_block) : 0; }

 private:
  HGLOBAL m_block;
  void* m_data;
};

// Nodes read from the clipboard until the map takes them; those left are deleted.
struct PastedNodes {
  CObList list{10};
  ~PastedNodes() { DeleteNodeList(list); }
};

}  // namespace

void CVoskView::OnEditCopy() {
  OpenClipboardScope clipboard(m_hWnd);
  if (!clipboard.IsOpen()) return;
  WaitCursorScope wait(this);
  ::EmptyClipboard();
  ::SetClipboardData(MapNodesClipboardFormat(), WriteSelectionBlock(GetDocument()));
}

void CVoskView::OnEditCut() {
  OnEditCopy();
  GetDocument()->OnEditDelete();
}

void CVoskView::OnEditPaste() {
  const UINT format = MapNodesClipboardFormat();
  if (!::IsClipboardFormatAvailable(format)) return;
  PastedNodes pasted;
  {
    OpenClipboardScope clipboard(m_hWnd);
    if (!clipboard.IsOpen()) return;
    WaitCursorScope wait(this);
    HGLOBAL block = ::GetClipboardData(format);
    if (!block) return;
    LockedBlock bytes(block);
    if (!bytes.Data()) return;
    // The whole block is read before the map changes: a damaged one changes nothing.
    ReadClipboardNodes(bytes.Data(), bytes.Size(), pasted.list);
  }
  // Pasting replaces the selection: it goes to the undo list first.
  CVoskDoc* doc = GetDocument();
  doc->OnEditDelete();
  GetObjManager()->AddPasted(pasted.list);
  UpdateScrollSizes();
  doc->UpdateAllViews(nullptr, kHintErase, nullptr);
}

void CVoskView::OnUpdateEditCopy(CCmdUI* pCmdUI) { pCmdUI->Enable(!GetObjManager()->IsSelectionEmpty()); }

void CVoskView::OnUpdateEditPaste(CCmdUI* pCmdUI) {
  pCmdUI->Enable(::IsClipboardFormatAvailable(MapNodesClipboardFormat()));
}

// --- drag and drop ---------------------------------------------------------------------------

DROPEFFECT CVoskView::OnDragEnter(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) {
  return OnDragOver(pDataObject, dwKeyState, point);
}

DROPEFFECT CVoskView::OnDragOver(COleDataObject*, DWORD, CPoint point) {
  // Only this view's own drag moves anything; a drag from anywhere else is refused, so
  // that its source never takes a drop here for a move and deletes its data.
  if (!m_draggingHere) return DROPEFFECT_NONE;
  CXObjManager* objects = GetObjManager();
  ClientToMap(point);
  if (point == objects->m_lastDragPoint) return DROPEFFECT_NONE;
  objects->DragTo(this, point, TRUE, FALSE);
  GetDocument()->m_extent = CSize(0, 0);
  UpdateScrollSizes();
  objects->ShowDragOutline(this);
  return DROPEFFECT_MOVE;
}

void CVoskView::OnDragLeave() {}

BOOL CVoskView::OnDrop(COleDataObject*, DROPEFFECT, CPoint) {
  OnDragLeave();
  // The nodes are in place already; EndDrag repaints them there.
  return m_draggingHere;
}

BOOL CVoskView::OnScrollBy(CSize sizeScroll, BOOL bDoScroll) {
  CXObjManager* objects = GetObjManager();
  const BOOL outline = bDoScroll && objects->IsDragging() && objects->m_outlineShown;
  if (bDoScroll) {
    if (outline) objects->ShowDragOutline(this);
    GetDocument()->m_extent = CSize(0, 0);
    UpdateScrollSizes();
  }
  const BOOL scrolled = CScrollView::OnScrollBy(sizeScroll, bDoScroll);
  if (outline) {
    // The outline comes back where the cursor now points on the map.
    CPoint cursor;
    ::GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    ClientToMap(cursor);
    if (cursor == objects->m_lastDragPoint)
      objects->ShowDragOutline(this);
    else
      objects->DragTo(this, cursor, FALSE, TRUE);
  }
  return scrolled;
}
