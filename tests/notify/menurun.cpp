// The program talwiew with one command of its main menu chosen once start-up is done:
//
//   notify_menurun COMMAND
//
// Everything else is the program's own (start-up, the answers file, the intake, shut-down),
// so that tests drive a menu's dialogs headless through the answers file and then watch
// what the program does with what was chosen.
#include <cstdlib>

#include "monitor/monitorapp.h"
#include "monitor/resource.h"
#include "monitor/statuslog.h"

namespace {

class CMenuRunApp : public CMonitorApp {
 public:
  explicit CMenuRunApp(UINT command) : m_command(command) {}
  BOOL InitInstance() override {
    if (!CMonitorApp::InitInstance()) return FALSE;
    // As a menu would: posted to the main window, taken in turn with the rest.
    if (m_pMainWnd) m_pMainWnd->PostMessage(WM_COMMAND, m_command);
    return TRUE;
  }

 private:
  UINT m_command;
};

}  // namespace

int main(int argc, char** argv) {
  // As in talwiew: the application object lives in main.
  CMenuRunApp app(argc > 1 ? static_cast<UINT>(std::strtoul(argv[1], nullptr, 10)) : 0);
  WinSetProgramModule(TalwiewModule());
  EnableStatusLogFile(TRUE);
  return AfxWinMain(GetModuleHandle(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL);
}
