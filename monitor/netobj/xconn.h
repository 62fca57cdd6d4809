// Connections: a straight line between two nodes in two halves. The first half, from the
// first shown end to the middle, shows the direction that starts at the first end; the
// second half the other direction.
//
// A connection joins two nodes (its ends); it is drawn between its shown ends: each end
// itself, or the nearest visible group holding it when the end is hidden in a collapsed
// group, or nothing (then the connection is neither drawn nor hit).
//
// Geometry (RecalcGeometry; map coordinates, y down). c1, c2 are the centres of the
// shown ends, r = 3/4 of the first shown end's cell width, m the single-precision slope
// from c1 to c2. The ends are pulled back from the centres by r (and by 12 more on the
// side of a label, which hangs below the icon):
//
//   m == 0                   horizontal: x += / -= r; octant 2 (east) or 6 (west)
//   vertical                 y += r + 12 at the upper end, -= r at the lower; octant 4 or 0
//   |m| > 1                  the same along y, x from the line; octant 4/0 when |m| > 2,
//                            else 3 or 5 (going down), 7 or 1 (going up)
//   otherwise                along x, y from the line; octant 3/1 (m > .5 / m < -.5) or
//                            2 going east, 7/5 or 6 going west; +12 on the label side
//
// Octants number the direction from start to end clockwise from north: 0 N, 1 NE, 2 E,
// 3 SE, 4 S, 5 SW, 6 W, 7 NW. Each half is hit within 5 units across the line and 4
// beyond its ends along the main axis; a gap of 2 units parts the halves at the middle.
//
// Archive records, after CXObject's (whose status is the first direction's):
//
//   CXConnection   DWORD first end id | DWORD second end id | DWORD first shown end id |
//                  DWORD second shown end id (0 none) | WORD x, y start | WORD x, y end |
//                  WORD octant | BYTE first half selected | WORD second status
//   CXRouterConn   DWORD routing flags 1, 2 | DWORD directory-exchange flags 1, 2 |
//                  DWORD message counts 1, 2
//
// The first value of each pair belongs to the direction from the first end. Schemas:
// CXConnection 3, CXRouterConn 8.
#pragma once

#include "monitor/netobj/xnode.h"

class CXConnection : public CXObject {
  DECLARE_SERIAL(CXConnection)
 public:
  CXConnection() = default;
  // A connection between two nodes, which are also its shown ends.
  CXConnection(CXNode* first, CXNode* second);

  void Serialize(CArchive& ar) override;
  // TRUE when both shown ends are the real ends.
  BOOL HasInformation() override;
  WORD GetObjectType() override { return kXTypeConnection; }
  void Invalidate(CView* pView, BOOL erase) override;

  // Takes the record's two direction states, oriented to this connection's first end.
  virtual void UpdateStatus(const ConnectionCacheEntry* record);
  virtual void SelectHalf(BOOL selected, BOOL firstHalf);
  // Drawing by the map view: the two halves in the colours of their directions' states
  // (one pen when they agree), the selected half first in a wide highlight pen unless
  // on paper. Invalidate repaints both half areas (nothing without both shown ends).
  virtual void DrawLine(CDC* pDC, BOOL kyvMap, BOOL showCounts);
  // The connection list dialog of the two ends; nothing for a plain connection.
  virtual void ShowConnections(CWnd* pParent);

  // Recomputes the shown ends (all, or those that are changed or missing) and the line's
  // end points and octant. Always TRUE.
  BOOL RecalcGeometry(CXObjManager* manager, CXNode* changed);
  // The two half ends at the middle: the first half ends at first, the second starts at
  // second.
  void GetMiddlePoints(CPoint& first, CPoint& second) const;
  // The four corners of each half's hit area, in map units.
  void GetHalfPolygons(POINT first[4], POINT second[4]) const;
  // The half areas as polygon regions; with a view, in its device units. FALSE when a
  // region could not be made.
  BOOL GetHalfRegions(CRgn& first, CRgn& second, CView* pView) const;
  // TRUE when the record's state of either direction is worse than this connection's.
  BOOL IsWorseThan(const ConnectionCacheEntry* record) const;
  // TRUE when the record's first object is this connection's first end.
  BOOL IsStraight(const ConnectionCacheEntry* record) const;

