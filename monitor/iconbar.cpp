/*
 * Runs the icon bar, which kvricn05.dll implements, by sending messages to a manager window and to
 * the bar. Attach loads the library and creates the manager, LoadIconSet then creates the bar and
 * applies the remembered set, and Layout shares the frame's client area among bar, MDI client and
 * status bar. In the other direction the manager calls Notify, which finds the CIconBar by its
 * owner window and hands over to OnNotify. Bit 0 of m_flags holds back layout requests while a bar
 * is being created or repositioned. Settings go to a private profile, which SaveIconBarSettings
 * and Detach both let go of.
 */
#include "monitor/iconbar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "maker/iconmgr.h"
#include "monitor/dialogslib.h"
#include "monitor/statusbar.h"

namespace {

constexpr const char kSection[] = "Glinttray";
constexpr UINT kNextIconSet = 32918;
constexpr UINT kCustomize = 32919;

// The bars attached, so that the manager's notification finds its own by the owner.
std::vector<CIconBar*>& Attached() {
  // The pointers are not owned. Detach erases its bar's entry and the destructor calls Detach, so
  // no entry outlives its object.
  static std::vector<CIconBar*> bars;
  return bars;
}

// Blocks are moveable, so a handle has to go through MemLock before its memory can be used. New
// bytes are zero, including those that MemReAlloc adds.
HGLOBAL MemAlloc(DWORD size) { return GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size); }
HGLOBAL MemReAlloc(HGLOBAL mem, DWORD size) { return GlobalReAlloc(mem, size, GMEM_MOVEABLE | GMEM_ZEROINIT); }
void* MemLock(HGLOBAL mem) { return GlobalLock(mem); }
BOOL MemUnlock(HGLOBAL mem) {
  // GlobalUnlock answers 0 when the last lock goes, which is no error, so its result is not passed
  // on.
  GlobalUnlock(mem);
  return 1;
}
DWORD MemSize(HGLOBAL mem) { return GlobalSize(mem); }
BOOL MemFree(HGLOBAL mem) {
  GlobalFree(mem);
  return 1;
}

LRESULT Notify(HWND owner, HWND sender, HWND barWindow, WORD barId, WORD code, LPARAM value, RECT* rect) {
  for (CIconBar* bar : Attached())
    if (bar->m_hwndOwner == owner) return bar->OnNotify(sender, barWindow, barId, code, value, rect);
  return 0;
}

template <typename F>
FARPROC Callable(F f) {
  return MakeProcInstance(reinterpret_cast<FARPROC>(f), AfxGetInstanceHandle());
}

// "l,t,r,b" into r; false unless all four are there.
bool ParseRect(const CString& text, RECT* r) {
  int v[4];
  char tail = 0;
  // The extra %c catches trailing characters: "1,2,3,4" converts 4 items, "1,2,3,4x" converts 5
  // and "1,2,3" only 3, so just the first is accepted. r is written only on success.
  if (sscanf(text, "%d,%d,%d,%d%c", &v[0], &v[1], &v[2], &v[3], &tail) != 4) return false;
  *r = RECT{v[0], v[1], v[2], v[3]};
  return true;
}

// The MDI client at r (in the frame's client area), without activation or Z-order change.
void PlaceClient(HWND client, RECT r, bool adjust) {
  if (adjust) CWnd::FromHandle(client)->CalcWindowRect(&r);
  SetWindowPos(client, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE | SWP_NOZORDER);
}

}  // namespace

CIconBar::~CIconBar() { Detach(); }

// Answers 0 while there is no bar, so callers can send without checking first. ToManager does the
// same for the manager window.
LRESULT CIconBar::ToBar(UINT msg, LPARAM lParam) const {
  return m_bar ? SendMessage(BarWindow(), msg, BarId(), lParam) : 0;
}

LRESULT CIconBar::ToManager(UINT msg, WPARAM wParam, LPARAM lParam) const {
  return m_hwndManager ? SendMessage(m_hwndManager, msg, wParam, lParam) : 0;
}

