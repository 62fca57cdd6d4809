// The monitor's help file against the program's own tables, and help asked for in the
// program: F1 on menu commands, in its dialogs and at the main window, the Help commands,
// searching and printing a section.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "helpengine/engine.h"
#include "helpengine/helpfile.h"
#include "helpengine/macros.h"
#include "helptest.h"
#include "monitor/mainframe.h"
#include "monitor/monitorapp.h"
#include "monitor/resource.h"
#include "monitor/runreports.h"
#include "monitor/settings.h"
#include "monitor/shelldlgs.h"
#include "../monitor/testenv.h"
#include "win/gdi_host.h"
#include "win/harness.h"
#include "win/paths.h"
#include "win/user_host.h"

using helpengine::HelpFile;

namespace {

std::string HelpFilePath() { return std::string(WinProgramDirectory()) + "/TALWIEW.HLP"; }

HelpFile ReadHelpFile() {
  std::ifstream in(HelpFilePath(), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  HelpFile file;
  std::string why;
  EXPECT_TRUE(helpengine::DecodeHelpFile(bytes.str(), &file, &why)) << HelpFilePath() << ": " << why;
  return file;
}

void AddMenuCommands(HMENU menu, std::set<DWORD>* contexts) {
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    if (HMENU sub = GetSubMenu(menu, i)) {
      AddMenuCommands(sub, contexts);
      continue;
    }
    const UINT id = GetMenuItemID(menu, i);
    if (id != 0 && id != static_cast<UINT>(-1)) contexts->insert(0x10000 + id);
  }
}

// A dialog that can have the focus: one of its controls takes it.
bool TakesInput(const WinDialogTemplate* t) {
  for (int i = 0; i < t->itemCount; ++i)
    if (t->items[i].style & WS_TABSTOP) return true;
  return false;
}

// Every help context the program can ask for: the contents; every command of its menus
// (but the developers' Test menu, which start-up never shows); every dialog that takes
// input; the main window and the two kinds of map, whose views answer 0x20066 and 0x20067.
std::set<DWORD> ProgramContexts() {
  std::set<DWORD> contexts{1000, 0x20002, 0x20066, 0x20067};
  const WinModuleDescriptor* module = TalwiewModule();
  for (size_t i = 0; i < module->resourceCount; ++i) {
    const WinResourceEntry& r = module->resources[i];
    if (!IS_INTRESOURCE(r.name)) continue;
    const UINT id = static_cast<UINT>(reinterpret_cast<uintptr_t>(r.name));
    if (r.type == RT_MENU && id != IDR_TEST) {
      HMENU menu = LoadMenu(GetModuleHandle(nullptr), r.name);
      AddMenuCommands(menu, &contexts);
      DestroyMenu(menu);
    }
    if (r.type == RT_DIALOG && TakesInput(static_cast<const WinDialogTemplate*>(r.data))) contexts.insert(0x20000 + id);
  }
  return contexts;
}

TEST(MonitorHelpFile, EveryContextOfTheProgramHasATopic) {
  WinSetProgramModule(TalwiewModule());
  HelpFile help = ReadHelpFile();
  EXPECT_EQ(help.contents, 1000u);
  const std::set<DWORD> contexts = ProgramContexts();
  EXPECT_GT(contexts.size(), 45u);  // the walk found the menus and dialogs
  for (DWORD c : contexts) EXPECT_NE(help.Find(c), nullptr) << "no topic for context 0x" << std::hex << c;
  for (const helpengine::Topic& t : help.topics) EXPECT_FALSE(t.paragraphs.empty()) << t.title;
}

// The sections its contents prints name topics of the file, one page each at least.
TEST(MonitorHelpFile, PrintedSectionsListTopicsOfTheFile) {
  HelpFile help = ReadHelpFile();
  int sections = 0;
  for (const helpengine::Topic& t : help.topics)
    for (const helpengine::Paragraph& p : t.paragraphs)
      for (const helpengine::Run& run : p.runs) {
        if (run.kind != helpengine::RunKind::Macro) continue;
        std::vector<helpengine::MacroCall> calls;
        ASSERT_TRUE(helpengine::ParseMacros(run.macro, &calls, nullptr)) << run.macro;
        for (const helpengine::MacroCall& call : calls) {
          if (call.name != "PrintContextNums") continue;
          ++sections;
          std::istringstream list(call.args[3].text);
          DWORD context;
          int count = 0;
          while (list >> context) {
            EXPECT_NE(help.Find(context), nullptr) << call.args[2].text << ": " << context;
            ++count;
          }
          EXPECT_EQ(call.args[4].number, count) << call.args[2].text;
        }
      }
  EXPECT_EQ(sections, 8);  // one per menu
}

// The program's main window on a monitor application that starts nothing else.
class MonitorHelpTest : public MonitorTest {
 protected:
  static CMonitorApp& App() {
    static CMonitorApp app;
    return app;
  }
  void SetUp() override {
    MonitorTest::SetUp();
    // GetModuleFileName names the program talwiew, so that its help file is TALWIEW.HLP.
    WinSetProgramPath((std::string(WinProgramDirectory()) + "/talwiew").c_str());
    CMonitorApp& app = App();
    delete app.m_pSettings;
    app.m_pSettings = new CSettingsRecord;
    frame_ = new CMainFrame;
    ASSERT_TRUE(frame_->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW));
    app.m_pMainWnd = frame_;
    frameWnd_ = frame_->m_hWnd;
    frame_->ShowWindow(SW_SHOWNORMAL);
    h_.Pump();
    setenv("BRISLE_PRINT_FILE", (m_dir + "/print.pdf").c_str(), 1);
  }
  void TearDown() override {
    HelpEngineQuit();
    if (IsWindow(frameWnd_)) frame_->DestroyWindow();  // deletes the frame
    App().m_pMainWnd = nullptr;
    MSG quit;  // the main window's end asked the loop to end: no loop runs here
    while (PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    unsetenv("BRISLE_PRINT_FILE");
    WinSetProgramPath("");
    MonitorTest::TearDown();
  }
  // Opens a menu of the menu bar with Alt and its letter, moves down, presses F1; answers
  // the topic shown then.
  HelpEngineState F1OnMenu(char letter, int down) {
    ::SetActiveWindow(frame_->m_hWnd);  // back from the help window, as a person would go
    frame_->SetFocus();
    h_.OnModal([&](HWND, const std::string& kind) {
      if (kind != "menu") return;
      for (int i = 0; i < down; ++i) {
        WinInjectKey(WM_KEYDOWN, VK_DOWN);
        WinInjectKey(WM_KEYUP, VK_DOWN);
      }
      WinInjectKey(WM_KEYDOWN, VK_F1);
      WinInjectKey(WM_KEYUP, VK_F1);
    });
    h_.Key(static_cast<UINT>(letter), {VK_MENU});
    h_.OnModal(nullptr);
    return HelpEngineCurrent();
  }
  // Runs a dialog modally and presses F1 in it; answers the topic shown then.
  HelpEngineState F1InDialog(CDialog& dlg) {
    HelpEngineState shown;
    h_.OnModal([&](HWND, const std::string& kind) {
      if (kind != "dialog") return;
      WinInjectKey(WM_KEYDOWN, VK_F1);
      WinInjectKey(WM_KEYUP, VK_F1);
      h_.Pump();
      shown = HelpEngineCurrent();
      WinWriteScreenshot(HELP_SHOTS "/help-dialog.png");  // for a person: the last dialog's
    });
    dlg.DoModal();
    h_.OnModal(nullptr);
    return shown;
  }
  WinHarness h_;
  CMainFrame* frame_ = nullptr;  // deleted with its window
  HWND frameWnd_ = nullptr;
};

TEST_F(MonitorHelpTest, F1OnAMenuCommandShowsItsTopic) {
  struct Case {
    char menu;
    int down;  // from the first item
    UINT command;
    const char* title;
  } cases[] = {
      {'F', 0, 32940, "New Map (File menu)"},
      {'F', 3, 32920, "Login"},  // over the separator
      {'N', 0, 32922, "Post Offices (Notification menu)"},
      {'N', 4, 32930, "Enable Notification"},
      {'T', 0, 32897, "Process Statistics Messages"},
      {'T', 2, 32843, "Glinttray"},
      {'H', 2, 57664, "About Brisle View"},  // over the separator
  };
  for (const Case& c : cases) {
    HelpEngineState s = F1OnMenu(c.menu, c.down);
    EXPECT_EQ(s.context, 0x10000u + c.command) << c.title;
    EXPECT_EQ(s.title, c.title);
    EXPECT_EQ(h_.Text(s.window), "Brisle View Help");
  }
  // Picture for a person: the help of a menu command beside the program.
  F1OnMenu('N', 2);
  WinWriteScreenshot(HELP_SHOTS "/help-menu.png");
}

TEST_F(MonitorHelpTest, F1InADialogShowsTheDialogsTopic) {
  CSystemOptionsDlg options(frame_, App().m_pSettings);
  CLoginDlg login(frame_, nullptr);
  CLoginConfirmDlg confirm(frame_, "STATS", "M:\\QZDATA");
  CAboutDlg about;
  CGroupNameDlg group(frame_, nullptr);
  CRunReportsDlg reports(frame_);
  struct Case {
    CDialog* dlg;
    UINT id;
    const char* title;
  } cases[] = {
      {&options, 116, "System Options"},      {&login, 129, "Brisle View Login"},
      {&confirm, 274, "Brisle View Login Confirmation"}, {&about, 100, "About Brisle View"},
      {&group, 131, "Create Group"},          {&reports, 145, "Run Reports"},
  };
  for (const Case& c : cases) {
    HelpEngineState s = F1InDialog(*c.dlg);
    EXPECT_EQ(s.context, 0x20000u + c.id) << c.title;
    EXPECT_EQ(s.title, c.title);
  }
}

TEST_F(MonitorHelpTest, TheHelpCommandsAndF1AtTheMainWindow) {
  frame_->SetFocus();
  // F1 through the program's own loop, which translates it by the accelerators: the help
  // of the window itself.
  WinInjectKey(WM_KEYDOWN, VK_F1);
  WinInjectKey(WM_KEYUP, VK_F1);
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) App().PumpMessage();
  EXPECT_EQ(HelpEngineCurrent().context, 0x20002u);
  EXPECT_EQ(HelpEngineCurrent().title, "The Brisle View window");
  frame_->SendMessage(WM_COMMAND, ID_HELP_USING);
  EXPECT_EQ(HelpEngineCurrent().context, 1000u);
  HelpEngineQuit();
  frame_->SendMessage(WM_COMMAND, ID_HELP_INDEX);
  EXPECT_EQ(HelpEngineCurrent().title, "Brisle View Help");
  h_.Pump();
  WinWriteScreenshot(HELP_SHOTS "/help-contents.png");
  // The end of the main window ends the help.
  HWND help = HelpEngineCurrent().window;
  frame_->DestroyWindow();
  EXPECT_FALSE(IsWindow(frameWnd_));
  EXPECT_FALSE(IsWindow(help));
}

