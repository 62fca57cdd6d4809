// The message queue: sent and posted messages, input routing, WM_PAINT and WM_TIMER,
// the wait for the next event and the virtual-time jump.
//
// GetMessage answers, in this order: posted messages, WM_QUIT, input (mouse and keys,
// turned into window messages when they are read, so that capture and focus changes
// made by earlier messages apply), WM_PAINT for a window with an update region (parents
// before their children), and WM_TIMER for the earliest due timer. With nothing there it
// runs the idle hook, then waits for the next timer deadline: on the virtual clock by
// moving the clock there, otherwise by letting the backend wait for outside events.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "user/internal.h"
#include "win/user_host.h"

namespace user {

namespace {

// One running timer. WM_TIMER is never stored in a queue: NextMessage makes it from this list when
// due has passed, so a slow reader gets one late message, not a pile of them.
struct Timer {
  HWND hwnd;
  UINT id;
  UINT period;
  TIMERPROC proc;
  DWORD due;
  uint64_t order;  // creation order, for timers due at the same tick
};

// Raw input with no window chosen yet. RouteMouse or RouteKey picks the target only when the event
// is read.
struct InputEvent {
  UINT msg;    // WM_MOUSEMOVE, WM_[LRM]BUTTON*, WM_KEYDOWN/UP, or WM_CHAR (raw character)
  POINT pt;    // screen point (mouse)
  UINT vk;     // virtual key, or the character for WM_CHAR
  DWORD time;
};

struct Queue {
  std::deque<MSG> posted;
  std::deque<MSG> ready;  // input turned into messages by a peek that did not remove it
  std::deque<InputEvent> input;
  // WM_QUIT is this flag and not an entry in posted, so repeated calls to PostQuitMessage give one
  // message with the latest exit code.
  bool quit = false;
  int exitCode = 0;
  std::vector<Timer> timers;
  uint64_t timerOrder = 0;
  UINT nextThreadTimer = 0x7F00;
  // Zero or less means no limit.
  int timerLimit = 0;
  // Nesting depth of Send. The message loops empty the graveyard only at zero, when no window
  // procedure called by Send is still on the stack.
  int sendDepth = 0;
  // The last message removed, which GetMessagePos and GetMessageTime answer from; a plain peek
  // leaves it alone.
  MSG last{};
  // Per virtual key: 0x80 is set while the key is down, 0x01 flips on each fresh press. The table
  // changes when input is routed, not when it is injected.
  BYTE keys[256] = {};
  POINT cursor{0, 0};
  // Double clicks
  HWND lastClickWindow = nullptr;
  UINT lastClickMsg = 0;
  DWORD lastClickTime = 0;
  POINT lastClickPt{0, 0};
  WinIdleHook idle = nullptr;
  HWND mainWindow = nullptr;
  bool runForArmed = false;
  DWORD runForDeadline = 0;
  // True also when no run time is set, so it means that there is no deadline left to watch.
  bool runForFired = false;
};

// Allocated on first use and never deleted, so the queue stays usable while static objects are
// being destroyed.
Queue& Q() {
  static Queue* q = new Queue;
  return *q;
}

// The signed difference keeps the test right when the tick count wraps: now 0x00000010 against due
// 0xFFFFFFF0 gives 32, so the timer is due. It holds for times less than about 24.8 days apart.
bool Due(DWORD now, DWORD due) { return static_cast<int32_t>(now - due) >= 0; }

// A range of 0 to 0 means no filter and lets every message through.
bool InRange(UINT msg, UINT first, UINT last) {
  return (first == 0 && last == 0) || (msg >= first && msg <= last);
}

bool ForWindow(HWND target, HWND filter) {
  if (!filter) return true;
  return target == filter || IsChild(filter, target);
}

// Builds the lParam of a key message, with the virtual key in the scan-code byte. Pressing A
// (0x41) without Alt gives 0x00410001; its release gives 0xC0410001. Bit 30 on a key-down marks a
// repeat, so the caller must read wasDown before it updates the key table.
DWORD MakeKeyLParam(UINT msg, UINT vk, bool wasDown) {
  DWORD lp = 1;  // repeat count
  lp |= (static_cast<DWORD>(vk) & 0xFF) << 16;
  if (Q().keys[VK_MENU] & 0x80) lp |= 1u << 29;
  if (wasDown || msg == WM_KEYUP || msg == WM_SYSKEYUP) lp |= 1u << 30;
  if (msg == WM_KEYUP || msg == WM_SYSKEYUP) lp |= 1u << 31;
  return lp;
}

WPARAM MouseKeyState() {
  Queue& q = Q();
  WPARAM s = 0;
  if (q.keys[VK_LBUTTON] & 0x80) s |= MK_LBUTTON;
  if (q.keys[VK_RBUTTON] & 0x80) s |= MK_RBUTTON;
  if (q.keys[VK_MBUTTON] & 0x80) s |= MK_MBUTTON;
  if (q.keys[VK_SHIFT] & 0x80) s |= MK_SHIFT;
  if (q.keys[VK_CONTROL] & 0x80) s |= MK_CONTROL;
  return s;
}

UINT ButtonVk(UINT msg) {
  switch (msg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK: return VK_LBUTTON;
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK: return VK_RBUTTON;
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK: return VK_MBUTTON;
  }
  return 0;
}

bool IsButtonDown(UINT msg) { return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN; }

Window* TopLevelOf(Window* w) {
  while (w && !IsTopLevel(w)) w = w->parent;
  return w;
}

// Turns a mouse event into the message for its window; false when it goes nowhere.
bool RouteMouse(const InputEvent& e, MSG* out) {
  Queue& q = Q();
  UINT msg = e.msg;
  // The button state is updated before the target is looked for, so it stays right even when the
  // click goes nowhere, and the wParam of a button-down includes the button itself.
  if (UINT vk = ButtonVk(msg)) {
    if (IsButtonDown(msg)) q.keys[vk] |= 0x80;
    else q.keys[vk] &= ~0x80;
  }
  Window* w = nullptr;
  LRESULT hit = HTCLIENT;
  // With capture the hit test, activation and WM_SETCURSOR are all skipped, and the event becomes
  // a client message even when the point lies outside the window.
  HWND capture = CaptureWindow();
  if (capture) {
    w = Find(capture);
  } else {
    w = WindowAt(e.pt, true);
    if (!w) {
      if (IsButtonDown(msg) && WindowAt(e.pt, false)) MessageBeep(0);  // a disabled window
      return false;
    }
    HWND h = w->hwnd;
    hit = Send(w, WM_NCHITTEST, 0, MAKELPARAM(e.pt.x, e.pt.y));
    // The window procedure may have destroyed the window, so it is looked up again by handle after
    // each message sent from here.
    if (!(w = Find(h))) return false;
    // A transparent child passes the hit on to its parent, which is asked in turn, until a window
    // claims the point or one without WS_CHILD is reached.
    while (hit == HTTRANSPARENT && (w->style & WS_CHILD)) {  // a group box, a static
      w = w->parent;
      h = w->hwnd;
      hit = Send(w, WM_NCHITTEST, 0, MAKELPARAM(e.pt.x, e.pt.y));
      if (!(w = Find(h))) return false;
    }
    // A press under an inactive top-level window first asks WM_MOUSEACTIVATE. With
    // MA_ACTIVATEANDEAT the press is dropped before it is recorded below, so it cannot become the
    // first half of a double click.
    if (IsButtonDown(msg)) {
      Window* top = TopLevelOf(w);
      if (top && top != ActiveWindow()) {
        LRESULT ma = Send(w, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top->hwnd), MAKELPARAM(hit, msg));
        if ((top = Find(top->hwnd)) && (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT))
          ActivateTopLevel(top, WA_CLICKACTIVE);
        if (ma == MA_ACTIVATEANDEAT || !(w = Find(h))) return false;
      }
    }
    Send(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(hit, msg));
    if (!(w = Find(h))) return false;
  }
  bool client = capture || hit == HTCLIENT;
  if (IsButtonDown(msg)) {
    // A second press counts as double when it hits the same window with the same button, close by
    // and within 500 ms: after a press at 1000, one at 1499 counts and one at 1500 does not.
    // Client clicks also need CS_DBLCLKS; non-client clicks do not.
    bool dbl = (client ? (w->cls->style & CS_DBLCLKS) != 0 : true) && q.lastClickWindow == w->hwnd &&
               q.lastClickMsg == msg && !Due(e.time, q.lastClickTime + 500) &&
               std::abs(e.pt.x - q.lastClickPt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) &&
               std::abs(e.pt.y - q.lastClickPt.y) <= GetSystemMetrics(SM_CYDOUBLECLK);
    if (dbl) {
      // The distance from DOWN to DBLCLK is the same for the three buttons, so one offset serves
      // them: 0x201 becomes 0x203, 0x204 becomes 0x206.
      msg += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
      // Forgetting the window makes a third quick press an ordinary one again, not a second double
      // click.
      q.lastClickWindow = nullptr;
    } else {
      q.lastClickWindow = w->hwnd;
      q.lastClickMsg = msg;
      q.lastClickTime = e.time;
      q.lastClickPt = e.pt;
    }
  }
  out->hwnd = w->hwnd;
  out->time = e.time;
  out->pt = e.pt;
  if (client) {
    POINT c = ClientScreenOrigin(w);
    out->message = msg;
    out->wParam = MouseKeyState();
    out->lParam = MAKELPARAM(e.pt.x - c.x, e.pt.y - c.y);
  } else {
    // The non-client messages run parallel to the client ones, 0x160 lower: WM_LBUTTONDOWN 0x201
    // becomes WM_NCLBUTTONDOWN 0xA1. They carry the hit code and screen coordinates where client
    // messages carry key flags and client coordinates.
    out->message = msg - (WM_MOUSEMOVE - WM_NCMOUSEMOVE);
    out->wParam = static_cast<WPARAM>(hit);
    out->lParam = MAKELPARAM(e.pt.x, e.pt.y);
  }
  return true;
}

// Turns a key event into a message for the focus window, or for the active window when nothing has
// the focus; false when there is neither. The key table is updated first, so a key that reaches
// nobody still counts as pressed or released.
bool RouteKey(const InputEvent& e, MSG* out) {
  Queue& q = Q();
  UINT vk = e.vk & 0xFF;
  // A raw character has no key behind it: it goes straight to the focus with a repeat count of 1
  // and leaves the key table alone.
  if (e.msg == WM_CHAR) {
    HWND focus = GetFocus();
    if (!focus) return false;
    *out = MSG{focus, WM_CHAR, e.vk, 1, e.time, q.cursor};
    return true;
  }
  bool down = e.msg == WM_KEYDOWN;
  bool wasDown = (q.keys[vk] & 0x80) != 0;
  if (down) {
    // The toggle bit flips only on the first down, so holding Caps Lock does not switch it back
    // and forth.
    if (!wasDown) q.keys[vk] ^= 0x01;
    q.keys[vk] |= 0x80;
  } else {
    q.keys[vk] &= ~0x80;
  }
  // VK_MENU is tested by name as well because its own release has just cleared the down bit, and
  // that release must still be a system key.
  bool alt = (q.keys[VK_MENU] & 0x80) || vk == VK_MENU || vk == VK_F10;
  HWND target = GetFocus();
  if (!target) {
    Window* a = ActiveWindow();
    if (!a) return false;
    target = a->hwnd;
    alt = true;  // keys without a focus go to the active window as system keys
  }
  UINT msg = e.msg;
  // Ctrl held together with Alt keeps the ordinary WM_KEYDOWN and WM_KEYUP.
  if (alt && !(q.keys[VK_CONTROL] & 0x80)) msg += WM_SYSKEYDOWN - WM_KEYDOWN;
  *out = MSG{target, msg, vk, static_cast<LPARAM>(MakeKeyLParam(msg, vk, wasDown)), e.time, q.cursor};
  return true;
}

// Reads raw events until one yields a message, discarding those that go nowhere.
bool ConvertInput(MSG* out) {
  Queue& q = Q();
  while (!q.input.empty()) {
    InputEvent e = q.input.front();
    // The event is copied and removed before routing, because routing sends messages, and a window
    // procedure may read the queue itself; left in place, the event would be handled twice.
    q.input.pop_front();
    bool mouse = e.msg >= WM_MOUSEFIRST && e.msg <= WM_MOUSELAST;
    if (mouse ? RouteMouse(e, out) : RouteKey(e, out)) return true;
  }
  return false;
}

// The first window (in the subtree of filter) that needs painting: top-level windows from
// the bottom of the stack up, each parent before its children.
Window* NeedsPaint(Window* w, HWND filter, bool inFilter) {
  // A hidden window ends the search for its whole subtree, so a visible child of a hidden parent
  // is not painted.
  if (!(w->style & WS_VISIBLE)) return nullptr;
  inFilter = inFilter || !filter || w->hwnd == filter;
  // A window with only its frame out of date needs no WM_PAINT; the frame is drawn on the spot,
  // even when the caller is just peeking.
  if (inFilter && w->frameDirty && !w->hasUpdate) DrawFrameNow(w);
  // A window already being painted is passed over, but its children are still searched. The
  // desktop is left until after its children.
  if (inFilter && w->hasUpdate && !w->inPaint && w != Desktop()) return w;
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
    if (Window* p = NeedsPaint(*it, filter, inFilter)) return p;
  if (inFilter && w == Desktop() && w->hasUpdate) return w;
  return nullptr;
}

// Picks the timer that has been due longest; the signed difference survives a wrapped tick count,
// and creation order settles ties.
Timer* DueTimer(HWND filter, DWORD now) {
  Timer* best = nullptr;
  for (Timer& t : Q().timers) {
    if (!Due(now, t.due) || !ForWindow(t.hwnd, filter)) continue;
    if (!best || static_cast<int32_t>(t.due - best->due) < 0 || (t.due == best->due && t.order < best->order)) best = &t;
  }
  return best;
}

// Starts the run-time countdown at the first look for a message, once until ResetRunFor. A value
// of 2.5 sets the deadline 2500 ms ahead; a missing, zero or unreadable value switches it off
// through runForFired.
void ArmRunFor() {
  Queue& q = Q();
  if (q.runForArmed) return;
  q.runForArmed = true;
  if (const char* s = getenv("BRISLE_RUN_FOR")) {
    double secs = atof(s);
    if (secs > 0) q.runForDeadline = Now() + static_cast<DWORD>(secs * 1000);
    else q.runForFired = true;
  } else {
    q.runForFired = true;
  }
}

// The window named through WinSetMainWindow if it still exists, otherwise the topmost visible
// top-level window without an owner.
HWND MainWindow() {
  Queue& q = Q();
  if (q.mainWindow && IsWindow(q.mainWindow)) return q.mainWindow;
  for (Window* w : Desktop()->children)
    if ((w->style & WS_VISIBLE) && !w->owner) return w->hwnd;
  return nullptr;
}

// Closes the main window when BRISLE_RUN_FOR has run out.
void CheckRunFor() {
  Queue& q = Q();
  ArmRunFor();
  if (q.runForFired || !Due(Now(), q.runForDeadline)) return;
  // Set before posting, so the close request goes out once even if the program ignores it.
  q.runForFired = true;
  if (HWND main = MainWindow()) PostMessage(main, WM_CLOSE, 0, 0);
  else PostQuitMessage(0);
}

// Copies out the oldest message that passes both filters and leaves the ones before it in place.
// With remove false the list is unchanged.
bool Take(std::deque<MSG>& list, HWND filter, UINT first, UINT last, bool remove, MSG* out) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (!InRange(it->message, first, last) || (filter && !ForWindow(it->hwnd, filter))) continue;
    *out = *it;
    if (remove) list.erase(it);
    return true;
  }
  return false;
}

