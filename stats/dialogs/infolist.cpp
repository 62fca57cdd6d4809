// The column header, the owner-drawn list chain and the cell formatters.
#include "stats/dialogs/infolist.h"

#include <cstdint>
#include <cstring>

#include "monitor/statuslog.h"
#include "stats/db/dbrecord.h"

namespace {

// String table ids. CountText puts a space before the unit texts, but NameAtText joins kTextAt as
// it stands.
enum : UINT {
  kTextMessage = 29, kTextMessages = 30, kTextByte = 31, kTextBytes = 32, kTextKbytes = 34,
  kTextSeconds = 161, kTextSecond = 163, kTextAt = 234, kTextEntry = 258, kTextEntries = 259,
};

// Buffers need one more character for the terminator.
constexpr int kCellTextMax = 255;  // characters of a cell text that are drawn
// DrawItemContent and GetCellText both start from this value, so a captured cell gets the same x
// as a painted one.
constexpr int kLineIndent = 4;     // the first cell's left edge in a line

// The long form reads like "March 05, 1996 14:30", the short one like "03/05 14:30", without a
// year.
constexpr char kLongFormat[] = "%B %d, %Y %H:%M";
constexpr char kShortFormat[] = "%m/%d %H:%M";

CString TimeText(STATTIME time, LPCSTR format) {
  // 0 means no time. Without this test it would be formatted as a date around the start of 1970.
  if (time == 0) return CString();
  return CTime(static_cast<time_t>(time)).Format(format);
}

CString RangeText(STATTIME from, STATTIME to, LPCSTR format) {
  CString text = TimeText(from, format);
  // An end of 0 leaves just the start time. A start of 0 with an end set gives a text that begins
  // with " - ".
  if (to != 0) text += " - " + TimeText(to, format);
  return text;
}

// The header's process-wide class and colours: set by the first construction and kept.
struct HeaderShared {
  // An empty class name means that the window class is not registered yet.
  CString className;
  COLORREF face = 0, shadow = 0, highlight = 0, text = 0;
};
HeaderShared& Shared() {
  // Built on the first call, so no header depends on the order in which static objects are
  // initialised.
  static HeaderShared shared;
  return shared;
}

void ReadColorWhileUnset(COLORREF& color, int index) {
  // 0 doubles as the mark for unset. A system colour that really is black is therefore read again
  // by each later construction, with the same result.
  if (color == 0) color = GetSysColor(index);
}

// A one-pixel run of a brush; nothing for an empty run.
void Run(HDC dc, HBRUSH brush, int x, int y, int cx, int cy) {
  // PatBlt accepts negative extents and would paint in the opposite direction, so they are stopped
  // here. DrawCell relies on this for very narrow cells.
  if (cx <= 0 || cy <= 0) return;
  HBRUSH old = SelectObject(dc, brush);
  PatBlt(dc, x, y, cx, cy, PATCOPY);
  // The old brush goes back because a brush must not be deleted while it is selected into a device
  // context, and the callers delete theirs.
  SelectObject(dc, old);
}

}  // namespace

// ---- Cell texts ----------------------------------------------------------------------

CString NumberText(DWORD value) {
  // Values up to 2147483647 fit the signed formatter directly.
  if (value <= 0x7FFFFFFFu) return FormatThousands(static_cast<int32_t>(value));
  // FormatThousands is signed: the thousands go through it and the last group follows
  // with the same separator (the one FormatThousands puts into "1,000").
  const CString thousand = FormatThousands(1000);
  // Takes what stands between "1" and "000": for "1,000" the length is 5, so 5 - 4 = 1 character
  // from position 1, the comma. A longer or empty separator works too.
  const CString separator = thousand.Mid(1, thousand.GetLength() - 4);
  CString last;
  // The last group keeps its leading zeros. 4294967295 splits into 4294967 and 295 and becomes
  // "4,294,967,295"; a remainder of 5 would be written as "005".
  last.Format("%03u", static_cast<unsigned>(value % 1000));
  return FormatThousands(static_cast<int32_t>(value / 1000)) + separator + last;
}

CString StringText(UINT id) {
  CString s;
  // A missing string yields an empty text, not an error, so the callers need no check.
  if (!s.LoadString(id)) s.Empty();
  return s;
}

