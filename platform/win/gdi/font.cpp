// Font realisation over fontconfig and FreeType (see font.h for the metrics rules).
#include "gdi/font.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "win/gdi_host.h"
#include "win/text.h"

namespace gdi {

// Turns logical fonts into pixel metrics in stages. The face name or pitch bits pick a family, and
// family, bold and italic pick a font file whose metrics are read once in font units. Those units
// are then scaled to a whole pixel size and kept as a RealFont. Both stages use static caches that
// are not emptied here, so the references handed out stay usable. RealizeFont does this for a
// device context and also remembers its last result on the Font, while text width is a plain sum
// of the stored advances.
LOGFONT StockLogFont(int index) {
  LOGFONT lf{};
  auto set = [&lf](int height, int weight, BYTE charset, BYTE pf, const char* face) {
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = charset;
    lf.lfPitchAndFamily = pf;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  };
  switch (index) {
    case OEM_FIXED_FONT: set(12, FW_NORMAL, OEM_CHARSET, FIXED_PITCH | FF_MODERN, "Terminal"); break;
    case ANSI_FIXED_FONT: set(13, FW_NORMAL, ANSI_CHARSET, FIXED_PITCH | FF_MODERN, "Courier"); break;
    case ANSI_VAR_FONT: set(13, FW_NORMAL, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif"); break;
    case SYSTEM_FIXED_FONT: set(15, FW_NORMAL, ANSI_CHARSET, FIXED_PITCH | FF_MODERN, "Fixedsys"); break;
    default:
      // The system font's cell is 8 x 16 (the base units of dialogs without a font of
      // their own): bold sans, narrowed to an average width of 8.
      set(16, FW_BOLD, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS, "System");
      lf.lfWidth = 8;
      break;
  }
  return lf;
}

namespace {

enum Family { kSans = 0, kSerif = 1, kMono = 2 };

// Matches lower-cased parts of the name, and the order of the tests decides. "MS Sans Serif"
// contains both "sans" and "serif", so the sans test has to come before the serif one. Likewise
// "fixedsys" is caught as mono before the pitch bits are looked at.
Family FamilyOf(const LOGFONT& lf) {
  std::string name(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto has = [&name](const char* part) { return name.find(part) != std::string::npos; };
  if (has("courier") || has("fixedsys") || has("terminal") || has("mono") || has("console")) return kMono;
  if (has("sans") || has("arial") || has("helv") || has("system") || has("swiss") || has("small fonts"))
    return kSans;
  if (has("times") || has("tms rmn") || has("roman") || has("serif")) return kSerif;
  // The low two bits hold the pitch and the high four the family. They count only when no name
  // test matched, which includes an empty face name.
  if ((lf.lfPitchAndFamily & 0x03) == FIXED_PITCH || (lf.lfPitchAndFamily & 0xF0) == FF_MODERN) return kMono;
  if ((lf.lfPitchAndFamily & 0xF0) == FF_ROMAN) return kSerif;
  return kSans;
}

// Metrics of one font file in unscaled font units, shared by every size realised from it. Scaling
// happens later, so nothing in here depends on a device.
struct FaceFile {
  FT_Face ft = nullptr;
  cairo_font_face_t* cairo = nullptr;
  int upem = 2048;
  int winAscent = 0;
  int winDescent = 0;
  int lineGapExtra = 0;  // external leading in font units
  int avgWidth = 0;
  int strikePos = 0;
  unsigned glyph[256] = {};
  int advance[256] = {};  // font units
};

FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    return l;
  }();
  return lib;
}

// Fontconfig answers with its nearest match, so the path may belong to another font than the one
// asked for. It is empty only when no match or no file name comes back.
std::string FindFile(Family family, bool bold, bool italic) {
  static const char* kNames[3] = {"Liberation Sans", "Liberation Serif", "Liberation Mono"};
  std::string path;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(kNames[family]));
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Both substitution steps must run before FcFontMatch, which expects a pattern with the
  // configuration rules and defaults already filled in.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  if (match) {
    FcChar8* file = nullptr;
    // The string belongs to the match pattern, so it is copied into path before that pattern is
    // destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) path = reinterpret_cast<char*>(file);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  return path;
}

FaceFile* LoadFace(Family family, bool bold, bool italic) {
  static std::unique_ptr<FaceFile> cache[12];
  // Three families times four styles give twelve slots. Serif bold italic, for example, is 1 * 4 +
  // 2 + 1 = 7.
  std::unique_ptr<FaceFile>& slot = cache[family * 4 + (bold ? 2 : 0) + (italic ? 1 : 0)];
  if (slot) return slot.get();
  auto f = std::make_unique<FaceFile>();
  std::string path = FindFile(family, bold, italic);
  if (path.empty() || FT_New_Face(Library(), path.c_str(), 0, &f->ft) != 0) {
    f->ft = nullptr;
  }
  if (f->ft) {
    f->upem = f->ft->units_per_EM ? f->ft->units_per_EM : 2048;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f->ft, FT_SFNT_OS2));
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(f->ft, FT_SFNT_HHEA));
    // FreeType marks a missing OS/2 table with version 0xFFFF. In that case the general ascender
    // and descender are used, the latter negated because it is negative below the baseline.
    if (os2 && os2->version != 0xFFFF) {
      f->winAscent = os2->usWinAscent;
      f->winDescent = os2->usWinDescent;
      f->avgWidth = os2->xAvgCharWidth;
      f->strikePos = os2->yStrikeoutPosition;
    } else {
      f->winAscent = f->ft->ascender;
      f->winDescent = -f->ft->descender;
    }
    if (hhea) {
      int hheaHeight = hhea->Ascender - hhea->Descender + hhea->Line_Gap;
      // Only the part of the hhea line height that exceeds the Windows cell counts as external
      // leading. With 2400 units against a cell of 2288 it is 112, and a smaller hhea height gives
      // 0.
      f->lineGapExtra = std::max(0, hheaHeight - f->winAscent - f->winDescent);
    }
    FT_Select_Charmap(f->ft, FT_ENCODING_UNICODE);
    for (int c = 0; c < 256; ++c) {
      f->glyph[c] = FT_Get_Char_Index(f->ft, WinAnsiToUnicode(static_cast<unsigned char>(c)));
      FT_Fixed adv = 0;
      // FT_LOAD_NO_SCALE returns the advance in font units, which is what the later scaling
      // expects. Codes below 32 keep an advance of 0.
      if (c >= 32 && FT_Get_Advance(f->ft, f->glyph[c], FT_LOAD_NO_SCALE, &adv) == 0)
        f->advance[c] = static_cast<int>(adv);
    }
    if (!f->avgWidth) f->avgWidth = f->advance[static_cast<unsigned char>('x')];
    // Cairo does not take ownership of the FT_Face, so it must outlive the cairo face. The cache
    // slot keeps both.
    f->cairo = cairo_ft_font_face_create_for_ft_face(f->ft, FT_LOAD_NO_HINTING);
  } else {
    // No font files: a fixed grid of boxes keeps metrics defined (nothing is drawn).
    f->upem = 1000;
    f->winAscent = 800;
    f->winDescent = 200;
    f->avgWidth = 500;
    for (int c = 32; c < 256; ++c) f->advance[c] = 500;
  }
  // The box metrics are cached as well, so a failed lookup is not tried again for this slot.
  slot = std::move(f);
  return slot.get();
}