// The one place where messages are chosen, for peeking and for removing. Even a peek has effects:
// it routes raw input, which sends messages, and may draw frames or post the WM_CLOSE of the
// run-time limit.
bool NextMessage(MSG* msg, HWND filter, UINT first, UINT last, bool remove) {
  Queue& q = Q();
  CheckRunFor();
  if (Take(q.posted, filter, first, last, remove, msg)) return true;
  // The window filter is not consulted here, so a loop that reads for a single window still learns
  // of the quit.
  if (q.quit && InRange(WM_QUIT, first, last)) {
    *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.exitCode), 0, Now(), q.cursor};
    if (remove) q.quit = false;
    return true;
  }
  if (InRange(WM_MOUSEMOVE, first, last) || InRange(WM_KEYDOWN, first, last) || (first == 0 && last == 0)) {
    // Messages converted earlier come before new input, which keeps input in the order it
    // happened.
    if (Take(q.ready, filter, first, last, remove, msg)) return true;
    MSG converted;
    while (ConvertInput(&converted)) {
      if (InRange(converted.message, first, last) && ForWindow(converted.hwnd, filter)) {
        *msg = converted;
        if (!remove) q.ready.push_back(converted);
        return true;
      }
      // Routing has already changed the key table and sent messages, so an event that does not fit
      // the filter cannot go back to the raw input; its message waits in ready for a later call.
      q.ready.push_back(converted);
    }
  }
  if (InRange(WM_PAINT, first, last)) {
    if (Window* w = NeedsPaint(Desktop(), filter, false)) {
      *msg = MSG{w->hwnd, WM_PAINT, 0, 0, Now(), q.cursor};
      return true;
    }
  }
  if (InRange(WM_TIMER, first, last)) {
    DWORD now = Now();
    if (Timer* t = DueTimer(filter, now)) {
      *msg = MSG{t->hwnd, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc), now, q.cursor};
      // The next tick counts from now and not from the missed deadline: a 100 ms timer due at 1000
      // but read at 1350 is next due at 1450. The minimum of 1 keeps a zero period from being due
      // again on the same tick.
      if (remove) t->due = now + std::max<UINT>(t->period, 1);
      return true;
    }
  }
  return false;
}

