// The resources of the foreign table types (layout and meaning in foreignres.h).
#include "foreignres.h"

#include <cstring>
#include <initializer_list>

#include "core/le.h"

namespace {

// The upper halves of the character tables; bytes below 0x80 are the same in every set.
const uint8_t kHighWk1FromAnsi[128] = {
    0x3F, 0x3F, 0x3F, 0x9F, 0x3F, 0x2E, 0x3F, 0x3F, 0x3F, 0x3F, 0x53, 0x3F, 0x3F, 0x3F, 0x5A, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x7E, 0x54, 0x73, 0x3F, 0x3F, 0x3F, 0x7A, 0x59,
    0xFF, 0xAD, 0xBD, 0x9C, 0xCF, 0xBE, 0xDD, 0xF5, 0xF9, 0xB8, 0xA6, 0xAE, 0xAA, 0xF0, 0xA9, 0xEE,
    0xF8, 0xF1, 0xFD, 0xFC, 0xEF, 0xE6, 0xF4, 0xFA, 0xF7, 0xFB, 0xA7, 0xAF, 0xAC, 0xAB, 0xF3, 0xA8,
    0xB7, 0xB5, 0xB6, 0xC7, 0x8E, 0x8F, 0x92, 0x80, 0xD4, 0x90, 0xD2, 0xD3, 0xDE, 0xD6, 0xD7, 0xD8,
    0xD1, 0xA5, 0xE3, 0xE0, 0xE2, 0xE5, 0x99, 0x9E, 0x9D, 0xEB, 0xE9, 0xEA, 0x9A, 0xED, 0xE8, 0xE1,
    0x85, 0xA0, 0x83, 0xC6, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,
    0xD0, 0xA4, 0x95, 0xA2, 0x93, 0xE4, 0x94, 0xF6, 0x9B, 0x97, 0xA3, 0x96, 0x81, 0xEC, 0xE7, 0x98,
};

const uint8_t kHighAnsiFromWk1[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xF8, 0xA3, 0xD8, 0xD7, 0x83,
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0xAE, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
    0x23, 0x23, 0x23, 0x7C, 0x7C, 0xC1, 0xC2, 0xC0, 0xA9, 0x7C, 0x7C, 0x2B, 0x2B, 0xA2, 0xA5, 0x2B,
    0x2B, 0x2D, 0x2D, 0x7C, 0x2D, 0x2B, 0xE3, 0xC3, 0x2B, 0x2B, 0x2D, 0x2D, 0x7C, 0x2D, 0x2B, 0xA4,
    0xF0, 0xD0, 0xCA, 0xCB, 0xC8, 0x3F, 0xCD, 0xCE, 0xCF, 0x2B, 0x2B, 0x23, 0x23, 0xA6, 0xCC, 0x23,
    0xD3, 0xDF, 0xD4, 0xD2, 0xF5, 0xD5, 0xB5, 0xFE, 0xDE, 0xDA, 0xDB, 0xD9, 0xFD, 0xDD, 0xAF, 0xB4,
    0xAD, 0xB1, 0x5F, 0xBE, 0xB6, 0xA7, 0xF7, 0xB8, 0xB0, 0xA8, 0xB7, 0xB9, 0xB3, 0xB2, 0x3F, 0xA0,
};

}  // namespace

CharTable::CharTable(const uint8_t* high) {
  for (int i = 0; i < 128; ++i) bytes[i] = static_cast<uint8_t>(i);
  std::memcpy(bytes + 128, high, 128);
}

GroupTables::GroupTables() {
  // Groups 0 and 1 (the Western group of three-dimensional files) read as code page 850,
  // from the table at offset 0; the other groups have none.
  for (int g = 0; g < 32; ++g) LePut16(bytes + 2 * g, g < 2 ? 0 : 0xFFFF);
  std::memcpy(bytes + 64, kAnsiFromWk1.bytes, 256);
}

// An ANSI (code page 1252) byte to the wk1 character set (code page 850), and back.
const CharTable kWk1FromAnsi(kHighWk1FromAnsi);
const CharTable kAnsiFromWk1(kHighAnsiFromWk1);
const GroupTables kWorksheetGroups;