CString CIconBar::Profile(LPCSTR key, LPCSTR def) const {
  char value[120];
  // Once the profile name has been freed, each key reads as its default.
  if (!m_profile) return CString(def);
  GetPrivateProfileString(kSection, key, def, value, sizeof value, m_profile);
  return CString(value);
}

void CIconBar::FreeProfile() {
  delete[] m_profile;
  m_profile = nullptr;
}

BOOL CIconBar::Attach(HWND owner, LPCSTR profileName) {
  m_hwndManager = nullptr;
  m_bar = 0;
  m_flags = 0;
  m_hwndOwner = owner;
  FreeProfile();
  if (profileName) {
    m_profile = new char[strlen(profileName) + 1];
    strcpy(m_profile, profileName);
  }
  // Entered before the manager window exists, so notifications sent during its creation and setup
  // already find this bar. A second Attach does not enter it twice.
  if (std::find(Attached().begin(), Attached().end(), this) == Attached().end()) Attached().push_back(this);

  if (!m_hLibrary) {
    HINSTANCE lib = LoadLibrary(KorvaneLibraryDirectory("Icon Palette") + "kvricn05.dll");
    // Values up to 32 are error codes. They are kept out of m_hLibrary, so Detach frees only a
    // real handle.
    if (reinterpret_cast<uintptr_t>(lib) <= 32) return FALSE;
    m_hLibrary = lib;
  }
  m_hwndManager = CreateWindow("MgrKVR05", "", WS_POPUP, 0, 0, 0, 0, owner, nullptr, AfxGetInstanceHandle(), nullptr);
  if (!m_hwndManager) return FALSE;

  // Static, so the table is still valid after Attach returns. All bars share it, which is why
  // Notify has to look up the bar by owner.
  static IconManagerCallbacks callbacks{{Callable(&MemAlloc), Callable(&MemReAlloc), Callable(&MemLock),
                                         Callable(&MemUnlock), Callable(&MemSize), Callable(&MemFree),
                                         Callable(&Notify)}};
  const CString dir = ProgramDirectory();
  const CString table = dir + "qzmonicn.tbl";
  ToManager(IM_REGISTER, 0, reinterpret_cast<LPARAM>(&callbacks));
  ToManager(IM_TABLE, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(table)));
  ToManager(IM_ICONDIR, 25, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(dir)));
  ToManager(IM_SETUPDONE);
  return TRUE;
}

BOOL CIconBar::LoadIconSet() {
  if (!m_hwndManager) return FALSE;
  // A layout request arriving now would find m_bar still 0 and give the bar's room to the client.
  // The bit is cleared before the result is tested, so a failed creation does not leave layouts
  // blocked.
  m_flags |= 1;
  const LRESULT bar = ToManager(IM_CREATEBAR, 0, reinterpret_cast<LPARAM>(m_hwndOwner));
  m_flags &= static_cast<uint8_t>(~1);
  if (!bar) return FALSE;
  m_bar = static_cast<DWORD>(bar);
  const CString set = Profile("IconSet", "Default");
  if (ToManager(IM_SELECTSET, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(set)))) ToBar(IM_APPLYSET);
  ToBar(IM_SHOW);
  ToBar(IM_ACTIVATE);
  const CString hover = Profile("HoverHelp", "1");
  // Only a value starting with '0' turns hover help off; an empty one leaves it on.
  ToManager(hover.IsEmpty() || hover[0] != '0' ? IM_HOVERON : IM_HOVEROFF);
  ToBar(IM_LOADED);
  return TRUE;
}

void CIconBar::Detach() {
  // Can run twice, as when an explicit call is followed by the destructor: the entry is gone and
  // the handle is null by then. Nothing is saved here, so SaveIconBarSettings has to come before.
  std::erase(Attached(), this);
  if (m_hLibrary) FreeLibrary(m_hLibrary);
  m_hLibrary = nullptr;
  m_hwndManager = nullptr;
  m_bar = 0;
  FreeProfile();
}