bool Available() {
  MSG m;
  return NextMessage(&m, nullptr, 0, 0, false);
}

// Calls the idle hook with a rising count until it answers false or a message turns up. A set hook
// runs at least once.
void RunIdle() {
  Queue& q = Q();
  if (!q.idle) return;
  for (LONG count = 0; q.idle(count) && !Available(); ++count) {
  }
}

// The next moment something will be due: a timer or the BRISLE_RUN_FOR deadline.
bool NextDeadline(DWORD* due) {
  Queue& q = Q();
  bool any = WinNextTimerDue(due);
  if (!q.runForFired) {
    if (!any || static_cast<int32_t>(q.runForDeadline - *due) < 0) *due = q.runForDeadline;
    any = true;
  }
  return any;
}

}  // namespace

// Calls the window procedure directly, past the queue. The procedure may destroy the window, so
// callers look it up again by handle before they use it further.
LRESULT Send(Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!w || !w->proc) return 0;
  Queue& q = Q();
  ++q.sendDepth;
  LRESULT r = w->proc(w->hwnd, msg, wParam, lParam);
  --q.sendDepth;
  return r;
}

// Tells the parent about a control event by WM_COMMAND: the id in wParam, the control's handle
// word in the low half of lParam and the code in the high half.
void Notify(Window* control, UINT code) {
  if (!control || !control->parent || IsTopLevel(control)) return;
  Send(control->parent, WM_COMMAND, control->id, MAKELPARAM(WinHandleWord(control->hwnd), code));
}

