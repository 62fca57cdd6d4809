// The layer's routines over the window system and the host's surroundings: memory
// blocks with their handle in front, points, centring, grey text, dialog items, the test
// of region locking, help, and the companion libraries and programs.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/dos.h"
#include "core/host.h"
#include "core/hostutil.h"
#include "core/le.h"
#include "core/registry.h"
#include "win/gdi.h"
#include "win/kernel.h"
#include "win/memory.h"
#include "win/module.h"
#include "win/text.h"
#include "win/user.h"

// ---- Memory blocks --------------------------------------------------------------------

namespace {
// Works only on an address exactly as GlobalAllocFlags returned it: the two bytes below hold the
// handle's low 16 bits. An address advanced into the block would yield text or data as a handle.
HGLOBAL HandleInFront(void* p) {
  const uint16_t word = LeGet16(static_cast<uint8_t*>(p) - 2);
  return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(word));
}
}  // namespace

void* GlobalAllocFlags(uint16_t flags, uint32_t n) {
  // Above this limit n + 2 would wrap: 0xFFFFFFFE + 2 is 0, so a tiny block would pass for a huge
  // one.
  if (n > 0xFFFFFFFDu) return nullptr;
  HGLOBAL h = GlobalAlloc(flags, n + 2);
  if (!h) return nullptr;
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  if (!p) {
    GlobalFree(h);
    return nullptr;
  }
  // The block stays locked from here on, so the address remains valid until GlobalFreeWithHandle
  // unlocks and frees it.
  LePut16(p, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(h)));
  return p + 2;
}

void* GlobalAllocWithHandle(uint16_t n) { return GlobalAllocFlags(GMEM_MOVEABLE, n); }

int16_t GlobalFreeWithHandle(void* p) {
  if (!p) return 0;
  // Read before the unlock and the free, because the handle lies inside the block being released.
  HGLOBAL h = HandleInFront(p);
  GlobalUnlock(h);
  GlobalFree(h);
  return 0;
}

int16_t GlobalFreeWithHandle1(void* p) {
  GlobalFreeWithHandle(p);
  return 1;
}

// The copy is returned unlocked, and the lock taken on the source is given back. A source that
// cannot be locked ends the call before anything is allocated.
HGLOBAL GlobalDuplicate(HGLOBAL block) {
  const DWORD size = GlobalSize(block);
  const void* from = GlobalLock(block);
  if (!from) return nullptr;
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
  void* to = copy ? GlobalLock(copy) : nullptr;
  if (to) {
    hmemcpy(to, from, static_cast<LONG>(size));
    GlobalUnlock(copy);
  } else if (copy) {
    // A copy that cannot be locked is freed here, so the caller gets either a filled block or
    // null.
    GlobalFree(copy);
    copy = nullptr;
  }
  GlobalUnlock(block);
  return copy;
}

int16_t HugeCompare(const void* a, const void* b, uint32_t length) {
  // In pieces of 64 KB, the largest a single comparison could take.
  const auto* pa = static_cast<const uint8_t*>(a);
  const auto* pb = static_cast<const uint8_t*>(b);
  for (uint32_t done = 0; done < length;) {
    const uint32_t piece = length - done < 0x10000u ? length - done : 0x10000u;
    // Bytes compare as unsigned and the first differing piece decides. A length of 0x18000 is
    // compared as 0x10000 bytes, then 0x8000; length 0 gives 0.
    const int c = std::memcmp(pa + done, pb + done, piece);
    if (c != 0) return c < 0 ? -1 : 1;
    done += piece;
  }
  return 0;
}

int16_t GlobalCompare(HGLOBAL a, HGLOBAL b) {
  const DWORD sa = GlobalSize(a), sb = GlobalSize(b);
  const void* pa = GlobalLock(a);
  const void* pb = GlobalLock(b);
  int16_t c = 0;
  // Only the common prefix is compared. With sizes 10 and 12 and ten equal bytes c stays 0, and
  // the size test below turns it into -1. The sizes alone also decide when either block cannot be
  // locked.
  if (pa && pb) c = HugeCompare(pa, pb, sa < sb ? sa : sb);
  if (pa) GlobalUnlock(a);
  if (pb) GlobalUnlock(b);
  if (c == 0 && sa != sb) c = sa < sb ? -1 : 1;
  return c;
}

