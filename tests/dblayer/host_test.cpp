// The layer's host services: silent and shown boxes, the retry and three-button questions,
// the owner window, korvane.ini settings, and the small text, path, sorting, measurement
// and region-lock routines.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/hostres.h"
#include "core/hostutil.h"
#include "core/intl.h"
#include "fixture.h"
#include "toolhost.h"
#include "win/clock.h"
#include "win/harness.h"
#include "win/module.h"
#include "win/profile.h"
#include "win/user_host.h"

namespace {

// A host module whose string table gives the layer's boxes their texts, as a host that
// wants them shown would; its other resources are the tools' host's.
const WinStringEntry kTexts[] = {
    {101, "|"},
    {163, "and"},
    {164, "or"},
    {274, "in"},
    {275, "cm"},
    {276, "pt"},
    {500, "Table %s is busy."},
    {501, "Replace %s?"},
    {502, "&Replace"},
    {503, "Replace &All"},
    {504, "Cancel"},
    {505, "PO|GATE"},
    {600, "Paths"},
    {9600, "Companions"},
    {9601, "Report"},
    {601, "Tutor"},
    {32768, "Database"},
    {32800, "Not enough memory to finish."},
    {32801, "Not enough memory."},
    {55555, "%s is in use. Try again?"},
};
// DbToolResources gives the table and its size in one call. The module descriptors below need them
// as two separate values, hence the two functions.
const WinResourceEntry* ToolResources() {
  size_t n = 0;
  return DbToolResources(&n);
}
size_t ResourceCount() {
  size_t n = 0;
  DbToolResources(&n);
  return n;
}
// Has its own strings but the tools' host's resources, so the layer finds everything else it loads
// from the module unchanged.
const WinModuleDescriptor kTextHost = {
    "TEXTHOST", kTexts, sizeof kTexts / sizeof kTexts[0], ToolResources(), ResourceCount(),
    nullptr,    0};
// The same without the caption 32768.
const WinStringEntry kNoCaptionTexts[] = {{500, "Table %s is busy."}};
// The count of 1 has to match the string table above. Text 500 exists here, but a box also needs
// its caption.
const WinModuleDescriptor kNoCaptionHost = {"NOCAPTION",     kNoCaptionTexts, 1, ToolResources(),
                                            ResourceCount(), nullptr,         0};

// Each test starts in the tools' host, which has no texts for the boxes, and goes over to
// kTextHost with UseHost when boxes or words are to appear. Boxes are not drawn but logged as
// lines, which the tests count and search.
class HostTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    // The log outlives a single test. It is cleared after the base SetUp, so Boxes counts from 0
    // and leaves out whatever the start of the layer may log.
    WinClearHeadlessLines();
  }
  void TearDown() override {
    // Tests store pointers to local records and handles of destroyed windows in these words. They
    // are cleared before the layer stops, so that neither the stop nor the next test meets them.
    DbHost() = DbHostWords{};
    OutOfMemoryBoxes(4);
    LayerTest::TearDown();
  }
  // Starts the layer again in host module desc.
  void UseHost(const WinModuleDescriptor* desc) {
    // The layer is down while the module changes, so the new start reads its texts from desc. A
    // failed assertion here leaves this helper alone, and the calling test goes on.
    DbLayerExit();
    WinSetProgramModule(desc);
    ASSERT_EQ(DbLayerInit(nullptr, nullptr, nullptr), 0);
  }
  static size_t Boxes() { return WinHeadlessLines().size(); }
  WinHarness harness_;
};

