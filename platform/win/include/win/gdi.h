// Graphics: device contexts, drawing objects, drawing, text and printing.
//
// Our own declarations of the graphics interface the system draws with, with the
// semantics of the 16-bit original:
//   - Coordinates are logical units mapped to device pixels by the DC's mapping mode
//     (Dx = (Lx - windowOrg.x) * viewportExt.x / windowExt.x + viewportOrg.x, rounded).
//   - Rectangles exclude their right and bottom edges; 1-pixel lines are drawn without
//     anti-aliasing and exclude their last point.
//   - Text is 8-bit ANSI (Windows-1252).
//   - Handles of every drawing object stay valid until DeleteObject; stock objects are
//     never deleted. Deleting an object selected into a DC is refused (FALSE).
// Devices: the screen (one image, see win/gdi_host.h), memory bitmaps (CreateCompatibleDC)
// and the printer, which writes a PDF file (see StartDoc).
#pragma once

#include "win/types.h"
#include "win/rect.h"

// ---- Stock objects (GetStockObject) ----
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16

// ---- Object types (GetObjectType) ----
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_MEMDC 10

// ---- Pens ----
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6

struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;  // x is the width; y is unused
  COLORREF lopnColor;
};
typedef LOGPEN* LPLOGPEN;

// ---- Brushes ----
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3

#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  intptr_t lbHatch;  // HS_* for BS_HATCHED, the HBITMAP for BS_PATTERN
};
typedef LOGBRUSH* LPLOGBRUSH;

// ---- Fonts ----
#define LF_FACESIZE 32

#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900

#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define SHIFTJIS_CHARSET 128
#define OEM_CHARSET 255

#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_CHARACTER_PRECIS 2
#define OUT_STROKE_PRECIS 3
#define OUT_TT_PRECIS 4
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define CLIP_STROKE_PRECIS 2
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2

#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50

// tmPitchAndFamily bits. TMPF_FIXED_PITCH set means a variable-pitch font.
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04
#define TMPF_DEVICE 0x08

struct LOGFONT {
  int lfHeight;  // < 0: character (em) height; > 0: cell height; 0: default; logical units
  int lfWidth;   // 0: the face's own proportions
  int lfEscapement;
  int lfOrientation;
  int lfWeight;  // FW_*
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];
};
typedef LOGFONT* LPLOGFONT;

struct TEXTMETRIC {
  int tmHeight;  // ascent + descent
  int tmAscent;
  int tmDescent;
  int tmInternalLeading;  // tmHeight - character height
  int tmExternalLeading;
  int tmAveCharWidth;
  int tmMaxCharWidth;
  int tmWeight;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
  int tmOverhang;
  int tmDigitizedAspectX;
  int tmDigitizedAspectY;
};
typedef TEXTMETRIC* LPTEXTMETRIC;

// ---- Bitmaps ----
struct BITMAP {
  int bmType;  // 0
  int bmWidth;
  int bmHeight;
  int bmWidthBytes;  // bytes per row, even (rows padded to 16 bits)
  BYTE bmPlanes;     // 1
  BYTE bmBitsPixel;  // 1 for monochrome bitmaps, 24 for colour ones
  void* bmBits;      // always NULL (GetBitmapBits copies the bits)
};
typedef BITMAP* LPBITMAP;

// A compiled-in bitmap resource (RT_BITMAP data points at one): rows of characters,
// each character a pixel whose colour is looked up in the palette (palette[i] is the
// colour of key[i]). Rows are top to bottom, each exactly width characters.
struct WinBitmapResource {
  int width;
  int height;
  const char* key;            // the characters used, e.g. ".#rg"
  const COLORREF* palette;    // one colour per character of key
  const char* const* rows;    // height rows of width characters
};

// A compiled-in icon: the same, plus two characters with a meaning of their own:
// ' ' leaves the screen as it is (transparent), '~' inverts it. Icons are 32 x 32.
struct WinIconResource {
  int width;
  int height;
  const char* key;
  const COLORREF* palette;
  const char* const* rows;
};