TEST_F(MonitorHelpTest, SearchFindsTopicsByKeyword) {
  frame_->SendMessage(WM_COMMAND, ID_HELP_INDEX);
  const std::string file = WinDosPath(HelpFilePath());
  // A keyword of one topic shows it at once.
  ASSERT_TRUE(WinHelp(frame_->m_hWnd, file.c_str(), HELP_PARTIALKEY, reinterpret_cast<DWORD_PTR>("login confirmation")));
  EXPECT_EQ(HelpEngineCurrent().context, 0x20000u + 274);
  // The contents' search hotspot opens the dialog; a typed word picks its keyword.
  ASSERT_TRUE(WinHelp(frame_->m_hWnd, file.c_str(), HELP_INDEX, 0));
  std::vector<std::string> topics;
  std::string keyword;
  h_.OnModal([&](HWND dlg, const std::string&) {
    SetFocus(GetDlgItem(dlg, 101));
    h_.Type("manage m");
    const LRESULT sel = SendDlgItemMessage(dlg, 102, LB_GETCURSEL, 0, 0);
    keyword = h_.ListItems(GetDlgItem(dlg, 102)).at(static_cast<size_t>(sel));
    h_.Click(GetDlgItem(dlg, 103), 5, 5);
    topics = h_.ListItems(GetDlgItem(dlg, 104));
    h_.Click(GetDlgItem(dlg, 105), 5, 5);
  });
  bool clicked = false;
  for (const HelpEngineHotspot& hs : HelpEngineHotspots())
    if (hs.text == "Search the help for a word" && !clicked) {
      h_.Click(HelpEngineCurrent().topicView, hs.rect.left + 5, hs.rect.top + 3);
      clicked = true;
    }
  ASSERT_TRUE(clicked);
  EXPECT_EQ(keyword, "manage map");
  EXPECT_EQ(topics, (std::vector<std::string>{"Manage Map", "Manage Map"}));
  EXPECT_EQ(HelpEngineCurrent().title, "Manage Map");
}