// Removes what still refers to a window by handle: its messages, its timers, a half-made double
// click and its role as main window. Raw input needs no sweep, as it has no window yet.
void ForgetQueued(HWND hwnd) {
  Queue& q = Q();
  auto drop = [hwnd](std::deque<MSG>& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [hwnd](const MSG& m) { return m.hwnd == hwnd; }), list.end());
  };
  drop(q.posted);
  drop(q.ready);
  q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(), [hwnd](const Timer& t) { return t.hwnd == hwnd; }),
                 q.timers.end());
  if (q.lastClickWindow == hwnd) q.lastClickWindow = nullptr;
  if (q.mainWindow == hwnd) q.mainWindow = nullptr;
}

// Waits until something may be there. Answers false when nothing can ever come.
bool WaitForEvent() {
  ReportScreen();
  Backend* backend = CurrentBackend();
  DWORD due = 0;
  bool deadline = NextDeadline(&due);
  int timeout = -1;
  if (deadline) {
    // An overdue deadline gives a negative rest, which becomes a timeout of 0; -1 is kept for
    // having no deadline.
    int32_t left = static_cast<int32_t>(due - Now());
    timeout = left < 0 ? 0 : left;
  }
  if (ClockIsVirtual()) {
    // Outside events first; then time jumps to the deadline instead of passing.
    if (backend->Pump(0) && Available()) return true;
    if (!deadline) return backend->Pump(-1);
    // With the clock at 5000 and a timer due at 5400 the clock is set to 5400 and the next look
    // finds the timer due. The test keeps time from moving backwards.
    if (static_cast<int32_t>(due - Now()) > 0) ClockJumpTo(due);
    return true;
  }
  // A failed wait is final only without a deadline, since a pending timer will still bring a
  // message.
  if (!backend->Pump(timeout) && !deadline) return false;
  return true;
}