// ---- Regions ----
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3

#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5

#define ALTERNATE 1
#define WINDING 2

// ---- Modes and attributes ----
#define TRANSPARENT 1
#define OPAQUE 2

#define MM_TEXT 1
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8

#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3

// Raster operations: bits 16-23 are the truth table of the result over pattern P,
// source S and destination D, indexed by (P << 2) | (S << 1) | D.
#define SRCCOPY 0x00CC0020UL
#define SRCPAINT 0x00EE0086UL
#define SRCAND 0x008800C6UL
#define SRCINVERT 0x00660046UL
#define SRCERASE 0x00440328UL
#define NOTSRCCOPY 0x00330008UL
#define NOTSRCERASE 0x001100A6UL
#define MERGECOPY 0x00C000CAUL
#define MERGEPAINT 0x00BB0226UL
#define PATCOPY 0x00F00021UL
#define PATPAINT 0x00FB0A09UL
#define PATINVERT 0x005A0049UL
#define DSTINVERT 0x00550009UL
#define BLACKNESS 0x00000042UL
#define WHITENESS 0x00FF0062UL

// ---- Text ----
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24

#define ETO_GRAYED 0x0001
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

#define DT_TOP 0x0000
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
#define DT_VCENTER 0x0004
#define DT_BOTTOM 0x0008
#define DT_WORDBREAK 0x0010
#define DT_SINGLELINE 0x0020
#define DT_EXPANDTABS 0x0040
#define DT_TABSTOP 0x0080
#define DT_NOCLIP 0x0100
#define DT_EXTERNALLEADING 0x0200
#define DT_CALCRECT 0x0400
#define DT_NOPREFIX 0x0800
#define DT_INTERNAL 0x1000

// ---- Device capabilities (GetDeviceCaps) ----
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMMARKERS 20
#define NUMFONTS 22
#define NUMCOLORS 24
#define PDEVICESIZE 26
#define CURVECAPS 28
#define LINECAPS 30
#define POLYGONALCAPS 32
#define TEXTCAPS 34
#define CLIPCAPS 36
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113

#define DT_PLOTTER 0
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2

#define RC_BITBLT 0x0001
#define RC_BANDING 0x0002
#define RC_SCALING 0x0004
#define RC_BITMAP64 0x0008
#define RC_DI_BITMAP 0x0080
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800

// ---- Printing ----
#define SP_ERROR (-1)
#define SP_APPABORT (-2)
#define SP_USERABORT (-3)

struct DOCINFO {
  int cbSize;
  LPCSTR lpszDocName;
  LPCSTR lpszOutput;  // a file to write the PDF to; NULL for the default printer
};
typedef DOCINFO* LPDOCINFO;

typedef BOOL (*ABORTPROC)(HDC hdc, int error);

// ======================================================================================
// Device contexts

// A DC for a device. driver "DISPLAY" (or device "DISPLAY") gives a DC on the whole
// screen; any other driver or device name (e.g. "WINSPOOL", a printer name) gives a
// printer DC (see StartDoc). init is ignored. NULL on failure.
HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* init);
// The same, for queries only (drawing on it does nothing).
HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* init);
// A memory DC like hdc (NULL: like the screen) with a 1 x 1 monochrome bitmap selected.
HDC CreateCompatibleDC(HDC hdc);
// Deletes a DC made by CreateDC/CreateIC/CreateCompatibleDC; the objects selected into
// it stay alive and become free to delete.
BOOL DeleteDC(HDC hdc);
// Pushes the DC's whole state (objects, attributes, mapping, clip); answers the new
// depth (1 for the first save), 0 on failure.
int SaveDC(HDC hdc);
// Restores the state saved at depth saved (> 0), or the one saved last (< 0: relative).
BOOL RestoreDC(HDC hdc, int saved);
int GetDeviceCaps(HDC hdc, int index);
int GetObjectType(HGDIOBJ obj);