// A box whose text or caption is missing is neither logged nor heard, and the caller gets the
// answer Cancel, even where the box would have had just an OK button.
TEST_F(HostTest, MissingTextsKeepEveryBoxSilent) {
  struct Case {
    const WinModuleDescriptor* host;  // null: the tools' host, which has no texts
    uint16_t id;
  };
  // The order matters: UseHost stays in force for the cases that follow, so those for the tools'
  // host have to come first.
  const Case cases[] = {
      {nullptr, 55555},       {nullptr, DB_ID_NO_MEMORY_1}, {nullptr, DB_ID_NO_MEMORY_2},
      {&kTextHost, 777},       // a text that does not exist
      {&kNoCaptionHost, 500},  // a text without the caption
  };
  for (const Case& c : cases) {
    if (c.host) UseHost(c.host);
    const int beeps = WinBeepCount();
    EXPECT_EQ(DbMessageBox(c.id, MB_OK | MB_ICONHAND, "PO.DBF"), DB_IDCANCEL) << c.id;
    EXPECT_EQ(Boxes(), 0u) << c.id;
    EXPECT_EQ(WinBeepCount(), beeps) << c.id;
  }
  UseHost(&kNoCaptionHost);
  // The out-of-memory texts cannot be prepared without the caption, which -3 reports.
  EXPECT_EQ(OutOfMemoryBoxes(1), -3);
}

TEST_F(HostTest, RetryQuestionWithoutTextCancelsAndTellsTheTask) {
  EXPECT_EQ(DbAskRetry("C:\\DATA\\PO.DBF"), 0);
  DbHostTask task{0, 0};
  // The layer gets the address of a local record. TearDown clears this pointer before the layer is
  // stopped.
  DbHost().taskRecord = &task;
  EXPECT_EQ(DbAskRetry("C:\\DATA\\PO.DBF"), 0);
  // The call before had no task record and gave the same answer. With a record, the cancelled
  // question is also noted in abort, which started at 0.
  EXPECT_EQ(task.abort, 1);
  EXPECT_EQ(Boxes(), 0u);
  // The layer's retry rule gives up after the cancelled question.
  EXPECT_EQ(GetCfgInt(38050, 38052, 20000), -1);
}

TEST_F(HostTest, ShownBoxBeepsAndEndsInTheOutOfMemoryBoxWhenTheHostShowsNone) {
  UseHost(&kTextHost);
  HWND w = CreateWindow("EDIT", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                        nullptr, nullptr, nullptr);
  // The focus is put on a window of the test so that its return after the box can be checked.
  SetFocus(w);
  const int beeps = WinBeepCount();
  // This system's MessageBoxHook shows nothing, so the second out-of-memory box answers.
  EXPECT_EQ(DbMessageBox(500, MB_OKCANCEL | MB_ICONEXCLAMATION, "PO.DBF"), DB_IDOK);
  EXPECT_EQ(WinBeepCount(), beeps + 1);
  EXPECT_EQ(WinLastBeep(), static_cast<UINT>(MB_ICONEXCLAMATION));
  ASSERT_EQ(Boxes(), 1u);
  // The logged line has the text of 32800 and not "Table PO.DBF is busy.": the box asked for was
  // not shown, and the out-of-memory box took its place. The answer is that box's OK, although the
  // request also offered Cancel.
  EXPECT_NE(WinHeadlessLines()[0].find("\"Database\" \"Not enough memory to finish.\""),
            std::string::npos)
      << WinHeadlessLines()[0];
  EXPECT_EQ(GetFocus(), w);
  // The first out-of-memory box by its id, with its texts loaded beforehand or not.
  EXPECT_EQ(DbMessageBox(DB_ID_NO_MEMORY_1, 0), DB_IDOK);
  // Step 1 loads the texts and shows nothing; step 2 shows the box.
  EXPECT_EQ(OutOfMemoryBoxes(1), 0);
  EXPECT_EQ(OutOfMemoryBoxes(2), DB_IDOK);
  // One box came from the request for text 500, one from the out-of-memory id and one from step 2.
  // The last has the shorter text, 32801.
  ASSERT_EQ(Boxes(), 3u);
  EXPECT_NE(WinHeadlessLines()[2].find("\"Database\" \"Not enough memory.\""), std::string::npos);
  DestroyWindow(w);
}