BOOL CIconBar::Customize() {
  if (!m_bar) return FALSE;
  ExecuteCommand(kCustomize);
  return TRUE;
}

// The argument works against the name: TRUE hides the bar, FALSE shows it.
void CIconBar::Show(BOOL hide) {
  if (hide) {
    if (IsShown()) ToBar(IM_HIDE);
  } else {
    ToBar(IM_SHOW);
  }
}

BOOL CIconBar::IsShown() const { return m_bar && (ToBar(IM_STATE) & IMS_VISIBLE) != 0; }

BOOL CIconBar::SwapButton(UINT findId, UINT showId) {
  if (!m_hwndManager || !ToManager(IM_HASBUTTON, findId)) return FALSE;
  ToManager(IM_SHOWCMD, showId);
  return TRUE;
}

void CIconBar::Reposition() {
  if (m_hwndManager && m_bar) {
    // The bit stays set through Layout below, so a layout request raised by IM_LAYOUT does not run
    // Layout a second time.
    m_flags |= 1;
    ToManager(IM_LAYOUT);
  }
  // Without a bar the client still has to leave room for the status bar.
  Layout();
  m_flags &= static_cast<uint8_t>(~1);
}

void CIconBar::Layout() {
  if (!m_hwndOwner || IsIconic(m_hwndOwner) || !IsWindow(m_hwndClient)) return;
  RECT c;
  GetClientRect(m_hwndOwner, &c);
  // The status bar's height comes off first, so every rectangle below ends above it.
  const int W = c.right, H = c.bottom - StatusBarHeight();
  if (!m_hwndManager || !m_bar) {
    PlaceClient(m_hwndClient, RECT{0, 0, W, H}, false);
    return;
  }
  ToManager(IM_BEGINLAYOUT);
  SIZE cell{};
  ToManager(IM_CELLSIZE, 0, reinterpret_cast<LPARAM>(&cell));
  // With a 32 by 32 cell, W 640 and H 460, both are 34: a bar at the top takes 0,0,640,34 and
  // leaves the client 0,34,640,460, while one at the left takes 0,0,34,460. Top is the case when
  // no side bit is set.
  const int vertical = cell.cx + 2, horizontal = cell.cy + 2;
  const UINT state = static_cast<UINT>(ToBar(IM_STATE));
  if (!(state & IMS_VISIBLE)) {
    PlaceClient(m_hwndClient, RECT{0, 0, W, H}, false);
  } else if (state & IMS_DOCKED) {
    RECT bar{0, 0, W, horizontal}, client{0, horizontal, W, H};
    if (state & IMS_LEFT) {
      bar = RECT{0, 0, vertical, H};
      client = RECT{vertical, 0, W, H};
    } else if (state & IMS_RIGHT) {
      bar = RECT{W - vertical, 0, W, H};
      client = RECT{0, 0, W - vertical, H};
    } else if (state & IMS_BOTTOM) {
      bar = RECT{0, H - horizontal, W, H};
      client = RECT{0, 0, W, H - horizontal};
    }
    PlaceClient(m_hwndClient, client, true);
    ToBar(IM_SETRECT, reinterpret_cast<LPARAM>(&bar));
    POINT corner{bar.left, bar.top};
    ToBar(IM_MOVE, reinterpret_cast<LPARAM>(&corner));
    ToBar(IM_ACTIVATE);
  } else {
    PlaceClient(m_hwndClient, RECT{0, 0, W, H}, true);
    RECT floating{};
    // A nonzero answer leaves the bar where it is. Otherwise the returned corner is used only if
    // it lies on the screen and is not 0,0, which counts as no place yet. Unlike the docked
    // corner, this one is in screen coordinates.
    if (!ToBar(IM_FLOATRECT, reinterpret_cast<LPARAM>(&floating))) {
      // A first place: the top-left corner of the frame's client area on the screen.
      POINT at{floating.left, floating.top};
      const bool offScreen = at.x < 0 || at.y < 0 || at.x >= GetSystemMetrics(SM_CXSCREEN) ||
                             at.y >= GetSystemMetrics(SM_CYSCREEN) || (at.x == 0 && at.y == 0);
      if (offScreen) {
        at = POINT{0, 0};
        ClientToScreen(m_hwndOwner, &at);
      }
      RECT bounds{0, 0, 1024, 768};
      ToBar(IM_SETRECT, reinterpret_cast<LPARAM>(&bounds));
      ToBar(IM_MOVE, reinterpret_cast<LPARAM>(&at));
    }
  }
}

