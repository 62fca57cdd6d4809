// The list controls of the information dialogs: the cell texts of the formatters, text
// fitting, padding and sorted insertion, and the pixels of the column header and of
// coloured lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "monitor/resource.h"
#include "stats/dialogs/infolist.h"
#include "win/harness.h"
#include "win/module.h"
#include "win/user_host.h"

namespace {

class DialogListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    WinSetProgramModule(TalwiewModule());
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dialog-lists-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    m_dir = buf.data();
    setenv("BRISLE_WINDIR", m_dir.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  // A top-level host window that hands owner-draw messages to its controls' objects.
  CWnd& Host() {
    if (!m_host.m_hWnd)
      m_host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 100, 100, 500, 200, nullptr,
                      nullptr);
    return m_host;
  }
  static STATTIME At(int y, int mo, int d, int h, int mi) {
    return static_cast<STATTIME>(CTime(y, mo, d, h, mi, 0).GetTime());
  }
  static int Distance(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
           std::abs(GetBValue(a) - GetBValue(b));
  }
  // The pixel of the rectangle (client points of hwnd) closest to colour, as a distance.
  static int Closest(HWND hwnd, const RECT& r, COLORREF colour) {
    int best = 1000;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) best = std::min(best, Distance(WinHarness::Pixel(hwnd, x, y), colour));
    return best;
  }

  std::string m_dir;
  WinHarness m_h;
  CWnd m_host;
};

