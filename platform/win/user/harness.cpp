// The test harness (win/harness.h).
#include "win/harness.h"

#include "user/controls.h"
#include "win/user_host.h"

namespace {

// Lets a test drive the window system without a person. The constructor resets process-wide state
// in a fixed order, then installs the modal hook; the destructor takes that hook off before it
// destroys windows. Apart from InjectScreen, the input methods inject events at screen points or
// as keys and then pump, so their effects can be read at once through Text, ListItems or Lines. A
// modal dialog reaches the test's driver through ModalTrampoline, whose context is the address of
// driver_.
void ModalTrampoline(HWND modal, const char* kind, void* context) {
  auto* driver = static_cast<std::function<void(HWND, const std::string&)>*>(context);
  if (*driver) (*driver)(modal, kind);
}

// Asks for the top window afresh each time, because destroying one window can take others with it.
// The limit of 1000 ends the loop if a window outlives DestroyWindow.
void DestroyAll() {
  for (int guard = 0; guard < 1000; ++guard) {
    HWND top = GetTopWindow(nullptr);
    if (!top) break;
    DestroyWindow(top);
  }
  SetFocus(nullptr);
  ReleaseCapture();
}

}  // namespace

WinHarness::WinHarness() {
  WinClockUseVirtual();
  // Must come before WinReloadSettings, which reads this variable; "1" selects headless mode even
  // when DISPLAY is set.
  setenv("BRISLE_HEADLESS", "1", 1);
  WinReloadSettings();
  // After the reload, since that may have queued lines from an answers file.
  WinSetAnswers({});
  WinClearHeadlessLines();
  WinClearHelpCalls();
  WinSetTimerLimit(0);
  WinSetIdleHook(nullptr);
  DestroyAll();
  Pump();
  // Passing the address lets OnModal replace the driver later without installing the hook again.
  WinSetModalHook(ModalTrampoline, &driver_);
}

WinHarness::~WinHarness() {
  WinSetModalHook(nullptr, nullptr);
  DestroyAll();
  Pump();
  WinSetIdleHook(nullptr);
  WinSetTimerLimit(0);
}

int WinHarness::Pump() { return WinPumpPending(); }

// Moves the virtual clock from one due timer to the next instead of jumping to the end. From tick
// 1000, Advance(100) with a timer due at 1030 stops at 1030, pumps, and then goes on to 1100.
void WinHarness::Advance(DWORD ms) {
  DWORD target = GetTickCount() + ms;
  Pump();
  for (;;) {
    DWORD due;
    // The signed difference keeps the order right when the tick count wraps: due 5 against target
    // 0xFFFFFFF0 gives 21, so the timer lies beyond the target.
    if (!WinNextTimerDue(&due) || static_cast<int32_t>(due - target) > 0) break;
    if (static_cast<int32_t>(due - GetTickCount()) > 0) WinClockAdvanceToTick(due);
    // Without this exit the loop could spin on a timer that is still ahead while pumping yields
    // nothing.
    if (Pump() == 0 && static_cast<int32_t>(due - GetTickCount()) > 0) break;
  }
  WinClockAdvanceToTick(target);
  Pump();
}

namespace {
POINT ScreenPoint(HWND hwnd, int x, int y) {
  POINT p{x, y};
  ClientToScreen(hwnd, &p);
  return p;
}
}  // namespace

void WinHarness::MouseDown(HWND hwnd, int x, int y, UINT msg) {
  WinInjectMouse(msg, ScreenPoint(hwnd, x, y));
  Pump();
}

void WinHarness::MouseUp(HWND hwnd, int x, int y, UINT msg) {
  WinInjectMouse(msg, ScreenPoint(hwnd, x, y));
  Pump();
}

void WinHarness::MouseMove(HWND hwnd, int x, int y) {
  WinInjectMouse(WM_MOUSEMOVE, ScreenPoint(hwnd, x, y));
  Pump();
}

void WinHarness::Click(HWND hwnd, int x, int y) {
  POINT p = ScreenPoint(hwnd, x, y);
  WinInjectMouse(WM_MOUSEMOVE, p);
  WinInjectMouse(WM_LBUTTONDOWN, p);
  WinInjectMouse(WM_LBUTTONUP, p);
  Pump();
}

