// The help engine extension inside the help engine: a help file registers its routines,
// and its macros print a confirmed section, jump, search, show the owning file's contents
// and shrink the help window.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "helpengine/engine.h"
#include "helptest.h"
#include "win/harness.h"
#include "win/user_host.h"

namespace {

// The compiler refuses a macro that is neither built in nor declared, so a routine used by a macro
// below has to be listed here. Macro names match these declarations whatever their case, as with
// PrintContextNums.
std::string Routines() {
  return ".routine KVRHLP02.DLL PRINTCONTEXTNUMS u=HSSSUU\n"
         ".routine KVRHLP02.DLL JUMPWHTOPIC u=US\n"
         ".routine KVRHLP02.DLL SEARCHHLP u=S\n"
         ".routine KVRHLP02.DLL REGISTEROWNINGFILE u=Su\n"
         ".routine KVRHLP02.DLL GOTOOWNINGCONTENT u=S\n"
         ".routine KVRHLP02.DLL TOGGLEHEIGHT v=H\n";
}

std::string MainSource() {
  std::string longText;
  // Three hundred sentences make topic 3 longer than a page, which the page count relies on; the
  // blank after each number lets the search for "299 " find the last one.
  for (int i = 0; i < 300; ++i) longText += "Statistics line " + std::to_string(i) + " of the long topic. ";
  return ".title Section Help\n.contents 1\n" + Routines() +
         ".topic 1 Contents\n"
         "{macro PrintContextNums(hwndApp, qchPath, \"Maps\", \"2 3\", 4, 1)|Print the maps section}\n"
         ".topic 2 Map Window\n.keywords maps\nThe map window.\n"
         ".topic 3 Map Statistics\n.keywords maps\n" + longText + "\n";
}

class HelpExtEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both files go into one directory, since OWNER.HLP is later named without a path.
    CompileHelp(MainSource(), dir_.File("SECTION.HLP"));
    CompileHelp(".title Owner Help\n.contents 5\n.topic 5 Owner Contents\nThe owner.\n", dir_.File("OWNER.HLP"));
    file_ = dir_.DosFile("SECTION.HLP");
    setenv("BRISLE_PRINT_FILE", dir_.File("print.pdf").c_str(), 1);
    ASSERT_TRUE(WinHelp(nullptr, file_.c_str(), HELP_CONTEXT, 1));
  }
  void TearDown() override {
    // The engine quits while the directory with its help files still exists; dir_ removes it
    // afterwards, when the fixture is destroyed.
    HelpEngineQuit();
    unsetenv("BRISLE_PRINT_FILE");
  }
  // HELP_COMMAND carries the macro text as a pointer in the data argument.
  BOOL Macro(const char* text) { return WinHelp(nullptr, file_.c_str(), HELP_COMMAND, reinterpret_cast<DWORD_PTR>(text)); }
  void ClickHotspot(const std::string& text) {
    for (const HelpEngineHotspot& h : HelpEngineHotspots())
      if (h.text == text) {
        h_.Click(HelpEngineCurrent().topicView, (h.rect.left + h.rect.right) / 2, (h.rect.top + h.rect.bottom) / 2);
        // Leaves the loop at once: the click may have put another topic with other hotspots on
        // show.
        return;
      }
    ADD_FAILURE() << "no hotspot " << text;
  }
  WinHarness h_;
  TempDir dir_;
  std::string file_;
};

TEST_F(HelpExtEngineTest, ASectionIsPrintedOnlyWhenConfirmed) {
  const std::string pdf = dir_.File("print.pdf");
  std::string text;
  RECT box{};
  bool ok = false;
  // One handler serves both prints: ok is captured by reference, so setting it later switches the
  // click from Cancel (2) to OK (1).
  h_.OnModal([&](HWND dlg, const std::string& kind) {
    ASSERT_EQ(kind, "dialog");
    text = h_.ItemText(dlg, -1);
    GetWindowRect(dlg, &box);
    h_.Click(GetDlgItem(dlg, ok ? 1 : 2), 5, 5);
  });
  ClickHotspot("Print the maps section");
  EXPECT_EQ(text, "You selected the following section of Help for printing: \n\nMaps\n\nApproximate number of pages:  4");
  EXPECT_EQ(access(pdf.c_str(), F_OK), -1);  // Cancel: nothing printed
  EXPECT_EQ(HelpEngineCurrent().context, 1u);
  // The dialog sits over the help window: centred across, a third of the way down.
  HWND help = HelpEngineCurrent().window;
  RECT client;
  GetClientRect(help, &client);
  POINT origin{0, 0};
  ClientToScreen(help, &origin);
  // The dialog's rectangle is in screen coordinates and the client's starts at 0, so the client
  // origin is converted and added.
  EXPECT_EQ(box.left, origin.x + (client.right - (box.right - box.left)) / 2);
  EXPECT_EQ(box.top, origin.y + (client.bottom - (box.bottom - box.top)) / 3);

  ok = true;
  ClickHotspot("Print the maps section");
  // Each listed topic printed, in one job: the map window's page, then the statistics'.
  const int pages = PdfPages(pdf);
  // Topic 2 takes one page and the long topic at least two.
  EXPECT_GE(pages, 3);
  // PdfText turns line ends into blanks, so a phrase is found even where the print wrapped it.
  const std::string printed = PdfText(pdf);
  const size_t window = printed.find("Map Window"), statistics = printed.find("Map Statistics");
  ASSERT_NE(window, std::string::npos);
  EXPECT_LT(window, statistics);
  EXPECT_NE(printed.find("Statistics line 299 "), std::string::npos);
  EXPECT_EQ(printed.find("Print the maps section"), std::string::npos);  // the contents is not printed
  EXPECT_EQ(HelpEngineCurrent().context, 1u);  // back at the topic given
}

TEST_F(HelpExtEngineTest, JumpSearchAndTheOwningFile) {
  ASSERT_TRUE(Macro("JumpWHTopic(3, qchPath)"));
  EXPECT_EQ(HelpEngineCurrent().title, "Map Statistics");
  std::string opened;
  h_.OnModal([&](HWND dlg, const std::string&) {
    opened = h_.Text(dlg);
    h_.Click(GetDlgItem(dlg, IDCANCEL), 5, 5);
  });
  ASSERT_TRUE(Macro("SearchHlp(qchPath)"));
  EXPECT_EQ(opened, "Search");
  // Two macros in one string run in order: the first names the owning file, and the second then
  // goes there although qchPath is the section's file.
  ASSERT_TRUE(Macro("RegisterOwningFile(\"OWNER.HLP\", 12); GotoOwningContent(qchPath)"));
  EXPECT_EQ(HelpEngineCurrent().title, "Owner Contents");
  EXPECT_NE(HelpEngineCurrent().file.find("OWNER.HLP"), std::string::npos);
}

TEST_F(HelpExtEngineTest, TheHelpWindowRollsUpAndDown) {
  HWND help = HelpEngineCurrent().window;
  RECT before, view, after;
  GetWindowRect(help, &before);
  GetWindowRect(HelpEngineCurrent().topicView, &view);
  // The macro gets the topic view, and its parent, the help window, loses exactly that view's
  // height.
  ASSERT_TRUE(Macro("ToggleHeight(hwndContext)"));
  GetWindowRect(help, &after);
  EXPECT_EQ(after.bottom - after.top, (before.bottom - before.top) - (view.bottom - view.top));
  ASSERT_TRUE(Macro("ToggleHeight(hwndContext)"));  // the topic view has no height now
  GetWindowRect(help, &after);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
}

}  // namespace
