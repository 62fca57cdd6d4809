// The icon bar ("Glinttray"): the program's side of the maker's icon manager KVRICN05.
//
// The manager draws the bar of command buttons and docks it to a side of the main frame or
// floats it; the program loads it, hands it memory procedures and a notification procedure
// (maker/iconmgr.h), lays the frame's MDI client out around the bar and above the status
// bar, and turns a pressed button into the menu command it stands for. The bar's icon set,
// position, size and hover help are kept in [Glinttray] of TALWIEW.INI:
//
//   IconSet          set name (default "Default")        read at start, written at the end
//   HoverHelp        "1" or "0" (default on)             read at start, written at the end
//   IconBarPosition  the dock position (empty: 0, top)   read on the manager's request
//   IconSize         2 normal, 3 large (else 2)          read on the manager's request
//   IconRect         l,t,r,b of a floating bar           read on the manager's request
//   IconBarRect      l,t,r,b of the bar                  written at the end; read when
//                                                        IconRect is missing
//
// Without the library or its manager window the program runs without icon bar and says
// nothing; the frame's layout then only leaves room for the status bar.
#pragma once

#include <cstdint>

#include "afxwin.h"

class CIconBar {
 public:
  CIconBar() = default;
  ~CIconBar();
  CIconBar(const CIconBar&) = delete;
  CIconBar& operator=(const CIconBar&) = delete;

  HWND m_hwndOwner = nullptr;      // the main frame
  HWND m_hwndClient = nullptr;     // its MDI client, laid out by the bar code
  HINSTANCE m_hLibrary = nullptr;  // KVRICN05; nullptr when not loaded
  HWND m_hwndManager = nullptr;    // the manager window, nullptr when none
  uint8_t m_iconSize = 0;          // 2 normal icons, 3 large; 0 before the first load
  DWORD m_bar = 0;                 // low word the bar id, high word the bar window; 0: none
  uint8_t m_flags = 0;             // bit 0: the program itself lays the bar out
  uint16_t m_currentSet = 0;       // the current set's index in the last list read
  char* m_profile = nullptr;       // TALWIEW.INI, from Attach until the settings are saved

  // Loads the library from korvane.ini [Icon Palette] "Program Path" (the program
  // directory when empty), creates the manager window for owner and sets it up with the
  // callbacks, the icon table and the icon directory. FALSE, without a message, when the
  // library or the window cannot be had.
  BOOL Attach(HWND owner, LPCSTR profileName);
  // Creates the bar and restores its icon set and hover help. FALSE without a bar.
  BOOL LoadIconSet();
  // Frees the library (the main frame is gone).
  void Detach();
  // The customise dialog of the bar, the main frame disabled meanwhile; FALSE without bar.
  BOOL Customize();
  // hide TRUE hides a shown bar; FALSE shows it.
  void Show(BOOL hide);
  BOOL IsShown() const;
  // Has the bar show command showId in place of its button for findId; FALSE when it has
  // none.
  BOOL SwapButton(UINT findId, UINT showId);
  // The frame's size changed: the manager lays the bar out, then the program the client.
  void Reposition();
  // Lays out the MDI client around the bar and above the status bar.
  void Layout();
  // Up to *count (in) set names into names; *count (out) the number read. Answers the
  // reselection of the current set, 0 without manager or current set.
  LRESULT GetIconSetNames(CString* names, int* count);
  // Shows the set name on the bar.
  BOOL SelectIconSet(LPCSTR name);
  // A pressed button's command: the two the bar handles itself (next icon set,
  // customise), any other is posted to the main frame as WM_COMMAND.
  void ExecuteCommand(UINT command);
  // The notification from the manager (maker/iconmgr.h IMN_*).
  LRESULT OnNotify(HWND sender, HWND barWindow, WORD barId, WORD code, LPARAM value, RECT* rect);

  HWND BarWindow() const { return WinHwnd(HIWORD(m_bar)); }
  WORD BarId() const { return LOWORD(m_bar); }

 private:
  LRESULT ToBar(UINT msg, LPARAM lParam = 0) const;
  LRESULT ToManager(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
  LRESULT LoadIconLibrary(int size);
  void SaveIconBarSettings();
  CString Profile(LPCSTR key, LPCSTR def) const;
  void FreeProfile();
};
