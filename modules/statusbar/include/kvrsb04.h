// The status bar library libkvrsb04.so: status bars for the windows of its callers.
//
// A caller creates a status area (a child window of one of its own windows), fills it with
// status objects (texts, pictures, push buttons, buttons with a popup list, groups of
// objects) and places it. From then on the library paints the area and handles the mouse;
// it asks the caller for the current contents and reports clicks through the callback
// table the caller handed over with the area.
//
// Ids: areas and objects share one 32-bit id space; a new id is the smallest positive
// number not in use, and a deleted area's or object's id is given out again.
//
// Results: 1 for done and 0 for an id that is not found, unless an export says otherwise.
// No export shows a message. Everything runs on the caller's message thread.
//
// Callers bind the exports by ordinal (the ordinal is given with each one); the names are
// exported as well.
#pragma once

#include <cstdint>

#include "windows.h"

#define KVRSB04_API extern "C" __attribute__((visibility("default")))

// ---- Objects ----
// Object flags (the flags argument of CREATEOBJECT).
inline constexpr WORD SBO_TEXT = 0x0001;         // painted from callback 0
inline constexpr WORD SBO_GRAPHIC = 0x0002;      // painted with the bitmap from callback 1
inline constexpr WORD SBO_POPUP = 0x0004;        // a button that opens a popup list
inline constexpr WORD SBO_LEFTBUTTON = 0x0008;   // pressed and activated with the left button
inline constexpr WORD SBO_FILL = 0x0010;         // takes the room the objects behind it leave
inline constexpr WORD SBO_GROUP = 0x0020;        // holds child objects inside its width
inline constexpr WORD SBO_CENTER = 0x0080;       // text centred
inline constexpr WORD SBO_RIGHT = 0x0100;        // text right-aligned (unless centred)
inline constexpr WORD SBO_RIGHTBUTTON = 0x1000;  // pressed and activated with the right button
inline constexpr WORD SBO_DBLCLK = 0x2000;       // a double click calls callback 3
inline constexpr WORD SBO_REPEAT = 0x4000;       // activation repeats while held
inline constexpr WORD SBO_INGROUP = 0x8000;      // set by the library on objects of a group
inline constexpr WORD SBO_BUTTONKIND = 0x3008;   // left button, right button, double click

// Style words of texts (callback 0 and SETOBJECTTEXT). A style of exactly 0 or exactly
// SBS_ALERT takes the alignment from the object's flags.
inline constexpr WORD SBS_CENTER = 0x0080;
inline constexpr WORD SBS_RIGHT = 0x0100;
inline constexpr WORD SBS_ALERT = 0x0400;  // red on colour displays, gray on monochrome ones
inline constexpr WORD SBS_KEEPLAST = 0x0800;  // callback 0 only: an empty buffer shows the last text

// The private message a popup list posts to its status window when it closes: wParam the
// chosen index (-1 for none), lParam the chosen item's text.
#define SBM_POPUPDONE (WM_USER + 1)

// ---- Callbacks ----
// The caller's table: nine entries, each a procedure (nullptr: none) and a data pointer that
// is passed back as the last argument of every call of that entry. The library keeps a
// pointer to the table, which must live as long as the area.
//
// The table's size is given to CREATESTATUSAREA in the units of the original layout, eight
// bytes per entry (kStatusCallbackSlotBytes): entry i is used only if i is less than the
// size divided by 8, so the full table is 72 and a table of 40 offers entries 0 to 4.
struct StatusCallbackEntry {
  FARPROC proc;
  void* data;
};
struct StatusCallbackTable {
  StatusCallbackEntry entry[9];
};
inline constexpr WORD kStatusCallbackSlotBytes = 8;
inline constexpr WORD kStatusCallbackTableBytes = 9 * kStatusCallbackSlotBytes;

