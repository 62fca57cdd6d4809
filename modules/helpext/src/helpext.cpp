// The help engine extension: the per-task API entries, the owning file, the macro
// routines, the confirmation dialog of printed sections and the help window's height.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kvrhlp02.h"
#include "win/kernel.h"
#include "win/memory.h"
#include "win/module.h"

namespace {

// One per task that the engine sent its callbacks for, newest first, on the global heap.
struct HelpTaskEntry {
  HelpTaskEntry* next;
  HTASK task;
  LPFN_HELPAPI api;
};

HelpTaskEntry* g_tasks = nullptr;
HLOCAL g_owningFile = nullptr;  // the owning help file's name, none at first
WORD g_owningApp = 0;
WORD g_fullHeight = 0;          // the help window's height before it was made smaller
char g_confirm[256];            // the confirmation text of PRINTCONTEXTNUMS

constexpr int kConfirmText = -1;

const WinStringEntry kStrings[] = {
    {1, "You selected the following section of Help for printing: "},
    {2, "Approximate number of pages: "},
};

const WinDialogItemTemplate kConfirmItems[] = {
    {"BUTTON", 1, "OK", 49, 68, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
    {"BUTTON", 2, "Cancel", 116, 68, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
    {"STATIC", 0xFFFF, "", 11, 7, 193, 50, SS_CENTER | WS_VISIBLE},
};
const WinDialogTemplate kConfirmBox = {
    WS_VISIBLE | WS_POPUP | DS_MODALFRAME | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 215, 90,
    "Print Help Section", nullptr, nullptr, 8, "MS Sans Serif", kConfirmItems,
    static_cast<int>(sizeof kConfirmItems / sizeof kConfirmItems[0])};

const WinResourceEntry kResources[] = {
    {RT_DIALOG, "PMHConfirmBox", &kConfirmBox, sizeof kConfirmBox},
};

#define ORD(n, fn) {n, #fn, reinterpret_cast<FARPROC>(&fn)}
const WinOrdinalEntry kOrdinals[] = {
    ORD(1, WEP),          ORD(2, TOGGLEHEIGHT),     ORD(3, LDLLHANDLER),       ORD(4, SEARCHHLP),
    ORD(5, JUMPWHTOPIC),  ORD(6, GETOWNINGAPP),     ORD(7, REGISTEROWNINGFILE), ORD(8, CONFIRMDLGPROC),
    ORD(9, PRINTCONTEXTNUMS), ORD(11, SMALLHEIGHT), ORD(12, PRINTWHTOPIC),     ORD(13, GOTOOWNINGCONTENT),
};
#undef ORD

const WinModuleDescriptor kModule = {
    "KVRHLP02", kStrings, sizeof kStrings / sizeof kStrings[0], kResources, 1,
    kOrdinals, sizeof kOrdinals / sizeof kOrdinals[0],
};

HINSTANCE Instance() { return WinModuleInstance(&kModule); }

// The API callback of the current task, nullptr when the engine never sent one for it.
LPFN_HELPAPI TaskApi() {
  HTASK task = GetCurrentTask();
  for (HelpTaskEntry* e = g_tasks; e != nullptr; e = e->next)
    if (e->task == task) return e->api;
  return nullptr;
}

// Processes the messages waiting for the task; a quit message ends it and is posted again.
void Pump() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// Keeps a copy of name as the owning file, the block made or enlarged as needed.
bool KeepOwningFile(LPCSTR name) {
  const UINT size = static_cast<UINT>(std::strlen(name) + 1);
  if (g_owningFile == nullptr) {
    g_owningFile = LocalAlloc(LMEM_MOVEABLE, size);
    if (g_owningFile == nullptr) return false;
  } else if (LocalSize(g_owningFile) < size) {
    HLOCAL larger = LocalReAlloc(g_owningFile, size, LMEM_MOVEABLE);
    if (larger == nullptr) return false;
    g_owningFile = larger;
  }
  std::memcpy(LocalLock(g_owningFile), name, size);
  LocalUnlock(g_owningFile);
  return true;
}

// A decimal number as atol reads it: blanks and tabs first, then an optional sign.
long ReadNumber(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return std::strtol(p, nullptr, 10);
}

// The help window is hwnd's parent; mode 1 only shrinks it, mode 0 also restores it.
void HelpSetHeight(HWND hwnd, int mode) {
  HWND help = GetParent(hwnd);
  if (help == nullptr) return;
  RECT own, outer;
  GetWindowRect(hwnd, &own);
  GetWindowRect(help, &outer);
  const int height = own.bottom - own.top;
  int newHeight;
  if (height > 0) {
    g_fullHeight = static_cast<WORD>(outer.bottom - outer.top);
    newHeight = (outer.bottom - outer.top) - height;
  } else if (mode == 0 && g_fullHeight != 0) {
    newHeight = g_fullHeight;
  } else {
    return;  // nothing to restore: the height stays
  }
  SetWindowPos(help, nullptr, 0, 0, outer.right - outer.left, newHeight, SWP_NOMOVE | SWP_NOZORDER);
}

// The confirmation text: string 1, the section's title, string 2 and the page count. A
// title too long for the buffer is cut, so that the page count is still shown.
void FormatConfirmation(LPCSTR title, DWORD pages) {
  char first[128], second[128];
  LoadString(Instance(), 1, first, sizeof first);
  LoadString(Instance(), 2, second, sizeof second);
  char tail[160];
  std::snprintf(tail, sizeof tail, "\n\n%s%2i", second, static_cast<int>(static_cast<int16_t>(LOWORD(pages))));
  const size_t fixed = std::strlen(first) + 2 + std::strlen(tail);
  const size_t room = fixed < sizeof g_confirm - 1 ? sizeof g_confirm - 1 - fixed : 0;
  std::string text = std::string(first) + "\n\n" + std::string(title ? title : "").substr(0, room) + tail;
  const size_t n = std::min(text.size(), sizeof g_confirm - 1);
  std::memcpy(g_confirm, text.data(), n);
  g_confirm[n] = 0;
}

// Centres the dialog over its parent's client area, a third of the way down, inside the
// desktop.
void CentreDialog(HWND dlg) {
  RECT box, client, desktop;
  GetWindowRect(dlg, &box);
  const int w = box.right - box.left, h = box.bottom - box.top;
  HWND parent = GetParent(dlg);
  if (parent == nullptr) parent = GetDesktopWindow();
  GetClientRect(parent, &client);
  POINT at{(client.right - client.left - w) / 2, (client.bottom - client.top - h) / 3};
  ClientToScreen(parent, &at);
  GetWindowRect(GetDesktopWindow(), &desktop);
  if (at.x < 0) at.x = desktop.left;
  if (at.y < 0) at.y = desktop.top;
  if (at.x + w > desktop.right) at.x = desktop.right - w;
  if (at.y + h > desktop.bottom) at.y = desktop.bottom - h;
  SetWindowPos(dlg, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
}

}  // namespace

BRISLE_MODULE(kModule)

// A new load starts without an owning file, application id or task entries.
extern "C" __attribute__((visibility("default"))) int LibMain(HINSTANCE, WORD, WORD, LPSTR) {
  g_tasks = nullptr;
  g_owningFile = nullptr;
  g_owningApp = 0;
  g_fullHeight = 0;
  return 1;
}

KVRHLP_API int16_t WEP(int16_t) {
  if (g_owningFile != nullptr) LocalFree(g_owningFile);
  g_owningFile = nullptr;
  // The task entries go with the library.
  while (HelpTaskEntry* e = g_tasks) {
    g_tasks = e->next;
    GlobalFree(GlobalHandle(e));
  }
  return 1;
}

KVRHLP_API LONG LDLLHANDLER(WORD message, LPARAM param1, LPARAM) {
  switch (message) {
    case DW_WHATMSG:
      return DC_CALLBACKS;
    case DW_CALLBACKS: {
      HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(HelpTaskEntry));
      auto* entry = static_cast<HelpTaskEntry*>(GlobalLock(block));
      if (entry == nullptr) return 1;  // no memory: the list stays as it was
      const FARPROC* table = reinterpret_cast<const FARPROC*>(param1);
      entry->task = GetCurrentTask();
      entry->api = reinterpret_cast<LPFN_HELPAPI>(table[HELP_CALLBACK_API]);
      entry->next = g_tasks;
      g_tasks = entry;
      return 1;
    }
  }
  return 0;
}

KVRHLP_API WORD REGISTEROWNINGFILE(LPCSTR file, WORD application) {
  g_owningApp = application;
  if (file == nullptr) return 0;
  return KeepOwningFile(file) ? 1 : 0;
}

KVRHLP_API WORD GETOWNINGAPP() { return g_owningApp; }

KVRHLP_API WORD GOTOOWNINGCONTENT(LPCSTR file) {
  LPFN_HELPAPI api = TaskApi();
  if (api == nullptr) return 0;
  if (g_owningFile == nullptr && file != nullptr) KeepOwningFile(file);
  std::string owning = g_owningFile ? static_cast<const char*>(LocalLock(g_owningFile)) : (file ? file : "");
  if (g_owningFile) LocalUnlock(g_owningFile);
  return api(owning.c_str(), HELP_INDEX, 0) ? 1 : 0;
}

KVRHLP_API WORD JUMPWHTOPIC(DWORD context, LPCSTR file) {
  LPFN_HELPAPI api = TaskApi();
  if (api == nullptr) return 0;
  const BOOL shown = api(file, HELP_CONTEXT, context);
  Pump();
  return shown ? 1 : 0;
}

KVRHLP_API WORD PRINTWHTOPIC(LPCSTR file) {
  LPFN_HELPAPI api = TaskApi();
  if (api == nullptr) return 0;
  const BOOL printed = api(file, HELP_COMMAND, reinterpret_cast<DWORD_PTR>("Print()"));
  Pump();
  return printed ? 1 : 0;
}

KVRHLP_API WORD SEARCHHLP(LPCSTR file) {
  LPFN_HELPAPI api = TaskApi();
  if (api == nullptr) return 0;
  return api(file, HELP_PARTIALKEY, reinterpret_cast<DWORD_PTR>("")) ? 1 : 0;
}

KVRHLP_API WORD PRINTCONTEXTNUMS(HWND owner, LPCSTR file, LPCSTR title, LPCSTR list, DWORD pages, DWORD back) {
  if (TaskApi() == nullptr) return 0;
  FormatConfirmation(title, pages);
  if (DialogBoxParam(Instance(), "PMHConfirmBox", owner, CONFIRMDLGPROC, 0) != 1) return 0;
  // The topics in the order listed, each shown, then printed.
  std::string numbers = list ? list : "";
  for (char* piece = std::strtok(numbers.data(), " ,\n"); piece != nullptr; piece = std::strtok(nullptr, " ,\n")) {
    const DWORD context = static_cast<DWORD>(ReadNumber(piece));
    JUMPWHTOPIC(context, file);
    PRINTWHTOPIC(file);
  }
  JUMPWHTOPIC(back, file);
  return 1;
}

KVRHLP_API BOOL CONFIRMDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      SetDlgItemText(dlg, kConfirmText, g_confirm);
      CentreDialog(dlg);
      return TRUE;
    case WM_COMMAND:
      if (wParam == 1 || wParam == 2) {
        EndDialog(dlg, static_cast<int>(wParam));
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

KVRHLP_API void SMALLHEIGHT(HWND hwnd) { HelpSetHeight(hwnd, 1); }

KVRHLP_API void TOGGLEHEIGHT(HWND hwnd) { HelpSetHeight(hwnd, 0); }