CString CountText(DWORD value, UINT singularId, UINT pluralId) {
  // Only 1 takes the singular; 0 takes the plural.
  return NumberText(value) + " " + StringText(value == 1 ? singularId : pluralId);
}

CString SizeText(DWORD bytes) {
  // Up to 99999 the exact byte count is shown. Above that the value is rounded to the nearest
  // thousand, not to 1024: 100499 gives 100 and 100500 gives 101.
  if (bytes <= 99999) return CountText(bytes, kTextByte, kTextBytes);
  // Added in 64 bits, because 500 more than a value near 4294967295 would wrap around to a small
  // number.
  const uint64_t thousands = (uint64_t{bytes} + 500) / 1000;
  return NumberText(static_cast<DWORD>(thousands)) + " " + StringText(kTextKbytes);
}

CString PercentText(int16_t value) {
  CString s;
  s.Format("%d%%", static_cast<int>(value));
  return s;
}

CString RouterIdText(int16_t list, int16_t sublist) {
  CString s;
  // List 3 with sublist 12 gives "3.12".
  s.Format("%d.%d", static_cast<int>(list), static_cast<int>(sublist));
  return s;
}

CString HexText(DWORD value) {
  CString s;
  // Upper case without prefix or leading zeros: 255 gives "FF".
  s.Format("%lX", value);
  return s;
}

CString NameAtText(LPCSTR name, LPCSTR postOffice) {
  CString s(name ? name : "");
  // No spaces are added here, so any spacing around the joining word has to be in the string
  // itself. A null or empty post office leaves the name alone.
  if (postOffice && *postOffice) s += StringText(kTextAt) + postOffice;
  return s;
}

CString DateTimeText(STATTIME time) { return TimeText(time, kLongFormat); }
CString ShortDateTimeText(STATTIME time) { return TimeText(time, kShortFormat); }
CString DateTimeRangeText(STATTIME from, STATTIME to) { return RangeText(from, to, kLongFormat); }
CString ShortDateTimeRangeText(STATTIME from, STATTIME to) { return RangeText(from, to, kShortFormat); }

// ---- CColumnHeader -------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CColumnHeader, CWnd)
  ON_WM_PAINT()
  ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CColumnHeader::CColumnHeader() {
  HeaderShared& s = Shared();
  // Registered once and reused by later headers. The class has no background brush, so
  // PaintColumns has to fill the whole client area itself.
  if (s.className.IsEmpty()) s.className = AfxRegisterWndClass(0, nullptr, nullptr, nullptr);
  ReadColorWhileUnset(s.face, COLOR_BTNFACE);
  ReadColorWhileUnset(s.shadow, COLOR_BTNSHADOW);
  ReadColorWhileUnset(s.highlight, COLOR_BTNHIGHLIGHT);
  ReadColorWhileUnset(s.text, COLOR_BTNTEXT);
}

CColumnHeader::~CColumnHeader() {
  // The header owns its columns. The next pointer is read before the delete, since the column is
  // gone afterwards.
  for (HeaderColumn* c = m_first; c;) {
    HeaderColumn* next = c->next;
    delete c;
    c = next;
  }
  m_first = m_last = nullptr;
}

BOOL CColumnHeader::Create(CWnd* owner, int height) {
  m_owner = owner;
  // Height 0 asks for one that fits the system font: character height without internal leading,
  // plus 6. A font of height 16 with leading 3 gives 19.
  if (height == 0) {
    CClientDC dc(nullptr);
    HGDIOBJ old = ::SelectObject(dc.m_hDC, GetStockObject(SYSTEM_FONT));
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    ::SelectObject(dc.m_hDC, old);
    height = tm.tmHeight - tm.tmInternalLeading + 6;
  }
  // Kept because PaintColumns sizes the cells by it, not by the window's height.
  m_height = static_cast<int16_t>(height);
  // The window starts out empty; nothing is visible until the owner moves it into place, as
  // CInfoDialog::OnInitDialog does.
  return CWnd::Create(Shared().className, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), owner, 0);
}