// ---- Objects ----
HGDIOBJ GetStockObject(int index);
// Selects a pen, brush, font or bitmap and answers the one it replaces (NULL on
// failure). A region is copied into the clip region and the region type is answered
// (cast to HGDIOBJ). A bitmap can be selected into one memory DC only.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
BOOL DeleteObject(HGDIOBJ obj);
// Copies the object's description (LOGPEN, LOGBRUSH, LOGFONT, BITMAP) into buf, at
// most size bytes; answers the number of bytes copied (0 for an invalid handle).
int GetObject(HGDIOBJ obj, int size, void* buf);
BOOL UnrealizeObject(HGDIOBJ obj);

HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* pen);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
// A brush of the bitmap's top-left 8 x 8 pixels (copied: the bitmap may be deleted). For
// a monochrome bitmap, 0 bits take the DC's text colour and 1 bits its background colour.
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight,
                 BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet,
                 BYTE outPrecision, BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily,
                 LPCSTR face);
HFONT CreateFontIndirect(const LOGFONT* font);

// A bitmap of width x height with 1 (monochrome) or more bits per pixel; more than 1
// gives a colour bitmap. bits (may be NULL) are rows of bmWidthBytes bytes, top-down:
// for 1 bpp the most significant bit is the left pixel, 1 = white; for 24/32 bpp the
// pixels are B, G, R(, x) bytes.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP CreateBitmapIndirect(const BITMAP* bm);
// A bitmap of the DC's kind: monochrome for a memory DC holding a monochrome bitmap (a
// new memory DC holds one) and for the printer, colour otherwise. Black at first.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
HBITMAP CreateDiscardableBitmap(HDC hdc, int width, int height);
// The RT_BITMAP resource name of the module (its data a WinBitmapResource); NULL when
// there is none.
HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name);
LONG GetBitmapBits(HBITMAP bitmap, LONG count, void* bits);
LONG SetBitmapBits(HBITMAP bitmap, DWORD count, const void* bits);

// ---- Regions ----
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(LPCRECT r);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseW, int ellipseH);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreateEllipticRgnIndirect(LPCRECT r);
// The pixels whose centres lie inside the polygon (vertices at pixel corners), by the
// fill mode (ALTERNATE or WINDING).
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);
HRGN CreatePolyPolygonRgn(const POINT* points, const int* counts, int polygons, int fillMode);
void SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
// dst = a op b (RGN_AND/OR/XOR/DIFF; RGN_COPY copies a). dst may be a or b. Answers the
// region type of the result or ERROR.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
int OffsetRgn(HRGN rgn, int dx, int dy);
int GetRgnBox(HRGN rgn, LPRECT box);
BOOL EqualRgn(HRGN a, HRGN b);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, LPCRECT r);

// ---- Clipping (logical coordinates) ----
// Replaces the clip region by a copy of rgn (device coordinates); NULL removes it.
int SelectClipRgn(HDC hdc, HRGN rgn);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
int OffsetClipRgn(HDC hdc, int dx, int dy);
// The smallest rectangle (logical units) around what can be drawn on: clip ∩ visible.
int GetClipBox(HDC hdc, LPRECT r);
BOOL PtVisible(HDC hdc, int x, int y);
BOOL RectVisible(HDC hdc, LPCRECT r);