// Entry 0, object text: at each painting of a text object. The caller leaves at most 127
// characters and a NUL in the 128-byte buffer and answers the style word.
using StatusTextProc = WORD (*)(DWORD objectId, LPSTR buffer, void* data);
// Entry 1, object bitmap: at each painting of a graphic object. The library draws the
// bitmap and deletes it; nullptr clears the object.
using StatusBitmapProc = HBITMAP (*)(DWORD objectId, void* data);
// Entries 2 (button activated), 3 (double click) and 8 (right button).
using StatusObjectProc = void (*)(DWORD objectId, void* data);
// Entry 4, popup item count: when a popup list opens; stores the current index. 0 opens
// no list.
using StatusPopupCountProc = int16_t (*)(DWORD objectId, int16_t* current, void* data);
// Entry 5, popup item text, for each index from 0 to count - 1, into a 256-byte buffer:
// nonzero adds the item, 0 skips the index.
using StatusPopupTextProc = int16_t (*)(DWORD objectId, int16_t index, LPSTR buffer, void* data);
// Entry 6, popup item chosen: every time a popup list closes (index -1 and an empty text
// for none).
using StatusPopupChosenProc = void (*)(DWORD objectId, int16_t index, LPCSTR text, void* data);
// Entry 7, hit test: for every hit-test message of the status window, given the default
// answer; its answer is the window's.
using StatusHitTestProc = LRESULT (*)(LRESULT defaultResult, HWND hwnd, UINT msg, WPARAM wParam,
                                      LPARAM lParam, void* data);

enum : int {
  kStatusCbText = 0,
  kStatusCbBitmap = 1,
  kStatusCbActivate = 2,
  kStatusCbDoubleClick = 3,
  kStatusCbPopupCount = 4,
  kStatusCbPopupText = 5,
  kStatusCbPopupChosen = 6,
  kStatusCbHitTest = 7,
  kStatusCbRightButton = 8,
};

// ---- WHEREIS ----
// Where an area or one of its objects lies. All words are 16-bit.
struct StatusWhereIsQuery {
  WORD areaId;    // taken as a signed value
  WORD unused1;
  WORD unused2;
  WORD objectId;  // 0: none
  WORD index;     // 1-based index in the area's top-level list; 0: none
};
struct StatusWhereIsAnswer {
  WORD left;
  WORD top;
  WORD right;
  WORD bottom;
  WORD window;  // the status window (WinHandleWord)
};
struct StatusWhereIsRequest {
  WORD version;  // kStatusWhereIsVersion
  WORD count;    // at least 1
  StatusWhereIsQuery* query;
  StatusWhereIsAnswer* answer;
};
inline constexpr WORD kStatusWhereIsVersion = 0x0600;
// WHEREIS results.
enum : int16_t {
  kWhereIsOk = 0,
  kWhereIsNoRequest = 1,
  kWhereIsNoCount = 2,
  kWhereIsBadVersion = 3,
  kWhereIsNoArea = 20,
  kWhereIsNoObject = 21,
  kWhereIsNoIndex = 22,
};

