/*
 * Sets up a private world for each test and gives it ways to drive and question the main frame.
 * SetUp makes fresh directories, settings and a fixed clock before a frame exists, so a test can
 * still rewrite files ahead of Open. The helpers below Close work on the open frame, asking the
 * status bar through its library or directly through the callback table. TearDown closes the frame
 * before it removes the directories.
 */
#include "frametest.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "monitor/monitorapp.h"
#include "monitor/resource.h"
#include "monitor/statusbar.h"
#include "win/user_host.h"

namespace fs = std::filesystem;

namespace {

// Lives until the process ends, so whatever a test changes in it stays for the next one unless
// SetUp resets it.
CMonitorApp& App() {
  static CMonitorApp app;
  return app;
}

// A 0 in a set is a gap, not a button: in Default, 32918 is the third cell with one gap before it.
const char kTable[] =
    "; a small icon table of the tests\r\n"
    "button 32897 PROCESS Process Statistics Messages\r\n"
    "button 32947 STOPPROC Stop Processing\r\n"
    "button 32930 NOTIFY Enable Notification\r\n"
    "button 32918 NEXTSET Next Icon Set\r\n"
    "button 32919 CUSTOM Customize\r\n"
    "button 57666 HELP Help\r\n"
    "set Default = 32897 32930 0 32918 32919\r\n"
    "set Second = 32930 57666 32897\r\n"
    "set Third = 57666\r\n";

std::string Temp(const char* stem) {
  std::string base = getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
  std::string tmpl = base + "/" + stem + "-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  return mkdtemp(buf.data());
}

}  // namespace

void FrameTest::SetUp() {
  static bool once = false;
  if (!once) {
    once = true;
    WinSetProgramModule(TalwiewModule());
  }
  WinSetProgramPath("");
  // Must be read before the program path is pointed into progdir_ below, since the links and
  // korvane.ini need the build's own directory.
  bin_ = WinProgramDirectory();
  windir_ = Temp("frame-windir");
  progdir_ = Temp("frame-prog");
  chmod(progdir_.c_str(), 0700);
  setenv("BRISLE_WINDIR", windir_.c_str(), 1);
  WinSetProgramPath((progdir_ + "/talwiew").c_str());
  WriteWinFile("korvane.ini", "[Icon Palette]\r\nProgram Path=" + WinDosPath(bin_) + "\r\n");
  WriteTable(kTable);
  LinkIconLibrary("talwicnv");
  LinkIconLibrary("talwicns");
  WinClockSetLocal(1995, 12, 19, 14, 3, 0);
  CMonitorApp& app = App();
  // The application object outlives the test, so new settings keep a switched ProcessMessages from
  // leaking into the next one.
  delete app.m_pSettings;
  app.m_pSettings = new CSettingsRecord;
  SetStatusHistoryMode(FALSE);
}

void FrameTest::TearDown() {
  Close();
  SetStatusHistoryMode(FALSE);
  WinSetProgramPath("");
  fs::remove_all(windir_);
  fs::remove_all(progdir_);
}

// Replaces the whole file, so keys written earlier are gone; binary mode keeps the \r\n as given.
void FrameTest::WriteWinFile(const char* name, const std::string& text) {
  std::ofstream(windir_ + "/" + name, std::ios::binary) << text;
}

