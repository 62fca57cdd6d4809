// The program talwiew: the one application object and the entry.
#include "monitor/monitorapp.h"
#include "monitor/resource.h"

namespace {
CMonitorApp theApp;
}

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  WinSetProgramModule(TalwiewModule());
  return AfxWinMain(GetModuleHandle(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL);
}
