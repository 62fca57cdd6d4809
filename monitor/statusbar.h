// The main window's status bar: the binding of the status bar library (loaded when the
// main frame is created, freed when it is destroyed), its area with seven objects, the
// texts the bar asks for through the callbacks, and the log switch that keeps the message
// area's history.
//
// The area, left to right:
//
//   | icon | message area (fills)     | Messages: n | Records: n |   clock   | chooser |
//     31     500, takes the room left   93            93           110         31
//
// The icon shows the activity picture while the database is accessed; the message area
// shows the latest status line and, as a popup list, the last 10 of them; the chooser's
// popup lists the icon sets of the icon bar and shows or hides the bar.
#pragma once

#include <cstdint>

#include "afxwin.h"

class CIconBar;

// The ids the library gave the area and its objects; all 0 while the library is not loaded.
struct StatusBarObjects {
  DWORD area = 0;
  DWORD icon = 0;
  DWORD message = 0;
  DWORD counters = 0;  // the group of the two counters
  DWORD messages = 0;
  DWORD records = 0;
  DWORD clock = 0;
  DWORD chooser = 0;
};

// Owns the binding: Create loads the library and builds the area; the destructor frees the
// library and the kept texts. The frame has one.
class CStatusBarLink {
 public:
  CStatusBarLink() = default;
  ~CStatusBarLink();
  CStatusBarLink(const CStatusBarLink&) = delete;
  CStatusBarLink& operator=(const CStatusBarLink&) = delete;

  // LoadStatusBarLibrary, and the status log's lines and the disk activity go to the bar
  // from now on. FALSE (after telling the user) when the library cannot be loaded.
  BOOL Create(HWND frame, HINSTANCE instance);

 private:
  bool m_handlers = false;  // this link installed the status log's handlers
};

// Loads the library from korvane.ini [Icon Palette] "Program Path" (the program directory
// when empty), binds its entries, creates the area at the bottom of frame with its seven
// objects and shows it. 0 (after a message box) when the library cannot be loaded or lacks
// an entry: the program runs without a status bar.
BOOL LoadStatusBarLibrary(HWND frame, HINSTANCE instance);
// Frees the library and every kept text; the ids become 0.
void UnloadStatusBarLibrary();
// Moves the area to the bottom of frame's client area, across its width.
void PositionStatusArea(HWND frame, DWORD area);
// Shows text with the text flags in one of the four text objects (the message area keeps
// its history while history mode is on). 1 for those objects, else 0 (also without the
// library).
int16_t SetStatusText(DWORD object, LPCSTR text, UINT flags);
// The icon object: state 0 shows the activity picture, anything else clears it. 1 for the
// icon object, else 0.
int16_t SetStatusIconState(DWORD object, int16_t state);
// The log switch: while on, LogStatus writes STATUS.LOG and the message area keeps a
// history of its last 10 texts. Off at start.
void SetStatusHistoryMode(BOOL on);
BOOL GetStatusHistoryMode();
// The ids, and the bar's height (0 without the library).
const StatusBarObjects& StatusBarIds();
int16_t StatusBarHeight();
// The icon bar whose sets the chooser lists (nullptr: none).
void SetStatusIconBar(CIconBar* iconBar);
// The callback table handed to the library (tests call its entries as the library does).
struct StatusCallbackTable;
const StatusCallbackTable& StatusBarCallbacks();