// Halves go up for negative values too: 2.5 becomes 3 and -2.5 becomes -2.
int Round(double v) { return static_cast<int>(std::floor(v + 0.5)); }

}  // namespace

// A negative height is the em size itself, a positive one is the whole cell, and 0 stands for a
// cell of 16. With 2048 units per em and a cell of 2288, height 16 gives 16 * 2048 / 2288 = 14.3,
// so ppem is 14.
const RealFont& RealizeLogFont(const LOGFONT& lf, int deviceHeight, int deviceWidth, int dpi) {
  Family family = FamilyOf(lf);
  bool bold = lf.lfWeight >= FW_SEMIBOLD;
  bool italic = lf.lfItalic != 0;
  FaceFile* face = LoadFace(family, bold, italic);
  int cell = face->winAscent + face->winDescent;
  int ppem;
  if (deviceHeight < 0) ppem = -deviceHeight;
  else if (deviceHeight > 0) ppem = Round(static_cast<double>(deviceHeight) * face->upem / cell);
  else ppem = Round(16.0 * face->upem / cell);
  ppem = std::clamp(ppem, 1, 2000);
  int width = std::clamp(deviceWidth, 0, 4000);

  using Key = std::tuple<FaceFile*, int, int, bool, bool, int, int, std::string>;
  static std::map<Key, std::unique_ptr<RealFont>> cache;
  // The requested name is part of the key because it is reported back in faceName, so two names
  // sharing one file need separate entries. Bold and italic are already covered by the face
  // pointer.
  Key key{face, ppem, width, lf.lfUnderline != 0, lf.lfStrikeOut != 0, dpi, lf.lfCharSet,
          std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE))};
  auto it = cache.find(key);
  if (it != cache.end()) return *it->second;

  auto f = std::make_unique<RealFont>();
  f->face = face->cairo;
  f->ppem = ppem;
  double scale = static_cast<double>(ppem) / face->upem;
  double avg = face->avgWidth * scale;
  // A requested width stretches the text horizontally until the average character fits it. Width 8
  // over a natural average of 6.4 gives 1.25, and width 0 leaves the font unstretched.
  f->sx = (width > 0 && avg > 0) ? width / avg : 1.0;
  TEXTMETRIC& tm = f->tm;
  tm.tmAscent = Round(face->winAscent * scale);
  tm.tmDescent = Round(face->winDescent * scale);
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = std::max(0, tm.tmHeight - ppem);
  tm.tmExternalLeading = Round(face->lineGapExtra * scale);
  tm.tmAveCharWidth = std::max(1, Round(face->avgWidth * scale * f->sx));
  int maxAdv = 0;
  for (int c = 0; c < 256; ++c) {
    f->glyph[c] = face->glyph[c];
    f->adv[c] = Round(face->advance[c] * scale * f->sx);
    maxAdv = std::max(maxAdv, f->adv[c]);
  }
  tm.tmMaxCharWidth = maxAdv;
  tm.tmWeight = bold ? FW_BOLD : FW_NORMAL;
  tm.tmItalic = italic;
  tm.tmUnderlined = lf.lfUnderline != 0;
  tm.tmStruckOut = lf.lfStrikeOut != 0;
  tm.tmFirstChar = 30;
  tm.tmLastChar = 255;
  tm.tmDefaultChar = 31;
  tm.tmBreakChar = 32;
  BYTE familyBits = family == kMono ? FF_MODERN : family == kSerif ? FF_ROMAN : FF_SWISS;
  // TMPF_FIXED_PITCH has an inverted meaning in the Windows API: the bit is set for variable pitch
  // fonts, so mono leaves it out.
  tm.tmPitchAndFamily = static_cast<BYTE>(familyBits | TMPF_TRUETYPE | TMPF_VECTOR |
                                          (family == kMono ? 0 : TMPF_FIXED_PITCH));
  tm.tmCharSet = lf.lfCharSet;
  tm.tmOverhang = 0;
  tm.tmDigitizedAspectX = dpi;
  tm.tmDigitizedAspectY = dpi;
  f->underline = tm.tmUnderlined;
  f->strike = tm.tmStruckOut;
  f->lineThickness = std::max(1, Round(ppem / 14.0));
  // Keeps the underline inside the descent but at least one pixel below the baseline. At ppem 40
  // with descent 8 the thickness is 3, so the result is min(8 - 3, 4) = 4.
  f->underlineY = std::max(1, std::min(tm.tmDescent - f->lineThickness, Round(ppem / 10.0)));
  f->strikeY = face->strikePos ? Round(face->strikePos * scale) : tm.tmAscent / 3;
  if (lf.lfFaceName[0]) std::memcpy(f->faceName, lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE - 1));
  else std::strcpy(f->faceName, "System");
  // The reference is taken before the pointer moves into the map. The object itself does not move,
  // and later insertions leave it in place too.
  RealFont& out = *f;
  cache.emplace(key, std::move(f));
  return out;
}