namespace {

const DWORD kTab = WS_TABSTOP | WS_VISIBLE;
const DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

const WinDialogItemTemplate kNamesRowItems[] = {
    {"BUTTON", IDC_NAMES_ROW, "&First row holds the field names", 10, 10, 170, 12,
     BS_AUTOCHECKBOX | kTab},
    {"BUTTON", IDOK, "OK", 40, 32, 50, 14, BS_DEFPUSHBUTTON | kTab},
    {"BUTTON", IDCANCEL, "Cancel", 100, 32, 50, 14, BS_PUSHBUTTON | kTab},
};

const WinDialogItemTemplate kSheetChoiceItems[] = {
    {"STATIC", 0xFFFF, "&Sheet or named range:", 10, 8, 170, 10, SS_LEFT | WS_VISIBLE},
    {"LISTBOX", IDC_SHEET_LIST, "", 10, 20, 170, 76,
     LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | kTab},
    {"BUTTON", IDC_NAMES_ROW, "&First row holds the field names", 10, 102, 170, 12,
     BS_AUTOCHECKBOX | kTab},
    {"BUTTON", IDOK, "OK", 40, 122, 50, 14, BS_DEFPUSHBUTTON | kTab},
    {"BUTTON", IDCANCEL, "Cancel", 100, 122, 50, 14, BS_PUSHBUTTON | kTab},
};

}  // namespace

const WinDialogTemplate kNamesRowDialog = {
    kDialogStyle, 40, 40, 190, 54, "Field Names", nullptr, nullptr, 8, "MS Sans Serif",
    kNamesRowItems, static_cast<int>(sizeof kNamesRowItems / sizeof kNamesRowItems[0])};

const WinDialogTemplate kSheetChoiceDialog = {
    kDialogStyle, 40, 40, 190, 144, "Sheet or Range", nullptr, nullptr, 8, "MS Sans Serif",
    kSheetChoiceItems, static_cast<int>(sizeof kSheetChoiceItems / sizeof kSheetChoiceItems[0])};

// ---- The head and trailer of created Excel worksheets ----

namespace {

// Writes records one after the other into a fixed block (never past its end).
class RecordWriter {
 public:
  RecordWriter(uint8_t* bytes, uint32_t size) : m_bytes(bytes), m_size(size) {}

  void Record(uint16_t type, std::initializer_list<uint16_t> words, const char* text = nullptr,
              bool counted = false) {
    uint8_t data[64] = {};
    uint32_t n = 0;
    for (const uint16_t w : words) {
      LePut16(data + n, w);
      n += 2;
    }
    if (text) {
      const auto length = static_cast<uint8_t>(std::strlen(text));
      if (counted) data[n++] = length;
      std::memcpy(data + n, text, length);
      n += length;
    }
    Raw(type, data, n);
  }
  void Double(uint16_t type, double value) {
    uint8_t data[8];
    LePutDouble(data, value);
    Raw(type, data, 8);
  }
  void Raw(uint16_t type, const uint8_t* data, uint32_t n) {
    if (m_at + 4 + n > m_size) return;
    LePut16(m_bytes + m_at, type);
    LePut16(m_bytes + m_at + 2, static_cast<uint16_t>(n));
    std::memcpy(m_bytes + m_at + 4, data, n);
    m_at += 4 + n;
  }

 private:
  uint8_t* m_bytes;
  uint32_t m_size;
  uint32_t m_at = 0;
};

// The BIFF4 number formats: the built-in ones in their usual order, then a date with a
// four-digit year (the date cells' format).
const char* const kExcelFormats[] = {
    "General", "0", "0.00", "#,##0", "#,##0.00", "#,##0_);(#,##0)", "#,##0_);[Red](#,##0)",
    "#,##0.00_);(#,##0.00)", "#,##0.00_);[Red](#,##0.00)", "\"$\"#,##0_);(\"$\"#,##0)",
    "\"$\"#,##0_);[Red](\"$\"#,##0)", "\"$\"#,##0.00_);(\"$\"#,##0.00)",
    "\"$\"#,##0.00_);[Red](\"$\"#,##0.00)", "0%", "0.00%", "0.00E+00", "# ?/?", "# \?\?/\?\?",
    "m/d/yy", "d-mmm-yy", "d-mmm", "mmm-yy", "h:mm AM/PM", "h:mm:ss AM/PM", "h:mm", "h:mm:ss",
    "m/d/yy h:mm", "dd-mmm-yyyy"};
constexpr uint8_t kTimeFormat = 25;  // h:mm:ss
constexpr uint8_t kDateFormat = 27;  // dd-mmm-yyyy

// An XF record of BIFF4: font 0, the format, style or cell (a cell's parent is the Normal
// style, and it uses its own attributes), aligned to the bottom, no pattern, no borders.
void WriteXf(RecordWriter* w, uint8_t format, bool style) {
  uint8_t data[12] = {};
  data[1] = format;
  LePut16(data + 2, style ? 0xFFF5 : 0x0001);
  data[4] = 0x20;
  data[5] = style ? 0x00 : 0xFC;
  LePut16(data + 6, 0xCE00);
  w->Raw(0x0443, data, sizeof data);
}

}  // namespace

