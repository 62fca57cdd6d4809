// The dialogs that map objects open for the map view's Information, KYV Information,
// Notification Status and Connections commands: the statistics side's launchers, given
// what they read of the object. A status picked in a Status dialog comes back to the map
// through the statistics side's change notice.
#include <optional>

#include "monitor/netobj/xconn.h"
#include "stats/dialogs/launchers.h"

namespace {

MapNode NodeOf(const CXNode& node) {
  MapNode m;
  m.id = node.GetNodeId();
  m.name = node.GetName();
  m.status = static_cast<WORD>(node.GetStatus());
  return m;
}

std::optional<MapNode> NodeOf(const CXNode* node) {
  return node ? std::optional<MapNode>(NodeOf(*node)) : std::nullopt;
}

MapConnection ConnectionOf(const CXConnection& conn) {
  MapConnection m;
  m.direction = conn.m_firstHalf;
  m.end1 = NodeOf(conn.m_pEnd1);
  m.end2 = NodeOf(conn.m_pEnd2);
  m.drawnEnd1 = NodeOf(conn.m_pShown1);
  m.drawnEnd2 = NodeOf(conn.m_pShown2);
  m.status = static_cast<WORD>(conn.GetStatus());
  m.otherStatus = static_cast<BYTE>(conn.m_status2);
  return m;
}

}  // namespace

BOOL CXPO::ShowInformation(CWnd* pParent) { return ShowPOInformation(pParent, NodeOf(*this)); }
BOOL CXPO::ShowKYVInformation(CWnd* pParent) { return ShowPOKYVInformation(pParent, NodeOf(*this)); }
void CXPO::ShowStatus(CWnd* pParent) { ShowObjectStatus(pParent, ObjectStatusKind::kPostOffice, NodeOf(*this)); }
void CXMobileUser::ShowStatus(CWnd* pParent) {
  ShowObjectStatus(pParent, ObjectStatusKind::kMobileUser, NodeOf(*this));
}
void CXRouterQueue::ShowStatus(CWnd* pParent) {
  ShowObjectStatus(pParent, ObjectStatusKind::kGatewayQueue, NodeOf(*this));
}
void CXExternalQueue::ShowStatus(CWnd* pParent) {
  ShowObjectStatus(pParent, ExternalQueueStatusKind(m_subtype), NodeOf(*this));
}
BOOL CXRouterConn::ShowInformation(CWnd* pParent) { return ShowQueueInformation(pParent, ConnectionOf(*this)); }
void CXRouterConn::ShowStatus(CWnd* pParent) { ShowConnectionStatus(pParent, ConnectionOf(*this)); }
void CXRouterConn::ShowConnections(CWnd* pParent) { ShowConnectionList(pParent, ConnectionOf(*this)); }