// ---- Exports ----
// 1: deletes the status font; 1.
KVRSB04_API int16_t WEP(int16_t exitCode);
// 2: a new area for owner, with its status window (hidden and unplaced until SETSTATUSAREA
// and SHOWSTATUSAREA). Answers its id, 0 when memory is short or the window cannot be made.
KVRSB04_API DWORD CREATESTATUSAREA(WORD reserved, HWND owner, WORD tableSize, StatusCallbackTable* table);
// 3: moves and sizes the status window to x, y, width and the bar height (height is not
// read) without changing its z-order, and records the four values.
KVRSB04_API int16_t SETSTATUSAREA(DWORD areaId, int16_t x, int16_t y, int16_t width, int16_t height);
// 4: shows, enables and updates the status window.
KVRSB04_API int16_t SHOWSTATUSAREA(DWORD areaId);
// 5: closes the area's open popup list (callback 6 with -1), deletes its objects (their ids
// and last texts are released), the area and its window.
KVRSB04_API int16_t DESTROYSTATUSAREA(DWORD areaId);
// 6: the values recorded by SETSTATUSAREA (all 0 before the first).
KVRSB04_API int16_t GETSTATUSAREA(DWORD areaId, int16_t* x, int16_t* y, int16_t* width, int16_t* height);
// 7: invalidates the whole status window (with erasing); a nonzero flag updates it at once.
KVRSB04_API int16_t INVALIDATESTATUSAREA(DWORD areaId, int16_t update);
// 8: the width of text in the status font plus 5.
KVRSB04_API int16_t GETSTATUSSTRINGWIDTH(DWORD reserved, LPCSTR text);
// 9: records the state and sets the mouse cursor: 1 arrow, 3 cross, else the hourglass.
KVRSB04_API int16_t SETSTATUSCURSORSTATE(DWORD areaId, int16_t state);
// 10: the bar height (text height + 4 + twice the border height); always 1.
KVRSB04_API int16_t GETSTATUSBARHEIGHT(DWORD reserved, int16_t* height);
// 11: a new object in the area, inside the group groupId (0: top level), behind the object
// after (0 or not found: first of its list). Answers its id; 0 when the area or the group is
// not found or memory is short.
KVRSB04_API DWORD CREATEOBJECT(DWORD areaId, DWORD groupId, DWORD after, int16_t width, WORD flags);
// 12: invalidates the object's rectangle without erasing; a nonzero flag updates at once.
KVRSB04_API int16_t INVALIDATEOBJECT(DWORD objectId, int16_t update);
// 13: shows a new text at once with the style; nothing is drawn when it equals the last
// text. 1 in both cases.
KVRSB04_API int16_t SETOBJECTTEXT(DWORD objectId, LPCSTR text, WORD style);
// 14: deletes the object (a group with its children), closes any open popup list of its
// area, lays the area out again and repaints it.
KVRSB04_API int16_t STATUSDELETEOBJECT(DWORD objectId);
// 15: sets the object's state (0 disables a button) and invalidates it without erasing.
KVRSB04_API int16_t SETOBJECTSTATE(DWORD objectId, int16_t state);
// 16: redraws the object's frame and draws the bitmap centred at once, then deletes the
// bitmap; nullptr clears the object.
KVRSB04_API int16_t SETOBJECTGRAPHIC(DWORD objectId, WORD reserved, HBITMAP bitmap);
// 17: hides and disables the status window.
KVRSB04_API int16_t HIDESTATUSAREA(DWORD areaId);
// 18: no effect; 0.
KVRSB04_API int16_t INITTERMDLL(WORD a, WORD b, WORD c, WORD d);
// 19 and 20: activate a left or right button as a click would. 1 for every known object,
// also when nothing happens.
KVRSB04_API int16_t ACTIVATEBUTTON(DWORD objectId);
KVRSB04_API int16_t ACTIVATEBUTTONRIGHT(DWORD objectId);
// 21: where an area or object lies; a WHEREIS result.
KVRSB04_API int16_t WHEREIS(DWORD reserved, StatusWhereIsRequest* request);
// 22-25: the window procedures of the status window, its creation procedure, the popup
// window and the list box of an open popup list.
KVRSB04_API LRESULT STATUSWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
KVRSB04_API LRESULT STATUSTEMPWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
KVRSB04_API LRESULT STATUSPOPUPPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
KVRSB04_API LRESULT STATUSPOPUPLISTPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The exports' types, for callers that bind them by ordinal.
using PFN_CREATESTATUSAREA = decltype(&CREATESTATUSAREA);
using PFN_SETSTATUSAREA = decltype(&SETSTATUSAREA);
using PFN_SHOWSTATUSAREA = decltype(&SHOWSTATUSAREA);
using PFN_DESTROYSTATUSAREA = decltype(&DESTROYSTATUSAREA);
using PFN_GETSTATUSAREA = decltype(&GETSTATUSAREA);
using PFN_INVALIDATESTATUSAREA = decltype(&INVALIDATESTATUSAREA);
using PFN_GETSTATUSSTRINGWIDTH = decltype(&GETSTATUSSTRINGWIDTH);
using PFN_SETSTATUSCURSORSTATE = decltype(&SETSTATUSCURSORSTATE);
using PFN_GETSTATUSBARHEIGHT = decltype(&GETSTATUSBARHEIGHT);
using PFN_CREATEOBJECT = decltype(&CREATEOBJECT);
using PFN_INVALIDATEOBJECT = decltype(&INVALIDATEOBJECT);
using PFN_SETOBJECTTEXT = decltype(&SETOBJECTTEXT);
using PFN_STATUSDELETEOBJECT = decltype(&STATUSDELETEOBJECT);
using PFN_SETOBJECTSTATE = decltype(&SETOBJECTSTATE);
using PFN_SETOBJECTGRAPHIC = decltype(&SETOBJECTGRAPHIC);
using PFN_HIDESTATUSAREA = decltype(&HIDESTATUSAREA);
using PFN_ACTIVATEBUTTON = decltype(&ACTIVATEBUTTON);
using PFN_ACTIVATEBUTTONRIGHT = decltype(&ACTIVATEBUTTONRIGHT);
using PFN_WHEREIS = decltype(&WHEREIS);
