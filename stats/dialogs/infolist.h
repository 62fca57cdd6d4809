// The list controls of the information and status dialogs: the column header above each
// list, the chain of owner-drawn list box classes that draw a line column by column, and
// the formatters that turn statistics values into cell texts.
//
// A dialog supplies a column table (ColumnDef, ended by an entry with column id 0), decides
// how many lines its list holds and what each line refers to, and draws one cell in
// DrawCell; the classes here do the rest, so that every dialog looks alike:
//
//   header   | 1px frame line, then one raised cell per column, titles 6px in |
//   line     |4px| cell of column 1 | cell of column 2 | ...                   |
//
// The list boxes are fixed-height owner-drawn list boxes without strings: a line carries
// only its index and its item data. Cell texts are cut to their column with FitText.
#pragma once

#include <memory>

#include "afxwin.h"
#include "stats/items/statitem.h"

class DBRecord;

// One column of a dialog's constant column table.
struct ColumnDef {
  WORD columnId;  // passed to DrawCell; 0 ends the table
  WORD titleId;   // string resource of the header title; 0: no title
  WORD width;     // pixels, for the header and the list alike
};

// ---- Cell texts ----------------------------------------------------------------------
//
// What the formatters of CInfoListBox draw, as plain functions. Numbers carry the WIN.INI
// [intl] sThousand separator ("," when missing or empty) every three digits; times are
// shown in local time with English month names, and 0 (no time) shows nothing.

// An unsigned count with separators ("4,294,967,295").
CString NumberText(DWORD value);
// The count, a blank and the singular text when value is exactly 1, else the plural one.
CString CountText(DWORD value, UINT singularId, UINT pluralId);
// Up to 99,999 bytes as bytes ("1 byte", "99,999 bytes"); from 100,000 on in thousands,
// rounded half up ("100 kbytes"). Computed in 64 bits, so no count wraps.
CString SizeText(DWORD bytes);
CString PercentText(int16_t value);                  // "%d%%"
CString RouterIdText(int16_t list, int16_t sublist);  // "%d.%d"
CString HexText(DWORD value);                        // "%lX"
// The name, followed by " at " and the post office when that is not empty.
CString NameAtText(LPCSTR name, LPCSTR postOffice);
// "%B %d, %Y %H:%M" and "%m/%d %H:%M"; empty for no time.
CString DateTimeText(STATTIME time);
CString ShortDateTimeText(STATTIME time);
// from's text, then " - " and to's text when to is set; empty when neither is.
CString DateTimeRangeText(STATTIME from, STATTIME to);
CString ShortDateTimeRangeText(STATTIME from, STATTIME to);
// The string resource id, or an empty text when there is none.
CString StringText(UINT id);

// ---- The column header ---------------------------------------------------------------

class CColumnHeader : public CWnd {
 public:
  // On the first construction registers the shared window class and reads the button
  // colours that are still unset.
  CColumnHeader();
  ~CColumnHeader() override;
  CColumnHeader(const CColumnHeader&) = delete;
  CColumnHeader& operator=(const CColumnHeader&) = delete;

  // Makes the header a visible child of owner (control id 0, an empty rectangle; the
  // caller moves it into place). height 0 takes the system font's height less its
  // internal leading, plus 6. FALSE when the window cannot be made.
  BOOL Create(CWnd* owner, int height);
  // Appends a column with a copy of title (null: no title; cut to 80 characters). TRUE.
  BOOL AddColumn(LPCSTR title, int width);
  int GetHeight() const { return m_height; }

  void OnPaint();
  void OnSetFocus(CWnd* pOldWnd);

  // Cell flags of DrawCell.
  enum : UINT { kNoEdges = 0x100, kRaised = 0x200, kNoText = 0x400 };
  // Draws one cell of r: one-pixel edges (raised: shadow at the bottom and right, highlight
  // at the top and left; otherwise swapped), then the title clipped inside the edges.
  // REQUIRES: a paint is running (the brushes exist).
  void DrawCell(CDC* dc, const CRect& r, LPCSTR title, UINT flags);

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  struct HeaderColumn {
    char title[81];
    HeaderColumn* next;
    int16_t width;
  };
  void PaintColumns(CDC* dc);

  HBRUSH m_face = nullptr;       // button face; only while a paint runs
  HBRUSH m_shadow = nullptr;     // button shadow; only while a paint runs
  HBRUSH m_highlight = nullptr;  // button highlight; only while a paint runs
  CWnd* m_owner = nullptr;       // parent of the header, receives its focus
  HeaderColumn* m_first = nullptr;
  HeaderColumn* m_last = nullptr;
  int16_t m_height = 0;
};