// One turn of a modal loop. Dispatched means only that the caller should go round again, as it is
// also the answer after a wait that handled no message. Idle means nothing was there, or with wait
// set that nothing can come.
ModalResult ModalStep(HWND dlg, bool wait) {
  MSG msg;
  if (Q().sendDepth == 0) EmptyGraveyard();
  CurrentBackend()->Pump(0);
  if (!NextMessage(&msg, nullptr, 0, 0, true)) {
    RunIdle();
    if (!Available()) {
      if (!wait) return ModalResult::Idle;
      if (!WaitForEvent()) return ModalResult::Idle;
    }
    return ModalResult::Dispatched;
  }
  Q().last = msg;
  if (msg.message == WM_QUIT) {
    // NextMessage has cleared the quit flag; setting it again lets the outer loops end as well.
    PostQuitMessage(static_cast<int>(msg.wParam));
    return ModalResult::Quit;
  }
  // The dialog gets the message first, for its keyboard handling; what it takes must not be
  // dispatched a second time.
  if (!dlg || !IsWindow(dlg) || !IsDialogMessage(dlg, &msg)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return ModalResult::Dispatched;
}

}  // namespace user

using namespace user;

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == reinterpret_cast<HWND>(static_cast<uintptr_t>(0xFFFF))) {
    // Window procedures may create or destroy windows, so the handles are copied before the first
    // call. One that has gone by its turn is not found, and Send skips it.
    std::vector<HWND> all;
    for (Window* w : Desktop()->children) all.push_back(w->hwnd);
    for (HWND h : all) Send(Find(h), msg, wParam, lParam);
    return 0;
  }
  return Send(Find(hwnd), msg, wParam, lParam);
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == reinterpret_cast<HWND>(static_cast<uintptr_t>(0xFFFF))) {
    // Posting runs no window code, so the live list can be walked here.
    for (Window* w : Desktop()->children) Q().posted.push_back(MSG{w->hwnd, msg, wParam, lParam, Now(), Q().cursor});
    return TRUE;
  }
  if (hwnd && !Find(hwnd)) return FALSE;
  Q().posted.push_back(MSG{hwnd, msg, wParam, lParam, Now(), Q().cursor});
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  Q().quit = true;
  Q().exitCode = exitCode;
}

BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT flags) {
  if (Q().sendDepth == 0) EmptyGraveyard();
  CurrentBackend()->Pump(0);
  MSG m;
  if (!NextMessage(&m, hwnd, first, last, (flags & PM_REMOVE) != 0)) return FALSE;
  if (flags & PM_REMOVE) Q().last = m;
  if (msg) *msg = m;
  return TRUE;
}

BOOL GetMessage(LPMSG msg, HWND hwnd, UINT first, UINT last) {
  for (;;) {
    if (Q().sendDepth == 0) EmptyGraveyard();
    CurrentBackend()->Pump(0);
    MSG m;
    if (NextMessage(&m, hwnd, first, last, true)) {
      Q().last = m;
      if (msg) *msg = m;
      return m.message != WM_QUIT;
    }
    RunIdle();
    // The idle hook may have produced messages, and they must be read before any wait.
    if (Available()) continue;
    if (!WaitForEvent()) {
      // Nobody can ever answer: end the program the way BRISLE_RUN_FOR would.
      WriteHeadlessLine("brisle: nothing left to wait for; closing the program");
      HWND main = MainWindow();
      if (main && !Q().runForFired) {
        Q().runForFired = true;
        PostMessage(main, WM_CLOSE, 0, 0);
      } else {
        PostQuitMessage(0);
      }
    }
  }
}