TEST_F(DialogListTest, CellTextsOfTheFormatters) {
  const STATTIME t1 = At(2026, 12, 1, 9, 5), t2 = At(2027, 1, 2, 23, 59);
  struct Case {
    CString got;
    const char* want;
  } cases[] = {
      {NumberText(0), "0"},
      {NumberText(1234567), "1,234,567"},
      {NumberText(0xFFFFFFFFu), "4,294,967,295"},  // a count is never shown negative
      {NumberText(0x80000000u), "2,147,483,648"},
      {CountText(1, 29, 30), "1 message"},
      {CountText(0, 29, 30), "0 messages"},
      {CountText(2, 258, 259), "2 entries"},
      {CountText(1, 163, 161), "1 second"},
      {SizeText(0), "0 bytes"},
      {SizeText(1), "1 byte"},
      {SizeText(99999), "99,999 bytes"},
      {SizeText(100000), "100 kbytes"},
      {SizeText(100499), "100 kbytes"},
      {SizeText(100500), "101 kbytes"},
      {SizeText(0xFFFFFFFFu), "4,294,967 kbytes"},  // no wrap near the top of the range
      {PercentText(-5), "-5%"},
      {PercentText(100), "100%"},
      {RouterIdText(-1, 3), "-1.3"},
      {HexText(0xBEEF), "BEEF"},
      {NameAtText("Ann", "PO-A"), "Ann at PO-A"},
      {NameAtText("Ann", ""), "Ann"},
      {DateTimeText(0), ""},
      {DateTimeText(t1), "December 01, 2026 09:05"},
      {ShortDateTimeText(t2), "01/02 23:59"},
      {DateTimeRangeText(0, 0), ""},
      {DateTimeRangeText(0, t1), " - December 01, 2026 09:05"},
      {DateTimeRangeText(t1, 0), "December 01, 2026 09:05"},
      {ShortDateTimeRangeText(t1, t2), "12/01 09:05 - 01/02 23:59"},
      {StringText(64999), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(c.got), c.want);
}

TEST_F(DialogListTest, NumbersTakeTheSeparatorOfWinIni) {
  WritePrivateProfileString("intl", "sThousand", ".", "WIN.INI");
  EXPECT_EQ(std::string(NumberText(65534)), "65.534");
  EXPECT_EQ(std::string(NumberText(3000000000u)), "3.000.000.000");
  EXPECT_EQ(std::string(SizeText(123456789)), "123.457 kbytes");
  WritePrivateProfileString("intl", "sThousand", "", "WIN.INI");
  EXPECT_EQ(std::string(NumberText(65534)), "65,534");
}

TEST_F(DialogListTest, FitTextCutsFromTheRightAndNeverWritesBeforeTheText) {
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  ::SelectObject(dc.m_hDC, GetStockObject(ANSI_VAR_FONT));
  const int hello = dc.GetTextExtent("Hello ", 6).cx;
  struct Case {
    const char* text;
    int width;
    const char* want;
  } cases[] = {
      {"Hello world", 1000, "Hello world"},  // fits: unchanged
      {"Hello world", hello + 1, "Hello "},  // cut to what is narrower than the width, ending in a blank
      {"abc", 1, " "},                       // narrower than one character: a single blank
      {"abc", 0, " "},
      {"abc", -4, " "},
      {"", 0, ""},                           // nothing to cut
      {"", -7, ""},
  };
  for (const Case& c : cases) {
    char buf[64];
    buf[0] = '#';
    strcpy(buf + 1, c.text);
    CInfoListBox::FitText(&dc, buf + 1, c.width);
    EXPECT_STREQ(buf + 1, c.want) << c.text << " in " << c.width;
    EXPECT_EQ(buf[0], '#');
    if (strcmp(c.want, " ") != 0 && *c.want) {
      EXPECT_LT(dc.GetTextExtent(buf + 1, static_cast<int>(strlen(buf + 1))).cx, c.width);
    }
  }
}

// A list whose cells say where they are; line 1 is an error line, line 2 a warning line.
class TestList : public CRecordListBox {
 public:
  BOOL ShouldDrawItem(LPDRAWITEMSTRUCT) override { return TRUE; }
  void DrawCell(CDC* dc, LPDRAWITEMSTRUCT lpDIS, WORD columnId, int x, int y, int width) override {
    CString s;
    s.Format("WWWW %d/%d", static_cast<int>(lpDIS->itemID), columnId);
    DrawCellText(dc, s, x, y, width);
  }
  BOOL IsErrorItem(LPDRAWITEMSTRUCT lpDIS) override { return lpDIS->itemID == 1; }
  BOOL IsWarningItem(LPDRAWITEMSTRUCT lpDIS) override { return lpDIS->itemID == 1 || lpDIS->itemID == 2; }
};
const ColumnDef kTestColumns[] = {{7, 0, 120}, {9, 0, 200}, {0, 0, 0}};

TEST_F(DialogListTest, LinesPadAndCellsComeFromTheColumnTable) {
  TestList list;
  list.m_columns = kTestColumns;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_EXTENDEDSEL, CRect(0, 0, 400, 150),
                          &Host(), 156));
  list.PadLines(3);
  EXPECT_EQ(list.GetCount(), 3);
  list.PadLines(2);  // never removes lines
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(std::string(list.GetCellText(2, 9)), "WWWW 2/9");
  EXPECT_EQ(std::string(list.GetCellText(2, 8)), "");  // not a column of the table
  EXPECT_EQ(std::string(list.GetCellText(3, 7)), "");  // no such line
}

