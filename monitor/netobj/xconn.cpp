/*
 * Places the straight line between two map nodes, keeps a state for each of its two directions and
 * tells which half a point hits. RecalcGeometry resolves the shown ends and stores start, end and
 * octant; the middle points, the half polygons and the regions are then derived from those three,
 * so it must run again after a node moves. Status records may name the two nodes in either order,
 * and IsStraight decides how their values map onto the first and second direction. The router
 * connection adds a pair of routing, exchange and count figures, oriented the same way.
 */
#include "monitor/netobj/xconn.h"

#include <cmath>

#include "monitor/netobj/objmanager.h"

// MFC stores the schema number with the class and refuses an archive whose number differs, so a
// change to what Serialize writes needs a new number here.
IMPLEMENT_SERIAL(CXConnection, CXObject, 3)
IMPLEMENT_SERIAL(CXRouterConn, CXConnection, 8)

namespace {

// The gap at the middle: the first half ends at the midpoint plus the offset of the
// octant, the second starts at the midpoint plus the offset of the opposite octant.
constexpr POINT kMiddleOffsets[8] = {{0, 2}, {-2, 2}, {-2, 0}, {-2, -2}, {0, -2}, {2, -2}, {2, 0}, {2, 2}};
// Room left below an icon for its label.
constexpr int kLabelRoom = 12;
// Half of a half's hit area across the line, and its reach beyond the ends.
constexpr int kHitWidth = 5;
constexpr int kHitReach = 4;

CPoint CentreOf(CXNode* node) {
  const CSize cell = node->GetCellSize();
  return CPoint(node->m_position.x + cell.cx / 2, node->m_position.y + cell.cy / 2);
}

}  // namespace

float LineSlope(int x1, int y1, int x2, int y2) {
  // Coinciding points end here too and count as horizontal. Callers compare the result exactly
  // with 0 and kVerticalSlope, which works because both are returned as constants.
  if (y2 == y1) return 0.0f;
  if (x2 == x1) return kVerticalSlope;
  return static_cast<float>(y2 - y1) / static_cast<float>(x2 - x1);
}

void LineEquation(int x1, int y1, int x2, int y2, float coefficients[3]) {
  const float m = LineSlope(x1, y1, x2, y2);
  if (m == 0.0f) {
    coefficients[0] = 0.0f, coefficients[1] = static_cast<float>(y1), coefficients[2] = 0.0f;
  } else if (m == kVerticalSlope) {
    coefficients[0] = static_cast<float>(x1), coefficients[1] = 0.0f, coefficients[2] = 0.0f;
  } else {
    coefficients[0] = -m, coefficients[1] = 1.0f, coefficients[2] = m * static_cast<float>(x1) - static_cast<float>(y1);
  }
}

int LineXAtY(int y, const float coefficients[3]) {
  if (coefficients[0] == 0.0f) return 0;
  return static_cast<int>((-coefficients[1] * static_cast<float>(y) - coefficients[2]) / coefficients[0]);
}

int LineYAtX(int x, const float coefficients[3]) {
  if (coefficients[1] == 0.0f) return 0;
  return static_cast<int>((-coefficients[0] * static_cast<float>(x) - coefficients[2]) / coefficients[1]);
}

// --- CXConnection ------------------------------------------------------------------------

CXConnection::CXConnection(CXNode* first, CXNode* second)
    : m_pEnd1(first), m_pEnd2(second), m_pShown1(first), m_pShown2(second) {}

void CXConnection::Serialize(CArchive& ar) {
  CXObject::Serialize(ar);
  if (ar.IsStoring()) {
    ar << GetEnd1NodeId() << GetEnd2NodeId();
    ar << static_cast<DWORD>(m_pShown1 ? m_pShown1->GetNodeId() : 0);
    ar << static_cast<DWORD>(m_pShown2 ? m_pShown2->GetNodeId() : 0);
    WriteArchivePoint(ar, m_start);
    WriteArchivePoint(ar, m_end);
    ar << m_octant << static_cast<BYTE>(m_firstHalf) << static_cast<WORD>(m_status2);
  } else {
    // Loading fills only the pending ids. The four node pointers are left alone, so code that
    // follows them has nothing to work on until the ids are linked.
    ar >> m_pendingEnd1 >> m_pendingEnd2 >> m_pendingShown1 >> m_pendingShown2;
    m_start = ReadArchivePoint(ar);
    m_end = ReadArchivePoint(ar);
    ar >> m_octant;
    // The octant indexes the tables of the drawing: a value no line has is refused.
    if (m_octant > 7) AfxThrowArchiveException(CArchiveException::badIndex);
    ReadArchiveByte(ar, m_firstHalf);
    ReadArchiveWord(ar, m_status2);
  }
}

BOOL CXConnection::HasInformation() {
  // The null tests come first because a missing shown end would otherwise equal a missing real
  // end.
  return m_pShown1 && m_pShown2 && m_pShown1 == m_pEnd1 && m_pShown2 == m_pEnd2;
}

BOOL CXConnection::IsStraight(const ConnectionCacheEntry* record) const {
  // The second object is not compared: a record that does not start at the first end is taken as
  // reversed, so callers must pass one for these same two nodes.
  return record->m_object1 == GetEnd1NodeId();
}