BOOL WaitMessage() {
  if (!Available()) WaitForEvent();
  return TRUE;
}

namespace {
// The character a key gives with the shift, control and caps-lock state, or 0.
int KeyChar(UINT vk) {
  Queue& q = Q();
  bool shift = (q.keys[VK_SHIFT] & 0x80) != 0;
  bool ctrl = (q.keys[VK_CONTROL] & 0x80) != 0;
  bool caps = (q.keys[VK_CAPITAL] & 0x01) != 0;
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl) return static_cast<int>(vk - 'A' + 1);
    return (shift != caps) ? static_cast<int>(vk) : static_cast<int>(vk - 'A' + 'a');
  }
  if (ctrl) return 0;
  if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : static_cast<int>(vk);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return static_cast<int>('0' + vk - VK_NUMPAD0);
  switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_ESCAPE: return 27;
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case 0xBA: return shift ? ':' : ';';
    case 0xBB: return shift ? '+' : '=';
    case 0xBC: return shift ? '<' : ',';
    case 0xBD: return shift ? '_' : '-';
    case 0xBE: return shift ? '>' : '.';
    case 0xBF: return shift ? '?' : '/';
    case 0xC0: return shift ? '~' : '`';
    case 0xDB: return shift ? '{' : '[';
    case 0xDC: return shift ? '|' : '\\';
    case 0xDD: return shift ? '}' : ']';
    case 0xDE: return shift ? '"' : '\'';
  }
  return 0;
}
}  // namespace

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  int ch = KeyChar(static_cast<UINT>(msg->wParam));
  if (!ch) return FALSE;
  UINT m = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  // Put at the front, so the character is read right after its key-down and before anything posted
  // earlier.
  Q().posted.push_front(MSG{msg->hwnd, m, static_cast<WPARAM>(ch), msg->lParam, msg->time, msg->pt});
  return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  // A timer procedure travels in lParam and is called without looking up a window, so timers
  // without one work too.
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, static_cast<UINT>(msg->wParam), Now());
    return 0;
  }
  Window* w = Find(msg->hwnd);
  if (!w) return 0;
  if (msg->message == WM_PAINT) {
    HWND h = w->hwnd;
    LRESULT r = Send(w, WM_PAINT, msg->wParam, msg->lParam);
    // A procedure that neither painted nor validated would be asked forever.
    if ((w = Find(h)) && w->hasUpdate && !w->inPaint) ValidateRect(h, nullptr);
    return r;
  }
  return Send(w, msg->message, msg->wParam, msg->lParam);
}

DWORD GetMessagePos() { return static_cast<DWORD>(MAKELONG(Q().last.pt.x, Q().last.pt.y)); }
LONG GetMessageTime() { return static_cast<LONG>(Q().last.time); }
BOOL InSendMessage() { return FALSE; }
BOOL ReplyMessage(LRESULT) { return FALSE; }

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// Numbers names in order of arrival, the first 0xC000, the next 0xC001, and gives a known name its
// old number. Names are never dropped, and the 0x4000 numbers end at 0xFFFF; after that the answer
// is 0.
UINT RegisterWindowMessage(LPCSTR name) {
  static std::vector<std::string> names;
  if (!name || !*name) return 0;
  for (size_t i = 0; i < names.size(); ++i)
    if (SameText(names[i], name)) return static_cast<UINT>(0xC000 + i);
  if (names.size() >= 0x4000) return 0;
  names.push_back(name);
  return static_cast<UINT>(0xC000 + names.size() - 1);
}

// ---- Timers ----

UINT SetTimer(HWND hwnd, UINT id, UINT ms, TIMERPROC proc) {
  Queue& q = Q();
  if (hwnd && !Find(hwnd)) return 0;
  DWORD now = Now();
  if (hwnd) {
    // Setting an existing timer again changes it in place and restarts its wait. This does not
    // count against the limit.
    for (Timer& t : q.timers)
      if (t.hwnd == hwnd && t.id == id) {
        t.period = ms;
        t.proc = proc;
        t.due = now + std::max<UINT>(ms, 1);
        return id;
      }
  }
  if (q.timerLimit > 0 && static_cast<int>(q.timers.size()) >= q.timerLimit) return 0;
  // A timer without a window ignores the id passed in; the first gets 0x7F01, and KillTimer needs
  // that returned value.
  if (!hwnd) id = ++q.nextThreadTimer;
  q.timers.push_back(Timer{hwnd, id, ms, proc, now + std::max<UINT>(ms, 1), q.timerOrder++});
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT id) {
  auto& list = Q().timers;
  auto it = std::find_if(list.begin(), list.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == list.end()) return FALSE;
  list.erase(it);
  return TRUE;
}

