// The main frame's menus and caption help, and the dialogs library binding.
#include <filesystem>
#include <string>

#include "monitor/dialogslib.h"
#include "monitor/mainframe.h"
#include "monitor/resource.h"
#include "monitor/shelldlgs.h"
#include "stats/statsvc.h"
#include "testenv.h"
#include "win/user_host.h"

namespace {

class ShellTest : public MonitorTest {};

// The comparison is exact: a trailing blank, an ampersand, lower case or an extra letter each keep
// the item in place.
TEST_F(ShellTest, OnlyALastItemReadingExactlyTestIsRemoved) {
  struct Case {
    const char* last;
    bool removed;
  } cases[] = {{"Test", true}, {"Test ", false}, {"&Test", false}, {"test", false}, {"Tests", false}};
  for (const Case& c : cases) {
    HMENU bar = CreateMenu();
    AppendMenu(bar, MF_STRING, 1, "&File");
    AppendMenu(bar, MF_STRING, 2, c.last);
    EXPECT_EQ(RemoveTestMenu(bar) != FALSE, c.removed) << c.last;
    EXPECT_EQ(GetMenuItemCount(bar), c.removed ? 1 : 2) << c.last;
    DestroyMenu(bar);
  }
}

TEST_F(ShellTest, TheTestMenuAddedToTheMainMenuIsRemovedAgain) {
  HMENU bar = LoadMenu(GetModuleHandle(nullptr), MAKEINTRESOURCE(IDR_MAINFRAME));
  HMENU test = LoadMenu(GetModuleHandle(nullptr), MAKEINTRESOURCE(IDR_TEST));
  ASSERT_TRUE(bar && test);
  ASSERT_EQ(GetMenuItemCount(test), 1);
  char text[32];
  GetMenuString(test, 0, text, sizeof text, MF_BYPOSITION);
  HMENU popup = GetSubMenu(test, 0);
  ASSERT_TRUE(popup);
  EXPECT_EQ(GetMenuItemID(popup, 0), 32948u);
  EXPECT_EQ(GetMenuItemID(popup, 1), 32949u);
  // RemoveMenu detaches the popup without destroying it, so it can be hung into the main menu.
  // From then on the bar owns it, and destroying the emptied test menu below does not touch it.
  RemoveMenu(test, 0, MF_BYPOSITION);
  AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), text);
  EXPECT_TRUE(RemoveTestMenu(bar));
  // Back to the eight menus of the resource. The second call finds a different last item and
  // removes nothing.
  EXPECT_EQ(GetMenuItemCount(bar), 8);
  EXPECT_FALSE(RemoveTestMenu(bar));
  DestroyMenu(test);
  DestroyMenu(bar);
}