void CXConnection::UpdateStatus(const ConnectionCacheEntry* record) {
  const bool straight = IsStraight(record);
  m_status = straight ? record->m_status1 : record->m_status2;
  m_status2 = straight ? record->m_status2 : record->m_status1;
}

BOOL CXConnection::IsWorseThan(const ConnectionCacheEntry* record) const {
  const bool straight = IsStraight(record);
  const int16_t first = straight ? record->m_status1 : record->m_status2;
  const int16_t second = straight ? record->m_status2 : record->m_status1;
  return first > m_status || second > m_status2;
}

void CXConnection::SelectHalf(BOOL selected, BOOL firstHalf) {
  m_selected = selected ? 1 : 0;
  // The half is recorded on deselection as well, and the directed getters follow it either way.
  m_firstHalf = firstHalf ? 1 : 0;
}

void CXConnection::ShowConnections(CWnd*) {}

BOOL CXConnection::HasEndpoint(DWORD id) const {
  return (m_pShown1 && m_pShown1->GetNodeId() == id) || (m_pShown2 && m_pShown2->GetNodeId() == id);
}

BOOL CXConnection::Touches(DWORD id) const { return HasEndpoint(id) || GetEnd1NodeId() == id || GetEnd2NodeId() == id; }

CString CXConnection::GetFromNodeName() const {
  const CXNode* end = m_firstHalf ? m_pEnd1 : m_pEnd2;
  return end ? end->GetName() : CString();
}

CString CXConnection::GetToNodeName() const {
  const CXNode* end = m_firstHalf ? m_pEnd2 : m_pEnd1;
  return end ? end->GetName() : CString();
}

BOOL CXConnection::RecalcGeometry(CXObjManager* manager, CXNode* changed) {
  // A null changed resolves both ends anew; otherwise an end shown as another node keeps its shown
  // node.
  if (!changed || !m_pShown1 || m_pShown1 == changed) m_pShown1 = m_pEnd1 ? manager->FindVisibleAncestor(m_pEnd1) : nullptr;
  if (!changed || !m_pShown2 || m_pShown2 == changed) m_pShown2 = m_pEnd2 ? manager->FindVisibleAncestor(m_pEnd2) : nullptr;
  // The old points and octant stay in place here, so users of the geometry must test the shown
  // ends first.
  if (!m_pShown1 || !m_pShown2) return TRUE;

  CPoint c1 = CentreOf(m_pShown1), c2 = CentreOf(m_pShown2);
  const int r = m_pShown1->GetCellSize().cx * 3 / 4;
  const float m = LineSlope(c1.x, c1.y, c2.x, c2.y);
  float line[3];
  // Slope and line are taken from the centres before these are pulled back, so the shortened line
  // still aims at both centres.
  LineEquation(c1.x, c1.y, c2.x, c2.y, line);
  WORD octant;
  if (m == 0.0f) {
    if (c1.x < c2.x) {
      c1.x += r, c2.x -= r, octant = 2;
    } else {
      c1.x -= r, c2.x += r, octant = 6;
    }
  } else if (m == kVerticalSlope) {
    if (c1.y < c2.y) {
      c1.y += r + kLabelRoom, c2.y -= r, octant = 4;
    } else {
      c1.y -= r, c2.y += r + kLabelRoom, octant = 0;
    }
  } else if (m > 1.0f || m < -1.0f) {
    // With centres (100,100) and (140,200) and a cell width of 32, r is 24 and m is 2.5: octant 4,
    // y becomes 136 and 176, and the line gives x 114 and 130.
    const bool steepest = m > 2.0f || m < -2.0f;
    if (c1.y < c2.y) {
      c1.y += r + kLabelRoom, c2.y -= r;
      octant = steepest ? 4 : m > 1.0f ? 3 : 5;
    } else {
      c1.y -= r, c2.y += r + kLabelRoom;
      octant = steepest ? 0 : m > 1.0f ? 7 : 1;
    }
    c1.x = LineXAtY(c1.y, line);
    c2.x = LineXAtY(c2.y, line);
  } else {
    if (c1.x < c2.x) {
      c1.x += r, c2.x -= r;
      octant = m > 0.5f ? 3 : m < -0.5f ? 1 : 2;
    } else {
      c1.x -= r, c2.x += r;
      octant = m > 0.5f ? 7 : m < -0.5f ? 5 : 6;
    }
    // The upper end of a slanted line meets its icon from below, where the label hangs, so that
    // end gets the extra room. This must precede the y lookup, which uses the final x.
    if (octant == 3) c1.x += kLabelRoom;
    if (octant == 5) c1.x -= kLabelRoom;
    if (octant == 1) c2.x -= kLabelRoom;
    if (octant == 7) c2.x += kLabelRoom;
    c1.y = LineYAtX(c1.x, line);
    c2.y = LineYAtX(c2.x, line);
  }
  m_start = c1;
  m_end = c2;
  m_octant = octant;
  return TRUE;
}

