/*
 * Supplies the resources that the tests load by id, and probes that tell a test whether to skip.
 * The tables build on each other: strings, menu, accelerators and dialog go into the resource
 * list, and that into kModule, which UseTestModule hands to the window system after switching on
 * headless mode. Each probe tries the real feature with a small throwaway window or message box
 * and judges by the result. LastHeadlessLine reads the output that headless mode collects.
 */
#include "testutil.h"

#include <cstdlib>

#include "win/user_host.h"

namespace {

const WinStringEntry kStrings[] = {
    {IDR_MAIN, "Test App"},
    {IDR_DOC, "Test App\nDoc "},
    {ID_TEST_ONE, "The first test command"},
};

// A flat list: the items after an MF_POPUP entry belong to it up to the one with MF_END. "&Help"
// carries both flags, being the last top-level entry as well as a popup.
const WinMenuTemplateItem kMainMenu[] = {
    {MF_POPUP, 0, "&File"},
    {0, ID_TEST_ONE, "&One"},
    {0, ID_TEST_TWO, "&Two"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_END, ID_APP_EXIT, "E&xit"},
    {MF_POPUP, 0, "&Test"},
    {0, ID_TEST_THREE, "T&hree"},
    {MF_END, ID_TEST_NONE, "&None"},
    {MF_POPUP, 0, "&Window"},
    {MF_END, ID_WINDOW_CASCADE, "&Cascade"},
    {MF_POPUP | MF_END, 0, "&Help"},
    {MF_END, ID_APP_ABOUT, "&About"},
};

const ACCEL kMainAccel[] = {
    {FVIRTKEY | FCONTROL, 'O', ID_TEST_ONE},
};

const DWORD kTab = WS_TABSTOP | WS_VISIBLE;
// WS_GROUP on the first radio button starts a group, and the next one, on the combo box, ends it,
// so exactly A, B and C exclude each other.
const WinDialogItemTemplate kFieldItems[] = {
    {"EDIT", IDC_NAME, "", 10, 10, 80, 12, ES_AUTOHSCROLL | WS_BORDER | kTab},
    {"EDIT", IDC_COUNT, "", 10, 26, 80, 12, ES_AUTOHSCROLL | WS_BORDER | kTab},
    {"EDIT", IDC_LIMIT, "", 10, 42, 80, 12, ES_AUTOHSCROLL | WS_BORDER | kTab},
    {"EDIT", IDC_RATIO, "", 10, 58, 80, 12, ES_AUTOHSCROLL | WS_BORDER | kTab},
    {"BUTTON", IDC_CHECK, "&Check", 10, 74, 80, 12, BS_AUTOCHECKBOX | kTab},
    {"BUTTON", IDC_RADIO1, "&A", 100, 10, 40, 12, BS_AUTORADIOBUTTON | WS_GROUP | kTab},
    {"BUTTON", IDC_RADIO2, "&B", 100, 26, 40, 12, BS_AUTORADIOBUTTON | WS_VISIBLE},
    {"BUTTON", IDC_RADIO3, "&C", 100, 42, 40, 12, BS_AUTORADIOBUTTON | WS_VISIBLE},
    {"COMBOBOX", IDC_COMBO, "", 100, 58, 60, 50, CBS_DROPDOWNLIST | WS_VSCROLL | WS_GROUP | kTab},
    {"LISTBOX", IDC_LIST, "", 170, 10, 60, 50, LBS_NOTIFY | WS_BORDER | WS_VSCROLL | kTab},
    {"BUTTON", IDOK, "OK", 170, 70, 40, 14, BS_DEFPUSHBUTTON | kTab},
    {"BUTTON", IDCANCEL, "Cancel", 170, 88, 40, 14, BS_PUSHBUTTON | kTab},
};
const WinDialogTemplate kFieldDialog = {
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 20, 20, 240, 110, "Fields", nullptr,
    nullptr, 8, "MS Sans Serif", kFieldItems, static_cast<int>(sizeof kFieldItems / sizeof kFieldItems[0])};

// Sizes here are in bytes, while kModule below takes element counts. Both menu ids share one
// table.
const WinResourceEntry kResources[] = {
    {RT_MENU, MAKEINTRESOURCE(IDR_MAIN), kMainMenu, sizeof kMainMenu},
    {RT_MENU, MAKEINTRESOURCE(IDR_DOC), kMainMenu, sizeof kMainMenu},
    {RT_ACCELERATOR, MAKEINTRESOURCE(IDR_MAIN), kMainAccel, sizeof kMainAccel},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_FIELDS), &kFieldDialog, sizeof kFieldDialog},
};

const WinModuleDescriptor kModule = {
    "AFXWINTEST", kStrings, sizeof kStrings / sizeof kStrings[0], kResources,
    sizeof kResources / sizeof kResources[0], nullptr, 0};

}  // namespace

void UseTestModule() {
  static bool done = false;
  if (done) return;
  done = true;
  // Must come before the reload, which rereads the settings.
  setenv("BRISLE_HEADLESS", "1", 1);
  WinReloadSettings();
  WinSetProgramModule(&kModule);
}

std::string LastHeadlessLine() {
  // Calling back() on an empty list is undefined, hence the check.
  const auto& lines = WinHeadlessLines();
  return lines.empty() ? std::string() : lines.back();
}

bool HasDialogs() {
  static const WinDialogTemplate probe = {WS_POPUP, 0, 0, 10, 10, "probe", nullptr, nullptr, 0, nullptr, nullptr, 0};
  HWND h = ::CreateDialogIndirectParam(nullptr, &probe, nullptr, nullptr, 0);
  if (h != nullptr) ::DestroyWindow(h);
  return h != nullptr;
}

bool HasControls() {
  HWND h = ::CreateWindowEx(0, "BUTTON", "probe", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  if (h != nullptr) ::DestroyWindow(h);
  return h != nullptr;
}

bool HasMessageBoxes() {
  // -1 means not yet asked; the box is shown once and the answer kept.
  static int answer = -1;
  if (answer < 0) {
    answer = ::MessageBox(nullptr, "probe", "probe", MB_OK) != 0;
    // Removes the probe's own output, so that LastHeadlessLine does not return it to a test.
    WinClearHeadlessLines();
  }
  return answer != 0;
}

bool HasScrollBars() {
  CWnd probe;
  if (!probe.CreateEx(0, AFX_WND, "probe", WS_POPUP | WS_VSCROLL, 0, 0, 50, 50, nullptr, nullptr)) return false;
  probe.SetScrollRange(SB_VERT, 0, 10, FALSE);
  // Starting at 0 makes the probe fail if the range is not stored and read back as 10.
  int lo = 0, hi = 0;
  probe.GetScrollRange(SB_VERT, &lo, &hi);
  probe.DestroyWindow();
  return hi == 10;
}

bool HasPainting() {
  WNDCLASS wc{};
  wc.lpfnWndProc = ::DefWindowProc;
  wc.lpszClassName = "AfxWinTestPaintProbe";
  ::RegisterClass(&wc);
  HWND h = ::CreateWindowEx(0, "AfxWinTestPaintProbe", "probe", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr,
                            nullptr, nullptr, nullptr);
  if (h == nullptr) return false;
  ::InvalidateRect(h, nullptr, TRUE);
  PAINTSTRUCT ps;
  HDC hdc = ::BeginPaint(h, &ps);
  if (hdc != nullptr) ::EndPaint(h, &ps);
  ::DestroyWindow(h);
  return hdc != nullptr;
}
