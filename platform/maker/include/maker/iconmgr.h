// The protocol of the maker's icon manager library KVRICN05, as the program speaks it.
//
// The program loads the library, creates a manager window of class "MgrKVR05" and talks to
// it with window messages WM_USER + n. Messages marked "bar" go to the bar window with the
// bar id as wParam; the bar itself is a 32-bit value: the bar id in the low word and the bar
// window (WinHandleWord) in the high word. The manager calls back into the program through
// a table of seven procedures it is given first.
#pragma once

#include "windows.h"

// ---- Messages ----
enum : UINT {
  IM_REGISTER = WM_USER + 1,     // manager; lParam: IconManagerCallbacks*
  IM_ACTIVATE = WM_USER + 2,     // bar: bring the bar forward
  IM_SHOW = WM_USER + 3,         // bar: show it
  IM_HIDE = WM_USER + 4,         // bar: hide it
  IM_MOVE = WM_USER + 5,         // bar; lParam: POINT* (owner client coordinates when docked, screen when floating)
  IM_LOADICONS = WM_USER + 7,    // manager; wParam 1, lParam: icon library path; nonzero on success
  IM_LAYOUT = WM_USER + 8,       // manager: lay out the bars
  IM_ICONDIR = WM_USER + 9,      // manager; wParam 25, lParam: the icon directory
  IM_APPLYSET = WM_USER + 11,    // bar: show the selected icon set
  IM_CUSTOMIZE = WM_USER + 12,   // bar: the modal customise dialog; 1 when something changed
  IM_PRESSED = WM_USER + 14,     // manager or bar: the command of the button pressed last
  IM_HASBUTTON = WM_USER + 16,   // manager; wParam: command; nonzero when the bar shows it
  IM_SHOWCMD = WM_USER + 18,     // manager; wParam: command shown instead of the one found by IM_HASBUTTON
  IM_SETFIRST = WM_USER + 20,    // manager: start the list of icon sets
  IM_SETNEXT = WM_USER + 21,     // manager: the next set becomes current; 0 at the end
  IM_SETNAME = WM_USER + 22,     // manager: the current set's name (LPCSTR), 0 when none
  IM_SELECTSET = WM_USER + 23,   // manager; lParam: a set name; nonzero when found
  IM_BEGINLAYOUT = WM_USER + 26, // manager: the frame starts its layout
  IM_CREATEBAR = WM_USER + 30,   // manager; lParam: owner window; the bar, 0 on failure
  IM_SETRECT = WM_USER + 33,     // bar; lParam: RECT* (docked: its place; floating: its bounds)
  IM_TABLE = WM_USER + 39,       // manager; lParam: path of the icon table
  IM_STATE = WM_USER + 41,       // bar: IMS_* bits
  IM_FLOATRECT = WM_USER + 42,   // bar; lParam: RECT* filled; 0 when the bar has none yet
  IM_DOCKPOS = WM_USER + 43,     // bar: its IMP_* position (low byte)
  IM_ENABLE = WM_USER + 44,      // bar
  IM_DISABLE = WM_USER + 45,     // bar
  IM_HASSET = WM_USER + 53,      // bar: nonzero when it shows a set
  IM_SAVERECT = WM_USER + 62,    // bar; lParam: RECT* filled with the rectangle to remember
  IM_CELLSIZE = WM_USER + 64,    // manager; lParam: SIZE* filled with the icon cell size
  IM_LOADED = WM_USER + 66,      // bar: the program has finished loading it
  IM_SETUPDONE = WM_USER + 68,   // manager: end of set-up (the table is read here)
  IM_HOVERON = WM_USER + 78,     // manager
  IM_HOVEROFF = WM_USER + 79,    // manager
  IM_HOVERSTATE = WM_USER + 83,  // manager: nonzero while hover help is on
};

// IM_STATE bits.
enum : UINT {
  IMS_LEFT = 0x01,
  IMS_TOP = 0x02,
  IMS_RIGHT = 0x04,
  IMS_BOTTOM = 0x08,
  IMS_DOCKED = 0x10,
  IMS_VISIBLE = 0x20,
};

// IM_DOCKPOS values, as stored in [Glinttray] "IconBarPosition"; 0 (nothing stored) is the
// top edge.
enum : int { IMP_LEFT = 1, IMP_TOP = 2, IMP_RIGHT = 3, IMP_BOTTOM = 4, IMP_FLOATING = 5 };

// ---- Callbacks ----
// The seven procedures the program hands over with IM_REGISTER, in this order: the six
// memory procedures the manager keeps its tables in, and the notification.
using IconAllocProc = HGLOBAL (*)(DWORD size);
using IconReAllocProc = HGLOBAL (*)(HGLOBAL mem, DWORD size);
using IconLockProc = void* (*)(HGLOBAL mem);
using IconUnlockProc = BOOL (*)(HGLOBAL mem);
using IconSizeProc = DWORD (*)(HGLOBAL mem);
using IconFreeProc = BOOL (*)(HGLOBAL mem);
using IconNotifyProc = LRESULT (*)(HWND owner, HWND sender, HWND barWindow, WORD barId, WORD code, LPARAM value,
                                   RECT* rect);
struct IconManagerCallbacks {
  FARPROC proc[7];
};

// Notification codes.
enum : WORD {
  IMN_PRESSED = 2,      // a button was pressed; the sender answers IM_PRESSED
  IMN_LAYOUT = 4,       // the frame must be laid out again
  IMN_CLIENTRECT = 5,   // rect: the owner's client rectangle is wanted; 1
  IMN_ICONSIZE = 9,     // the icon size (2 normal, 3 large)
  IMN_LOADICONS = 10,   // value: the icon size to load
  IMN_FOCUS = 12,       // give the focus back to the owner
  IMN_SAVE = 15,        // save the settings
  IMN_STOREDRECT = 16,  // value: RECT* to fill with the remembered rectangle; 1 when there is one
  IMN_STOREDPOS = 17,   // the remembered position
  IMN_STOREDSIZE = 18,  // the remembered icon size
  IMN_ECHO = 19,        // answers value
  IMN_QUERY = 21,       // value: BYTE* the program's protocol level is written to
};
