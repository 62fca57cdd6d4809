// Fonts: the faces the system names, mapped onto the Liberation fonts, and their metrics.
//
// Every face name falls into one of three families: sans (Arial, Helv, MS Sans Serif,
// System, ...), serif (Times New Roman, Tms Rmn, ...) and mono (Courier, Fixedsys, ...);
// an unknown name goes by its pitch and family bits. A logical font is realised at a
// whole number of pixels per em, with no hinting:
//   ascent  = round(winAscent  * ppem / unitsPerEm)
//   descent = round(winDescent * ppem / unitsPerEm)
//   advance of a character = round(advance in font units * ppem / unitsPerEm)
// and a text's width is the sum of its characters' advances (no kerning), so widths are
// the same on every machine with the same font files, and what is drawn is exactly what
// was measured. This file is the one source of text metrics.
#pragma once

#include <cairo.h>

#include "gdi/dc.h"

namespace gdi {

// The logical font of a stock font (SYSTEM_FONT: "System", cell height 16, bold).
LOGFONT StockLogFont(int index);

struct RealFont {
  cairo_font_face_t* face = nullptr;  // owned by the face cache
  double ppem = 0;                    // pixels per em
  double sx = 1;                      // horizontal stretch (lfWidth)
  TEXTMETRIC tm{};
  int adv[256] = {};                  // device pixels per character
  unsigned glyph[256] = {};           // glyph index per character
  bool underline = false;
  bool strike = false;
  int underlineY = 0;                 // below the baseline, pixels
  int strikeY = 0;                    // above the baseline, pixels
  int lineThickness = 1;
  char faceName[LF_FACESIZE] = {};
};

// The selected font of dc, realised at its mapping mode (device pixels).
const RealFont& RealizeFont(const DC* dc);
// A logical font realised at a device height (signed as lfHeight) and width.
const RealFont& RealizeLogFont(const LOGFONT& lf, int deviceHeight, int deviceWidth, int dpi);

// Width in device pixels of text in the font.
int TextWidth(const RealFont& f, const char* text, int count);

}  // namespace gdi
