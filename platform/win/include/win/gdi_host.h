// What the window system needs of the graphics layer: the screen image, DCs on parts of
// it, icons, and PNG snapshots. Not for the system's own code.
//
// The screen is one image of GdiScreenWidth() x GdiScreenHeight() pixels (default
// 1024 x 768; the setting BRISLE_SCREEN=WxH chooses another), 0x00RRGGBB per pixel. The
// window manager draws windows into it through DCs made here; a backend shows it.
#pragma once

#include "win/types.h"
#include "win/gdi.h"

int GdiScreenWidth();
int GdiScreenHeight();

// Makes a new, black screen of width x height (tests; the first use makes the default
// one). REQUIRES: no screen DC is alive.
void GdiResetScreen(int width, int height);

// The screen's pixels, row after row, *stride pixels apart (0x00RRGGBB). Valid until the
// next GdiResetScreen.
const uint32_t* GdiScreenPixels(int* stride);

// The smallest rectangle around everything drawn on the screen since the last call, in
// screen coordinates; FALSE (and an empty rectangle) when nothing was drawn.
BOOL GdiTakeScreenDamage(LPRECT damage);

// A DC whose device point (0, 0) is the screen point (originX, originY) and which draws
// only inside visible (screen coordinates; copied; NULL: the whole screen). Its state
// is the default one (MM_TEXT, black pen, white brush, system font, ...). Release it
// with GdiReleaseDC.
HDC GdiCreateScreenDC(int originX, int originY, HRGN visible);
// Moves a screen DC and replaces its visible region (as above), keeping its state.
void GdiSetScreenDCOrigin(HDC hdc, int originX, int originY, HRGN visible);
BOOL GdiReleaseDC(HDC hdc);

// A value the window system keeps with a DC (its window), NULL at first.
void GdiSetDCOwner(HDC hdc, HWND owner);
HWND GdiDCOwner(HDC hdc);

// The colour of a system colour index, for brushes given as (HBRUSH)(COLOR_x + 1).
void GdiSetSysColorSource(COLORREF (*source)(int index));

// Icons: made from a compiled-in WinIconResource (copied), drawn with DrawIcon.
HICON GdiCreateIcon(const WinIconResource* icon);
BOOL GdiDestroyIcon(HICON icon);
BOOL GdiIconSize(HICON icon, SIZE* size);

// Writes the screen rectangle r (NULL: the whole screen) to a PNG file (a Linux path).
BOOL GdiWriteScreenPng(const char* path, LPCRECT r);
// Writes a bitmap to a PNG file.
BOOL GdiWriteBitmapPng(HBITMAP bitmap, const char* path);

// The printer's page in device pixels (300 per inch; A4).
#define GDI_PRINTER_DPI 300