// The first two calls for the same window and text just beep and answer Cancel. The third shows
// the box and gets its OK.
TEST_F(HostTest, MessageBoxOnceOnlyBeepsTwice) {
  UseHost(&kTextHost);
  HWND w = CreateWindow("STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                        nullptr);
  const int beeps = WinBeepCount();
  EXPECT_EQ(DbMessageBoxOnce(w, 500, MB_ICONHAND, "A"), DB_IDCANCEL);
  EXPECT_EQ(DbMessageBoxOnce(w, 500, MB_ICONHAND, "A"), DB_IDCANCEL);
  EXPECT_EQ(Boxes(), 0u);
  EXPECT_EQ(WinBeepCount(), beeps + 2);
  EXPECT_EQ(DbMessageBoxOnce(w, 500, MB_ICONHAND, "A"), DB_IDOK);
  EXPECT_EQ(Boxes(), 1u);
  DestroyWindow(w);
}

// Adds one candidate at a time to show which goes first: no window at all, then the active window,
// then the main window, and above these the owner window once it is set.
TEST_F(HostTest, OwnerWindow) {
  EXPECT_EQ(DbOwnerWindow(), nullptr);  // no window is active
  HWND a = CreateWindow("STATIC", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                        nullptr, nullptr, nullptr);
  HWND owner = CreateWindow("STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr,
                            nullptr, nullptr);
  SetActiveWindow(a);
  ASSERT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(DbOwnerWindow(), a);
  DbSetFrameWindow(a);
  EXPECT_EQ(DbOwnerWindow(), a);  // the main window, no owner window set
  DbHost().ownerWindow = owner;
  EXPECT_EQ(DbOwnerWindow(), owner);
  DbHost().mainWindow = nullptr;
  // The main window is gone and a second window is named, yet the owner window still wins.
  DbHost().secondWindow = a;
  EXPECT_EQ(DbOwnerWindow(), owner);
  DestroyWindow(a);
  DestroyWindow(owner);
}

TEST_F(HostTest, QuestionBoxShowsItsTextsAndAnswersTheButton) {
  UseHost(&kTextHost);
  std::vector<std::string> seen;
  bool fits = true;
  // The callback runs while the question is open and has to end it, here by pressing a button. It
  // refers to local variables of the test, so it is taken out again for the second question and
  // does not outlive them.
  harness_.OnModal([&](HWND dlg, const std::string& kind) {
    if (kind != "dialog") return;
    // The loop counts on consecutive ids: the text, then the three buttons. That gives four texts,
    // and the caption read after the loop is the fifth.
    for (int id = IDC_QUESTION_TEXT; id <= IDC_QUESTION_FIRST + 2; ++id) {
      seen.push_back(WinHarness::ItemText(dlg, id));
      RECT area, text;
      // The caption's drawn rectangle must lie within the area of its control; one text that is
      // cut off turns fits to false for good.
      if (WinHarness::CaptionLayout(GetDlgItem(dlg, id), &area, &text))
        fits = fits && text.right <= area.right && text.bottom <= area.bottom;
    }
    seen.push_back(WinHarness::Text(dlg));
    // The offset 1 is the second button. The answers count from 1, so the question returns 2.
    SendMessage(dlg, WM_COMMAND, IDC_QUESTION_FIRST + 1, 0);
  });
  EXPECT_EQ(DbQuestionBox(501, 502, 503, 504, "STATUS.DBF"), 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"Replace STATUS.DBF?", "&Replace", "Replace &All",
                                            "Cancel", "Database"}));
  EXPECT_TRUE(fits);
  // Nobody answers: Escape's answer, the third button.
  harness_.OnModal(nullptr);
  EXPECT_EQ(DbQuestionBox(501, 502, 503, 504, "STATUS.DBF"), 3);
}

