// Cursors, the caret, beeps, help requests and starting programs.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "user/internal.h"
#include "win/user_host.h"

// Keeps the cursor, the caret, beep and help records and the message hooks in one process-wide
// state reached through X(), and starts host programs without waiting for them. There is a single
// caret: CreateCaret makes it hidden, and ShowCaret and HideCaret must balance before it is drawn
// again. Hooks form a chain that CallMsgFilter enters at the newest and CallNextHookEx continues.
// WinExec splits a command line, converts the program path and passes the arguments to WinSpawn,
// whose errno it turns into a result code.
extern char** environ;

namespace {

struct HookEntry {
  HOOKPROC proc;
};

struct MiscState {
  HCURSOR cursor = nullptr;
  int cursorCount = 0;
  std::vector<WinHelpCall> help;
  WinHelpEngine helpEngine = nullptr;
  // Owns its entries. Pointers are stored because an entry's address is its HHOOK and must not
  // change as the list grows.
  std::vector<HookEntry*> hooks;  // message filter hooks, newest first
  int beeps = 0;
  UINT lastBeep = 0;
  // The caret
  HWND caretWindow = nullptr;
  POINT caretPos{0, 0};
  SIZE caretSize{0, 0};
  // A count: 0 means drawn, and each HideCaret adds one that a ShowCaret must take back.
  int caretHidden = 1;  // a new caret starts hidden
  UINT blink = 530;
};

MiscState& X() {
  static MiscState s;
  return s;
}

// System cursors are their resource numbers; a module's cursor is its resource entry.
bool SystemCursor(LPCSTR name) {
  if (!IS_INTRESOURCE(name)) return false;
  uintptr_t id = reinterpret_cast<uintptr_t>(name);
  return (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32645);
}

}  // namespace

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
  // A handle is the resource number or the resource entry itself, so nothing is allocated here.
  if (!instance) return SystemCursor(name) ? reinterpret_cast<HCURSOR>(const_cast<char*>(name)) : nullptr;
  HRSRC res = FindResource(instance, name, RT_CURSOR);
  return res ? reinterpret_cast<HCURSOR>(res) : nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = X().cursor;
  X().cursor = cursor;
  return old;
}

HCURSOR GetCursor() { return X().cursor; }

int ShowCursor(BOOL show) { return X().cursorCount += show ? 1 : -1; }
BOOL ClipCursor(LPCRECT) { return TRUE; }

// ---- Caret ----

BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
  if (!IsWindow(hwnd)) return FALSE;
  // The old caret must be erased while its window, position and size are still stored.
  DestroyCaret();
  MiscState& s = X();
  s.caretWindow = hwnd;
  s.caretSize = {width ? width : GetSystemMetrics(SM_CXBORDER), height ? height : GetSystemMetrics(SM_CYBORDER)};
  s.caretHidden = 1;
  return TRUE;
}

BOOL DestroyCaret() {
  MiscState& s = X();
  if (!s.caretWindow) return FALSE;
  if (!s.caretHidden && IsWindow(s.caretWindow)) user::DrawCaret(s.caretWindow, s.caretPos, s.caretSize, false);
  s.caretWindow = nullptr;
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  MiscState& s = X();
  if (!s.caretWindow || (hwnd && hwnd != s.caretWindow) || s.caretHidden == 0) return FALSE;
  // Only the step from 1 to 0 draws. After two HideCaret calls the count is 2, so the first
  // ShowCaret merely lowers it to 1.
  if (--s.caretHidden == 0) user::DrawCaret(s.caretWindow, s.caretPos, s.caretSize, true);
  return TRUE;
}

BOOL HideCaret(HWND hwnd) {
  MiscState& s = X();
  if (!s.caretWindow || (hwnd && hwnd != s.caretWindow)) return FALSE;
  if (s.caretHidden++ == 0) user::DrawCaret(s.caretWindow, s.caretPos, s.caretSize, false);
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  MiscState& s = X();
  if (!s.caretWindow) return FALSE;
  bool shown = s.caretHidden == 0;
  // A drawn caret is erased at the old position before that position is overwritten; a hidden one
  // just moves.
  if (shown) user::DrawCaret(s.caretWindow, s.caretPos, s.caretSize, false);
  s.caretPos = {x, y};
  if (shown) user::DrawCaret(s.caretWindow, s.caretPos, s.caretSize, true);
  return TRUE;
}

BOOL GetCaretPos(LPPOINT pt) {
  if (!pt) return FALSE;
  *pt = X().caretPos;
  return TRUE;
}

void SetCaretBlinkTime(UINT ms) { X().blink = ms; }
UINT GetCaretBlinkTime() { return X().blink; }

namespace user {
void CaretWindowGone(HWND hwnd) {
  if (X().caretWindow == hwnd) X().caretWindow = nullptr;
}
}  // namespace user

