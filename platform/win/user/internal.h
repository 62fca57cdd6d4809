// Internals of the window system shared by its files; nothing outside platform/win/user
// and platform/win/backend includes this.
//
// The window tree: the desktop window is the root; top-level windows are its children
// (their owner kept apart); children of a window are kept in z-order, topmost first.
// Every window's rectangle is kept relative to its parent's client area (for top-level
// windows that is the screen), its client rectangle relative to its own top-left corner.
//
// Handles are indices into fixed tables (below 0x10000, never 0) and are handed out in
// a rising cycle, so a freed handle is not reused soon.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace user {

struct Window;

// The per-window state of a control or a special window class; owned by the window.
struct ExtraState {
  virtual ~ExtraState() = default;
};

struct WndClass {
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::string menuName;  // "#id" for a numbered menu
  ATOM atom = 0;
  bool system = false;  // the built-in classes: found for every instance
  std::vector<BYTE> extra;
  int windows = 0;  // windows of the class alive; it cannot be unregistered while > 0
};

struct ScrollBarState {
  int minPos = 0;
  int maxPos = 100;
  int pos = 0;
  bool shown = false;
};

struct Window {
  HWND hwnd = nullptr;
  WndClass* cls = nullptr;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::string text;
  Window* parent = nullptr;         // the desktop for top-level windows
  HWND owner = nullptr;             // top-level windows only
  std::vector<Window*> children;    // z-order, topmost first
  RECT rect{};                      // in the parent's client coordinates
  RECT client{};                    // relative to rect's top-left corner
  UINT id = 0;                      // child windows: the control id
  HMENU menu = nullptr;             // top-level windows: the menu bar
  HMENU sysMenu = nullptr;
  HINSTANCE instance = nullptr;
  std::vector<BYTE> extra;
  std::vector<std::pair<std::string, HANDLE>> props;
  RECT update{};                    // client coordinates; valid when hasUpdate
  bool hasUpdate = false;
  bool eraseNeeded = false;
  bool frameDirty = false;          // the non-client area needs WM_NCPAINT
  bool inPaint = false;
  bool redraw = true;               // WM_SETREDRAW
  bool destroying = false;
  bool created = false;             // WM_CREATE answered
  RECT pressedBox{};                // a caption box held down
  int menuBarSel = -1;              // the menu-bar item lit by an open menu
  bool active = false;              // the caption shows the active colours
  bool altAlone = false;            // Alt (or F10) went down with no other key yet
  bool shownOnce = false;           // WM_SIZE and WM_MOVE of the first showing sent
  RECT normalRect{};                // restored position (parent client coordinates)
  POINT minPos{-1, -1};
  POINT maxPos{-1, -1};
  ScrollBarState hscroll;
  ScrollBarState vscroll;
  std::unique_ptr<ExtraState> state;  // the class's own data (controls, dialogs, MDI)
  DLGPROC dlgProc = nullptr;          // dialogs
  LRESULT dlgResult = 0;              // DWL_MSGRESULT
  LONG_PTR dlgUser = 0;               // DWL_USER
  HFONT font = nullptr;               // WM_SETFONT (controls, dialogs)
};

// ---- Handles (window.cpp) ----
Window* Find(HWND hwnd);   // nullptr for no live window
// The deepest visible window under a screen point (nullptr: the desktop); with
// skipDisabled, a disabled child answers its parent and a disabled top-level nullptr.
Window* WindowAt(POINT screenPt, bool skipDisabled);
// Deletes the windows destroyed since the last call. REQUIRES: no window procedure runs.
void EmptyGraveyard();
Window* Desktop();
bool IsTopLevel(const Window* w);  // a child of the desktop
WndClass* FindClass(LPCSTR name, HINSTANCE instance);
void RegisterSystemClass(LPCSTR name, UINT style, WNDPROC proc, int wndExtra, HCURSOR cursor,
                         HBRUSH background);

// ---- Geometry (window.cpp) ----
POINT ScreenOrigin(const Window* w);        // screen point of the window's top-left corner
POINT ClientScreenOrigin(const Window* w);  // screen point of the client's top-left corner
RECT ScreenRect(const Window* w);           // the window rectangle on the screen
RECT ClientScreenRect(const Window* w);     // the client rectangle on the screen
bool Visible(const Window* w);              // the window and its ancestors are visible
// Sets the window rectangle (parent coordinates), recomputes the client area and sends
// the messages of a move or size; used by SetWindowPos and the window manager.
void PlaceWindow(Window* w, RECT r, UINT swpFlags);
// The non-client sizes the style gives: the frame width and height, and the caption and
// menu bar heights.
RECT NonClientInsets(DWORD style, DWORD exStyle, bool menu);

// ---- Messages (queue.cpp) ----
LRESULT Send(Window* w, UINT msg, WPARAM wParam, LPARAM lParam);
// Posts WM_COMMAND with a control's notification to its parent.
void Notify(Window* control, UINT code);
// Drops the posted messages, timers and pending input of a dying window.
void ForgetQueued(HWND hwnd);
// One step of a modal loop: reads and dispatches one message (running the dialog keys
// of dlg when given). With nothing there it runs the idle hook and then, with wait,
// waits for the next event; without wait it answers Idle. Quit when WM_QUIT came (it
// is posted again for the loop outside).
enum class ModalResult { Dispatched, Idle, Quit };
ModalResult ModalStep(HWND dlg, bool wait);
// BRISLE_RUN_FOR starts counting again (tests).
void ResetRunFor();