void HugeCopy(void* dst, const void* src, uint32_t length) {
  hmemcpy(dst, src, static_cast<LONG>(length));
}

// ---- Windows and dialog items ---------------------------------------------------------

void ClientToScreenPoints(HWND window, POINT* points, uint16_t count) {
  // A null window stands for the screen in MapWindowPoints; the points are converted in place.
  MapWindowPoints(window, nullptr, points, count);
}

void ScreenToClientPoints(HWND window, POINT* points, uint16_t count) {
  MapWindowPoints(nullptr, window, points, count);
}

void MapPointsBetween(HWND from, HWND to, POINT* points, uint16_t count) {
  MapWindowPoints(from, to, points, count);
}

void CenterWindow(HWND window, HWND over) {
  const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT centre = screen;
  for (HWND w = over; w; w = GetParent(w)) {
    RECT r;
    // A hidden or minimized window, or one without a rectangle, is passed over and the search goes
    // on with its parent.
    if (!IsWindowVisible(w) || IsIconic(w) || !GetWindowRect(w, &r)) continue;
    // Strict comparisons: a window that only touches a screen edge from outside does not count as
    // lying on it.
    if (r.right > screen.left && r.left < screen.right && r.bottom > screen.top &&
        r.top < screen.bottom) {
      centre = r;
      break;
    }
  }
  RECT own;
  GetWindowRect(window, &own);
  const int width = own.right - own.left, height = own.bottom - own.top;
  // For a centre window from 100 to 500 and a width of 200 this gives (100 + 500 - 200) / 2 = 200,
  // leaving 100 on either side.
  int x = (centre.left + centre.right - width) / 2;
  int y = (centre.top + centre.bottom - height) / 2;
  // Kept on the screen: the right and bottom edges first, so that a window larger than
  // the screen keeps its top left corner on it.
  if (x + width > screen.right) x = screen.right - width;
  if (y + height > screen.bottom) y = screen.bottom - height;
  if (x < screen.left) x = screen.left;
  if (y < screen.top) y = screen.top;
  POINT at = {x, y};
  // SetWindowPos takes a child's position in its parent's client coordinates, while a top-level
  // window's is in screen coordinates, so only a child's point is converted.
  if ((GetWindowLong(window, GWL_STYLE) & WS_CHILD) && GetParent(window))
    ScreenToClient(GetParent(window), &at);
  SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void DrawDisabledText(HDC dc, const RECT* r, COLORREF colour, const char* text) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, r, brush);
  DeleteObject(brush);
  // The window system always has a grey text colour, so the text is drawn in it.
  const COLORREF oldColour = SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  // DrawText takes a rectangle it may change, so it gets a copy and the caller's stays as it was.
  RECT box = *r;
  DrawText(dc, text, -1, &box, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  SetBkMode(dc, oldMode);
  SetTextColor(dc, oldColour);
}

// "Save && E&xit" followed by a tab and "F3" becomes "Save & Exit", length 11. A lone '&' at the
// end is dropped too. With size 0 or less dst is not touched, not even with a NUL.
int16_t StripMenuText(char* dst, const char* src, int size) {
  if (size <= 0) return 0;
  int n = 0;
  for (const char* p = src; *p && *p != '\t' && n < size - 1; ++p) {
    if (*p == '&') {
      if (p[1] != '&') continue;
      ++p;  // "&&" stands for one '&'
    }
    dst[n++] = *p;
  }
  dst[n] = 0;
  return static_cast<int16_t>(n);
}