LRESULT CIconBar::GetIconSetNames(CString* names, int* count) {
  if (!m_hwndManager) return 0;
  // On entry *count is the room in names, on return the number stored.
  const int most = *count;
  *count = 0;
  m_currentSet = 0;
  const auto* current = reinterpret_cast<LPCSTR>(ToManager(IM_SETNAME));
  // The walk below moves the manager's selection, so the current name is copied first and selected
  // again at the end. With sets A, B, C and B current, m_currentSet becomes 1; it stays 0 if the
  // name is not met.
  const CString remembered = current ? current : "";
  ToManager(IM_SETFIRST);
  while (*count < most && ToManager(IM_SETNEXT)) {
    const auto* name = reinterpret_cast<LPCSTR>(ToManager(IM_SETNAME));
    if (!name) continue;
    if (remembered == name) m_currentSet = static_cast<uint16_t>(*count);
    names[*count] = name;
    ++*count;
  }
  if (remembered.IsEmpty()) return 0;
  return ToManager(IM_SELECTSET, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(remembered)));
}

BOOL CIconBar::SelectIconSet(LPCSTR name) {
  ToManager(IM_SELECTSET, 0, reinterpret_cast<LPARAM>(name));
  ToBar(IM_APPLYSET);
  return TRUE;
}

void CIconBar::ExecuteCommand(UINT command) {
  if (command == kNextIconSet) {
    if (ToBar(IM_HASSET)) {
      if (!ToManager(IM_SETNEXT)) ToManager(IM_SETNEXT);  // past the last: the first again
      ToBar(IM_APPLYSET);
    }
  } else if (command == kCustomize) {
    ToBar(IM_DISABLE);
    // The owner takes no input while customizing runs. It must be enabled again before SetFocus,
    // since a disabled window cannot take the focus.
    EnableWindow(m_hwndOwner, FALSE);
    const LRESULT changed = ToBar(IM_CUSTOMIZE);
    ToBar(IM_ENABLE);
    EnableWindow(m_hwndOwner, TRUE);
    SetActiveWindow(m_hwndOwner);
    SetFocus(m_hwndOwner);
    if (changed == 1) ToManager(IM_LAYOUT);
  } else if (const LRESULT pressed = ToManager(IM_PRESSED)) {
    // Posted rather than sent, so the command runs after the manager's notification has returned
    // and not inside it.
    PostMessage(m_hwndOwner, WM_COMMAND, static_cast<WPARAM>(pressed), 0);
  }
}

LRESULT CIconBar::LoadIconLibrary(int size) {
  if (size == m_iconSize) return 0;
  const uint8_t previous = m_iconSize;
  const bool large = size == 3;
  const char* name = large ? "TALWICNS.DLL" : "TALWICNV.DLL";
  // Set before loading, so an IMN_ICONSIZE request during the load gets the new size; a failure
  // puts the old one back. Any size other than 3 counts as 2.
  m_iconSize = large ? 3 : 2;
  const CString path = ProgramDirectory() + name;
  if (ToManager(IM_LOADICONS, 1, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(path)))) return 1;
  MessageBox(nullptr, large ? "Unable to load SVGA Icons Resource" : "Unable to load VGA Icons Resource", name,
             MB_OK | MB_ICONSTOP);
  m_iconSize = previous;
  return 0;
}