// ---- The one clock (clock.cpp) ----
DWORD Now();  // the tick count
bool ClockIsVirtual();
void ClockJumpTo(DWORD tick);  // the virtual clock only

// ---- Painting (paint.cpp) ----
// Marks the part r (screen coordinates) of every visible window it touches for a full
// repaint: the frame at once, the client area through WM_PAINT.
void InvalidateScreenArea(const RECT& r);
void DrawFrameNow(Window* w);  // WM_NCPAINT when visible
// Device contexts (dc.cpp): for BeginPaint, a DC on the client area that draws only
// inside paint (client coordinates) and the visible part of the window.
HDC WinPaintDC(Window* w, const RECT& paint);
// The common part of two rectangles, (0, 0, 0, 0) when they do not meet.
RECT Intersect(const RECT& a, const RECT& b);
void ForgetDCs(Window* w);

// ---- Focus and activation (focus.cpp) ----
void FocusLeaves(Window* w);  // before a window is hidden, disabled or destroyed
void ActivateTopLevel(Window* w, UINT how);
Window* ActiveWindow();
HWND CaptureWindow();

// ---- Menus (menu.cpp) ----
struct MenuItem {
  UINT flags = 0;
  UINT id = 0;
  HMENU popup = nullptr;
  std::string text;
  DWORD_PTR data = 0;  // owner-drawn items
};
struct Menu {
  HMENU handle = nullptr;
  bool popup = false;
  std::vector<MenuItem> items;
};
Menu* FindMenu(HMENU menu);
// Runs a menu loop for the popup menu at screen point pt; answers the chosen command, 0.
UINT RunPopupMenu(HMENU menu, HWND owner, POINT pt, UINT tpmFlags, bool sysMenu);
// Ends the menu loops that owner runs (WM_CANCELMODE): they close without a choice.
void CancelMenuLoops(HWND owner);
// The menu bar of a top-level window: item rectangles in window coordinates.
int MenuBarHeight(Window* w);
void DrawMenuBarInto(Window* w, HDC hdc, const RECT& bar);
// Alt, F10 and Alt+letter in a window with a menu bar.
bool MenuKey(Window* w, WPARAM vk, bool alt);
void MenuBarClick(Window* w, POINT screenPt);
// Removes the menu-bar tracking state of a window that goes away.
void DestroyWindowMenus(Window* w);

// ---- Dialogs (dialog.cpp) ----
bool IsDialog(const Window* w);

// ---- The caret (misc.cpp draws through dc.cpp) ----
void DrawCaret(HWND hwnd, POINT pos, SIZE size, bool show);  // inverts the caret's pixels
void CaretWindowGone(HWND hwnd);

// ---- The screen and default painting (dc.cpp) ----
int ScreenWidth();
int ScreenHeight();
void GraphicsReady();  // once, when the desktop is made
LRESULT EraseBackground(Window* w, HDC hdc);  // fills with the class brush; 1 when it did
LRESULT DefaultCtlColor(HDC hdc, UINT kind);  // sets the colours; answers the brush

// ---- Window manager (wm.cpp) ----
LRESULT NcHitTest(Window* w, POINT screenPt);
void NcPaint(Window* w);
void NcLButtonDown(Window* w, WPARAM hit, POINT screenPt);
void SysCommand(Window* w, WPARAM cmd, LPARAM lParam);
void DrawScrollBars(Window* w, HDC hdc);
void ScrollBarClick(Window* w, int bar, POINT screenPt);
// The title under a minimised window's icon, on the screen; empty for any other window.
// The icon's parent draws it as part of its background (DrawIconTitles).
RECT IconTitleScreenRect(Window* w);
// The part of the screen a window shows on: its rectangle and the title under its icon.
RECT ShownArea(Window* w);
// Draws the titles under the icons of w's minimised children with w's client DC.
void DrawIconTitles(Window* w, HDC hdc);

// ---- Controls: registration of the built-in classes ----
void RegisterControlClasses();

// ---- Without a person (headless.cpp) ----
bool Headless();
// The next scripted answer of the kind ("box" or "dialog" with its template id), when
// BRISLE_ANSWERS has one; the words of the line after the kind.
bool NextAnswer(const std::string& kind, std::string* words);
void WriteHeadlessLine(const std::string& line);
// A modal loop with no person to answer it: the loop ends after the first idle moment.
bool UnattendedModal();

// ---- The window report for tests that drive the program from outside (report.cpp) ----
// With BRISLE_WINDOW_REPORT set, writes what the screen shows when it changed; called
// whenever the program is about to wait for input.
void ReportScreen();

// ---- Backends (backend/) ----
struct Backend {
  virtual ~Backend() = default;
  // Turns pending outside events into input (WinInjectMouse/WinInjectKey); waits up to
  // timeoutMs (-1: forever) for one when there is none. Answers false when no event can
  // ever come (headless).
  virtual bool Pump(int timeoutMs) = 0;
  // Shows the damaged part of the screen image.
  virtual void Present() = 0;
};
Backend* CurrentBackend();
std::unique_ptr<Backend> MakeHeadlessBackend();
std::unique_ptr<Backend> MakeX11Backend();  // nullptr when no display can be opened

// Case-insensitive comparison of 8-bit text.
bool SameText(const std::string& a, const char* b);
std::string ResourceKey(LPCSTR name);  // "#12" for MAKEINTRESOURCE(12), else the name

}  // namespace user