const RealFont& RealizeFont(const DC* dc) {
  const LOGFONT& lf = dc->s.font->log;
  int h = lf.lfHeight;
  int deviceHeight = h == 0 ? 0 : (h < 0 ? -LengthToDeviceY(dc, -h) : LengthToDeviceY(dc, h));
  // A small height can map to 0 pixels, which RealizeLogFont would read as a request for the
  // default size. One pixel with the original sign keeps the meaning.
  if (h != 0 && deviceHeight == 0) deviceHeight = h < 0 ? -1 : 1;
  int deviceWidth = lf.lfWidth > 0 ? std::max(1, LengthToDeviceX(dc, lf.lfWidth)) : 0;
  // The stock fonts are device fonts: their size is in pixels whatever the mapping.
  if (dc->s.font->stock) {
    // Integer division gives whole multiples only: 96 and 144 dpi both give 1, 192 gives 2, and
    // anything below 96 is raised to 1.
    int factor = dc->dpi / 96 > 0 ? dc->dpi / 96 : 1;
    deviceHeight = h * factor;
    deviceWidth = lf.lfWidth * factor;
  }
  Font* font = dc->s.font;
  // Holds just the latest realisation. A font used alternately at two sizes misses here but still
  // finds both in the map of RealizeLogFont.
  if (font->real && font->realHeight == deviceHeight && font->realWidth == deviceWidth && font->realDpi == dc->dpi)
    return *font->real;
  const RealFont& real = RealizeLogFont(lf, deviceHeight, deviceWidth, dc->dpi);
  font->real = &real;
  font->realHeight = deviceHeight;
  font->realWidth = deviceWidth;
  font->realDpi = dc->dpi;
  return real;
}

int TextWidth(const RealFont& f, const char* text, int count) {
  int w = 0;
  // The cast keeps bytes from 0x80 upwards from becoming negative indexes where char is signed.
  for (int i = 0; i < count; ++i) w += f.adv[static_cast<unsigned char>(text[i])];
  return w;
}

}  // namespace gdi

using namespace gdi;

HFONT CreateFontIndirect(const LOGFONT* lf) {
  if (!lf) return nullptr;
  Font* f = Register(new Font);
  f->log = *lf;
  f->log.lfFaceName[LF_FACESIZE - 1] = '\0';
  return reinterpret_cast<HFONT>(f);
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                 BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                 BYTE quality, BYTE pitchAndFamily, LPCSTR face) {
  // The values fill LOGFONT by position, so their order must follow its fields. The empty braces
  // zero the face name, which keeps it terminated after the copy and leaves it empty for a null
  // face.
  LOGFONT lf{height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
             outPrecision, clipPrecision, quality, pitchAndFamily, {}};
  if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}