TEST_F(HostTest, KorvaneSettingsByStringIds) {
  // Without the names' strings: the default, and nothing written.
  EXPECT_EQ(WriteCfgInt(600, 601, 5), 0);
  EXPECT_EQ(GetCfgIntKorvane(600, 601, 9), 9);
  UseHost(&kTextHost);
  // The default 9 and not 5 comes back, so the write made without the names' strings stored
  // nothing.
  EXPECT_EQ(GetCfgIntKorvane(600, 601, 9), 9);
  EXPECT_EQ(WriteCfgInt(600, 601, -12), 1);
  EXPECT_EQ(GetCfgIntKorvane(600, 601, 9), -12);
  char text[32];
  // The same setting is read as text, and the result is its length: 3 for "-12", and 8 for
  // "C:\TUTOR" below.
  EXPECT_EQ(GetCfgString(600, 601, "x", text, sizeof text), 3);
  EXPECT_STREQ(text, "-12");
  EXPECT_EQ(WriteCfgString(600, 601, "C:\\TUTOR"), 1);
  EXPECT_EQ(GetCfgString(600, 601, "x", text, sizeof text), 8);
  EXPECT_STREQ(text, "C:\\TUTOR");
  // The program's layer settings and the layer's own ones read nothing.
  EXPECT_EQ(GetCfgInt(600, 601, 20000), -1);
  EXPECT_EQ(GetLayerSettingInt(601, 3), -1);
  EXPECT_EQ(WriteLayerSettingInt(601, 3), 0);
}