TEST_F(DialogListTest, ErrorAndWarningLinesAreRedAndOliveAlsoWhenSelected) {
  TestList list;
  list.m_columns = kTestColumns;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_EXTENDEDSEL, CRect(0, 0, 400, 150),
                          &Host(), 156));
  list.PadLines(4);
  list.SetSel(1, TRUE);
  list.SetSel(3, TRUE);
  m_h.Pump();
  UpdateWindow(list.m_hWnd);
  const int h = list.GetItemHeight(0);
  auto line = [&](int i) { return RECT{4, i * h + 1, 110, (i + 1) * h - 1}; };
  // Line 0: black on white; line 1 (error, selected): red on the highlight, whatever the
  // warning says; line 2: olive on white; line 3 (selected): highlight text.
  EXPECT_EQ(WinHarness::Pixel(list.m_hWnd, 200, h / 2), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(WinHarness::Pixel(list.m_hWnd, 200, h + h / 2), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_LT(Closest(list.m_hWnd, line(0), RGB(0, 0, 0)), 40);
  EXPECT_LT(Closest(list.m_hWnd, line(1), RGB(255, 0, 0)), 40);
  EXPECT_GT(Closest(list.m_hWnd, line(1), RGB(127, 127, 0)), 100);
  EXPECT_LT(Closest(list.m_hWnd, line(2), RGB(127, 127, 0)), 40);
  EXPECT_GT(Closest(list.m_hWnd, line(2), RGB(255, 0, 0)), 100);
  EXPECT_GT(Closest(list.m_hWnd, line(0), RGB(127, 127, 0)), 100);
  EXPECT_LT(Closest(list.m_hWnd, line(3), GetSysColor(COLOR_HIGHLIGHTTEXT)), 40);
  // The cells start 4 pixels in: nothing is drawn left of them.
  for (int y = 0; y < 4 * h; ++y)
    for (int x = 1; x < 4; ++x) {
      const COLORREF c = WinHarness::Pixel(list.m_hWnd, x, y);
      EXPECT_TRUE(c == GetSysColor(COLOR_WINDOW) || c == GetSysColor(COLOR_HIGHLIGHT)) << x << "," << y;
    }
  WinWriteScreenshot("dialog-lines.png");
}

TEST_F(DialogListTest, HeaderCellsAreRaisedAndClippedToTheWindow) {
  static const char kLong[] = "Alert Description of a length well past the eighty characters a header title keeps...";
  CColumnHeader header;
  ASSERT_TRUE(header.Create(&Host(), 20));
  header.MoveWindow(0, 0, 200, 20);
  header.AddColumn("Date", 60);
  header.AddColumn(nullptr, 80);  // no title
  header.AddColumn(kLong, 100);    // reaches past the window: clipped one pixel inside
  m_h.Pump();
  UpdateWindow(header.m_hWnd);
  const HWND w = header.m_hWnd;
  const COLORREF face = GetSysColor(COLOR_BTNFACE), shadow = GetSysColor(COLOR_BTNSHADOW),
                 light = GetSysColor(COLOR_BTNHIGHLIGHT);
  auto px = [&](int x, int y) { return WinHarness::Pixel(w, x, y); };
  struct Edge {
    int left, right;  // of the cell
  } cells[] = {{0, 60}, {60, 140}, {140, 199}};
  for (const Edge& c : cells) {
    SCOPED_TRACE(c.left);
    for (int x = c.left; x < c.right; ++x) EXPECT_EQ(px(x, 0), light) << x;               // top
    for (int y = 0; y < 20; ++y) EXPECT_EQ(px(c.left, y), light) << y;                    // left
    for (int x = c.left + 1; x < c.right; ++x) EXPECT_EQ(px(x, 19), shadow) << x;         // bottom
    for (int y = 1; y < 20; ++y) EXPECT_EQ(px(c.right - 1, y), shadow) << y;              // right
    EXPECT_EQ(px(c.left + 2, 10), face);
  }
  // The last column, which no cell reaches: the face, under the frame line at the top;
  // the closing cell would start beyond the window and draws nothing.
  EXPECT_EQ(px(199, 0), GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_EQ(px(199, 10), face);
  // Titles are drawn 6 pixels in; the untitled cell has none.
  EXPECT_LT(Closest(w, RECT{6, 2, 58, 18}, GetSysColor(COLOR_BTNTEXT)), 60);
  EXPECT_GT(Closest(w, RECT{0, 1, 6, 19}, GetSysColor(COLOR_BTNTEXT)), 200);
  EXPECT_GT(Closest(w, RECT{61, 1, 138, 18}, GetSysColor(COLOR_BTNTEXT)), 200);
  EXPECT_LT(Closest(w, RECT{146, 2, 196, 18}, GetSysColor(COLOR_BTNTEXT)), 60);
  WinWriteScreenshot("dialog-header.png");
}

}  // namespace