void ShowBitmapAtOrigin(HBITMAP bitmap) {
  BITMAP info{};
  if (!bitmap || GetObject(reinterpret_cast<HGDIOBJ>(bitmap), sizeof info, &info) == 0) return;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP old = SelectObject(memory, bitmap);
  BitBlt(screen, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
  // The bitmap must leave the memory context before that is deleted; it remains the caller's to
  // free.
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

int32_t GetDlgItemLong(HWND dlg, int id, int16_t* valid, bool isSigned) {
  // Room for 12 characters, one more than allowed: a longer entry shows up as n = 12 and is
  // refused instead of being cut to a wrong number. The longest valid one, "-2147483648", has 11.
  char text[13] = {};
  const int n = GetDlgItemText(dlg, id, text, sizeof text);
  if (valid) *valid = 0;
  if (n == 0 || n > 11) return 0;
  char* end = nullptr;
  errno = 0;
  const long long v = isSigned ? std::strtoll(text, &end, 10)
                               : static_cast<long long>(std::strtoull(text, &end, 10));
  // The whole text must be the number, so "12a" is refused. The minus sign needs its own test
  // because strtoull accepts it and wraps the value.
  if (end == text || *end != 0 || errno != 0 || (!isSigned && text[0] == '-')) return 0;
  // Eleven digits can exceed 32 bits without setting errno, hence the separate range check.
  if (isSigned ? (v < INT32_MIN || v > INT32_MAX)
               : (v < 0 || v > static_cast<long long>(UINT32_MAX)))
    return 0;
  if (valid) *valid = 1;
  // Unsigned values above INT32_MAX come back negative: 4294967295 is returned as -1, which
  // SetDlgItemLong with isSigned false writes as 4294967295 again.
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

void SetDlgItemLong(HWND dlg, int id, int32_t value, bool isSigned) {
  char text[16];
  if (isSigned)
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
  else
    std::snprintf(text, sizeof text, "%lu",
                  static_cast<unsigned long>(static_cast<uint32_t>(value)));
  SetDlgItemText(dlg, id, text);
}

// ---- Services -------------------------------------------------------------------------

int16_t TestRegionLocking(const char* directory) {
  std::string dir = directory ? directory : "";
  // A directory such as "C:" gets no backslash, which keeps it the current directory of that drive
  // rather than its root.
  if (!dir.empty() && dir.back() != '\\' && dir.back() != ':' && dir.back() != '/') dir += '\\';
  // A new name each time, made exclusively: an existing file is never touched.
  int16_t handle = -1;
  std::string path;
  uint16_t rc = DOSERR_EXISTS;
  const uint16_t start = static_cast<uint16_t>(DosTimeHundredths());
  // Up to 64 consecutive names are tried, starting from the clock; the number wraps from FFFF to
  // 0000. Only "exists" leads to another try, and another error ends the loop at once.
  for (uint16_t i = 0; i < 64 && rc == DOSERR_EXISTS; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "~LCK%04X.TMP", static_cast<uint16_t>(start + i));
    path = dir + name;
    rc = DosCreateNewFile(path.c_str(), &handle);
  }
  if (rc != 0) return DB_CREATE;
  int16_t result = 0;
  rc = DosLockRegion(handle, 0, 1);
  if (rc == 0)
    DosUnlockRegion(handle, 0, 1);
  else
    result = rc == 1 ? -1 : DB_DOS;
  // Reached whether or not the lock worked, so the scratch file is closed and then deleted in both
  // cases.
  DosCloseFile(handle);
  DosDeleteFile(path.c_str());
  return result;
}

namespace {

constexpr uint16_t kHelpFailedId = 33276;

std::string ProgramDirectoryPath() {
  // The directory is looked up on first need; later calls find it filled.
  if (ProgramDirectory().empty()) FindProgramDirectory();
  return ProgramDirectory();
}

int16_t Help(UINT command, DWORD_PTR data) {
  const std::string file = ProgramDirectoryPath() + "MARDELLO.HLP";
  const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  // The help file's drive is made current for the start: 'C' gives 2. A path without a drive
  // letter leaves the drive alone. Drive and error mode are put back before the failure box
  // appears.
  const uint16_t savedDrive = Int21GetDrive();
  if (file.size() > 1 && file[1] == ':')
    Int21SetDrive(static_cast<uint16_t>(WinUpperChar(file[0]) - 'A'));
  const BOOL shown = WinHelp(DbHost().mainWindow, file.c_str(), command, data);
  Int21SetDrive(savedDrive);
  SetErrorMode(mode);
  if (!shown) DbMessageBox(kHelpFailedId, MB_ICONHAND);
  return shown ? 1 : 0;
}

// The program's part of a command line (quoted or up to the first blank) and the rest.
void SplitProgram(const char* line, std::string* program, std::string* rest) {
  // For "C:\A B\X.EXE" in quotes followed by /s, program is the path without quotes and rest is "
  // /s", keeping its blank so that it can be appended to another program name. Without a closing
  // quote the program runs to the end and rest is empty.
  const char* p = line;
  while (*p == ' ') ++p;
  const char* start = p;
  if (*p == '"') {
    start = ++p;
    while (*p && *p != '"') ++p;
    *program = std::string(start, p);
    if (*p) ++p;
  } else {
    while (*p && *p != ' ') ++p;
    *program = std::string(start, p);
  }
  *rest = p;
}

// Runs a command line between BusyHook(0) and IdleHook, as the host expects around a start.
UINT Exec(const std::string& line) {
  BusyHook(0);
  const UINT rc = WinExec(line.c_str(), SW_SHOWNORMAL);
  // Called for a failed start as well, so each BusyHook(0) here has its IdleHook.
  IdleHook();
  return rc;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

int16_t ShowHelp() { return Help(HELP_CONTENTS, 0); }
int16_t ShowHelpTopic(uint32_t context) { return Help(HELP_CONTEXT, context); }

HINSTANCE LoadCompanionLibrary(uint16_t number) {
  static const char* const kLibraries[] = {"KVRDLG02.DLL", "KVRICN05.DLL"};
  // An unknown number answers 2, a failure value below 32, without loading or reporting anything.
  if (number < 1 || number > sizeof kLibraries / sizeof kLibraries[0])
    return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(2));
  const std::string name = kLibraries[number - 1];
  HINSTANCE lib = LoadLibrary((ProgramDirectoryPath() + name).c_str());
  // Each further place is tried only while the result is below 32, and the error is reported once,
  // after the last. The value returned is that of the last attempt.
  if (reinterpret_cast<uintptr_t>(lib) < 32) {
    char dir[145] = {};
    GetCfgString(9600, 9602, "", dir, sizeof dir);
    if (dir[0]) {
      std::string path = dir;
      if (path.back() != '\\' && path.back() != '/') path += '\\';
      lib = LoadLibrary((path + name).c_str());
    }
  }
  if (reinterpret_cast<uintptr_t>(lib) < 32) lib = LoadLibrary(name.c_str());
  if (reinterpret_cast<uintptr_t>(lib) < 32) ReportHostError(DB_ERR_NO_LIBRARY, number);
  return lib;
}

uint16_t StartCompanionProgram(uint16_t number) {
  // Numbers outside the range answer 0 without a report.
  if (number < 1630 || number > 1637) return 0;
  // 1630 gives key 9601; 1631 starts the second run at 9610, so 1633 gives 9612 and 1637 gives
  // 9616.
  const uint16_t key = number == 1630 ? 9601 : static_cast<uint16_t>(9610 + (number - 1631));
  char line[256] = {};
  GetCfgString(9600, key, "", line, sizeof line);
  // The command line is split into the program and its arguments and started without a
  // shell, so that nothing in the setting is run as a shell command.
  UINT rc = Exec(line);
  // The second attempt turns D:\T\X.EXE /a into "X.EXE" /a, leaving WinExec to search its usual
  // directories. It is skipped for an empty setting, and for a program without a directory, where
  // it would only repeat the first.
  if (rc < 33 && line[0]) {
    std::string program, rest;
    SplitProgram(line, &program, &rest);
    const std::string name = FileNamePartDbcs(program.c_str());
    if (!name.empty() && name != program) rc = Exec(Quoted(name) + rest);
  }
  if (rc < 33) ReportHostError(DB_ERR_NO_PROGRAM, number);
  return static_cast<uint16_t>(rc);
}

uint16_t StartTutorial() {
  // The quotes keep a program directory with blanks in one piece. A failure is only returned, not
  // reported.
  return static_cast<uint16_t>(Exec(Quoted(ProgramDirectoryPath() + "TUTORIAL\\TUTORIAL.EXE")));
}

int16_t TableHasPlainOptions(TableHandle* handle) {
  uint16_t value = 0;
  const int16_t rc = DbGetTableOptions(handle, 1, &value);
  // An error other than DB_NO_ENTRY answers 0, the same as an option value different from 1.
  return rc == DB_NO_ENTRY || (rc == 0 && value == 1) ? 1 : 0;
}
