// TALWIEWM.CFG, the main window's placement and the open maps, read in the program's two
// stages (the placement, then the maps with their frames and views) beside a main window
// and the map template. Maps that are read must save and read back as many; then they
// are closed.
#include <memory>

#include "afxwin.h"
#include "harness.h"
#include "intakefuzz.h"
#include "monitor/maps/mapdata.h"
#include "monitor/maps/mapfile.h"
#include "monitor/maps/vdoc.h"
#include "monitor/maps/vframe.h"
#include "monitor/maps/vview.h"
#include "monitor/monitorapp.h"
#include "monitor/resource.h"

namespace {

// A statistics database with no objects: the maps find none of theirs.
class EmptyMapDatabase : public CMapDatabase {
 public:
  BOOL EnsureOpen(BOOL) override { return TRUE; }
  const ConnectionCacheEntry* FindConnection(DWORD, DWORD) override { return nullptr; }
  int GetObjectCount() override { return 0; }
  const ObjectCacheEntry* GetObjectAt(int) override { return nullptr; }
  const ObjectCacheEntry* FindObjectByName(LPCSTR) override { return nullptr; }
  const ObjectCacheEntry* FindObjectById(DWORD) override { return nullptr; }
};

CMonitorApp& App() {
  static CMonitorApp app;
  return app;
}
EmptyMapDatabase g_data;
CMDIFrameWnd* g_main = nullptr;

// Reads the file with a fresh template; answers the maps read whole.
int Load(std::unique_ptr<CMapDocTemplate>* holder) {
  *holder = std::make_unique<CMapDocTemplate>(IDR_MAPTYPE, RUNTIME_CLASS(CVoskDoc), RUNTIME_CLASS(CMDIHelpWnd),
                                              RUNTIME_CLASS(CVoskView));
  App().m_pMapTemplate = holder->get();
  App().m_mapsRead = 0;
  App().m_configUnreadable = FALSE;
  if (ConfigFile* file = LoadConfig(&App(), g_main)) LoadMapList(file, &App());
  return App().m_mapsRead;
}

void Close(std::unique_ptr<CMapDocTemplate>* holder) {
  (*holder)->CloseAllDocuments(FALSE);
  App().m_pMapTemplate = nullptr;
  holder->reset();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartIntake();
  App();
  SetMapDatabase(&g_data);
  g_main = new CMDIFrameWnd;
  FUZZ_CHECK(g_main->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
  g_main->ShowWindow(SW_SHOW);
  App().m_pMainWnd = g_main;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string db = fuzz::FreshDatabaseDir();
  fuzz::WriteFile(db + "/TALWIEWM.CFG", data, size);
  std::unique_ptr<CMapDocTemplate> maps;
  const int read = Load(&maps);
  if (read > 0) {
    FUZZ_CHECK(SaveConfig(&App()));
    Close(&maps);
    FUZZ_CHECK(Load(&maps) == read);
  }
  Close(&maps);
  return 0;
}
