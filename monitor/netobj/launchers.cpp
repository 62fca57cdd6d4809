// The dialogs that map objects open for the map view's Information, KYV Information,
// Notification Status and Connections commands. The dialogs belong to the statistics
// side; until they are wired in here, the objects open nothing.
#include "monitor/netobj/xconn.h"

BOOL CXPO::ShowInformation(CWnd*) { return TRUE; }
BOOL CXPO::ShowKYVInformation(CWnd*) { return TRUE; }
void CXPO::ShowStatus(CWnd*) {}
void CXMobileUser::ShowStatus(CWnd*) {}
void CXRouterQueue::ShowStatus(CWnd*) {}
void CXExternalQueue::ShowStatus(CWnd*) {}
BOOL CXRouterConn::ShowInformation(CWnd*) { return TRUE; }
void CXRouterConn::ShowStatus(CWnd*) {}
void CXRouterConn::ShowConnections(CWnd*) {}