  // TRUE when id is that of either shown end.
  BOOL HasEndpoint(DWORD id) const;
  // TRUE when id is that of either shown end or either real end.
  BOOL Touches(DWORD id) const;
  DWORD GetEnd1NodeId() const { return m_pEnd1 ? m_pEnd1->GetNodeId() : 0; }
  DWORD GetEnd2NodeId() const { return m_pEnd2 ? m_pEnd2->GetNodeId() : 0; }
  // The ends in the order of the selected half: the first end first when the first half
  // is selected. 0 / empty for a missing end.
  DWORD GetFromNodeId() const { return m_firstHalf ? GetEnd1NodeId() : GetEnd2NodeId(); }
  DWORD GetToNodeId() const { return m_firstHalf ? GetEnd2NodeId() : GetEnd1NodeId(); }
  CString GetFromNodeName() const;
  CString GetToNodeName() const;
  // The status of the selected direction.
  int16_t GetDirectedStatus() const { return m_firstHalf ? m_status : m_status2; }
  WORD GetOctant() const { return m_octant; }

  CPoint m_start;                   // line end at the first shown end
  CPoint m_end;                     // line end at the second shown end
  WORD m_octant = 0;                // 0..7
  uint16_t m_firstHalf = 1;         // the selected half: 1 the first, 0 the second
  int16_t m_status2 = kStatusNormal;  // the second direction's status
  DWORD m_pendingEnd1 = 0, m_pendingEnd2 = 0;      // ids read from a file, until linked
  DWORD m_pendingShown1 = 0, m_pendingShown2 = 0;
  CXNode* m_pEnd1 = nullptr;
  CXNode* m_pEnd2 = nullptr;
  CXNode* m_pShown1 = nullptr;
  CXNode* m_pShown2 = nullptr;
};

class CXRouterConn : public CXConnection {
  DECLARE_SERIAL(CXRouterConn)
 public:
  CXRouterConn() = default;
  // With the record's states and figures applied.
  CXRouterConn(CXNode* first, CXNode* second, const ConnectionCacheEntry* record);

  void Serialize(CArchive& ar) override;
  // Also copies the three pairs of figures, oriented like the states.
  void UpdateStatus(const ConnectionCacheEntry* record) override;
  BOOL ShowInformation(CWnd* pParent) override;
  BOOL HasStatus() override { return TRUE; }
  void ShowStatus(CWnd* pParent) override;
  void ShowConnections(CWnd* pParent) override;
  // Nothing without both shown ends. On KYV maps the arrows of the ends whose
  // directory-exchange flags ask for one; the line when it is shown on this kind of map;
  // on message-routing maps, with showCounts, the message counts at both ends.
  void DrawLine(CDC* pDC, BOOL kyvMap, BOOL showCounts) override;
  // The arrow areas (KYV maps) or the counts (message-routing maps), then both halves.
  void Invalidate(CView* pView, BOOL erase) override;
  // At at: the arrow of the octant (reversed: the opposite one) when flags has any of
  // bits 13 to 15.
  void DrawArrow(CDC* pDC, CPoint at, DWORD flags, BOOL reversed);
  // A message count near a line end, towards the middle; 0 shows nothing.
  void DrawCount(CDC* pDC, CPoint at, long value, WORD octant);
  void InvalidateCount(CView* pView, CPoint at, long value, WORD octant, BOOL erase);
  // TRUE with *firstHalf when pt lies in the first half's area, else in the second's.
  virtual BOOL HitTestHalf(CPoint pt, BOOL* firstHalf);

  // On KYV maps: a directory-exchange flag word is set; on message-routing maps: bit 1 or
  // 2 of a routing flag word.
  BOOL IsShownOn(BOOL kyvMap) const;
  // The routing flags of the selected direction.
  DWORD GetDirectedRoutingFlags() const { return m_routing[m_firstHalf ? 0 : 1]; }

  DWORD m_routing[2] = {0, 0};   // bit 0 connections, bits 1/2 shown, bit 2 information
  DWORD m_kyvFlags[2] = {0, 0};  // nonzero: directory exchange; 0xE000: an arrow
  DWORD m_counts[2] = {0, 0};    // messages waiting
};

// Line helpers in single precision, as the geometry uses them.
constexpr float kVerticalSlope = 3.4028235e38f;
// 0 when y2 == y1; kVerticalSlope when x2 == x1; else (y2 - y1) / (x2 - x1).
float LineSlope(int x1, int y1, int x2, int y2);
// (a, b, c) of a x + b y + c = 0 through the points: (-m, 1, m x1 - y1); (0, y1, 0) for
// m == 0 and (x1, 0, 0) for the vertical, which callers never evaluate.
void LineEquation(int x1, int y1, int x2, int y2, float coefficients[3]);
// (-b y - c) / a and (-a x - c) / b, truncated; 0 when the divisor is 0.
int LineXAtY(int y, const float coefficients[3]);
int LineYAtX(int x, const float coefficients[3]);