// ---- Mapping ----
int SetMapMode(HDC hdc, int mode);
int GetMapMode(HDC hdc);
// The forms without Ex answer the previous value packed as MAKELONG(x, y).
DWORD SetWindowOrg(HDC hdc, int x, int y);
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old);
DWORD GetWindowOrg(HDC hdc);
BOOL GetWindowOrgEx(HDC hdc, LPPOINT p);
DWORD SetWindowExt(HDC hdc, int x, int y);
BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE old);
DWORD GetWindowExt(HDC hdc);
BOOL GetWindowExtEx(HDC hdc, LPSIZE s);
DWORD SetViewportOrg(HDC hdc, int x, int y);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old);
DWORD GetViewportOrg(HDC hdc);
BOOL GetViewportOrgEx(HDC hdc, LPPOINT p);
DWORD SetViewportExt(HDC hdc, int x, int y);
BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE old);
DWORD GetViewportExt(HDC hdc);
BOOL GetViewportExtEx(HDC hdc, LPSIZE s);
DWORD OffsetViewportOrg(HDC hdc, int dx, int dy);
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old);
DWORD OffsetWindowOrg(HDC hdc, int dx, int dy);
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT old);
DWORD ScaleViewportExt(HDC hdc, int xNum, int xDenom, int yNum, int yDenom);
BOOL ScaleViewportExtEx(HDC hdc, int xNum, int xDenom, int yNum, int yDenom, LPSIZE old);
DWORD ScaleWindowExt(HDC hdc, int xNum, int xDenom, int yNum, int yDenom);
BOOL ScaleWindowExtEx(HDC hdc, int xNum, int xDenom, int yNum, int yDenom, LPSIZE old);
BOOL LPtoDP(HDC hdc, LPPOINT points, int count);
BOOL DPtoLP(HDC hdc, LPPOINT points, int count);
// The device origin of the DC on its surface (the window's place on the screen).
DWORD GetDCOrg(HDC hdc);
// (a * b + c / 2) / c, rounded half away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);

// ---- Attributes ----
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);
int SetROP2(HDC hdc, int rop2);
int GetROP2(HDC hdc);
int SetPolyFillMode(HDC hdc, int mode);
int GetPolyFillMode(HDC hdc);
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);
DWORD SetBrushOrg(HDC hdc, int x, int y);
BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old);
DWORD GetBrushOrg(HDC hdc);
COLORREF GetNearestColor(HDC hdc, COLORREF color);
DWORD GetCurrentPosition(HDC hdc);
BOOL GetCurrentPositionEx(HDC hdc, LPPOINT p);

// ---- Drawing (logical coordinates; the pen outlines, the brush fills) ----
DWORD MoveTo(HDC hdc, int x, int y);
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old);
BOOL LineTo(HDC hdc, int x, int y);
BOOL Polyline(HDC hdc, const POINT* points, int count);
BOOL Polygon(HDC hdc, const POINT* points, int count);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int ellipseW, int ellipseH);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
// Counter-clockwise from the radial through (x3, y3) to the radial through (x4, y4).
BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int x3, int y3, int x4, int y4);
BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int x3, int y3, int x4, int y4);
BOOL Chord(HDC hdc, int left, int top, int right, int bottom, int x3, int y3, int x4, int y4);
// FillRect and FrameRect copy the brush (PATCOPY) whatever the DC's SetROP2 mode; the
// brush may also be (HBRUSH)(COLOR_x + 1), a system colour (see win/gdi_host.h).
int FillRect(HDC hdc, LPCRECT r, HBRUSH brush);
int FrameRect(HDC hdc, LPCRECT r, HBRUSH brush);
void InvertRect(HDC hdc, LPCRECT r);
// Inverts a dotted frame: drawing it twice restores the pixels.
void DrawFocusRect(HDC hdc, LPCRECT r);
// The region calls take the region in logical coordinates and combine the brush with
// what is there by the DC's SetROP2 mode (R2_MASKPEN with a pattern brush masks).
BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush);
// Fills the region with the DC's brush.
BOOL PaintRgn(HDC hdc, HRGN rgn);
// Paints the pixels of the region that lie within width/height of its edge.
BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int width, int height);
BOOL InvertRgn(HDC hdc, HRGN rgn);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
// The pixel's colour, or CLR_INVALID outside the clip or the device.
COLORREF GetPixel(HDC hdc, int x, int y);
#define CLR_INVALID 0xFFFFFFFFUL
BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);
// Copies from hdcSrc (which may be the screen, a memory DC or the same DC) with the
// raster operation; monochrome sources take hdc's text (0) and background (1)
// colours, colour sources going to monochrome become 1 where they equal hdcSrc's
// background colour.
BOOL BitBlt(HDC hdc, int x, int y, int width, int height, HDC hdcSrc, int xSrc, int ySrc, DWORD rop);
BOOL StretchBlt(HDC hdc, int x, int y, int width, int height, HDC hdcSrc, int xSrc, int ySrc,
                int widthSrc, int heightSrc, DWORD rop);
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);