TEST_F(MonitorHelpTest, ASectionOfTheHelpIsPrinted) {
  frame_->SendMessage(WM_COMMAND, ID_HELP_INDEX);
  std::string confirmation;
  h_.OnModal([&](HWND dlg, const std::string&) {
    confirmation = h_.ItemText(dlg, -1);
    h_.Click(GetDlgItem(dlg, 1), 5, 5);
  });
  const std::vector<HelpEngineHotspot> spots = HelpEngineHotspots();
  auto it = std::find_if(spots.begin(), spots.end(), [](const HelpEngineHotspot& s) { return s.text == "Print this section"; });
  ASSERT_NE(it, spots.end());
  h_.Click(HelpEngineCurrent().topicView, it->rect.left + 5, it->rect.top + 3);  // the File menu's
  EXPECT_NE(confirmation.find("File menu commands"), std::string::npos) << confirmation;
  EXPECT_NE(confirmation.find("pages:  7"), std::string::npos) << confirmation;
  const std::string pdf = m_dir + "/print.pdf";
  EXPECT_EQ(PdfPages(pdf), 7);
  const std::string text = PdfText(pdf);
  EXPECT_LT(text.find("New Map (File menu)"), text.find("Exit"));
  EXPECT_EQ(HelpEngineCurrent().context, 1000u);
}

}  // namespace