// ---- Beeps and help ----

BOOL MessageBeep(UINT type) {
  ++X().beeps;
  X().lastBeep = type;
  return TRUE;
}

int WinBeepCount() { return X().beeps; }
UINT WinLastBeep() { return X().lastBeep; }

BOOL WinHelp(HWND hwnd, LPCSTR helpFile, UINT command, DWORD_PTR data) {
  // The request is recorded even when no engine is set. A null file is stored as an empty string,
  // but the engine receives the original pointer.
  X().help.push_back(WinHelpCall{hwnd, helpFile ? helpFile : "", command, data});
  return X().helpEngine ? X().helpEngine(hwnd, helpFile, command, data) : FALSE;
}

void WinSetHelpEngine(WinHelpEngine engine) { X().helpEngine = engine; }

// ---- Message filter hooks ----

HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE, HTASK) {
  if (idHook != WH_MSGFILTER || !proc) return nullptr;
  auto* hook = new HookEntry{proc};
  X().hooks.insert(X().hooks.begin(), hook);
  return reinterpret_cast<HHOOK>(hook);
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  auto& hooks = X().hooks;
  for (auto it = hooks.begin(); it != hooks.end(); ++it) {
    // Handles are compared before anything is dereferenced, so one that is not in the list gives
    // FALSE.
    if (reinterpret_cast<HHOOK>(*it) == hook) {
      delete *it;
      hooks.erase(it);
      return TRUE;
    }
  }
  return FALSE;
}

// Runs the hook installed just before the given one. With A installed and then B, the list is B,
// A: passing B calls A, and passing A returns 0.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  auto& hooks = X().hooks;
  for (size_t i = 0; i < hooks.size(); ++i) {
    if (reinterpret_cast<HHOOK>(hooks[i]) == hook)
      return i + 1 < hooks.size() ? hooks[i + 1]->proc(code, wParam, lParam) : 0;
  }
  return 0;
}

BOOL CallMsgFilter(LPMSG msg, int code) {
  if (!msg || X().hooks.empty()) return FALSE;
  // Only the newest hook is called; older ones run if it calls CallNextHookEx.
  return X().hooks.front()->proc(code, 0, reinterpret_cast<LPARAM>(msg)) != 0;
}

const std::vector<WinHelpCall>& WinHelpCalls() { return X().help; }
void WinClearHelpCalls() { X().help.clear(); }

// ---- Programs ----

std::vector<std::string> WinSplitCommandLine(const char* line) {
  std::vector<std::string> argv;
  if (!line) return argv;
  const char* p = line;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    std::string arg;
    bool quoted = false;
    // Blanks end an argument only outside quotes, so an unclosed quote runs to the end of the
    // line.
    for (; *p && (quoted || (*p != ' ' && *p != '\t')); ++p) {
      if (*p == '\\') {
        // Backslashes are literal unless they come before a quote (paths keep theirs).
        size_t n = 0;
        while (p[n] == '\\') ++n;
        if (p[n] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2) {
            arg += '"';
            p += n;
            continue;
          }
          p += n - 1;
          continue;
        }
        arg.append(n, '\\');
        p += n - 1;
        continue;
      }
      if (*p == '"') {
        quoted = !quoted;
        continue;
      }
      arg += *p;
    }
    // Pushed even when empty, so "" yields an empty argument.
    argv.push_back(arg);
  }
  return argv;
}

int WinSpawn(const std::vector<std::string>& args) {
  if (args.empty() || args[0].empty()) {
    errno = ENOENT;
    return -1;
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Programs started here are not waited for; the ones that ended are reaped now, so
  // that they do not linger (only our own children: others may wait for theirs).
  static std::vector<pid_t> started;
  // waitpid gives 0 only for a child still running; ended children and errors both leave the list.
  for (auto it = started.begin(); it != started.end();)
    it = waitpid(*it, nullptr, WNOHANG) != 0 ? started.erase(it) : it + 1;
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  // posix_spawnp returns its error code, which is copied to errno for WinExec to read.
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  started.push_back(pid);
  return pid;
}

UINT WinExec(LPCSTR commandLine, UINT) {
  std::vector<std::string> argv = WinSplitCommandLine(commandLine);
  if (argv.empty()) return 0;
  // A DOS-style program path becomes the Linux one; a bare name is looked up in PATH.
  if (argv[0].find('\\') != std::string::npos || argv[0].find('/') != std::string::npos)
    argv[0] = WinHostPath(argv[0].c_str());
  // Results above 31 mean success to WinExec callers, so failures map to small codes: 2 for not
  // found, 5 for access denied, 11 for the rest.
  if (WinSpawn(argv) < 0) return errno == ENOENT ? 2 : errno == EACCES ? 5 : 11;
  return 33;
}