TEST_F(ShellTest, MenusTwoAndThreeDifferOnlyInGrayingAndThePrintText) {
  HMENU main = LoadMenu(GetModuleHandle(nullptr), MAKEINTRESOURCE(IDR_MAINFRAME));
  HMENU map = LoadMenu(GetModuleHandle(nullptr), MAKEINTRESOURCE(IDR_MAPTYPE));
  ASSERT_TRUE(main && map);
  ASSERT_EQ(GetMenuItemCount(main), 8);
  char text[64];
  // Looking up by command searches the popups as well, so the test need not know which menu holds
  // the item.
  GetMenuString(main, 57607, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "&Print...");
  GetMenuString(map, 57607, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "&Print...\tCtrl+P");
  // The same command is grayed in the main menu and available in the map menu.
  EXPECT_TRUE(GetMenuState(main, 32912, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_FALSE(GetMenuState(map, 32912, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_FALSE(GetMenuState(main, 32940, MF_BYCOMMAND) & MF_GRAYED);
  DestroyMenu(main);
  DestroyMenu(map);
}

TEST_F(ShellTest, CaptionHelpIds) {
  HMENU bar = LoadMenu(GetModuleHandle(nullptr), MAKEINTRESOURCE(IDR_MAINFRAME));
  ASSERT_TRUE(bar);
  CMainFrame frame;
  const UINT kPopupHelp[] = {61226, 61217, 61216, 61218, 61219, 61220, 61221, 61222};
  for (int i = 0; i < 8; ++i) {
    // For a popup the item is its menu handle and not a command number, so the handle is what gets
    // passed in.
    const UINT item = static_cast<UINT>(reinterpret_cast<UINT_PTR>(GetSubMenu(bar, i)));
    // The help numbers do not simply count up with the position: the first menu has 61226, the
    // second 61217 and the third 61216.
    EXPECT_EQ(frame.MenuHelpId(item, MF_POPUP, bar), kPopupHelp[i]) << i;
  }
  // System commands are 16 apart and their help numbers 1 apart, counted from 0xF000 at 61184.
  // 0xF060 is six steps on, which gives 61190.
  EXPECT_EQ(frame.MenuHelpId(0xF060, 0, bar), 61190u);  // Close of the system menu
  EXPECT_EQ(frame.MenuHelpId(0xF000, 0, bar), 61184u);
  EXPECT_EQ(frame.MenuHelpId(32940, 0, bar), 32940u);   // a command: its prompt
  // A popup that belongs to the system menu is not looked up in the bar; its number comes back
  // unchanged.
  EXPECT_EQ(frame.MenuHelpId(0x1234, MF_POPUP | MF_SYSMENU, bar), 0x1234u);
  CString s;
  s.LoadString(61222);
  EXPECT_STREQ(s, "Display Help menu items");
  DestroyMenu(bar);
}

TEST_F(ShellTest, CaptionHelpOfBothMenusFindsItsTexts) {
  // Compared to the last character, so the blank after the Object text is part of what is
  // expected.
  const char* const kPopupTexts[] = {"Display File menu items",         "Display Edit menu items",
                                     "Display Map menu items",          "Display Object menu items ",
                                     "Display Notification menu items", "Display Tools menu items",
                                     "Display Window menu items",       "Display Help menu items"};
  struct Command {
    UINT id;
    const char* text;
  } commands[] = {{32940, "Create a new message routing map"}, {32941, "Create a new KYV message map"},
                  {0xF060, "Close the active window and prompts to save the documents"}};
  CMainFrame frame;
  // Handles differ with each loaded menu, so the same frame has to find the popups in whichever
  // bar it is given.
  for (UINT menuId : {IDR_MAINFRAME, IDR_MAPTYPE}) {
    HMENU bar = LoadMenu(GetModuleHandle(nullptr), MAKEINTRESOURCE(menuId));
    ASSERT_TRUE(bar);
    for (int i = 0; i < 8; ++i) {
      const UINT item = static_cast<UINT>(reinterpret_cast<UINT_PTR>(GetSubMenu(bar, i)));
      EXPECT_STREQ(CMainFrame::MenuHelpText(frame.MenuHelpId(item, MF_POPUP, bar)), kPopupTexts[i])
          << menuId << " " << i;
    }
    for (const Command& c : commands) {
      EXPECT_STREQ(CMainFrame::MenuHelpText(frame.MenuHelpId(c.id, 0, bar)), c.text) << c.id;
    }
    DestroyMenu(bar);
  }
}

// Name and post office have defaults of their own, but the password stays empty until the INI file
// supplies one.
TEST_F(ShellTest, LoginDefaultsHaveNoBuiltInPassword) {
  CLoginDlg plain(nullptr, nullptr);
  EXPECT_STREQ(plain.m_loginName, "~ZFMZ_Avubykg");
  EXPECT_STREQ(plain.m_poPath, "M:\\QZDATA");
  EXPECT_STREQ(plain.m_password, "");
  WriteWinFile("TALWIEW.INI", "[VIM]\r\nDefaultPassword=site\r\n");
  CLoginDlg configured(nullptr, nullptr);
  EXPECT_STREQ(configured.m_password, "site");
}

TEST_F(ShellTest, LoginGoesBackOrProceedsThroughTheConfirmation) {
  CVIMSession session;
  session.m_userName = "monitor";
  session.m_postOffice = "D:\\PO";
  session.m_password = "old";
  // Go Back keeps the login open (then nobody answers it): the session stays as it was.
  WinSetAnswers({"dialog 129 131=\"secret\" OK", "dialog 274 Cancel"});
  CLoginDlg back(nullptr, &session);
  EXPECT_EQ(back.DoModal(), IDCANCEL);
  // The typed password reaches the session only once the confirmation is accepted.
  EXPECT_STREQ(session.m_password, "old");
  WinSetAnswers({"dialog 129 131=\"secret\" 132=\"E:\\\\PO\" OK", "dialog 274 OK"});
  CLoginDlg dlg(nullptr, &session);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // No name was typed, so this is the one the dialog took from the session.
  EXPECT_STREQ(session.m_userName, "monitor");
  EXPECT_STREQ(session.m_password, "secret");
  EXPECT_STREQ(session.m_postOffice, "E:\\PO");
  WinSetAnswers({});
}

class DialogsLibTest : public MonitorTest {
 protected:
  void TearDown() override {
    // The program path is global to the process, and a test that sets its own would otherwise
    // affect the directory lookups of later ones.
    WinSetProgramPath("");
    MonitorTest::TearDown();
  }
};

TEST_F(DialogsLibTest, LoadsFromTheProgramDirectoryAndBindsFiveEntries) {
  CDialogsLibrary lib;
  ASSERT_TRUE(LoadDialogsLibrary(GetModuleHandle(nullptr), &lib));
  EXPECT_TRUE(lib.m_start && lib.m_stop && lib.m_registerClass && lib.m_call103 && lib.m_call102);
  EXPECT_EQ(DialogsLibraryRegisterClass("IcnDlgKVR05", &lib), 1);
  WNDCLASS wc;
  // Looks the class up in the window system itself, so the check does not rest on the return value
  // alone.
  EXPECT_TRUE(GetClassInfo(GetModuleHandle(nullptr), "IcnDlgKVR05", &wc));
  DialogsLibraryCall103(0, 0, 35, &lib);
  UnloadDialogsLibrary(&lib);
  EXPECT_EQ(lib.m_hLib, nullptr);
}

TEST_F(DialogsLibTest, MissingOrIncompleteLibraryEndsStartUp) {
  // First case: the configured directory does not exist, so there is no library to load.
  WriteWinFile("korvane.ini", "[Korvane Dialogs]\r\nProgram Path=" + m_dir + "\\nowhere\r\n");
  CDialogsLibrary lib;
  EXPECT_FALSE(LoadDialogsLibrary(GetModuleHandle(nullptr), &lib));
  // A failed load leaves no handle in the record, so the caller has nothing to release.
  EXPECT_EQ(lib.m_hLib, nullptr);

  // A library of ours without the five entries.
  std::filesystem::copy_file(std::string(WinProgramDirectory()) + "/libtalwexpr.so", m_dir + "/libkvrdlg02.so");
  // Second case: the copied file has the expected name and loads, but lacks the entries. The
  // handle must be null again here too, although a library was found.
  WriteWinFile("korvane.ini", "[Korvane Dialogs]\r\nProgram Path=" + m_dir + "\r\n");
  EXPECT_FALSE(LoadDialogsLibrary(GetModuleHandle(nullptr), &lib));
  EXPECT_EQ(lib.m_hLib, nullptr);
}

TEST_F(DialogsLibTest, RelativeDirectoriesAreTakenFromTheProgramDirectory) {
  WinSetProgramPath("/opt/brisle/talwiew");
  // Without an entry in korvane.ini the result is the directory of the program, with backslashes
  // and a closing one, ready for a file name to be appended.
  EXPECT_STREQ(KorvaneLibraryDirectory("Korvane Dialogs"), "\\opt\\brisle\\");
  WriteWinFile("korvane.ini", "[Korvane Dialogs]\r\nProgram Path=lib\r\n");
  // A relative entry is added to the program directory: lib becomes \opt\brisle\lib\.
  EXPECT_STREQ(KorvaneLibraryDirectory("Korvane Dialogs"), "\\opt\\brisle\\lib\\");
  WriteWinFile("korvane.ini", "[Korvane Dialogs]\r\nProgram Path=D:\\KORVANE\\\r\n");
  // An absolute path replaces the program directory, and the backslash it already ends in is not
  // doubled.
  EXPECT_STREQ(KorvaneLibraryDirectory("Korvane Dialogs"), "D:\\KORVANE\\");
}

}  // namespace