// The match is case-sensitive, "*" may stand for nothing and "?" needs exactly one character. In
// "ABCBC" against "A*BC" the first "BC" leaves text over, so the star has to be stretched until
// the pattern ends with the text. Between double quotes "*" and "?" are plain characters.
TEST(HostRoutines, WildcardMatch) {
  struct Case {
    const char* text;
    const char* pattern;
    int16_t match;
  } const cases[] = {
      {"STATUS.DBF", "*.DBF", 1},
      {"status.dbf", "*.DBF", 0},
      {"STATUS.DBF.BAK", "*.DBF", 0},
      {".DBF", "*.DBF", 1},
      {"A.DBF", "?.DBF", 1},
      {"AB.DBF", "?.DBF", 0},
      {"AXBXC", "A*B*C", 1},
      {"AXBX", "A*B*C", 0},
      {"ABCBC", "A*BC", 1},
      {"", "*", 1},
      {"", "?", 0},
      {"X*Y", "\"X*\"Y", 1},
      {"XZY", "\"X*\"Y", 0},
      {"X?", "X\"?\"", 1},
      {"XY", "X\"?\"", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WildcardMatch(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
}

// The word before the last item is string 163 or, without that flag, string 164. JOIN_SEPARATOR
// uses the separator there too. Two items get the word alone, one item stands by itself and none
// give an empty text rather than null.
TEST_F(HostTest, TextListsJoinAndSplit) {
  UseHost(&kTextHost);
  const char* three[] = {"PO", "GATE", "HUB"};
  struct Case {
    uint16_t n;
    uint16_t flags;
    const char* joined;
  } const cases[] = {
      {3, JOIN_WORD_163, "PO, GATE and HUB"},
      {3, 0, "PO, GATE or HUB"},
      {3, JOIN_SEPARATOR, "PO, GATE, HUB"},
      {3, JOIN_WORD_163 | JOIN_QUOTED, "\"PO\", \"GATE\" and \"HUB\""},
      {2, JOIN_WORD_163, "PO and GATE"},
      {1, JOIN_WORD_163, "PO"},
      {0, 0, ""},
  };
  for (const Case& c : cases) {
    char* joined = JoinTextList(three, c.n, c.flags);
    ASSERT_NE(joined, nullptr);
    EXPECT_STREQ(joined, c.joined);
    // Each joined text is a block of its own that the caller has to free.
    GlobalFreeWithHandle(joined);
  }
  std::vector<std::string> items;
  // Room for three characters and the closing zero. "GATEWAY" is stored as "GAT", but the returned
  // position lies past the whole item, so the next call starts at the right place. The empty item
  // between ";;" is reported, and null ends the list.
  char item[4];
  for (const char* p = NextListItem("PO;GATEWAY;;X", item, sizeof item); p;
       p = NextListItem(p, item, sizeof item))
    items.push_back(item);
  EXPECT_EQ(items, (std::vector<std::string>{"PO", "GAT", "", "X"}));  // cut to the buffer
  // Items are compared without regard to case and as a whole, so "md" does not match "mdx".
  EXPECT_EQ(ListContains("dbf;DBT;mdx", "MDX"), 1);
  EXPECT_EQ(ListContains("dbf;DBT;mdx", "md"), 0);
  // The list character of string 101 becomes the locale's list separator.
  char text[32] = {};
  // String 505 is "PO|GATE" and string 101 names "|" as the list character. With a comma as the
  // locale's separator the result has 7 characters.
  EXPECT_EQ(LoadListText(505, text, sizeof text), 7);
  EXPECT_STREQ(text, "PO,GATE");
}

TEST(HostRoutines, CharacterEdits) {
  char text[16];
  std::strcpy(text, "&Save & Quit");
  // The functions work in place and return the new length: 12 characters with two "&" become 14,
  // and undoing it gives 12 again.
  EXPECT_EQ(DoubleChar(text, '&', sizeof text), 14);
  EXPECT_STREQ(text, "&&Save && Quit");
  EXPECT_EQ(UndoubleChar(text, '&'), 12);
  EXPECT_STREQ(text, "&Save & Quit");
  std::strcpy(text, "&&&&&&&&&&&&&&");  // 14: room for one more only
  // The buffer of 16 holds 15 characters and the closing zero, so the doubling stops after one
  // more character and does not run past the end.
  EXPECT_EQ(DoubleChar(text, '&', sizeof text), 15);
  std::strcpy(text, "a,b,,c");
  EXPECT_EQ(RemoveChar(text, ','), 3);
  EXPECT_STREQ(text, "abc");
  std::strcpy(text, " \t AB C  ");
  TrimBlanks(text);
  EXPECT_STREQ(text, "AB C");
  // A single "&" marks the access key and is removed, and the text from the tab on is dropped. A
  // doubled "&&" stands for one real "&", as the next case shows.
  EXPECT_EQ(StripMenuText(text, "&Open...\tCtrl+O", sizeof text), 7);
  EXPECT_STREQ(text, "Open...");
  EXPECT_EQ(StripMenuText(text, "Save && &Quit", sizeof text), 11);
  EXPECT_STREQ(text, "Save & Quit");
  const char* quoted = "a,\"b,c\",d";
  // The commas are at positions 1, 4 and 7. The one at 4 is inside the quotes, so the forward
  // search finds 1 and the backward search 7.
  EXPECT_EQ(FindCharOutsideQuotes(quoted, ','), quoted + 1);
  EXPECT_EQ(FindCharOutsideQuotesBack(quoted, ','), quoted + 7);
  EXPECT_EQ(FindLastAnyChar("C:\\DATA\\PO.DBF", ":\\"), std::strrchr("C:\\DATA\\PO.DBF", '\\'));
  EXPECT_EQ(SpanChars("  \tx", " \t"), 3);
}

// The size counts the closing zero, so 41 holds the whole path and 40 does not. Directories before
// the file name then give way to "...": at 30, keeping STATS as well would need 31 characters, so
// it goes too. "C:\...\STATUS.DBF" has 17 characters and needs a size of 18, so 17 leaves the bare
// name, and 5 cuts even that to four letters.
TEST(HostRoutines, AbbreviatePath) {
  const char* path = "C:\\MONITOR\\STATS\\1994\\JANUARY\\STATUS.DBF";  // 40 characters
  struct Case {
    int size;
    const char* result;
  } const cases[] = {
      {41, "C:\\MONITOR\\STATS\\1994\\JANUARY\\STATUS.DBF"},
      {40, "C:\\MONITOR\\STATS\\1994\\...\\STATUS.DBF"},
      {30, "C:\\MONITOR\\...\\STATUS.DBF"},
      {20, "C:\\...\\STATUS.DBF"},
      {17, "STATUS.DBF"},
      {5, "STAT"},
  };
  for (const Case& c : cases) {
    char out[64];
    EXPECT_EQ(AbbreviatePath(path, out, c.size), static_cast<int16_t>(std::strlen(c.result)));
    EXPECT_STREQ(out, c.result) << c.size;
  }
}

TEST_F(HostTest, SameFileComparesNamesThenDirectories) {
  ASSERT_EQ(mkdir(Path("SUB").c_str(), 0700), 0);
  // LINK is a second name for the scratch directory itself, so two different paths lead to one
  // place.
  ASSERT_EQ(symlink(dir_.c_str(), Path("LINK").c_str()), 0);
  struct Case {
    std::string a, b;
    int16_t same;
  } const cases[] = {
      {Path("PO.DBF"), Path("po.dbf"), 1},        {Path("PO.DBF"), Path("GATE.DBF"), 0},
      {Path("PO.DBF"), Path("SUB/../PO.DBF"), 1}, {Path("PO.DBF"), Path("LINK/PO.DBF"), 1},
      {Path("PO.DBF"), Path("SUB/PO.DBF"), 0},    {Path("PO.DBF"), Path("MISSING/PO.DBF"), 0},
  };
  // None of the files named is ever created, so the answer has to come from the names and the
  // directories alone. A directory that is missing counts as different.
  for (const Case& c : cases) EXPECT_EQ(SameFile(c.a.c_str(), c.b.c_str()), c.same) << c.b;
  // Nothing was left in either directory.
  EXPECT_EQ(rmdir(Path("SUB").c_str()), 0);
}

TEST(HostRoutines, QuickSortAgreesWithTheStandardSort) {
  // The fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int n : {0, 1, 2, 3, 17, 1000}) {
    for (int spread : {3, 1000000}) {  // many equal keys, and few
      std::vector<int32_t> values(static_cast<size_t>(n));
      // Half the spread is taken off to get negative values too: a spread of 3 gives just -1, 0
      // and 1, so 1000 values are nearly all duplicates.
      for (auto& v : values) v = static_cast<int32_t>(random() % spread) - spread / 2;
      std::vector<int32_t> expected = values;
      std::sort(expected.begin(), expected.end());
      ASSERT_EQ(QuickSort(values.data(), static_cast<uint16_t>(n), sizeof(int32_t),
                          [](const void* a, const void* b) {
                            const int32_t x = *static_cast<const int32_t*>(a);
                            const int32_t y = *static_cast<const int32_t*>(b);
                            // Comparing instead of subtracting cannot overflow, whatever the two
                            // values are.
                            return x < y ? -1 : x > y ? 1 : 0;
                          }),
                0);
      EXPECT_EQ(values, expected) << n << " " << spread;
    }
  }
  // Elements of an odd size, already in reverse order.
  char names[][3] = {"ee", "dd", "cc", "bb", "aa"};
  // An element is three bytes, two letters and a zero, so the sort has to move whole elements by
  // the size given and not by machine words.
  QuickSort(names, 5, 3, [](const void* a, const void* b) {
    return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
  });
  EXPECT_STREQ(names[0], "aa");
  EXPECT_STREQ(names[4], "ee");
}

// Values are whole numbers in a small step of each unit: hundredths of a centimetre, thousandths
// of an inch and tenths of a point. "2.54 cm" is therefore 254 and "72 PT" is 720. A number
// without a unit takes the default, and an unknown unit word fails.
TEST_F(HostTest, MeasurementTexts) {
  UseHost(&kTextHost);  // inches by default (iMeasure 1), unit words in, cm, pt
  struct Parse {
    const char* text;
    int16_t rc;
    int32_t value;
    int16_t unit;
  } const parses[] = {
      {"2.54 cm", 0, 254, MEASURE_CM},
      {"1.5", 0, 1500, MEASURE_INCH},
      {"72 PT", 0, 720, MEASURE_POINT},
      {"-0.25in", 0, -250, MEASURE_INCH},
      {"0.0005 in", 0, 1, MEASURE_INCH},  // rounded to the nearest thousandth
      {"abc", -1, 0, 0},
      {"3 furlongs", -1, 0, 0},
  };
  for (const Parse& p : parses) {
    int32_t value = 0;
    int16_t unit = -1;
    EXPECT_EQ(ParseMeasurement(p.text, &value, &unit), p.rc) << p.text;
    if (p.rc == 0) {
      EXPECT_EQ(value, p.value) << p.text;
      EXPECT_EQ(unit, p.unit) << p.text;
    }
  }
  // One inch is 2.54 cm or 72 points, so 254 and 720 both become 1000.
  EXPECT_EQ(ConvertMeasurement(254, MEASURE_CM, MEASURE_INCH), 1000);
  EXPECT_EQ(ConvertMeasurement(720, MEASURE_POINT, MEASURE_INCH), 1000);
  EXPECT_EQ(ConvertMeasurement(1000, MEASURE_INCH, MEASURE_CM), 254);
  // -1 cm is about -28.346 points, or -283.46 tenths, which gives -283.
  EXPECT_EQ(ConvertMeasurement(-100, MEASURE_CM, MEASURE_POINT), -283);
  char text[32];
  EXPECT_EQ(FormatMeasurement(1250, MEASURE_INCH, text, sizeof text), 8);
  EXPECT_STREQ(text, "1.250 in");
  // The whole part is 0 here, so the minus sign has to be written separately to give "-0.05".
  FormatMeasurement(-5, MEASURE_CM, text, sizeof text);
  EXPECT_STREQ(text, "-0.05 cm");
}

// A virtual clock fixes the moment, so the texts can be compared exactly. They are checked in the
// default formats first, then after the profile asks for day first, dots and a 24-hour clock; the
// compact forms drop the separators.
TEST_F(HostTest, TodayAndNowInTheLocaleOrder) {
  std::tm local{};
  // A tm counts years from 1900 and months from 0, so this is 7 March 2026.
  local.tm_year = 2026 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 7;
  local.tm_hour = 15;
  local.tm_min = 4;
  local.tm_sec = 9;
  // -1 lets mktime work out whether summer time applies, so the hour stays 15 in any time zone.
  local.tm_isdst = -1;
  WinClockUseVirtual(std::mktime(&local));
  char text[24];
  TodayText(text);
  EXPECT_STREQ(text, "03/07/26");
  NowText(text);
  EXPECT_STREQ(text, "03:04:09 PM");
  NowTextCompact(text);
  EXPECT_STREQ(text, "030409PM");
  WriteProfileString("intl", "sShortDate", "dd.MM.yyyy");
  WriteProfileString("intl", "iTime", "1");
  // The layer is started again after the profile entries are written, and the texts that follow
  // are expected in the new formats.
  UseHost(&kTextHost);
  TodayText(text);
  EXPECT_STREQ(text, "07.03.26");
  TodayTextCompact(text);
  EXPECT_STREQ(text, "070326");
  NowText(text);
  EXPECT_STREQ(text, "15:04:09");
}

TEST_F(HostTest, RegionLockingTest) {
  EXPECT_EQ(TestRegionLocking(dir_.c_str()), 0);
  // The test file cannot be made in a directory that is missing, which is reported as a create
  // error and not as failed locking.
  EXPECT_EQ(TestRegionLocking(Path("MISSING").c_str()), DB_CREATE);
  // The scratch file is gone again.
  DIR* d = opendir(dir_.c_str());
  ASSERT_NE(d, nullptr);
  for (dirent* e = readdir(d); e; e = readdir(d)) EXPECT_NE(std::strncmp(e->d_name, "~LCK", 4), 0);
  closedir(d);
}

TEST_F(HostTest, CompanionProgramRunsWithoutAShell) {
  UseHost(&kTextHost);
  // The setting's words reach the program as they are: a ';' separates no commands.
  const std::string line = "/usr/bin/touch " + Path("x") + ";touch " + Path("y");
  ASSERT_TRUE(WritePrivateProfileString("Companions", "Report", line.c_str(), "korvane.ini"));
  EXPECT_GE(StartCompanionProgram(1630), 33);
  struct stat st{};
  // The program runs on its own, so the test waits for y, up to 200 times 10 ms or about two
  // seconds. touch takes its arguments in order, so once y is there, "x;touch" has been made as
  // well.
  for (int i = 0; i < 200 && stat(Path("y").c_str(), &st) != 0; ++i) usleep(10000);
  EXPECT_EQ(stat(Path("x;touch").c_str(), &st), 0);
  EXPECT_NE(stat(Path("x").c_str(), &st), 0);
  // A program that is not there, nor by its file name alone, is reported as not started.
  ASSERT_TRUE(WritePrivateProfileString("Companions", "Report", "/nonexistent/tool -v",
                                        "korvane.ini"));
  // Results below 33 mean here that nothing was started.
  EXPECT_LT(StartCompanionProgram(1630), 33);
}

TEST_F(HostTest, HelpAsksForTheLayersHelpFileForTheMainWindow) {
  WinClearHelpCalls();
  HWND frame = CreateWindow("STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr,
                            nullptr, nullptr);
  DbSetFrameWindow(frame);
  // Without an engine the request fails, but the harness still records it, so its window, command,
  // topic number and file can be checked.
  WinSetHelpEngine(nullptr);  // no help engine: the help cannot be started
  EXPECT_EQ(ShowHelpTopic(42), 0);
  EXPECT_EQ(Boxes(), 0u);  // its message has no text here
  ASSERT_EQ(WinHelpCalls().size(), 1u);
  const WinHelpCall& call = WinHelpCalls()[0];
  EXPECT_EQ(call.hwnd, frame);
  EXPECT_EQ(call.command, static_cast<UINT>(HELP_CONTEXT));
  EXPECT_EQ(call.data, 42u);
  // The last 13 characters are the backslash and the file name; the directory before them may
  // vary.
  EXPECT_EQ(call.file.substr(call.file.size() - 13), "\\MARDELLO.HLP");
  DestroyWindow(frame);
}

TEST(HostRoutines, NumbersAndEnvironment) {
  EXPECT_EQ(ParseDigits("0042x7"), 42);
  EXPECT_EQ(ParseDigits("x42"), 0);
  // The digits end at the first other character, and the value is kept to 16 bits: 65537 - 65536
  // is 1.
  EXPECT_EQ(ParseDigits("65537"), 1);
  EXPECT_EQ(IntPower(3, 4), 81);
  EXPECT_EQ(IntPower(7, 0), 1);
  // A negative exponent gives 0, as the true result of one half has no whole part.
  EXPECT_EQ(IntPower(2, -1), 0);
  // The environment block is the process's at its first use.
  ASSERT_NE(GetEnvironmentValue("PATH"), nullptr);
  EXPECT_STREQ(GetEnvironmentValue("PATH"), std::getenv("PATH"));
  // PAT is the start of PATH, so the lookup must compare the whole name up to the "=".
  EXPECT_EQ(GetEnvironmentValue("PAT"), nullptr);
  EXPECT_EQ(IsWin31(), 1);
}

}  // namespace