void CXConnection::GetMiddlePoints(CPoint& first, CPoint& second) const {
  // 16-bit sums, as the coordinates are.
  const int mx = static_cast<int16_t>(m_start.x + m_end.x) / 2;
  // The cast applies to the sum before the halving, so the two coordinates together must stay
  // within 16 bits.
  const int my = static_cast<int16_t>(m_start.y + m_end.y) / 2;
  // A line from (100,50) to (200,50) has octant 2 and midpoint (150,50); the halves meet the gap
  // at (148,50) and (152,50).
  const POINT a = kMiddleOffsets[m_octant & 7], b = kMiddleOffsets[(m_octant + 4) & 7];
  first = CPoint(mx + a.x, my + a.y);
  second = CPoint(mx + b.x, my + b.y);
}

void CXConnection::GetHalfPolygons(POINT first[4], POINT second[4]) const {
  CPoint middle1, middle2;
  GetMiddlePoints(middle1, middle2);
  const float m = LineSlope(m_start.x, m_start.y, m_end.x, m_end.y);
  const bool shallow = m > -1.0f && m < 1.0f;
  const int o = m_octant & 7;
  int s = kHitReach;
  const int w = kHitWidth;
  // A negative s turns the reach round for lines running west or up, so the area still extends
  // beyond the ends instead of shrinking.
  if (shallow ? (o == 5 || o == 6 || o == 7) : (o == 0 || o == 1 || o == 7)) s = -s;
  const POINT shallowMoves[4] = {{-s, -w}, {-s, w}, {s, w}, {s, -w}};
  const POINT steepMoves[4] = {{-w, -s}, {w, -s}, {w, s}, {-w, s}};
  const POINT* moves = shallow ? shallowMoves : steepMoves;
  // Two corners at the near end, then two at the far end, in an order that goes round the outline
  // without crossing it.
  const POINT from1[4] = {m_start, m_start, middle1, middle1};
  const POINT from2[4] = {middle2, middle2, m_end, m_end};
  for (int i = 0; i < 4; ++i) {
    first[i] = POINT{from1[i].x + moves[i].x, from1[i].y + moves[i].y};
    second[i] = POINT{from2[i].x + moves[i].x, from2[i].y + moves[i].y};
  }
}

BOOL CXConnection::GetHalfRegions(CRgn& first, CRgn& second, CView* pView) const {
  POINT a[4], b[4];
  GetHalfPolygons(a, b);
  if (pView) {
    // InvalidateRgn expects device units, while hit testing passes no view and stays in map units.
    CClientDC dc(pView);
    pView->OnPrepareDC(&dc);
    dc.LPtoDP(a, 4);
    dc.LPtoDP(b, 4);
  }
  return first.CreatePolygonRgn(a, 4, WINDING) && second.CreatePolygonRgn(b, 4, WINDING);
}

// --- CXRouterConn ------------------------------------------------------------------------

CXRouterConn::CXRouterConn(CXNode* first, CXNode* second, const ConnectionCacheEntry* record)
    : CXConnection(first, second) {
  // During construction this virtual call reaches this class's own version, and the ends it
  // compares are already set by the base.
  if (record) UpdateStatus(record);
}

void CXRouterConn::Serialize(CArchive& ar) {
  CXConnection::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_routing[0] << m_routing[1] << m_kyvFlags[0] << m_kyvFlags[1] << m_counts[0] << m_counts[1];
  } else {
    ar >> m_routing[0] >> m_routing[1] >> m_kyvFlags[0] >> m_kyvFlags[1] >> m_counts[0] >> m_counts[1];
  }
}

void CXRouterConn::UpdateStatus(const ConnectionCacheEntry* record) {
  CXConnection::UpdateStatus(record);
  // For a reversed record a is 1, so the record's first figures land in slot 1, the direction from
  // the second end.
  const int a = IsStraight(record) ? 0 : 1, b = 1 - a;
  m_routing[a] = record->m_connType1, m_routing[b] = record->m_connType2;
  m_kyvFlags[a] = record->m_kyvType1, m_kyvFlags[b] = record->m_kyvType2;
  m_counts[a] = record->m_queue1, m_counts[b] = record->m_queue2;
}

BOOL CXRouterConn::IsShownOn(BOOL kyvMap) const {
  if (kyvMap) return m_kyvFlags[0] != 0 || m_kyvFlags[1] != 0;
  // Either direction suffices: flags 4 and 0 show the line, 1 and 0 do not.
  return ((m_routing[0] | m_routing[1]) & 6) != 0;
}

BOOL CXRouterConn::HitTestHalf(CPoint pt, BOOL* firstHalf) {
  if (!m_pShown1 || !m_pShown2) return FALSE;
  CRgn first, second;
  if (!GetHalfRegions(first, second, nullptr)) return FALSE;
  // The point must be in map units. Both areas reach 4 units into the middle and overlap there, so
  // the first half wins; on a miss *firstHalf is left untouched.
  if (PtInRegion(first, pt.x, pt.y)) {
    *firstHalf = TRUE;
    return TRUE;
  }
  if (PtInRegion(second, pt.x, pt.y)) {
    *firstHalf = FALSE;
    return TRUE;
  }
  return FALSE;
}