// ---- The list box chain ----------------------------------------------------------------

// Draws lines by their draw action: the whole line (background, content, focus frame),
// the selection only, or the focus frame only; an empty list with the focus gets just the
// frame. The line height is the one the system proposes for the dialog's font.
class COwnerDrawListBox : public CListBox {
 public:
  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;
  void MeasureItem(LPMEASUREITEMSTRUCT lpMIS) override;
  virtual void DrawItemContent(CDC* dc, LPDRAWITEMSTRUCT lpDIS) = 0;

  void DrawEntire(CDC* dc, LPDRAWITEMSTRUCT lpDIS);
  // The line's background (highlight when selected, else window), then its content.
  void DrawSelection(CDC* dc, LPDRAWITEMSTRUCT lpDIS);
  // Frames the line in gray when it has the focus, else in its background colour (which
  // erases an earlier frame).
  void DrawFocusFrame(CDC* dc, LPDRAWITEMSTRUCT lpDIS);
};

// Draws a line cell by cell from the dialog's column table, 4 pixels to the right of the
// header's column edges, in the window text colour (highlight text when selected).
class CInfoListBox : public COwnerDrawListBox {
 public:
  void DrawItemContent(CDC* dc, LPDRAWITEMSTRUCT lpDIS) override;
  // FALSE: the line draws no content (only its background and focus frame).
  virtual BOOL ShouldDrawItem(LPDRAWITEMSTRUCT lpDIS) = 0;
  virtual void PrepareDC(CDC* dc, LPDRAWITEMSTRUCT lpDIS);
  virtual void RestoreDC(CDC* dc, LPDRAWITEMSTRUCT lpDIS);
  // Draws the cell of columnId whose left edge is x, top y and width width.
  virtual void DrawCell(CDC* dc, LPDRAWITEMSTRUCT lpDIS, WORD columnId, int x, int y, int width) = 0;

  // At most 255 characters of text, cut to width by FitText, drawn at (x, y).
  void DrawCellText(CDC* dc, LPCSTR text, int x, int y, int width);
  void DrawCellString(CDC* dc, UINT textId, int x, int y, int width);
  // Cuts text from the right until it is narrower than width: the last character kept
  // becomes a blank, and each further step drops one more. At worst a single blank
  // remains; an empty text stays empty.
  static void FitText(CDC* dc, char* text, int width);
  // Appends empty lines until the list holds count lines; never removes any.
  void PadLines(int count);
  // Inserts an empty line before the first line whose item the cursor's current record
  // does not come after (CompareRecords -1 or 0), else at the end. Answers its index, or
  // the list box's LB_ERR / LB_ERRSPACE.
  int InsertSorted(DBRecord* cursor);

  // The formatters: each builds one text (see the cell texts above) and draws it.
  void DrawNumber(CDC* dc, DWORD value, int x, int y, int width);
  void DrawCountWithUnit(CDC* dc, DWORD value, UINT singularId, UINT pluralId, int x, int y, int width);
  void DrawMessageCount(CDC* dc, DWORD value, int x, int y, int width);
  void DrawEntryCount(CDC* dc, DWORD value, int x, int y, int width);
  void DrawSeconds(CDC* dc, DWORD value, int x, int y, int width);
  void DrawSize(CDC* dc, DWORD bytes, int x, int y, int width);
  void DrawPercent(CDC* dc, int16_t value, int x, int y, int width);
  void DrawRouterId(CDC* dc, int16_t list, int16_t sublist, int x, int y, int width);
  void DrawHex(CDC* dc, DWORD value, int x, int y, int width);
  void DrawNameAt(CDC* dc, LPCSTR name, LPCSTR postOffice, int x, int y, int width);
  void DrawDateTime(CDC* dc, STATTIME time, int x, int y, int width);
  void DrawDateTimeRange(CDC* dc, STATTIME from, STATTIME to, int x, int y, int width);
  void DrawShortDateTime(CDC* dc, STATTIME time, int x, int y, int width);
  void DrawShortDateTimeRange(CDC* dc, STATTIME from, STATTIME to, int x, int y, int width);

  // The text that line would draw in the column, before it is cut to the column's width
  // (empty for a line that draws no content). For tests and for reading a list without
  // its pixels.
  CString GetCellText(int line, WORD columnId);

