/*
 * Builds the nodes of a map, stores them, works out their rectangles and picks their bitmaps.
 * NewNodeForType chooses the class from a type code, and the class then answers the bitmap queries
 * from a constant table, by status and, for queues, by subtype. The rectangles derive from a cell
 * corner, the cell size and a label size that is measured once and cached. Visibility is asked up
 * the chain of parent groups, not read from the hidden flag.
 */
#include "monitor/netobj/xnode.h"

#include <algorithm>

#include "monitor/netobj/objmanager.h"

// CXPlainNode and CXQueueNode declare no runtime class, so the classes built on them name CXNode
// as their base here. ReadNodeList needs that link, because it accepts an element only when it is
// a kind of CXNode.
IMPLEMENT_SERIAL(CXNode, CXObject, 3)
IMPLEMENT_SERIAL(CXPO, CXNode, 2)
IMPLEMENT_SERIAL(CXMobileUser, CXNode, 1)
IMPLEMENT_SERIAL(CXDayruneAgent, CXNode, 1)
IMPLEMENT_SERIAL(CXRouterQueue, CXNode, 1)
IMPLEMENT_SERIAL(CXExternalQueue, CXNode, 1)

namespace {

// An unmeasured label counts as this high in the bounding rectangle.
constexpr int kMinLabelHeight = 10;

// The label's extent in the label font on a memory context of the screen in MM_TEXT:
// one map unit is one pixel, as at 100 %.
CSize MeasureLabelText(const CString& text) {
  // One context serves every call and is kept for the life of the program; when it cannot be
  // created, later calls get the fallback size too.
  static HDC reference = CreateCompatibleDC(nullptr);
  if (!reference) return CSize(0, kMinLabelHeight);
  HFONT font = CreateFont(-10, 0, 0, 0, 0, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, "ARIAL");
  if (!font) return CSize(0, kMinLabelHeight);
  HFONT old = SelectObject(reference, font);
  SIZE size{0, kMinLabelHeight};
  if (!GetTextExtentPoint(reference, text, text.GetLength(), &size)) size = SIZE{0, kMinLabelHeight};
  // A font must not be deleted while it is selected into a context, so the old one goes back
  // first.
  SelectObject(reference, old);
  DeleteObject(font);
  return CSize(size.cx, size.cy);
}

constexpr NodeBitmaps kPO = {{129, 166, 167}, 207, {249, 250, 251}};
constexpr NodeBitmaps kPOKYV = {{138, 177, 176}, 208, {246, 247, 248}};
constexpr NodeBitmaps kMobileUser = {{133, 168, 169}, 205, {237, 238, 239}};
constexpr NodeBitmaps kAgent = {{134, 175, 174}, 206, {240, 241, 242}};
// Router queues by subtype 1..8, external queues by subtype 30..34.
constexpr NodeBitmaps kRouterQueues[] = {
    {{139, 170, 171}, 209, {255, 256, 257}}, {{275, 281, 276}, 277, {278, 280, 279}},
    {{179, 181, 182}, 204, {234, 235, 236}}, {{183, 185, 184}, 203, {231, 232, 233}},
    {{186, 189, 187}, 188, {243, 244, 245}}, {{190, 193, 191}, 192, {252, 253, 254}},
    {{194, 197, 195}, 196, {261, 262, 263}}, {{198, 201, 199}, 200, {228, 229, 230}},
};
// The row for 32 holds the agent's bitmaps and keeps the index straight, since 33 must land on row
// 3. NewNodeForType makes no external queue for 32, but a file can carry that subtype.
constexpr NodeBitmaps kExternalQueues[] = {
    {{140, 173, 172}, 202, {225, 226, 227}}, {{218, 219, 220}, 222, {267, 268, 269}},
    {{134, 175, 174}, 206, {240, 241, 242}}, {{210, 213, 211}, 212, {258, 259, 260}},
    {{214, 217, 215}, 216, {264, 265, 266}},
};
constexpr NodeBitmaps kNone = {{0, 0, 0}, 0, {0, 0, 0}};

// The table entry of a subtype; kNone for a subtype the table does not have (subtypes
// come from the database and from files).
template <size_t N>
const NodeBitmaps& BySubtype(const NodeBitmaps (&table)[N], int subtype, int first) {
  // Router subtype 8 gives row 7, the last one; 0 gives -1 and 9 gives 8, and both fall to kNone.
  const int i = subtype - first;
  return i >= 0 && i < static_cast<int>(N) ? table[i] : kNone;
}

}  // namespace

CSize SystemCellSize() { return CSize(GetSystemMetrics(SM_CXICON) + 1, GetSystemMetrics(SM_CYICON) + 1); }

// The caller owns the new node. Codes 9 to 19, 21 to 29 and those above 34 end in CXPO, as 0 does.
CXNode* NewNodeForType(BYTE typeCode, DWORD id) {
  if (typeCode >= 1 && typeCode <= 8) {
    auto* q = new CXRouterQueue(id);
    q->m_subtype = typeCode;
    return q;
  }
  if (typeCode == 20) return new CXMobileUser(id);
  if (typeCode == 30 || typeCode == 31 || typeCode == 33 || typeCode == 34) {
    auto* q = new CXExternalQueue(id);
    q->m_subtype = typeCode;
    return q;
  }
  if (typeCode == 32) return new CXDayruneAgent(id);
  return new CXPO(id);
}

// --- CXNode --------------------------------------------------------------------------

CXNode::CXNode(DWORD id) : m_id(id), m_cellSize(SystemCellSize()) {}

