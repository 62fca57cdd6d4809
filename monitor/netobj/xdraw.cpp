// How map objects are drawn and repainted: the map view's drawing. Until it is in
// place, objects draw nothing and ask for no repaint.
#include "monitor/netobj/xconn.h"
#include "monitor/netobj/xgroup.h"

void CXNode::InvalidateAt(CView*, CPoint, BOOL) {}
void CXNode::Invalidate(CView* pView, BOOL erase) { InvalidateAt(pView, m_position, erase); }
void CXNode::DrawIconAt(CDC*, BOOL, CPoint, BOOL) {}
void CXNode::DrawIcon(CDC* pDC, BOOL kyvMap, BOOL) { DrawIconAt(pDC, kyvMap, m_position, FALSE); }
void CXNode::DrawFocus(CDC*) {}
void CXPO::DrawIconAt(CDC* pDC, BOOL kyvMap, CPoint pt, BOOL flag) { CXNode::DrawIconAt(pDC, kyvMap, pt, flag); }
void CXPOGroup::DrawIcon(CDC* pDC, BOOL kyvMap, BOOL dragging) { CXNode::DrawIcon(pDC, kyvMap, dragging); }
void CXConnection::Invalidate(CView*, BOOL) {}
void CXConnection::DrawLine(CDC*, BOOL, BOOL) {}
void CXRouterConn::DrawLine(CDC* pDC, BOOL kyvMap, BOOL showCounts) { CXConnection::DrawLine(pDC, kyvMap, showCounts); }
void CXRouterConn::Invalidate(CView* pView, BOOL erase) { CXConnection::Invalidate(pView, erase); }