// Injects two plain press and release pairs at one point, with no clock step between them and no
// WM_LBUTTONDBLCLK of its own.
void WinHarness::DoubleClick(HWND hwnd, int x, int y) {
  POINT p = ScreenPoint(hwnd, x, y);
  WinInjectMouse(WM_LBUTTONDOWN, p);
  WinInjectMouse(WM_LBUTTONUP, p);
  WinInjectMouse(WM_LBUTTONDOWN, p);
  WinInjectMouse(WM_LBUTTONUP, p);
  Pump();
}

void WinHarness::RightClick(HWND hwnd, int x, int y) {
  POINT p = ScreenPoint(hwnd, x, y);
  WinInjectMouse(WM_RBUTTONDOWN, p);
  WinInjectMouse(WM_RBUTTONUP, p);
  Pump();
}

// Takes screen coordinates and does not pump, so several events can be queued before the next Pump
// or Advance.
void WinHarness::InjectScreen(UINT msg, POINT pt) { WinInjectMouse(msg, pt); }

void WinHarness::Key(UINT vk, std::vector<UINT> modifiers) {
  for (UINT m : modifiers) WinInjectKey(WM_KEYDOWN, m);
  WinInjectKey(WM_KEYDOWN, vk);
  WinInjectKey(WM_KEYUP, vk);
  // Released in reverse, so the first modifier pressed is held longest.
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) WinInjectKey(WM_KEYUP, *it);
  Pump();
}

void WinHarness::Type(const std::string& text) {
  WinInjectText(text.c_str());
  Pump();
}

void WinHarness::Command(HWND hwnd, UINT id) {
  PostMessage(hwnd, WM_COMMAND, id, 0);
  Pump();
}

std::string WinHarness::Text(HWND hwnd) {
  int n = GetWindowTextLength(hwnd);
  // One extra character for the terminating NUL; the resize to the copied length drops it again.
  std::string s(n + 1, '\0');
  n = GetWindowText(hwnd, s.data(), n + 1);
  s.resize(n);
  return s;
}

std::string WinHarness::ItemText(HWND dlg, int id) { return Text(GetDlgItem(dlg, id)); }

std::vector<std::string> WinHarness::ListItems(HWND listbox) {
  std::vector<std::string> items;
  int n = static_cast<int>(SendMessage(listbox, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    int len = static_cast<int>(SendMessage(listbox, LB_GETTEXTLEN, i, 0));
    std::string s(len > 0 ? len + 1 : 1, '\0');
    if (len > 0) SendMessage(listbox, LB_GETTEXT, i, reinterpret_cast<LPARAM>(s.data()));
    // An empty item or an error length still adds an empty string, so positions in the result
    // match the list box indexes.
    s.resize(len > 0 ? len : 0);
    items.push_back(s);
  }
  return items;
}

std::vector<std::string> WinHarness::ComboItems(HWND combo) {
  std::vector<std::string> items;
  int n = static_cast<int>(SendMessage(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    int len = static_cast<int>(SendMessage(combo, CB_GETLBTEXTLEN, i, 0));
    std::string s(len > 0 ? len + 1 : 1, '\0');
    if (len > 0) SendMessage(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(s.data()));
    s.resize(len > 0 ? len : 0);
    items.push_back(s);
  }
  return items;
}

UINT WinHarness::Checked(HWND dlg, int id) { return IsDlgButtonChecked(dlg, id); }

const std::vector<std::string>& WinHarness::Lines() { return WinHeadlessLines(); }

void WinHarness::OnModal(std::function<void(HWND, const std::string&)> driver) { driver_ = std::move(driver); }

BOOL WinHarness::CaptionLayout(HWND control, RECT* area, RECT* text) {
  user::Window* w = user::Find(control);
  if (!w || !area || !text) return FALSE;
  HDC hdc = CreateCompatibleDC(nullptr);
  // The control's own font must be selected for the layout to measure its text; the old one goes
  // back before the DC is deleted.
  HFONT old = SelectObject(hdc, user::ControlFont(w));
  UINT format = 0;
  bool laid = false;
  if (user::SameText(w->cls->name, "BUTTON")) laid = user::ButtonCaptionLayout(w, hdc, area, text, &format);
  else if (user::SameText(w->cls->name, "STATIC")) laid = user::StaticCaptionLayout(w, hdc, area, text, &format);
  SelectObject(hdc, old);
  DeleteDC(hdc);
  return laid;
}