BOOL CColumnHeader::AddColumn(LPCSTR title, int width) {
  // Value-initialised, so a column without a title holds an empty string.
  auto* c = new HeaderColumn{};
  if (title) {
    // A longer title is cut to the buffer. strncpy writes no terminator in that case, hence the
    // next line.
    strncpy(c->title, title, sizeof c->title - 1);
    c->title[sizeof c->title - 1] = '\0';
  }
  c->next = nullptr;
  c->width = static_cast<int16_t>(width);
  // Appended at the end, so the columns appear in the order of the calls. The widths should match
  // the list's column table, as the two are painted independently.
  if (m_last)
    m_last->next = c;
  else
    m_first = c;
  m_last = c;
  return TRUE;
}

void CColumnHeader::OnSetFocus(CWnd*) {
  // The header takes no keyboard input, so a focus that lands on it is handed on to the owner.
  if (m_owner) m_owner->SetFocus();
}

void CColumnHeader::OnPaint() {
  CPaintDC dc(this);
  const HeaderShared& s = Shared();
  // These brushes exist only for the length of this call. PaintColumns and DrawCell use them and
  // must not be called outside it.
  m_face = CreateSolidBrush(s.face);
  m_shadow = CreateSolidBrush(s.shadow);
  m_highlight = CreateSolidBrush(s.highlight);
  PaintColumns(&dc);
  DeleteObject(m_face);
  DeleteObject(m_shadow);
  DeleteObject(m_highlight);
  m_face = m_shadow = m_highlight = nullptr;
}

void CColumnHeader::PaintColumns(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  // Fills the background first; the cells drawn afterwards paint only their edges and text.
  Run(dc->m_hDC, m_face, 0, 0, client.Width(), client.Height());
  HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_WINDOWFRAME));
  Run(dc->m_hDC, frame, 0, 0, client.Width(), 1);
  DeleteObject(frame);

  CRect window;
  GetWindowRect(&window);
  const int w = window.Width();
  CRect r(0, 0, 0, m_height);
  for (HeaderColumn* c = m_first; c; c = c->next) {
    // A column that crosses the right edge ends one pixel before it. In a header 600 wide, columns
    // of 250 and 500 give cells from 0 to 250 and from 250 to 599.
    r.right = r.left + c->width > w ? w - 1 : r.left + c->width;
    DrawCell(dc, r, c->title, kRaised);
    // Advances by the full width even after a cut. In the same example the left edge becomes 750,
    // beyond 600, so no closing cell is drawn.
    r.left += c->width;
  }
  // The closing cell fills the rest; one that would start beyond the header shows nothing.
  if (r.left < w) DrawCell(dc, CRect(r.left, 0, w, m_height), nullptr, kRaised);
}

void CColumnHeader::DrawCell(CDC* dc, const CRect& r, LPCSTR title, UINT flags) {
  const HeaderShared& s = Shared();
  HDC h = dc->m_hDC;
  if (!(flags & kNoEdges)) {
    const BOOL raised = (flags & kRaised) != 0;
    // Light on the top and left with shadow on the bottom and right makes the cell look raised;
    // exchanging the two brushes makes it look pressed.
    HBRUSH lower = raised ? m_shadow : m_highlight;  // bottom and right
    HBRUSH upper = raised ? m_highlight : m_shadow;  // top and left
    Run(h, lower, r.left + 1, r.bottom - 1, r.right - r.left - 1, 1);
    Run(h, lower, r.right - 1, r.top + 1, 1, r.bottom - r.top - 1);
    Run(h, upper, r.left, r.top, r.right - r.left, 1);
    Run(h, upper, r.left, r.top, 1, r.bottom - r.top);
  }
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(s.text);
  dc->SetBkColor(s.face);
  if (!title || !*title || (flags & kNoText)) return;
  // The text stays inside the edges. A cell from 0 to 250 with height 20 has an inner area from 2
  // to 248, and its text starts at x 6.
  CRect inner(r.left + 2, r.top + 1, r.right - 2, r.bottom - 1);
  // With TA_BOTTOM the y coordinate passed below is the text's lower edge, not its top.
  dc->SetTextAlign(TA_BOTTOM | TA_LEFT);
  dc->ExtTextOut(inner.left + 4, inner.bottom - 1, ETO_CLIPPED, &inner, title, static_cast<UINT>(strlen(title)),
                 nullptr);
}

