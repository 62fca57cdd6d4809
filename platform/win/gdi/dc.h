// Device contexts: state, mapping between logical and device units, clipping.
//
// A DC draws on a Surface. Its device point (0, 0) is the surface point (ox, oy) (a
// window's place on the screen; 0 for bitmaps and the printer). What it may draw on is
// the visible region (given by the window system; the whole surface otherwise) ∩ the
// application's clip region ∩ the surface; Clip() answers that in surface coordinates.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gdi/objects.h"

namespace gdi {

struct State {
  Pen* pen = nullptr;
  Brush* brush = nullptr;
  Font* font = nullptr;
  Bitmap* bitmap = nullptr;  // memory DCs only
  COLORREF bk = RGB(255, 255, 255);
  COLORREF text = RGB(0, 0, 0);
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  int polyFill = ALTERNATE;
  int stretchMode = BLACKONWHITE;
  UINT align = TA_LEFT | TA_TOP;
  int mapMode = MM_TEXT;
  POINT winOrg{0, 0};
  POINT vpOrg{0, 0};
  SIZE winExt{1, 1};
  SIZE vpExt{1, 1};
  POINT pos{0, 0};
  POINT brushOrg{0, 0};
  bool hasClip = false;
  Region clip;  // device coordinates
};

enum class DCType { Display, Memory, Printer };

struct PrintJob {
  std::string path;       // the PDF being written (Linux path)
  std::string lpDest;     // "" when not sent to lp; "1" for lp's default destination
  int pages = 0;
  bool pageOpen = false;
  bool aborted = false;
};

struct DC : Object {
  DC() : Object(Kind::DC) {}
  ~DC() override;
  DCType type = DCType::Display;
  bool infoOnly = false;  // CreateIC: answers queries, draws nothing
  State s;
  std::vector<State> saved;
  std::shared_ptr<Surface> surface;  // null for a printer outside a job
  int ox = 0;
  int oy = 0;
  bool hasVis = false;
  Region vis;  // device coordinates
  HWND owner = nullptr;
  std::unique_ptr<PrintJob> job;
  ABORTPROC abortProc = nullptr;

  // The device: pixels per inch, size in pixels, colour depth.
  int dpi = 96;
  int Width() const;
  int Height() const;
  bool Mono() const;

  // Where drawing may happen, in surface coordinates.
  const Region& Clip();
  void ClipChanged() { clipValid_ = false; }
  // TRUE when nothing can be drawn (info DC, printer outside a page).
  bool CannotDraw() const;

 private:
  bool clipValid_ = false;
  Region clip_;
};

DC* ToDC(HDC hdc);
DC* NewDC(DCType type);
// Every live DC (to find what an object is selected into).
const std::vector<DC*>& AllDCs();

// Logical -> device.
POINT ToDevice(const DC* dc, int x, int y);
POINT ToLogical(const DC* dc, int x, int y);
// A logical rectangle in device units, normalised (left <= right, top <= bottom).
RECT ToDeviceRect(const DC* dc, int left, int top, int right, int bottom);
// A logical length along x or y in device units (absolute value).
int LengthToDeviceX(const DC* dc, int length);
int LengthToDeviceY(const DC* dc, int length);
int LengthToLogicalX(const DC* dc, int length);
int LengthToLogicalY(const DC* dc, int length);

// The default state's stock objects (pen, brush, font), and the memory DC's 1 x 1 bitmap.
Pen* StockPen(int index);
Brush* StockBrush(int index);
Font* StockFont(int index);
Bitmap* DefaultBitmap();

}  // namespace gdi
