/*
 * Checks how status lines are formatted, shown and logged, along with exception texts, digit
 * grouping and the bit and wait helpers. The fixture installs a recorder as the status text
 * handler, so every displayed line lands in g_shown with its flags, while the file side is read
 * back from STATUS.LOG in the test's own directory. Exact dates can be expected because the base
 * fixture sets the clock to 19 December 1995, 14:03.
 */
#include <string>
#include <vector>

#include "monitor/statuslog.h"
#include "stats/statsvc.h"
#include "testenv.h"

namespace {

struct Shown {
  int object;
  std::string text;
  UINT flags;
};
// Global because the handler is a plain function without a context argument. SetUp empties it, so
// an index counts from the start of the current test.
std::vector<Shown> g_shown;
void Capture(int object, LPCSTR text, UINT flags) { g_shown.push_back({object, text, flags}); }

class StatusLogTest : public MonitorTest {
 protected:
  void SetUp() override {
    MonitorTest::SetUp();
    g_shown.clear();
    SetStatusTextHandler(Capture);
    // m_dir is filled in by the base SetUp, so this write has to come after it. Path names the
    // directory that Log() reads.
    WriteWinFile("TALWIEW.INI", "[Database]\r\nPath=" + m_dir + "\r\n");
  }
  void TearDown() override {
    EnableStatusLogFile(FALSE);
    SetStatusTextHandler(nullptr);
    MonitorTest::TearDown();
  }
  std::string Log() { return ReadFile(m_dir + "/STATUS.LOG"); }
};

TEST_F(StatusLogTest, OffShowsBareTextAndWritesNothing) {
  LogStatus("hello", FALSE);
  ASSERT_EQ(g_shown.size(), 1u);
  EXPECT_EQ(g_shown[0].text, "hello");
  EXPECT_EQ(g_shown[0].flags, kStatusTextPlain);
  // A missing file also reads as an empty string.
  EXPECT_EQ(Log(), "");
}

TEST_F(StatusLogTest, OnAppendsDatedLinesAndShowsTheSameLine) {
  EnableStatusLogFile(TRUE);
  LogStatus("first", FALSE);
  LogStatusPrefixed("Parser: ", "second", TRUE);
  EXPECT_EQ(Log(), "12/19/95  02:03 PM first\r\n12/19/95  02:03 PM Parser: second\r\n");
  ASSERT_EQ(g_shown.size(), 2u);
  EXPECT_EQ(g_shown[1].text, "12/19/95  02:03 PM Parser: second");
  EXPECT_EQ(g_shown[1].flags, kStatusTextAlert);
}

TEST_F(StatusLogTest, LinesFollowTheIntlPictures) {
  struct Case {
    const char* intl;
    const char* line;
  } cases[] = {
      {"sShortDate=dd.MM.yyyy\r\niTime=1\r\n", "19.12.1995  14:03 x"},
      {"sShortDate=yyyy-MM-dd\r\n", "1995-12-19  02:03 PM x"},
      {"sShortDate=M/d/yy\r\niTLzero=0\r\ns2359=pm\r\n", "12/19/95  2:03 pm x"},
  };
  EnableStatusLogFile(TRUE);
  for (const Case& c : cases) {
    // Each write replaces all of WIN.INI, so nothing carries over: the second case has no iTime
    // and gets the 12-hour clock again.
    WriteWinFile("WIN.INI", std::string("[intl]\r\n") + c.intl);
    LogStatus("x", FALSE);
    EXPECT_EQ(g_shown.back().text, c.line) << c.intl;
  }
  // A one-digit month, day and hour show that M, d and iTLzero=0 drop the leading zero.
  WinClockSetLocal(1996, 1, 5, 9, 5, 0);
  WriteWinFile("WIN.INI", "[intl]\r\nsShortDate=M/d/yy\r\niTime=1\r\niTLzero=0\r\n");
  LogStatus("x", FALSE);
  EXPECT_EQ(g_shown.back().text, "1/5/96  9:05 x");
}

TEST_F(StatusLogTest, LongTextIsWrittenWholeAndCutForDisplay) {
  EnableStatusLogFile(TRUE);
  const std::string text(2000, 'a');
  LogStatus(text.c_str(), FALSE);
  EXPECT_EQ(Log(), "12/19/95  02:03 PM " + text + "\r\n");
  // The date and time take 19 characters, so the full line has 2019; the file gets all of them.
  EXPECT_EQ(g_shown.back().text.size(), static_cast<size_t>(kStatusLineMax));
}

TEST_F(StatusLogTest, ExceptionTexts) {
  CString text;
  UINT flags = 0;
  struct Case {
    int cause;
    const char* text;
  } files[] = {{0, "File Error: No error occurred"},
               {2, "File Error: File not found"},
               {11, "File Error: SHARE.EXE is not loaded, or a shared region was locked"},
               {14, "File Error: End of file was reached"}};
  for (const Case& c : files) {
    FormatException(CFileException(c.cause), text, &flags);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(flags, static_cast<UINT>(MB_ICONHAND));
  }
  FormatException(CMemoryException(), text, &flags);
  EXPECT_STREQ(text, "Insufficient memory to perform operation.");
  EXPECT_EQ(flags, static_cast<UINT>(MB_SYSTEMMODAL | MB_ICONHAND));
  FormatException(DBXException(-3, "locked"), text, &flags);
  EXPECT_STREQ(text, "Database Error: locked");
  FormatException(CVIMException(1, "no mailbox"), text, nullptr);
  EXPECT_STREQ(text, "Mail Error: no mailbox");
  FormatException(CArchiveException(), text, nullptr);
  EXPECT_STREQ(text, "Internal Error: Archive Exception");
  FormatException(CUserException(), text, nullptr);
  EXPECT_STREQ(text, "Internal Application Error");
}

TEST_F(StatusLogTest, FormatThousands) {
  struct Case {
    int32_t n;
    const char* text;
  } cases[] = {{0, "0"},          {999, "999"},      {1000, "1,000"},          {1234567, "1,234,567"},
               {-123, "-123"},    {-1234, "-1,234"}, {INT32_MIN, "-2,147,483,648"}};
  // INT32_MIN has no positive counterpart in 32 bits, so negating it before grouping would
  // overflow.
  for (const Case& c : cases) EXPECT_STREQ(FormatThousands(c.n), c.text) << c.n;
  WriteWinFile("WIN.INI", "[intl]\r\nsThousand=.\r\n");
  EXPECT_STREQ(FormatThousands(1000), "1.000");
}

TEST_F(StatusLogTest, BitHelpersAndWait) {
  EXPECT_EQ(CountSetBits(0), 0);
  EXPECT_EQ(CountSetBits(0xFFFFFFFFu), 32);
  const uint16_t expect[] = {1, 2, 4, 5};
  // 0b10110 has bits 1, 2 and 4 set, found for n = 0, 1 and 2. There is no fourth set bit, and n =
  // 3 gives 5, one past the highest.
  for (uint16_t n = 0; n < 4; ++n) EXPECT_EQ(IndexOfNthSetBit(0b10110, n), expect[n]) << n;
  EXPECT_EQ(IndexOfNthSetBit(0, 0), 0);
  EXPECT_EQ(WaitMilliseconds(0), 0u);
  EXPECT_GE(WaitMilliseconds(250), 250u);
}

}  // namespace