  const ColumnDef* m_columns = nullptr;  // the dialog's table; set before the first draw

 private:
  int m_savedAlign = 0;
  int m_savedBkMode = 0;
  COLORREF m_savedTextColor = 0;
  CString* m_capture = nullptr;  // GetCellText: the text of DrawCellText goes here, undrawn
};

// The list of a dialog whose lines come from a statistics item or a record set (m_record),
// with error lines in red and warning lines in olive, selected or not.
class CRecordListBox : public CInfoListBox {
 public:
  void PrepareDC(CDC* dc, LPDRAWITEMSTRUCT lpDIS) override;
  virtual BOOL IsErrorItem(LPDRAWITEMSTRUCT lpDIS) { (void)lpDIS; return FALSE; }
  virtual BOOL IsWarningItem(LPDRAWITEMSTRUCT lpDIS) { (void)lpDIS; return FALSE; }

  // The item attached to a line of the lists whose lines carry one; null when none is.
  CStatItem* LineItem(int line) const;
  static CStatItem* ItemOf(LPDRAWITEMSTRUCT lpDIS) { return reinterpret_cast<CStatItem*>(lpDIS->itemData); }

  void* m_record = nullptr;  // what the lines come from; not owned here
};

// A list whose lines each own a copy of one record (an Item), read through a cursor the
// list owns. The copies go with DeleteItems, at the latest when the list goes; a line
// whose copy is gone draws nothing.
template <class Item, class Cursor>
class CItemListBox : public CRecordListBox {
 public:
  ~CItemListBox() override {
    if (m_hWnd && ::IsWindow(m_hWnd)) DeleteItems();
    if (m_cursor) m_cursor->CloseRecordset();
  }
  void DeleteItems() {
    const int n = GetCount();
    for (int i = 0; i < n; ++i) {
      delete static_cast<Item*>(LineItem(i));
      SetItemDataPtr(i, nullptr);
    }
  }
  // A line for the cursor's current record in its sorted place, with a copy of values.
  // Answers the line, or a negative list box code when no line or no copy could be had
  // (a line without its copy stays).
  int AddCurrent(const Item& values) {
    const int line = InsertSorted(m_cursor.get());
    if (line < 0) return line;
    auto copy = std::make_unique<Item>(values);
    if (SetItemDataPtr(line, static_cast<CStatItem*>(copy.get())) == LB_ERR) return LB_ERRSPACE;
    copy.release();
    return line;
  }
  BOOL ShouldDrawItem(LPDRAWITEMSTRUCT lpDIS) override { return ItemOf(lpDIS) != nullptr; }
  static const Item* LineOf(LPDRAWITEMSTRUCT lpDIS) { return static_cast<const Item*>(ItemOf(lpDIS)); }

  std::unique_ptr<Cursor> m_cursor;
};

// The entry that line n of an item/value list shows, when entry e (of entries) takes
// lines(e) lines: 1, 0 for an entry left out, or one per set bit of a mask. *position is
// the line's place within its entry. With n = -2 the number of lines; for a line past the
// last, entries.
template <class Lines>
int EntryOfLine(int n, int entries, Lines lines, int* position = nullptr) {
  int j = -1;  // the last line used so far
  for (int entry = 0; entry < entries; ++entry) {
    const int count = lines(entry);
    if (n >= 0 && j + count >= n) {
      if (position) *position = n - j - 1;
      return entry;
    }
    j += count;
  }
  return n == -2 ? j + 1 : entries;
}

inline constexpr COLORREF kErrorLineColor = RGB(255, 0, 0);
inline constexpr COLORREF kWarningLineColor = RGB(127, 127, 0);

// Switches a window's redrawing off for as long as it lives, and back on on every path
// out, with a repaint of the whole window (a scroll bar may have come or gone meanwhile).
class RedrawOff {
 public:
  explicit RedrawOff(CWnd& wnd) : m_wnd(wnd) { m_wnd.SetRedraw(FALSE); }
  ~RedrawOff() {
    m_wnd.SetRedraw(TRUE);
    ::RedrawWindow(m_wnd.m_hWnd, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE);
  }
  RedrawOff(const RedrawOff&) = delete;
  RedrawOff& operator=(const RedrawOff&) = delete;

 private:
  CWnd& m_wnd;
};

// Turns the application's wait cursor on for as long as it lives.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor() { Off(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
  // Off before the scope ends (before a message box or a dialog); idempotent.
  void Off();

 private:
  BOOL m_on = FALSE;
};