// A file that does not exist reads as an empty string.
std::string FrameTest::ReadWinFile(const char* name) {
  std::ifstream in(windir_ + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void FrameTest::WriteTable(const std::string& text) {
  std::ofstream(progdir_ + "/qzmonicn.tbl", std::ios::binary) << text;
}

// Throws if the link is already there, as it is for both libraries after SetUp.
void FrameTest::LinkIconLibrary(const char* name) {
  const std::string file = std::string("lib") + name + ".so";
  fs::create_symlink(bin_ + "/" + file, progdir_ + "/" + file);
}

CMainFrame* FrameTest::Open() {
  auto* frame = new CMainFrame;
  if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) return nullptr;
  frame->MoveWindow(0, 0, 800, 560);
  frame->ShowWindow(SW_SHOWNORMAL);
  App().m_pMainWnd = frame;
  frame_ = frame;
  h_.Pump();
  return frame;
}

void FrameTest::Close() {
  // Lets TearDown call this again after a test has closed the frame itself.
  if (!frame_) return;
  if (IsWindow(frame_->m_hWnd)) frame_->DestroyWindow();
  App().m_pMainWnd = nullptr;
  frame_ = nullptr;
  // The main window's end posts the quit message; it must not stop the next pumps.
  MSG msg;
  while (PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  h_.Pump();
}

// Export 21 is fetched by ordinal from the library already loaded. A failed query gives all -1,
// which no real object's rectangle matches.
RECT FrameTest::Where(DWORD object) {
  auto whereIs =
      reinterpret_cast<PFN_WHEREIS>(GetProcAddress(GetModuleHandle("KVRSB04"), MAKEINTRESOURCE(21)));
  StatusWhereIsQuery q{static_cast<WORD>(StatusBarIds().area), 0, 0, static_cast<WORD>(object), 0};
  StatusWhereIsAnswer a{};
  StatusWhereIsRequest req{kStatusWhereIsVersion, 1, &q, &a};
  if (!whereIs || whereIs(0, &req) != 0) return RECT{-1, -1, -1, -1};
  return RECT{a.left, a.top, a.right, a.bottom};
}

HWND FrameTest::StatusWindow() {
  auto whereIs =
      reinterpret_cast<PFN_WHEREIS>(GetProcAddress(GetModuleHandle("KVRSB04"), MAKEINTRESOURCE(21)));
  StatusWhereIsQuery q{static_cast<WORD>(StatusBarIds().area), 0, 0, 0, 0};
  StatusWhereIsAnswer a{};
  StatusWhereIsRequest req{kStatusWhereIsVersion, 1, &q, &a};
  if (!whereIs || whereIs(0, &req) != 0) return nullptr;
  return WinHwnd(a.window);
}

RECT FrameTest::InFrame(HWND hwnd) {
  RECT r;
  GetWindowRect(hwnd, &r);
  MapWindowPoints(nullptr, frame_->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

LRESULT FrameTest::ToBar(UINT msg, LPARAM lParam) {
  CIconBar& bar = frame_->m_iconBar;
  return SendMessage(bar.BarWindow(), msg, bar.BarId(), lParam);
}

LRESULT FrameTest::ToManager(UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendMessage(frame_->m_iconBar.m_hwndManager, msg, wParam, lParam);
}

std::string FrameTest::SlotText(DWORD object, WORD* flags) {
  const StatusCallbackTable& t = StatusBarCallbacks();
  // Room for 127 characters and the terminator, which is where the long text in the history test
  // is cut.
  char buffer[128] = "";
  const WORD f = reinterpret_cast<StatusTextProc>(t.entry[kStatusCbText].proc)(object, buffer, nullptr);
  if (flags) *flags = f;
  return buffer;
}

// An entry whose text callback returns 0 is left out, so the list can be shorter than the count,
// and current then indexes the callback's entries rather than this list.
std::vector<std::string> FrameTest::PopupItems(DWORD object, int16_t* current) {
  const StatusCallbackTable& t = StatusBarCallbacks();
  int16_t sel = -1;
  const int16_t count = reinterpret_cast<StatusPopupCountProc>(t.entry[kStatusCbPopupCount].proc)(object, &sel, nullptr);
  if (current) *current = sel;
  std::vector<std::string> items;
  for (int16_t i = 0; i < count; ++i) {
    char buffer[256] = "";
    if (reinterpret_cast<StatusPopupTextProc>(t.entry[kStatusCbPopupText].proc)(object, i, buffer, nullptr))
      items.push_back(buffer);
  }
  return items;
}

// The index counts from 0 as in PopupItems: with three sets, 3 is the show or hide entry.
void FrameTest::Choose(DWORD object, int16_t index) {
  const StatusCallbackTable& t = StatusBarCallbacks();
  reinterpret_cast<StatusPopupChosenProc>(t.entry[kStatusCbPopupChosen].proc)(object, index, "", nullptr);
  h_.Pump();
}