void CIconBar::SaveIconBarSettings() {
  if (!m_hwndManager) return;
  if (m_profile) {
    if (ToBar(IM_HASSET)) {
      if (const auto* set = reinterpret_cast<LPCSTR>(ToManager(IM_SETNAME)))
        WritePrivateProfileString(kSection, "IconSet", set, m_profile);
    }
    RECT r{};
    ToBar(IM_SAVERECT, reinterpret_cast<LPARAM>(&r));
    // Four numbers of at most 11 characters, three commas and the terminator need 48 bytes.
    char text[64];
    wsprintf(text, "%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
    WritePrivateProfileString(kSection, "IconBarRect", text, m_profile);
    wsprintf(text, "%d", static_cast<int>(LOBYTE(ToBar(IM_DOCKPOS))));
    WritePrivateProfileString(kSection, "IconBarPosition", text, m_profile);
    wsprintf(text, "%d", static_cast<int>(m_iconSize));
    WritePrivateProfileString(kSection, "IconSize", text, m_profile);
    WritePrivateProfileString(kSection, "HoverHelp", ToManager(IM_HOVERSTATE) ? "1" : "0", m_profile);
  }
  // The profile name is gone after this, so a second save writes nothing and stored values read as
  // defaults. Save only when no more settings are needed.
  FreeProfile();
}

LRESULT CIconBar::OnNotify(HWND sender, HWND barWindow, WORD barId, WORD code, LPARAM value, RECT* rect) {
  switch (code) {
    case IMN_PRESSED:
      if (const LRESULT command = SendMessage(sender, IM_PRESSED, barId, 0)) ExecuteCommand(static_cast<UINT>(command));
      return 0;
    case IMN_LAYOUT:
      if (!(m_flags & 1)) Layout();
      return 0;
    case IMN_CLIENTRECT: {
      if (!rect) return 0;
      GetClientRect(m_hwndOwner, rect);
      if (m_bar && barWindow == BarWindow() && barId == BarId()) {
        const int position = LOBYTE(ToBar(IM_DOCKPOS));
        // Only a bar docked left, right or bottom reaches the lower edge and must stop above the
        // status bar. With a client height of 480 and a status bar of 20, it gets 460; a bar at
        // the top or floating gets 480.
        if (position == IMP_LEFT || position == IMP_RIGHT || position == IMP_BOTTOM) rect->bottom -= StatusBarHeight();
      }
      return 1;
    }
    case IMN_ICONSIZE:
      return m_iconSize;
    case IMN_LOADICONS:
      return LoadIconLibrary(LOBYTE(value));
    case IMN_FOCUS:
      SetFocus(m_hwndOwner);
      return 1;
    case IMN_SAVE:
      SaveIconBarSettings();
      return 1;
    case IMN_STOREDRECT: {
      // The rectangle is written as "IconBarRect" and was read as "IconRect" only, so a
      // floating bar lost its place at every restart: the written key is read as well.
      RECT r{};
      if (!value) return 0;
      // "IconRect" wins when both keys are valid. If neither parses, the caller's rectangle is
      // left untouched and the answer is 0.
      if (!ParseRect(Profile("IconRect", ""), &r) && !ParseRect(Profile("IconBarRect", ""), &r)) return 0;
      *reinterpret_cast<RECT*>(value) = r;
      return 1;
    }
    case IMN_STOREDPOS:
      return m_profile ? static_cast<LRESULT>(GetPrivateProfileInt(kSection, "IconBarPosition", 0, m_profile)) : 0;
    case IMN_STOREDSIZE:
      // A missing profile, a missing key or any number but 3 gives 2, the same rule as in
      // LoadIconLibrary.
      return m_profile && GetPrivateProfileInt(kSection, "IconSize", 2, m_profile) == 3 ? 3 : 2;
    case IMN_ECHO:
      return value;
    case IMN_QUERY:
      if (value) *reinterpret_cast<BYTE*>(value) = 6;
      return 1;
    default:
      return 0;
  }
}