// ---- COwnerDrawListBox ---------------------------------------------------------------

void COwnerDrawListBox::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  CDC* dc = CDC::FromHandle(lpDIS->hDC);
  // Windows sends item -1 for an empty list, which has no line to draw but can still show the
  // focus.
  if (static_cast<int>(lpDIS->itemID) == -1) {
    DrawFocusFrame(dc, lpDIS);
    return;
  }
  switch (lpDIS->itemAction) {
    case ODA_DRAWENTIRE: DrawEntire(dc, lpDIS); break;
    case ODA_SELECT: DrawSelection(dc, lpDIS); break;
    case ODA_FOCUS: DrawFocusFrame(dc, lpDIS); break;
    default: break;
  }
}

// Sets nothing, so the line height already in the structure stands.
void COwnerDrawListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}

void COwnerDrawListBox::DrawEntire(CDC* dc, LPDRAWITEMSTRUCT lpDIS) {
  // The order matters: DrawSelection fills the whole line and would wipe out a frame drawn before
  // it.
  DrawSelection(dc, lpDIS);
  DrawFocusFrame(dc, lpDIS);
}

void COwnerDrawListBox::DrawSelection(CDC* dc, LPDRAWITEMSTRUCT lpDIS) {
  CBrush back(GetSysColor((lpDIS->itemState & ODS_SELECTED) ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  dc->FillRect(&lpDIS->rcItem, &back);
  // The content is drawn again as well, since the fill has erased it and the text colour depends
  // on the selection.
  DrawItemContent(dc, lpDIS);
}

void COwnerDrawListBox::DrawFocusFrame(CDC* dc, LPDRAWITEMSTRUCT lpDIS) {
  if (lpDIS->itemState & ODS_FOCUS) {
    ::FrameRect(dc->m_hDC, &lpDIS->rcItem, reinterpret_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    return;
  }
  // Without the focus the frame is painted in the line's background colour, which removes an
  // earlier gray one.
  CBrush back(GetSysColor((lpDIS->itemState & ODS_SELECTED) ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  dc->FrameRect(&lpDIS->rcItem, &back);
}

// ---- CInfoListBox --------------------------------------------------------------------

void CInfoListBox::DrawItemContent(CDC* dc, LPDRAWITEMSTRUCT lpDIS) {
  if (!ShouldDrawItem(lpDIS) || !m_columns) return;
  // PrepareDC and RestoreDC enclose the cells. With column widths 250 and 500 the cells start at x
  // 4 and 254.
  PrepareDC(dc, lpDIS);
  int x = kLineIndent;
  for (const ColumnDef* c = m_columns; c->columnId != 0; ++c) {
    DrawCell(dc, lpDIS, c->columnId, x, lpDIS->rcItem.top, c->width);
    x += c->width;
  }
  RestoreDC(dc, lpDIS);
}

void CInfoListBox::PrepareDC(CDC* dc, LPDRAWITEMSTRUCT lpDIS) {
  // The old settings are kept in members, so there is room for one set: calls must not be nested,
  // and each needs its RestoreDC before the next.
  m_savedBkMode = dc->SetBkMode(TRANSPARENT);
  m_savedTextColor =
      dc->SetTextColor(GetSysColor((lpDIS->itemState & ODS_SELECTED) ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  m_savedAlign = static_cast<int>(dc->SetTextAlign(TA_LEFT | TA_TOP));
}

void CInfoListBox::RestoreDC(CDC* dc, LPDRAWITEMSTRUCT) {
  dc->SetTextAlign(static_cast<UINT>(m_savedAlign));
  dc->SetBkMode(m_savedBkMode);
  dc->SetTextColor(m_savedTextColor);
}

void CInfoListBox::DrawCellText(CDC* dc, LPCSTR text, int x, int y, int width) {
  // Works on a copy because FitText shortens the text in place. The formatters below all end here,
  // so this is the one point where a cell text is either painted or captured.
  char copy[kCellTextMax + 1];
  strncpy(copy, text ? text : "", kCellTextMax);
  copy[kCellTextMax] = '\0';
  // While GetCellText runs, the text goes to its string and is not fitted to the column. A cell
  // that draws several texts leaves only the last one.
  if (m_capture) {
    *m_capture = copy;
    return;
  }
  FitText(dc, copy, width);
  dc->TextOut(x, y, copy, static_cast<int>(strlen(copy)));
}

void CInfoListBox::DrawCellString(CDC* dc, UINT textId, int x, int y, int width) {
  DrawCellText(dc, StringText(textId), x, y, width);
}

void CInfoListBox::FitText(CDC* dc, char* text, int width) {
  int n = static_cast<int>(strlen(text));
  // An empty text has nothing to cut (its width, 0, is never less than a width of 0 or
  // less, and the step would write before the text).
  while (n >= 1 && dc->GetTextExtent(text, static_cast<int>(strlen(text))).cx >= width) {
    // Replaces the last character with a space and ends the text after it: "ABCD" becomes "ABC ",
    // then "AB ". A cut text therefore ends in a space, which keeps it apart from the next column.
    text[n - 1] = ' ';
    text[n] = '\0';
    --n;
  }
}

void CInfoListBox::PadLines(int count) {
  // Only adds lines and never removes surplus ones. The return on failure is needed, since the
  // count would stop growing and the loop would not end.
  while (GetCount() < count)
    if (AddString(nullptr) < 0) return;
}

int CInfoListBox::InsertSorted(DBRecord* cursor) {
  const int n = GetCount();
  for (int i = 0; i < n; ++i) {
    const CStatItem* line = reinterpret_cast<const CStatItem*>(GetItemDataPtr(i));
    // Lines without an item, such as padding, cannot be compared and are passed over.
    if (!line) continue;
    const int order = cursor->CompareRecords(line);
    // Equal records go in front of the line already there. The new line has no item yet; the
    // caller has to set it at the returned index, or the next insertion will skip this line.
    if (order == -1 || order == 0) return InsertString(i, nullptr);
  }
  return InsertString(-1, nullptr);
}

void CInfoListBox::DrawNumber(CDC* dc, DWORD value, int x, int y, int width) {
  DrawCellText(dc, NumberText(value), x, y, width);
}
void CInfoListBox::DrawCountWithUnit(CDC* dc, DWORD value, UINT singularId, UINT pluralId, int x, int y, int width) {
  DrawCellText(dc, CountText(value, singularId, pluralId), x, y, width);
}
void CInfoListBox::DrawMessageCount(CDC* dc, DWORD value, int x, int y, int width) {
  DrawCountWithUnit(dc, value, kTextMessage, kTextMessages, x, y, width);
}
void CInfoListBox::DrawEntryCount(CDC* dc, DWORD value, int x, int y, int width) {
  DrawCountWithUnit(dc, value, kTextEntry, kTextEntries, x, y, width);
}
void CInfoListBox::DrawSeconds(CDC* dc, DWORD value, int x, int y, int width) {
  DrawCountWithUnit(dc, value, kTextSecond, kTextSeconds, x, y, width);
}
void CInfoListBox::DrawSize(CDC* dc, DWORD bytes, int x, int y, int width) {
  DrawCellText(dc, SizeText(bytes), x, y, width);
}
void CInfoListBox::DrawPercent(CDC* dc, int16_t value, int x, int y, int width) {
  DrawCellText(dc, PercentText(value), x, y, width);
}
void CInfoListBox::DrawRouterId(CDC* dc, int16_t list, int16_t sublist, int x, int y, int width) {
  DrawCellText(dc, RouterIdText(list, sublist), x, y, width);
}
void CInfoListBox::DrawHex(CDC* dc, DWORD value, int x, int y, int width) {
  DrawCellText(dc, HexText(value), x, y, width);
}
void CInfoListBox::DrawNameAt(CDC* dc, LPCSTR name, LPCSTR postOffice, int x, int y, int width) {
  DrawCellText(dc, NameAtText(name, postOffice), x, y, width);
}
void CInfoListBox::DrawDateTime(CDC* dc, STATTIME time, int x, int y, int width) {
  // No time draws nothing at all.
  if (time == 0) return;
  DrawCellText(dc, DateTimeText(time), x, y, width);
}
void CInfoListBox::DrawDateTimeRange(CDC* dc, STATTIME from, STATTIME to, int x, int y, int width) {
  // Unlike DrawDateTime there is no early return here: two zero times are drawn as an empty text.
  DrawCellText(dc, DateTimeRangeText(from, to), x, y, width);
}
void CInfoListBox::DrawShortDateTime(CDC* dc, STATTIME time, int x, int y, int width) {
  if (time == 0) return;
  DrawCellText(dc, ShortDateTimeText(time), x, y, width);
}
void CInfoListBox::DrawShortDateTimeRange(CDC* dc, STATTIME from, STATTIME to, int x, int y, int width) {
  DrawCellText(dc, ShortDateTimeRangeText(from, to), x, y, width);
}

CString CInfoListBox::GetCellText(int line, WORD columnId) {
  CString text;
  // A missing window, a line out of range or a list without columns gives an empty text, the same
  // as an empty cell.
  if (!m_hWnd || line < 0 || line >= GetCount() || !m_columns) return text;
  CDC dc;
  // DrawCell needs a valid device context even though nothing is painted; a memory one avoids
  // touching the screen.
  if (!dc.CreateCompatibleDC(nullptr)) return text;
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_LISTBOX;
  dis.CtlID = static_cast<UINT>(GetDlgCtrlID());
  dis.itemID = static_cast<UINT>(line);
  dis.itemAction = ODA_DRAWENTIRE;
  // GetSel returns a negative value on error, which counts as not selected.
  dis.itemState = GetSel(line) > 0 ? ODS_SELECTED : 0;
  dis.hwndItem = m_hWnd;
  dis.hDC = dc.m_hDC;
  GetItemRect(line, &dis.rcItem);
  dis.itemData = reinterpret_cast<DWORD_PTR>(GetItemDataPtr(line));
  // A line that would not be painted has no text either, so both paths agree.
  if (!ShouldDrawItem(&dis)) return text;
  int x = kLineIndent;
  for (const ColumnDef* c = m_columns; c->columnId != 0; ++c) {
    if (c->columnId == columnId) {
      // Runs the same DrawCell that paints the list, so the result cannot drift from what is
      // displayed. A cell that draws nothing, such as a time of 0, leaves the text empty.
      m_capture = &text;
      try {
        DrawCell(&dc, &dis, columnId, x, dis.rcItem.top, c->width);
      } catch (...) {
        // The pointer refers to a local string. If it stayed set after an exception, later
        // painting would write into a dead object instead of to the screen.
        m_capture = nullptr;
        throw;
      }
      m_capture = nullptr;
      break;
    }
    x += c->width;
  }
  return text;
}

// ---- CRecordListBox ------------------------------------------------------------------

void CRecordListBox::PrepareDC(CDC* dc, LPDRAWITEMSTRUCT lpDIS) {
  // The base goes first: it saves the original text colour and sets the normal one. Changing the
  // colour before it would make RestoreDC bring back the wrong one.
  CInfoListBox::PrepareDC(dc, lpDIS);
  // An error takes precedence when a line is both. These colours replace the highlight text colour
  // on selected lines too.
  if (IsErrorItem(lpDIS))
    dc->SetTextColor(kErrorLineColor);
  else if (IsWarningItem(lpDIS))
    dc->SetTextColor(kWarningLineColor);
}

CStatItem* CRecordListBox::LineItem(int line) const {
  // Callers must expect null for a line out of range and also for a line that holds no item, such
  // as one added by PadLines.
  if (line < 0 || line >= GetCount()) return nullptr;
  return reinterpret_cast<CStatItem*>(GetItemDataPtr(line));
}

// ---- WaitCursor ----------------------------------------------------------------------

WaitCursor::WaitCursor() {
  if (CWinApp* app = AfxGetApp()) {
    app->BeginWaitCursor();
    // Remembers that the wait cursor was really begun, so that Off ends it exactly once. Without
    // an application object nothing is begun and Off does nothing.
    m_on = TRUE;
  }
}

void WaitCursor::Off() {
  // Makes repeated calls harmless: a second EndWaitCursor could end a wait that someone else
  // began.
  if (!m_on) return;
  m_on = FALSE;
  if (CWinApp* app = AfxGetApp()) app->EndWaitCursor();
}
