// The program talwiew: the one application object and the entry.
#include "monitor/monitorapp.h"
#include "monitor/resource.h"
#include "monitor/statuslog.h"

namespace {
CMonitorApp theApp;
}

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  WinSetProgramModule(TalwiewModule());
  // The program appends its status lines to STATUS.LOG from its start.
  EnableStatusLogFile(TRUE);
  return AfxWinMain(GetModuleHandle(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL);
}
