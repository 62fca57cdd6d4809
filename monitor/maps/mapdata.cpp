// The program's source of statistics for the maps: the application's statistics database.
#include "monitor/maps/mapdata.h"

#include "monitor/monitorapp.h"

namespace {

CMapDatabase g_programSource;
CMapDatabase* g_source = &g_programSource;

// Null when there is no application object or it has no state. Each method below tests for that
// and then answers as it does for a closed database.
CStatDatabase* StatDatabase() {
  CMonitorApp* app = MonitorApp();
  return app && app->m_pState ? &app->m_pState->m_database : nullptr;
}

}  // namespace

CMapDatabase* GetMapDatabase() { return g_source; }
// Null never reaches g_source, so the result of GetMapDatabase needs no test.
void SetMapDatabase(CMapDatabase* source) { g_source = source ? source : &g_programSource; }

BOOL CMapDatabase::EnsureOpen(BOOL bShowMsg) {
  CStatDatabase* db = StatDatabase();
  return db && db->EnsureOpen(bShowMsg);
}

// The lookups do not open the database: while it is closed they give null, and the count is 0, so
// a caller that needs data calls EnsureOpen first.
const ConnectionCacheEntry* CMapDatabase::FindConnection(DWORD id1, DWORD id2) {
  CStatDatabase* db = StatDatabase();
  return db && db->IsOpen() ? db->FindConnection(id1, id2) : nullptr;
}

int CMapDatabase::GetObjectCount() {
  CStatDatabase* db = StatDatabase();
  return db && db->IsOpen() ? db->Objects().GetCount() : 0;
}

const ObjectCacheEntry* CMapDatabase::GetObjectAt(int index) {
  CStatDatabase* db = StatDatabase();
  return db && db->IsOpen() ? db->Objects().GetAt(index) : nullptr;
}

const ObjectCacheEntry* CMapDatabase::FindObjectByName(LPCSTR name) {
  CStatDatabase* db = StatDatabase();
  return db && db->IsOpen() && name ? db->Objects().FindByName(name) : nullptr;
}

const ObjectCacheEntry* CMapDatabase::FindObjectById(DWORD id) {
  CStatDatabase* db = StatDatabase();
  return db && db->IsOpen() ? db->Objects().FindById(id) : nullptr;
}
