// The program talwiew: the one application object and the entry.
#include "monitor/monitorapp.h"
#include "monitor/resource.h"
#include "monitor/statuslog.h"

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  // The application object lives in main, not in static storage: its destruction closes the
  // statistics database and shuts the database layer down, and that has to happen while the
  // layer's own process-wide state still exists. Static objects of other files go after
  // main returns, in an order that no file controls.
  CMonitorApp app;
  WinSetProgramModule(TalwiewModule());
  // The program appends its status lines to STATUS.LOG from its start.
  EnableStatusLogFile(TRUE);
  return AfxWinMain(GetModuleHandle(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL);
}