ExcelHead::ExcelHead() {
  std::memset(bytes, 0, sizeof bytes);
  RecordWriter w(bytes, sizeof bytes);
  w.Record(0x0409, {0, 0x0010, 0});  // BOF: a BIFF4 worksheet
  w.Record(0x000D, {1});             // calculation automatic
  w.Record(0x000C, {100});           // at most 100 iterations
  w.Record(0x000F, {1});             // A1 references
  w.Record(0x0011, {0});             // no iteration
  w.Double(0x0010, 0.001);           // the largest change of an iteration
  w.Record(0x005F, {1});             // recalculate before saving
  w.Record(0x0225, {0, 255});        // default row height 12.75 points
  w.Record(0x0081, {0x04C1});        // sheet options
  w.Record(0x0014, {});              // no page header
  w.Record(0x0015, {});              // no page footer
  w.Double(0x0026, 0.75);            // margins in inches: left, right, top, bottom
  w.Double(0x0027, 0.75);
  w.Double(0x0028, 1.0);
  w.Double(0x0029, 1.0);
  {
    // Page set-up: portrait, 100 %, printer settings not kept; header and footer margins.
    uint8_t setup[34] = {};
    LePut16(setup + 2, 100);
    LePut16(setup + 4, 1);
    LePut16(setup + 6, 1);
    LePut16(setup + 8, 1);
    LePut16(setup + 10, 0x0006);
    LePutDouble(setup + 16, 0.5);
    LePutDouble(setup + 24, 0.5);
    LePut16(setup + 32, 1);
    w.Raw(0x00A1, setup, sizeof setup);
  }
  w.Record(0x0012, {0});             // not protected, no window or object protection,
  w.Record(0x0019, {0});             // no password, no backup copy
  w.Record(0x0063, {0});
  w.Record(0x0013, {0});
  w.Record(0x0040, {0});
  w.Record(0x009C, {14});            // function groups
  w.Record(0x008C, {1, 1});          // country: United States
  w.Record(0x0042, {1252});          // text in code page 1252
  // Fonts 0 to 3 (regular, bold, italic, bold italic) and 5, Arial 10 points.
  for (const uint16_t options : {0, 1, 2, 3, 0}) w.Record(0x0231, {200, options, 0x7FFF}, "Arial", true);
  for (const char* format : kExcelFormats) w.Record(0x041E, {0}, format, true);
  for (int xf = 0; xf < 21; ++xf)
    WriteXf(&w, xf == 19 ? kDateFormat : xf == 20 ? kTimeFormat : 0, xf < 15);
  w.Record(0x0293, {0x8000, 0xFF00});  // the Normal style is XF 0
  w.Record(0x0055, {12});              // columns 12 characters wide
  w.Record(0x0099, {12 * 256});
  w.Record(0x0200, {0, 0, 0, 0, 0});   // DIMENSIONS: rows and columns patched
}

ExcelTrailer::ExcelTrailer() {
  std::memset(bytes, 0, sizeof bytes);
  RecordWriter w(bytes, sizeof bytes);
  w.Record(0x023E, {0x00B6, 0, 0, 0, 0});  // the window: grid lines, headings, zeros shown
  w.Record(0x0080, {0, 0, 0, 0});          // no outline gutters
  w.Record(0x002A, {0});                   // print no headings, no grid lines
  w.Record(0x002B, {0});
  w.Record(0x0082, {1});
  w.Record(0x0083, {0});                   // not centred on the page
  w.Record(0x0084, {0});
  w.Record(0x000A, {});                    // EOF
}

const ExcelHead kExcelHead;
const ExcelTrailer kExcelTrailer;
