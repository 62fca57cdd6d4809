// The bubble help library (libkvrbub01.so, module KVRBUB01): bubbles are small tool-tip
// windows shaped like a speech balloon, with a pointer at a point of a window, a drop
// shadow and word-wrapped text.
//
// A program registers each window that wants bubbles (an owner) with BUBBLEREGISTER, then
// asks for a bubble at a point of that window with BUBBLEHELP. The library sizes the
// bubble to its text at 4 : 3, places it beside the point (flipping it at the screen
// edges), keeps it above all windows without activating it, and passes mouse input on to
// the windows beneath it. BUBBLEEND hides and destroys it; BUBBLEUNREGISTER ends the
// registration.
//
// Programs load the library at run time (LoadLibrary("KVRBUB01.DLL")) and bind the
// exports by name or by the ordinals below; the window class "VqBubble" is registered
// when the library loads and unregistered by WEP when it unloads.
#pragma once

#include "win/gdi.h"
#include "win/types.h"
#include "win/user.h"

#define KVRBUB_API extern "C" __attribute__((visibility("default")))

// Placement flags of BUBBLEHELP (and of the registration, which keeps the flags of the
// bubble as placed: a flip at a screen edge changes them).
#define BUBBLE_LEFT 0x0001   // the bubble lies left of the point
#define BUBBLE_ABOVE 0x0002  // the bubble lies above the point

// Shapes. Any other value makes a bubble window that draws nothing.
#define BUBBLE_RECTANGLE 1
#define BUBBLE_ROUNDRECT 2
#define BUBBLE_ELLIPSE 3

// Results of BUBBLEREGISTER and BUBBLEHELP.
#define BUBBLE_NOT_REGISTERED 0
#define BUBBLE_DONE 1
#define BUBBLE_NO_MEMORY 3
#define BUBBLE_NO_DC 4
#define BUBBLE_NO_WINDOW 5

// Ordinal 1: unregisters the window class; 1.
KVRBUB_API int16_t WEP(int16_t exitType);
// Ordinal 2: removes the owner's registration and destroys its bubble: when the newest
// registration is the owner's, that one; otherwise every registration of the owner.
// 1, or 0 when nothing at all is registered.
KVRBUB_API int16_t BUBBLEUNREGISTER(HWND owner);
// Ordinal 3: adds a registration (yellow bubble RGB(255, 255, 128), black text, the DC's
// default font). A window registered twice has two registrations; calls use the newest.
// 1, or 3 when no memory is left.
KVRBUB_API int16_t BUBBLEREGISTER(HWND owner);
// Ordinal 4: hides the owner's bubble, repaints the windows beneath it, destroys it.
KVRBUB_API void BUBBLEEND(HWND owner);
// Ordinal 5: shows a bubble with text pointing at (x, y) of the owner's client area, on
// the side that placement asks for (BUBBLE_LEFT, BUBBLE_ABOVE), in the shape given. The
// cursor, when not NULL, is shown for the time of the call. Results: 1 shown (or an
// empty text: nothing to show), 0 owner not registered, 3 no memory, 4 no display
// context, 5 the bubble window could not be made.
KVRBUB_API int16_t BUBBLEHELP(HWND owner, LPCSTR text, WORD placement, int x, int y, WORD shape, HCURSOR cursor);
// Ordinal 6: the window procedure of class "VqBubble".
KVRBUB_API LRESULT BUBBLEWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Ordinal 7: the owner's bubble window, NULL when it has none (or is not registered).
KVRBUB_API HWND BUBBLEGETBUBBLEWINDOW(HWND owner);
// Ordinals 8-13: colours and font of the owner's bubbles. Setters answer 1, or 0 when the
// owner is not registered; getters answer 0 then.
KVRBUB_API int16_t BUBBLESETCOLOR(HWND owner, COLORREF color);
KVRBUB_API COLORREF BUBBLEGETCOLOR(HWND owner);
KVRBUB_API int16_t BUBBLESETTEXTCOLOR(HWND owner, COLORREF color);
KVRBUB_API COLORREF BUBBLEGETTEXTCOLOR(HWND owner);
KVRBUB_API int16_t BUBBLESETFONT(HWND owner, HFONT font);
KVRBUB_API HFONT BUBBLEGETFONT(HWND owner);
// Ordinals 14 and 15: enumeration procedures that let every window but the bubble (whose
// handle is the value) process its pending paint, with all its descendants; 1.
KVRBUB_API BOOL BUBBLE_ENUMCHILDWINDOWS(HWND hwnd, LPARAM bubble);
KVRBUB_API BOOL BUBBLE_ENUMWINDOWS(HWND hwnd, LPARAM bubble);