void CXNode::Serialize(CArchive& ar) {
  CXObject::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_name << m_id;
    WriteArchivePoint(ar, m_position);
    WriteArchiveSize(ar, m_cellSize);
    ar << static_cast<DWORD>(m_pParent ? m_pParent->GetNodeId() : 0);
  } else {
    ar >> m_name >> m_id;
    m_position = ReadArchivePoint(ar);
    m_cellSize = ReadArchiveSize(ar);
    ar >> m_pendingParentId;
    // The name has just been replaced, so the cached extent is dropped and the next request
    // measures afresh.
    m_labelSize = CSize(-1, -1);
  }
}

void CXNode::UpdateFromRecord(const ObjectCacheEntry* record) {
  CXObject::UpdateFromRecord(record);
  if (m_name.IsEmpty()) SetName(record->m_name);
}

void CXNode::MeasureLabel(CDC*) {
  if (IsVisible()) GetLabelSize();
}

BOOL CXNode::HitTest(CPoint pt) { return IsVisible() && GetRect().PtInRect(pt); }

void CXNode::Delete(CXObjManager* manager) {
  if (manager) manager->RemoveConnectionsOf(this);
  delete this;
}

BOOL CXNode::IntersectsRect(const CRect& rect) {
  CRect bounding = GetBoundingRect(), meet;
  return meet.IntersectRect(&bounding, &rect);
}

BOOL CXNode::IsVisible() { return !m_pParent || m_pParent->IsChainOpen(); }

CRect CXNode::GetRectAt(CPoint pt) { return CRect(pt.x, pt.y, pt.x + m_cellSize.cx, pt.y + m_cellSize.cy); }

void CXNode::SetName(LPCSTR name) {
  m_name = name;
  // The cached size is left alone, so the area of the old label can still be worked out for the
  // repaint.
  m_labelChanged = 1;
}

CSize CXNode::GetLabelSize() {
  if (m_labelSize.cx < 0) m_labelSize = MeasureLabelText(m_name);
  return m_labelSize;
}

CRect CXNode::GetLabelRectAt(CPoint pt) {
  const CSize label = GetLabelSize();
  // With a cell 33 wide and a label 25 wide the centre is x + 16 and the label runs from x + 4 to
  // x + 28, which is 24 wide because both halves truncate.
  const int centre = pt.x + m_cellSize.cx / 2;
  return CRect(centre - label.cx / 2, pt.y + m_cellSize.cy, centre + label.cx / 2, pt.y + m_cellSize.cy + label.cy);
}

CRect CXNode::GetLabelInvalidRectAt(CPoint pt) {
  CRect r = GetLabelRectAt(pt);
  r.right += 2;
  r.bottom += 2;
  return r;
}

CRect CXNode::GetBoundingRectAt(CPoint pt) {
  const CSize label = GetLabelSize();
  const int centre = pt.x + m_cellSize.cx / 2;
  // A label 61 wide under a cell 33 wide gives max(16, 30) = 30, so the rectangle runs from x - 14
  // to x + 46.
  const int half = std::max(m_cellSize.cx / 2, label.cx / 2);
  return CRect(centre - half, pt.y, centre + half, pt.y + m_cellSize.cy + std::max<int>(label.cy, kMinLabelHeight));
}

BOOL CXNode::IsInside(const CXPOGroup* group) const {
  // The walk starts at the parent, so a group does not count as inside itself.
  for (const CXPOGroup* p = m_pParent; p; p = p->m_pParent)
    if (p == group) return TRUE;
  return FALSE;
}

UINT CXNode::GetBitmapId() { return 0; }
UINT CXNode::GetMaskId() { return 0; }
UINT CXNode::GetMonoBitmapId() { return 0; }
UINT CXNode::GetKYVBitmapId() { return 0; }
UINT CXNode::GetKYVMaskId() { return 0; }
UINT CXNode::GetKYVMonoBitmapId() { return 0; }

// --- the node classes ------------------------------------------------------------------

void CXPO::Serialize(CArchive& ar) {
  CXNode::Serialize(ar);
  if (ar.IsStoring()) {
    ar << static_cast<DWORD>(m_pendingCount);
  } else {
    DWORD count;
    ar >> count;
    // A negative count survives the round trip: -1 is stored as 0xFFFFFFFF and the cast brings it
    // back.
    m_pendingCount = static_cast<int32_t>(count);
  }
}

void CXPO::UpdateFromRecord(const ObjectCacheEntry* record) {
  CXNode::UpdateFromRecord(record);
  m_pendingCount = static_cast<int32_t>(record->m_kyvSent - record->m_kyvApplied);
}

UINT CXPO::GetBitmapId() { return ByStatus(kPO.image); }
UINT CXPO::GetMaskId() { return kPO.mask; }
UINT CXPO::GetMonoBitmapId() { return ByStatus(kPO.mono); }
UINT CXPO::GetKYVBitmapId() { return ByStatus(kPOKYV.image); }
UINT CXPO::GetKYVMaskId() { return kPOKYV.mask; }
UINT CXPO::GetKYVMonoBitmapId() { return ByStatus(kPOKYV.mono); }

const NodeBitmaps& CXMobileUser::Bitmaps() const { return kMobileUser; }
const NodeBitmaps& CXDayruneAgent::Bitmaps() const { return kAgent; }

void CXQueueNode::Serialize(CArchive& ar) {
  CXNode::Serialize(ar);
  if (ar.IsStoring())
    ar << static_cast<WORD>(m_subtype);
  else
    ReadArchiveWord(ar, m_subtype);
}

const NodeBitmaps& CXRouterQueue::Bitmaps() const { return BySubtype(kRouterQueues, m_subtype, 1); }
const NodeBitmaps& CXExternalQueue::Bitmaps() const { return BySubtype(kExternalQueues, m_subtype, 30); }
