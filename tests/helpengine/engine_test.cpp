// The help engine through WinHelp, headless: topics, jumps, Back and Contents, Search,
// macros and extension routines, printing to PDF, and the end of the session.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "helpengine/engine.h"
#include "helptest.h"
#include "win/gdi_host.h"
#include "win/harness.h"
#include "win/paths.h"
#include "win/user_host.h"

namespace {

// The child of parent whose text is text, NULL when there is none.
HWND ChildWithText(HWND parent, const char* text) {
  struct Search {
    const char* text;
    HWND found;
  } search{text, nullptr};
  EnumChildWindows(
      parent,
      [](HWND hwnd, LPARAM lParam) -> BOOL {
        auto* s = reinterpret_cast<Search*>(lParam);
        if (WinHarness::Text(hwnd) == s->text) s->found = hwnd;
        return s->found == nullptr;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string LongText() {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "Line of text number " + std::to_string(i) + " that fills the page. ";
  return text;
}

std::string Source() {
  return ".title Engine Test Help\n"
         ".contents 1\n"
         ".routine HELPTESTEXT.DLL TESTROUTINE u=HSUIiu\n"
         ".routine HELPTESTEXT.DLL TESTJUMP v=US\n"
         ".topic 1 Contents\n"
         ".keywords contents\n"
         "= Topics\n"
         "Go to {jump 2|the second topic} or {jump 3|the long one}.\n"
         "\n"
         "{macro TestRoutine(hwndApp, qchPath, lTopicNo, -70000, -3, 0x10)|Call the routine}\n"
         "\n"
         "{macro TestJump(2, qchPath)|Jump through the extension}\n"
         ".topic 2 Second Topic\n"
         ".keywords maps; zoom\n"
         "The second topic, {jump 1|back to the contents}.\n"
         ".topic 3 Long Topic\n"
         ".keywords maps\n" +
         LongText() + "\n";
}

class HelpEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CompileHelp(Source(), dir_.File("TEST.HLP"));
    file_ = dir_.DosFile("TEST.HLP");
    setenv("BRISLE_PRINT_FILE", dir_.File("print.pdf").c_str(), 1);
    unsetenv("HELPTESTEXT_WEP");
  }
  void TearDown() override {
    HelpEngineQuit();
    unsetenv("BRISLE_PRINT_FILE");
  }
  BOOL Help(UINT command, DWORD_PTR data) { return WinHelp(nullptr, file_.c_str(), command, data); }
  // Clicks the first hotspot whose text is text.
  void ClickHotspot(const std::string& text) {
    for (const HelpEngineHotspot& h : HelpEngineHotspots()) {
      if (h.text == text) {
        h_.Click(HelpEngineCurrent().topicView, (h.rect.left + h.rect.right) / 2, (h.rect.top + h.rect.bottom) / 2);
        return;
      }
    }
    ADD_FAILURE() << "no hotspot " << text;
  }
  // Clicks a button of the help window's bar by its text.
  void ClickButton(const char* text) {
    HWND b = ChildWithText(HelpEngineCurrent().window, text);
    ASSERT_NE(b, nullptr) << text;
    h_.Click(b, 5, 5);
  }
  const char* Log() {
    auto log = reinterpret_cast<const char* (*)()>(GetProcAddress(GetModuleHandle("HELPTESTEXT"), "TESTLOG"));
    return log ? log() : "";
  }
  WinHarness h_;
  TempDir dir_;
  std::string file_;
};

TEST_F(HelpEngineTest, ContextsJumpsBackAndContents) {
  ASSERT_TRUE(Help(HELP_CONTEXT, 2));
  HelpEngineState s = HelpEngineCurrent();
  ASSERT_NE(s.window, nullptr);
  EXPECT_TRUE(IsWindowVisible(s.window));
  EXPECT_EQ(h_.Text(s.window), "Engine Test Help");
  EXPECT_EQ(h_.Text(s.topicView), "Second Topic");
  EXPECT_EQ(s.context, 2u);
  EXPECT_EQ(s.file, file_);
  EXPECT_EQ(GetActiveWindow(), s.window);
  EXPECT_FALSE(IsWindowEnabled(ChildWithText(s.window, "&Back")));

  ClickHotspot("back to the contents");
  EXPECT_EQ(HelpEngineCurrent().context, 1u);
  EXPECT_TRUE(IsWindowEnabled(ChildWithText(s.window, "&Back")));
  ClickHotspot("the long one");
  EXPECT_EQ(HelpEngineCurrent().context, 3u);
  ClickButton("&Back");
  EXPECT_EQ(HelpEngineCurrent().context, 1u);
  ClickButton("&Back");
  EXPECT_EQ(HelpEngineCurrent().context, 2u);
  EXPECT_FALSE(IsWindowEnabled(ChildWithText(s.window, "&Back")));
  ClickButton("&Contents");
  EXPECT_EQ(HelpEngineCurrent().context, 1u);

  ASSERT_TRUE(Help(HELP_INDEX, 0));
  EXPECT_EQ(HelpEngineCurrent().window, s.window);  // one help window
  EXPECT_EQ(HelpEngineCurrent().title, "Contents");
  if (const char* shots = getenv("BRISLE_TEST_SHOTS")) WinWriteScreenshot((std::string(shots) + "/help.png").c_str());

  // Faults are reported and answered FALSE.
  WinClearHeadlessLines();
  EXPECT_FALSE(Help(HELP_CONTEXT, 99));
  EXPECT_FALSE(WinHelp(nullptr, dir_.DosFile("NONE.HLP").c_str(), HELP_CONTEXT, 1));
  std::ofstream(dir_.File("BAD.HLP")) << "not a help file";
  EXPECT_FALSE(WinHelp(nullptr, dir_.DosFile("BAD.HLP").c_str(), HELP_INDEX, 0));
  EXPECT_FALSE(Help(0x4711, 0));
  const auto& lines = h_.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("has no topic for context 99"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("NONE.HLP cannot be opened: it does not exist"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("BAD.HLP cannot be opened: not a help file"), std::string::npos) << lines[2];
  EXPECT_EQ(HelpEngineCurrent().context, 1u);  // still where it was

  EXPECT_TRUE(Help(HELP_QUIT, 0));
  EXPECT_FALSE(IsWindow(s.window));
  EXPECT_EQ(HelpEngineCurrent().window, nullptr);
}

TEST_F(HelpEngineTest, LongTopicsScroll) {
  ASSERT_TRUE(Help(HELP_CONTEXT, 3));
  HWND view = HelpEngineCurrent().topicView;
  int lo = 0, hi = 0;
  GetScrollRange(view, SB_VERT, &lo, &hi);
  EXPECT_GT(hi, 1000);
  h_.Key(VK_NEXT);
  EXPECT_GT(GetScrollPos(view, SB_VERT), 100);
  h_.Key(VK_HOME);
  EXPECT_EQ(GetScrollPos(view, SB_VERT), 0);
}

TEST_F(HelpEngineTest, SearchByKeyword) {
  ASSERT_TRUE(Help(HELP_PARTIALKEY, reinterpret_cast<DWORD_PTR>("Zoom")));  // one topic: shown at once
  EXPECT_EQ(HelpEngineCurrent().context, 2u);

  // A keyword of two topics opens the dialog with it; the list holds every keyword once.
  std::vector<std::string> keywords, topics;
  h_.OnModal([&](HWND dlg, const std::string& kind) {
    ASSERT_EQ(kind, "dialog");
    EXPECT_EQ(h_.Text(dlg), "Search");
    EXPECT_EQ(h_.ItemText(dlg, 101), "maps");
    keywords = h_.ListItems(GetDlgItem(dlg, 102));
    EXPECT_EQ(SendDlgItemMessage(dlg, 102, LB_GETCURSEL, 0, 0), 1);
    h_.Click(GetDlgItem(dlg, 103), 5, 5);  // Show Topics
    topics = h_.ListItems(GetDlgItem(dlg, 104));
    SendDlgItemMessage(dlg, 104, LB_SETCURSEL, 1, 0);
    h_.Click(GetDlgItem(dlg, 105), 5, 5);  // Go To
  });
  EXPECT_TRUE(Help(HELP_PARTIALKEY, reinterpret_cast<DWORD_PTR>("maps")));
  EXPECT_EQ(keywords, (std::vector<std::string>{"contents", "maps", "zoom"}));
  EXPECT_EQ(topics, (std::vector<std::string>{"Second Topic", "Long Topic"}));
  EXPECT_EQ(HelpEngineCurrent().context, 3u);

  // Typing selects the first keyword that starts with the text; Cancel shows nothing new.
  h_.OnModal([&](HWND dlg, const std::string&) {
    SetFocus(GetDlgItem(dlg, 101));
    h_.Type("zo");
    EXPECT_EQ(SendDlgItemMessage(dlg, 102, LB_GETCURSEL, 0, 0), 2);
    h_.Click(GetDlgItem(dlg, IDCANCEL), 5, 5);
  });
  EXPECT_FALSE(Help(HELP_PARTIALKEY, reinterpret_cast<DWORD_PTR>("")));
  EXPECT_EQ(HelpEngineCurrent().context, 3u);
}

TEST_F(HelpEngineTest, ExtensionsAreAnnouncedAndTheirRoutinesCalled) {
  ASSERT_TRUE(Help(HELP_CONTEXT, 1));
  // Loading the file loaded the library once and sent DW_WHATMSG, then DW_CALLBACKS.
  EXPECT_STREQ(Log(), "handler 1;handler 10;");
  ClickHotspot("Call the routine");
  EXPECT_STREQ(Log(), ("handler 1;handler 10;routine window " + file_ + " 1 -70000 -3 16;").c_str());
  // The extension reaches the engine through the API callback.
  ClickHotspot("Jump through the extension");
  EXPECT_EQ(HelpEngineCurrent().context, 2u);
  // A routine call through HELP_COMMAND, with its arguments checked against the format.
  WinClearHeadlessLines();
  EXPECT_TRUE(Help(HELP_COMMAND, reinterpret_cast<DWORD_PTR>("TestJump(1, \"\"); JC(qchPath, 3)")));
  EXPECT_EQ(HelpEngineCurrent().context, 3u);
  EXPECT_FALSE(Help(HELP_COMMAND, reinterpret_cast<DWORD_PTR>("TestJump(\"one\", qchPath)")));
  EXPECT_FALSE(Help(HELP_COMMAND, reinterpret_cast<DWORD_PTR>("NoSuchMacro()")));
  EXPECT_FALSE(Help(HELP_COMMAND, reinterpret_cast<DWORD_PTR>("Print(")));
  ASSERT_EQ(h_.Lines().size(), 3u);
  EXPECT_NE(h_.Lines()[0].find("argument 1 does not fit its type"), std::string::npos) << h_.Lines()[0];
  EXPECT_NE(h_.Lines()[1].find("no help file registered it"), std::string::npos) << h_.Lines()[1];
  EXPECT_NE(h_.Lines()[2].find("is wrong"), std::string::npos) << h_.Lines()[2];
  // The session ends with the window: the library is freed.
  EXPECT_EQ(getenv("HELPTESTEXT_WEP"), nullptr);
  DestroyWindow(HelpEngineCurrent().window);
  EXPECT_STREQ(getenv("HELPTESTEXT_WEP"), "1");
  EXPECT_EQ(GetModuleHandle("HELPTESTEXT"), nullptr);
}

TEST_F(HelpEngineTest, PrintingWritesPagesAndAMacroPrintsOneJob) {
  ASSERT_TRUE(Help(HELP_CONTEXT, 2));
  ClickButton("&Print");
  const std::string pdf = dir_.File("print.pdf");
  EXPECT_EQ(PdfPages(pdf), 1);
  EXPECT_NE(PdfText(pdf).find("Second Topic"), std::string::npos);
  std::remove(pdf.c_str());
  ASSERT_TRUE(Help(HELP_COMMAND, reinterpret_cast<DWORD_PTR>("Print()")));
  EXPECT_EQ(PdfPages(pdf), 1);
  std::remove(pdf.c_str());

  // One macro printing two topics makes one job: the long topic's pages after the
  // second topic's page, no line cut between pages.
  ASSERT_TRUE(Help(HELP_COMMAND, reinterpret_cast<DWORD_PTR>("Print(); JumpContext(\"\", 3); Print()")));
  const int pages = PdfPages(pdf);
  EXPECT_GE(pages, 3);
  const std::string text = PdfText(pdf);
  EXPECT_LT(text.find("Second Topic"), text.find("Long Topic"));
  for (int i = 0; i < 400; i += 37)
    EXPECT_NE(text.find("Line of text number " + std::to_string(i) + " "), std::string::npos) << i;
}

}  // namespace