// ---- Key state ----

SHORT GetKeyState(int vk) {
  BYTE s = Q().keys[vk & 0xFF];
  return static_cast<SHORT>(((s & 0x80) ? 0x8000 : 0) | (s & 0x01));
}
SHORT GetAsyncKeyState(int vk) { return GetKeyState(vk); }

// The cursor moves at injection, so it can be ahead of the mouse messages read so far.
BOOL GetCursorPos(LPPOINT pt) {
  if (!pt) return FALSE;
  *pt = Q().cursor;
  return TRUE;
}
BOOL SetCursorPos(int x, int y) {
  Q().cursor = {x, y};
  return TRUE;
}

// ---- Host side ----

void WinInjectMouse(UINT msg, POINT screenPt) {
  Queue& q = Q();
  q.cursor = screenPt;
  q.input.push_back(InputEvent{msg, screenPt, 0, Now()});
}

void WinInjectKey(UINT msg, UINT vk) { Q().input.push_back(InputEvent{msg, Q().cursor, vk, Now()}); }

// Types text as key events where the character has a plain key: "A" becomes Shift down, A down, A
// up, Shift up. Any other byte, such as "!", goes in as a raw WM_CHAR without key messages.
void WinInjectText(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) {
    unsigned char c = *p;
    UINT vk = 0;
    bool shift = false;
    if (c >= 'a' && c <= 'z') vk = c - 'a' + 'A';
    else if (c >= 'A' && c <= 'Z') { vk = c; shift = true; }
    else if (c >= '0' && c <= '9') vk = c;
    else if (c == ' ') vk = VK_SPACE;
    else if (c == '\r' || c == '\n') vk = VK_RETURN;
    else if (c == '\t') vk = VK_TAB;
    if (!vk) {
      Q().input.push_back(InputEvent{WM_CHAR, Q().cursor, c, Now()});
      continue;
    }
    if (shift) WinInjectKey(WM_KEYDOWN, VK_SHIFT);
    WinInjectKey(WM_KEYDOWN, vk);
    WinInjectKey(WM_KEYUP, vk);
    if (shift) WinInjectKey(WM_KEYUP, VK_SHIFT);
  }
}

void WinSetIdleHook(WinIdleHook hook) { Q().idle = hook; }

// Handles what is there now without waiting or running the idle hook, and returns how many
// messages it handled. WM_QUIT is set again for the real loop and not counted.
int WinPumpPending() {
  int n = 0;
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // Climbs from a control to its top-level window, so that a dialog gets its keyboard handling
    // here too.
    HWND top = msg.hwnd;
    while (top && (GetWindowLong(top, GWL_STYLE) & WS_CHILD)) top = GetParent(top);
    Window* tw = Find(top);
    if (!(tw && IsDialog(tw) && IsDialogMessage(top, &msg))) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    ++n;
  }
  return n;
}

BOOL WinQuitPosted() { return Q().quit; }

// The earliest timer deadline, by wrapping comparison. Without timers it answers false and leaves
// *due untouched.
BOOL WinNextTimerDue(DWORD* due) {
  bool any = false;
  for (const Timer& t : Q().timers)
    if (!any || static_cast<int32_t>(t.due - *due) < 0) {
      *due = t.due;
      any = true;
    }
  return any;
}

void WinSetMainWindow(HWND hwnd) { Q().mainWindow = hwnd; }
void WinSetTimerLimit(int limit) { Q().timerLimit = limit; }

namespace user {
// The next look for a message reads the environment again and starts a new countdown.
void ResetRunFor() {
  Q().runForArmed = false;
  Q().runForFired = false;
}
}  // namespace user