// ---- Text (logical coordinates) ----
BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int count);
// dx (may be NULL) gives each character's advance in logical units.
BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, LPCRECT r, LPCSTR text, UINT count,
                const int* dx);
// Formats text in r by the DT_ flags; count -1 means NUL-terminated. Answers the height
// of the text drawn (logical units). With DT_CALCRECT nothing is drawn and r is set to
// the text's extent (right and bottom moved).
int DrawText(HDC hdc, LPCSTR text, int count, LPRECT r, UINT format);
// Width and height of the text in logical units, as MAKELONG(cx, cy).
DWORD GetTextExtent(HDC hdc, LPCSTR text, int count);
BOOL GetTextExtentPoint(HDC hdc, LPCSTR text, int count, LPSIZE size);
BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC tm);
// Copies the selected font's face name (at most size-1 characters); answers the length.
int GetTextFace(HDC hdc, int size, LPSTR face);
BOOL GetCharWidth(HDC hdc, UINT first, UINT last, LPINT widths);

// ---- Printing (printer DCs) ----
// Begins a print job. The pages go to a PDF file: doc->lpszOutput when given, else the
// file the setting BRISLE_PRINT_FILE names (default: brisle-print.pdf in the temporary
// directory). When BRISLE_PRINT_LP is set, the finished file is also handed to lp (the
// value, unless "1", names the destination). Answers a positive job id or SP_ERROR.
int StartDoc(HDC hdc, const DOCINFO* doc);
int StartPage(HDC hdc);
int EndPage(HDC hdc);
int EndDoc(HDC hdc);
// Ends the job without output: the file is removed.
int AbortDoc(HDC hdc);
// The procedure is called with the DC at every EndPage; FALSE cancels the job.
int SetAbortProc(HDC hdc, ABORTPROC proc);

// ---- Typed forms of the object calls ----
inline HPEN SelectObject(HDC hdc, HPEN pen) {
  return reinterpret_cast<HPEN>(SelectObject(hdc, reinterpret_cast<HGDIOBJ>(pen)));
}
inline HBRUSH SelectObject(HDC hdc, HBRUSH brush) {
  return reinterpret_cast<HBRUSH>(SelectObject(hdc, reinterpret_cast<HGDIOBJ>(brush)));
}
inline HFONT SelectObject(HDC hdc, HFONT font) {
  return reinterpret_cast<HFONT>(SelectObject(hdc, reinterpret_cast<HGDIOBJ>(font)));
}
inline HBITMAP SelectObject(HDC hdc, HBITMAP bitmap) {
  return reinterpret_cast<HBITMAP>(SelectObject(hdc, reinterpret_cast<HGDIOBJ>(bitmap)));
}
inline int SelectObject(HDC hdc, HRGN rgn) {
  return static_cast<int>(reinterpret_cast<intptr_t>(SelectObject(hdc, reinterpret_cast<HGDIOBJ>(rgn))));
}
template <class H>
inline BOOL DeleteObject(H obj) {
  return DeleteObject(reinterpret_cast<HGDIOBJ>(obj));
}
template <class H>
inline int GetObject(H obj, int size, void* buf) {
  return GetObject(reinterpret_cast<HGDIOBJ>(obj), size, buf);
}
