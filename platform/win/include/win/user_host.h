// What hosts, the class library and tests need of the window system beyond the
// original interface: input injection, the idle hook, running without a person, and
// the records of calls that have no effect here (help, beeps, message boxes).
#pragma once

#include <string>
#include <vector>

#include "win/types.h"
#include "win/user.h"

// ---- Input, as a backend or a test delivers it ----
// A mouse event at a screen point: msg is WM_MOUSEMOVE or a button message of the
// client kind (WM_LBUTTONDOWN...); it is routed like real input when it is read (to the
// capture, else the window under the point, as a client or non-client message).
void WinInjectMouse(UINT msg, POINT screenPt);
// A key event: WM_KEYDOWN or WM_KEYUP with a virtual key; routed to the focus window (to
// the active window as WM_SYSKEY... while Alt is down or nothing has the focus).
void WinInjectKey(UINT msg, UINT vk);
// Characters as the keyboard would type them (key down, WM_CHAR through TranslateMessage,
// key up), for text in tests.
void WinInjectText(const char* text);

// ---- The loop ----
// Called by GetMessage and the modal loops when the queue is empty, with a count that
// starts at 0 for every such moment and rises while the hook answers TRUE; the wait
// begins when it answers FALSE. NULL removes it.
typedef BOOL (*WinIdleHook)(LONG count);
void WinSetIdleHook(WinIdleHook hook);
// Dispatches every message that is there or due now (no waiting, no time passing).
// Answers the number dispatched; stops at WM_QUIT, which stays queued.
int WinPumpPending();
// TRUE when WM_QUIT has been posted and not yet read.
BOOL WinQuitPosted();
// The earliest timer deadline, in ticks; FALSE when no timer runs.
BOOL WinNextTimerDue(DWORD* due);
// The main window that BRISLE_RUN_FOR closes (default: the first visible top-level
// window of the program).
void WinSetMainWindow(HWND hwnd);

// ---- Timers ----
// Makes every SetTimer after the first limit live timers fail (0: no limit, the default).
void WinSetTimerLimit(int limit);

// ---- Without a person ----
// TRUE when no person answers: the headless backend (no $DISPLAY, or BRISLE_HEADLESS=1).
BOOL WinIsHeadless();
// Re-reads BRISLE_HEADLESS, BRISLE_ANSWERS and BRISLE_RUN_FOR (tests that set them).
void WinReloadSettings();
// Answers for the next message boxes and dialogs, as lines of an answers file (see
// docs/headless.md); replaces what BRISLE_ANSWERS gave.
void WinSetAnswers(const std::vector<std::string>& lines);
// Every line written for a message box or unattended dialog so far, oldest first.
const std::vector<std::string>& WinHeadlessLines();
void WinClearHeadlessLines();
// Called when a modal loop (kind "dialog", "box" or "menu") has nothing left to do and
// no person can answer: tests drive the modal window from here (inject input, pump).
// When the loop is still idle after the hook returns, the unattended answer applies.
typedef void (*WinModalHook)(HWND modal, const char* kind, void* context);
void WinSetModalHook(WinModalHook hook, void* context);
// The menu that an open pop-up menu window (the modal window of kind "menu") shows;
// NULL for any other window.
HMENU WinPopupMenuOf(HWND popupWindow);
// Writes the screen image to a PNG file (a Linux path).
BOOL WinWriteScreenshot(const char* path);
// Runs the end of a program without a person: writes BRISLE_SCREENSHOT when set.
void WinProgramEnds();

// ---- Records ----
struct WinHelpCall {
  HWND hwnd;
  std::string file;
  UINT command;
  DWORD_PTR data;
};
const std::vector<WinHelpCall>& WinHelpCalls();
void WinClearHelpCalls();
// The help engine that WinHelp hands its requests to (NULL: none).
typedef BOOL (*WinHelpEngine)(HWND hwnd, LPCSTR helpFile, UINT command, DWORD_PTR data);
void WinSetHelpEngine(WinHelpEngine engine);
int WinBeepCount();
UINT WinLastBeep();

// ---- Programs ----
// Spawns argv[0] with the arguments (never a shell); argv[0] is looked up in PATH when it
// has no slash. Answers the process id, or -1 (errno set) when it could not start.
int WinSpawn(const std::vector<std::string>& argv);
// Splits a command line as WinExec does.
std::vector<std::string> WinSplitCommandLine(const char* commandLine);
