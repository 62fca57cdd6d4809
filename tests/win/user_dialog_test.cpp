// Dialogs from templates with every standard control, driven by messages and keys;
// message boxes and answers without a person; the clipboard.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "win/harness.h"
#include "win/user_host.h"

namespace {

// The radio buttons have neighbouring ids because CheckRadioButton works on a range of ids.
enum : UINT {
  kName = 101, kPassword = 102, kCheck = 103, kRadioA = 104, kRadioB = 105, kList = 106, kCombo = 107,
  kLabel = 108, kGroup = 109, kOwnerList = 110,
};

// The order is the tab order, and more hangs on it. The label stands right before the name field
// so that its mnemonic leads there, and WS_GROUP on the first radio button and on the list box
// marks where the arrow keys' group begins and ends. Positions and sizes are in dialog units, not
// pixels.
const WinDialogItemTemplate kItems[] = {
    {"STATIC", kLabel, "&Name:", 4, 6, 30, 8, WS_VISIBLE | SS_LEFT},
    {"EDIT", kName, "", 36, 4, 80, 12, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
    {"EDIT", kPassword, "", 36, 20, 80, 12, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_PASSWORD},
    {"BUTTON", kCheck, "&Remember", 4, 36, 60, 10, WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP},
    {"BUTTON", kGroup, "Kind", 4, 48, 112, 30, WS_VISIBLE | BS_GROUPBOX},
    {"BUTTON", kRadioA, "&Alpha", 8, 58, 40, 10, WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
    {"BUTTON", kRadioB, "&Beta", 60, 58, 40, 10, WS_VISIBLE | BS_AUTORADIOBUTTON},
    {"LISTBOX", kList, "", 4, 82, 60, 40, WS_VISIBLE | LBS_NOTIFY | LBS_SORT | WS_BORDER | WS_VSCROLL | WS_TABSTOP | WS_GROUP},
    {"COMBOBOX", kCombo, "", 70, 82, 50, 60, WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT | WS_TABSTOP},
    {"BUTTON", IDOK, "OK", 130, 4, 40, 14, WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP},
    {"BUTTON", IDCANCEL, "Cancel", 130, 22, 40, 14, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP},
};
const WinDialogTemplate kDialog = {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | WS_VISIBLE,
                                   20, 20, 176, 126, "Log in", nullptr, nullptr, 8, "MS Sans Serif",
                                   kItems, static_cast<int>(sizeof kItems / sizeof kItems[0])};
// The resource data is the template structure itself, found under the number 164.
const WinResourceEntry kResources[] = {{RT_DIALOG, MAKEINTRESOURCE(164), &kDialog, sizeof kDialog}};
const WinModuleDescriptor kModule = {"USERDLGTEST", nullptr, 0, kResources, 1, nullptr, 0};

// What the dialog held when it was closed, copied out because its controls are gone once DialogBox
// returns, along with the notifications in order of arrival. The list index starts at -1, the
// value that stands for no selection.
struct Seen {
  std::vector<std::string> events;
  std::string name;
  UINT check = 0;
  int list = -1;
  std::string combo;
};
// The dialog procedure is a plain function and reaches the running test's record through this
// pointer. It is null outside a test, so the procedure checks it before use.
Seen* g_seen = nullptr;

// Fills the controls at the start, notes chosen notifications, and on OK or Cancel copies the
// state out and ends the dialog. TRUE means the message was dealt with; FALSE leaves it to the
// default handling.
BOOL LoginProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      // Added out of order on purpose: the sort styles put the list at apple, fig, pear and the
      // combo box at east, north, south, and the indexes in the tests refer to that order.
      for (const char* s : {"pear", "apple", "fig"}) SendDlgItemMessage(dlg, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      for (const char* s : {"north", "east", "south"}) SendDlgItemMessage(dlg, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      SendDlgItemMessage(dlg, kName, EM_LIMITTEXT, 8, 0);
      CheckRadioButton(dlg, kRadioA, kRadioB, kRadioA);
      // TRUE leaves the initial focus to the dialog, which gives it to the name field, the first
      // control with a tab stop.
      return TRUE;
    case WM_COMMAND: {
      // Messages are packed the 16-bit way: wParam is the id alone and the notification code sits
      // in the high word of lParam, where Win32 has it in the high word of wParam.
      UINT id = static_cast<UINT>(wParam);
      UINT code = HIWORD(lParam);
      if (g_seen && id == kList && code == LBN_SELCHANGE) g_seen->events.push_back("list-selchange");
      if (g_seen && id == kCombo && code == CBN_SELCHANGE) g_seen->events.push_back("combo-selchange");
      if (g_seen && id == kCheck && code == BN_CLICKED) g_seen->events.push_back("check-clicked");
      // Cancel records the state just as OK does, which lets the tests look at it after Escape
      // too.
      if (id == IDOK || id == IDCANCEL) {
        if (g_seen) {
          char buf[64];
          GetDlgItemText(dlg, kName, buf, sizeof buf);
          g_seen->name = buf;
          g_seen->check = IsDlgButtonChecked(dlg, kCheck);
          g_seen->list = static_cast<int>(SendDlgItemMessage(dlg, kList, LB_GETCURSEL, 0, 0));
          GetDlgItemText(dlg, kCombo, buf, sizeof buf);
          g_seen->combo = buf;
        }
        // The id becomes the return value of DialogBox. The controls have been read by now, while
        // they still exist.
        EndDialog(dlg, static_cast<int>(id));
        return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}

// Gives each test a harness, an owner window and a fresh record. The harness is a member, so it
// exists before SetUp creates the owner and is still there after TearDown.
class UserDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen = &seen_;
    instance_ = WinModuleInstance(&kModule);
    owner_ = CreateWindow("STATIC", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
    // Handles the messages from creating the owner now, so that they don't mix with those of the
    // test.
    h_.Pump();
  }
  // The record dies with the fixture but the pointer is global, so it must not be left pointing
  // there.
  void TearDown() override { g_seen = nullptr; }
  WinHarness h_;
  Seen seen_;
  HINSTANCE instance_ = nullptr;
  HWND owner_ = nullptr;
};

TEST_F(UserDialogTest, ModalDialogDrivenByKeys) {
  // DialogBox does not return until the dialog ends, so the steps are handed over beforehand and
  // run while it is open. They must end the dialog themselves, here with the Return key.
  h_.OnModal([&](HWND dlg, const std::string& kind) {
    ASSERT_EQ(kind, "dialog");
    EXPECT_FALSE(IsWindowEnabled(owner_));  // the owner waits
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kName));
    // "jo smith" is exactly eight characters, the limit set at WM_INITDIALOG.
    h_.Type("jo smith and more");  // the limit keeps eight
    EXPECT_EQ(WinHarness::ItemText(dlg, kName), "jo smith");
    EXPECT_TRUE(SendDlgItemMessage(dlg, kName, EM_GETMODIFY, 0, 0));
    h_.Key(VK_TAB);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kPassword));
    h_.Type("pw");
    h_.Key(VK_TAB);
    h_.Key(VK_SPACE);  // the check box
    EXPECT_EQ(WinHarness::Checked(dlg, kCheck), 1u);
    // Tab passes over the group box, which has no tab stop.
    h_.Key(VK_TAB);    // the checked radio button is the group's stop
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kRadioA));
    h_.Key(VK_RIGHT);  // arrows move inside the group and check
    EXPECT_EQ(WinHarness::Checked(dlg, kRadioB), 1u);
    EXPECT_EQ(WinHarness::Checked(dlg, kRadioA), 0u);
    h_.Key(VK_TAB);
    EXPECT_EQ(WinHarness::ListItems(GetDlgItem(dlg, kList)), (std::vector<std::string>{"apple", "fig", "pear"}));
    // The first press selects apple, the second fig. That accounts for index 1 and for the two
    // list-selchange events checked at the end.
    h_.Key(VK_DOWN);
    h_.Key(VK_DOWN);
    h_.Key(VK_TAB);
    // With nothing selected yet, Down takes the first item, east.
    h_.Key(VK_DOWN);
    EXPECT_EQ(WinHarness::ItemText(dlg, kCombo), "east");
    h_.Key('N', {VK_MENU});  // Alt+N: the label gives the focus to the edit after it
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kName));
    // Writes a picture only when the variable names a directory; the test's result does not depend
    // on it.
    if (const char* dir = getenv("BRISLE_TEST_SHOTS")) WinWriteScreenshot((std::string(dir) + "/dialog.png").c_str());
    // The focus is in an edit field, so Return goes to the default button, OK.
    h_.Key(VK_RETURN);  // the default button
  });
  int r = DialogBox(instance_, MAKEINTRESOURCE(164), owner_, LoginProc);
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(seen_.name, "jo smith");
  EXPECT_EQ(seen_.check, 1u);
  EXPECT_EQ(seen_.list, 1);
  EXPECT_EQ(seen_.combo, "east");
  // Only the check box, the list and the combo box are noted by the procedure, so typing and the
  // radio buttons leave nothing here.
  EXPECT_EQ(seen_.events, (std::vector<std::string>{"check-clicked", "list-selchange", "list-selchange", "combo-selchange"}));
  EXPECT_TRUE(IsWindowEnabled(owner_));
  // A dialog driven by the callback writes no line to the log of unattended answers.
  EXPECT_TRUE(WinHarness::Lines().empty());
}

TEST_F(UserDialogTest, MouseClicksAndEscape) {
  h_.OnModal([&](HWND dlg, const std::string&) {
    HWND check = GetDlgItem(dlg, kCheck);
    h_.Click(check, 3, 3);
    EXPECT_EQ(WinHarness::Checked(dlg, kCheck), 1u);
    HWND list = GetDlgItem(dlg, kList);
    // The row height is asked for rather than assumed. Two rows and two pixels down lies in the
    // third row, index 2.
    int itemH = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
    h_.Click(list, 5, itemH * 2 + 2);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2);
    // The combo box drops its list; a click on an item picks it.
    HWND combo = GetDlgItem(dlg, kCombo);
    h_.Click(combo, 5, 5);
    EXPECT_TRUE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    RECT cr;
    // The dropped list hangs below the combo box and outside its client area, so the click is
    // given in screen coordinates from the box's lower edge. The list box's row height is used
    // here too, which puts the point in the third row, south.
    GetWindowRect(combo, &cr);
    h_.InjectScreen(WM_LBUTTONDOWN, POINT{cr.left + 5, cr.bottom + itemH * 2 + 3});
    h_.InjectScreen(WM_LBUTTONUP, POINT{cr.left + 5, cr.bottom + itemH * 2 + 3});
    h_.Pump();
    EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(WinHarness::ItemText(dlg, kCombo), "south");
    // Escape acts as Cancel, and the procedure still records the choices made above.
    h_.Key(VK_ESCAPE);
  });
  EXPECT_EQ(DialogBox(instance_, MAKEINTRESOURCE(164), owner_, LoginProc), IDCANCEL);
  EXPECT_EQ(seen_.check, 1u);
  EXPECT_EQ(seen_.list, 2);
  EXPECT_EQ(seen_.combo, "south");
}

TEST_F(UserDialogTest, UnattendedDialogsAndBoxesFollowTheAnswers) {
  // The answers are used up in order, one for each box or dialog. In a dialog's answer id="text"
  // fills a field or picks a list item, +id checks a button, and a bare name or number presses
  // one. Control 7 does not exist, and its entry has no effect on the rest.
  WinSetAnswers({"box No", "dialog 164 101=\"ann lee\" +103 7=ignored 106=\"fig\" OK", "box Retry"});
  EXPECT_EQ(MessageBox(owner_, "Save the map?", "Maps", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(DialogBox(instance_, MAKEINTRESOURCE(164), owner_, LoginProc), IDOK);
  EXPECT_EQ(seen_.name, "ann lee");
  EXPECT_EQ(seen_.check, 1u);
  EXPECT_EQ(seen_.list, 1);  // apple, fig, pear
  // The null title is logged as "Error". The second button, Cancel, is the default here, but the
  // answer takes precedence.
  EXPECT_EQ(MessageBox(owner_, "Disk full", nullptr, MB_RETRYCANCEL | MB_DEFBUTTON2), IDRETRY);
  // No answers left: the default button, and Cancel for a dialog.
  EXPECT_EQ(MessageBox(owner_, "Line one\nline \"two\"", "Note", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
  EXPECT_EQ(DialogBox(instance_, MAKEINTRESOURCE(164), owner_, LoginProc), IDCANCEL);
  const auto& lines = WinHarness::Lines();
  // Five calls, one line each. The star marks the default button and the arrow leads to the one
  // that was pressed.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "box \"Maps\" \"Save the map?\" Yes* No -> No");
  EXPECT_EQ(lines[1], "dialog 164 \"Log in\" answered: 101=\"ann lee\" +103 7=ignored 106=\"fig\" OK");
  EXPECT_EQ(lines[2], "box \"Error\" \"Disk full\" Retry Cancel* -> Retry");
  // Line breaks and quotes in the text are escaped, so an entry stays on one line and its quoted
  // parts can be told apart.
  EXPECT_EQ(lines[3], "box \"Note\" \"Line one\\nline \\\"two\\\"\" OK Cancel* -> Cancel");
  EXPECT_EQ(lines[4], "dialog 164 \"Log in\" OK* Cancel -> Cancel");
}

// The radio button B, pressed as a button, posts work to the dialog; OK notes whether
// that work was done.
BOOL PostingProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && wParam == kRadioB) {
    g_seen->events.push_back("pressed");
    // Posted, not sent: it waits in the queue until messages are next fetched, so its event shows
    // whether that happened before the following button was pressed.
    PostMessage(dlg, WM_USER + 5, 0, 0);
    return TRUE;
  }
  if (msg == WM_USER + 5) {
    g_seen->events.push_back("posted work");
    return TRUE;
  }
  if (msg == WM_COMMAND && wParam == IDOK) g_seen->events.push_back("ok");
  // Other messages, and OK after being noted, go on to the shared procedure, which ends the
  // dialog.
  return LoginProc(dlg, msg, wParam, lParam);
}

TEST_F(UserDialogTest, OneAnswerPressesSeveralButtonsInOrder) {
  // What a press posts is done before the next button; nothing is pressed once the
  // dialog has ended.
  WinSetAnswers({"dialog 164 105 101=\"x\" OK 105", "dialog 164 105"});
  // The first 105 gives "pressed" and then "posted work", the field is filled, and OK ends the
  // dialog. The 105 behind it would add a second "pressed" if it were still carried out.
  EXPECT_EQ(DialogBox(instance_, MAKEINTRESOURCE(164), owner_, PostingProc), IDOK);
  EXPECT_EQ(seen_.events, (std::vector<std::string>{"pressed", "posted work", "ok"}));
  EXPECT_EQ(seen_.name, "x");
  // An answer whose buttons leave the dialog open ends it with Cancel.
  seen_.events.clear();
  EXPECT_EQ(DialogBox(instance_, MAKEINTRESOURCE(164), owner_, PostingProc), IDCANCEL);
  EXPECT_EQ(seen_.events, (std::vector<std::string>{"pressed", "posted work"}));
  const auto& lines = WinHarness::Lines();
  // Three lines for two dialogs: the second run adds a line of its own for the Cancel that ended
  // it.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "dialog 164 \"Log in\" answered: 105 101=\"x\" OK 105");
  EXPECT_EQ(lines[2], "dialog 164 \"Log in\" OK* Cancel -> Cancel");
}

TEST_F(UserDialogTest, ControlsInsideAGroupBoxShow) {
  // Created modeless, so the test goes on while the dialog is open and has to destroy it at the
  // end.
  HWND dlg = CreateDialog(instance_, MAKEINTRESOURCE(164), owner_, LoginProc);
  ASSERT_TRUE(dlg);
  h_.Pump();
  // Some pixel of each radio button is dark: its circle and caption are not painted over.
  for (UINT id : {kRadioA, kRadioB}) {
    HWND radio = GetDlgItem(dlg, id);
    RECT r;
    GetClientRect(radio, &r);
    bool dark = false;
    // Searches row by row and stops at the first pixel whose red part is below 64. If the group
    // box were painted over the button, only the background would be found.
    for (int y = 0; y < r.bottom && !dark; ++y)
      for (int x = 0; x < r.right && !dark; ++x) dark = GetRValue(WinHarness::Pixel(radio, x, y)) < 64;
    EXPECT_TRUE(dark) << id;
  }
  DestroyWindow(dlg);
}

TEST_F(UserDialogTest, ControlMessages) {
  // A modeless dialog lets the test send messages directly, without a callback or a modal loop.
  HWND dlg = CreateDialog(instance_, MAKEINTRESOURCE(164), owner_, LoginProc);
  ASSERT_TRUE(dlg);
  HWND list = GetDlgItem(dlg, kList);
  EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), LB_ERR);  // single selection
  // A start of -1 searches from the top. This search goes by the beginning of the text and ignores
  // case, so "P" finds pear at index 2; the exact search below needs the whole text.
  EXPECT_EQ(SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("P")), 2);
  EXPECT_EQ(SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("FIG")), 1);
  // The exact search that counts letter case, in a list box and a combo box's list.
  HWND combo = GetDlgItem(dlg, kCombo);
  // "North" goes behind "north" because lower case comes first when two texts differ only in case.
  SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("North"));  // east, north, North, south
  // The search begins after the start index and wraps round. From 1 the list box is searched at 2,
  // 0 and then 1, so "fig" is still found at 1; from 2 the combo box wraps to "north" at 1. A null
  // text finds nothing.
  struct Case {
    HWND control;
    int start;
    const char* text;
    int found;
  } cases[] = {{list, -1, "FIG", LB_ERR}, {list, -1, "fig", 1},   {list, 1, "fig", 1},
               {list, -1, "fi", LB_ERR},  {combo, -1, "North", 2}, {combo, -1, "north", 1},
               {combo, 2, "north", 1},    {combo, -1, "NORTH", LB_ERR}, {combo, -1, nullptr, LB_ERR}};
  for (const Case& c : cases)
    EXPECT_EQ(WinFindStringExactCase(c.control, c.start, c.text), c.found) << (c.text ? c.text : "null") << " " << c.start;
  // The ordinary exact search ignores case and so stops at the first of the two spellings.
  EXPECT_EQ(SendMessage(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("NORTH")), 1);
  // Takes "North" out again, which leaves the combo box with its three original items.
  SendMessage(combo, CB_DELETESTRING, 2, 0);
  EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 5, 0), LB_ERR);
  // Unlike LB_ADDSTRING, inserting does not sort, so "zz" stays at the top until it is deleted
  // below.
  EXPECT_EQ(SendMessage(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("zz")), 0);  // insert keeps the place
  EXPECT_EQ(SendMessage(list, LB_SETITEMDATA, 0, 77), 0);
  EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 0, 0), 77);
  // The return value is the number of items left: four less one.
  EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 0, 0), 3);
  EXPECT_EQ(SendMessage(list, LB_GETTEXTLEN, 9, 0), LB_ERR);
  HWND edit = GetDlgItem(dlg, kName);
  SetWindowText(edit, "hello");
  // In the 16-bit form both ends of the selection travel in lParam. The range 1 to 3 covers "el"
  // of "hello", and putting "ipp" in its place makes "hipplo".
  SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(1, 3));
  EXPECT_EQ(SendMessage(edit, EM_GETSEL, 0, 0), MAKELONG(1, 3));
  SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("ipp"));
  EXPECT_EQ(WinHarness::Text(edit), "hipplo");
  EXPECT_FALSE(SendMessage(edit, EM_GETMODIFY, 0, 0));  // the program's own change
  // The last argument makes the number signed; otherwise -42 would be written as a large positive
  // one.
  SetDlgItemInt(dlg, kName, static_cast<UINT>(-42), TRUE);
  BOOL ok = FALSE;
  EXPECT_EQ(static_cast<int>(GetDlgItemInt(dlg, kName, &ok, TRUE)), -42);
  EXPECT_TRUE(ok);
  SetDlgItemText(dlg, kName, "12x");
  GetDlgItemInt(dlg, kName, &ok, FALSE);
  // Text that is not wholly a number is reported through the flag, since the returned value alone
  // could not tell a failure from a real zero.
  EXPECT_FALSE(ok);
  // Copy and paste through the clipboard.
  SetWindowText(edit, "abc");
  // An end of -1 reaches to the end of the text, so this selects everything.
  SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0, -1));
  SendMessage(edit, WM_COPY, 0, 0);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  HWND pw = GetDlgItem(dlg, kPassword);
  SendMessage(pw, WM_PASTE, 0, 0);
  EXPECT_EQ(WinHarness::Text(pw), "abc");
  // The password box gives nothing to the clipboard.
  SendMessage(pw, EM_SETSEL, 0, MAKELPARAM(0, -1));
  SendMessage(pw, WM_COPY, 0, 0);
  OpenClipboard(nullptr);
  // The block belongs to the clipboard, which must be open while it is fetched. The test locks it
  // to read and unlocks it again, but does not free it.
  const char* text = static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT)));
  EXPECT_STREQ(text, "abc");
  GlobalUnlock(GetClipboardData(CF_TEXT));
  CloseClipboard();
  // Default button and dialog units.
  EXPECT_EQ(LOWORD(SendMessage(dlg, DM_GETDEFID, 0, 0)), IDOK);
  SendMessage(dlg, DM_SETDEFID, IDCANCEL, 0);
  // The low four bits of the style hold the button's type. Changing the default id moves the
  // default type to Cancel and turns OK back into a plain push button.
  EXPECT_EQ(GetWindowLong(GetDlgItem(dlg, IDCANCEL), GWL_STYLE) & 0x0F, BS_DEFPUSHBUTTON);
  EXPECT_EQ(GetWindowLong(GetDlgItem(dlg, IDOK), GWL_STYLE) & 0x0F, BS_PUSHBUTTON);
  // One base unit cell, 4 wide and 8 high in dialog units, so after the conversion du.right is the
  // pixel width of four units. OK is 40 units wide: if du.right came to 8, that would be 80
  // pixels.
  RECT du{0, 0, 4, 8};
  MapDialogRect(dlg, &du);
  RECT item;
  GetWindowRect(GetDlgItem(dlg, IDOK), &item);
  EXPECT_EQ(item.right - item.left, MulDiv(40, du.right, 4));
  DestroyWindow(dlg);
}

// An owner-drawn list without strings: its scroll bar comes and goes with the items,
// and, empty, it is asked to draw its focus frame as item -1.
std::vector<std::pair<int, UINT>>* g_drawn = nullptr;  // item, action
// Records each request to draw as a pair of item and action, and paints nothing. The cast to int
// makes the item number of an empty list compare as -1.
BOOL OwnerDrawProc(HWND, UINT msg, WPARAM, LPARAM lParam) {
  if (msg != WM_DRAWITEM || !g_drawn) return FALSE;
  const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
  g_drawn->push_back({static_cast<int>(dis->itemID), dis->itemAction});
  return TRUE;
}

TEST_F(UserDialogTest, OwnerDrawnListScrollsAndFramesItsFocusWhenEmpty) {
  // The list has no LBS_HASSTRINGS, so what is added to it is kept as a plain value for each item.
  static const WinDialogItemTemplate items[] = {
      {"LISTBOX", 156, "", 4, 4, 100, 40, WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_OWNERDRAWFIXED | WS_TABSTOP},
      {"BUTTON", IDOK, "OK", 110, 4, 40, 14, WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP}};
  static const WinDialogTemplate tmpl = {WS_POPUP | WS_CAPTION | DS_SETFONT | WS_VISIBLE, 10, 10, 160, 60, "Lines",
                                         nullptr, nullptr, 8, "MS Sans Serif", items, 2};
  std::vector<std::pair<int, UINT>> drawn;
  g_drawn = &drawn;
  HWND dlg = CreateDialogIndirectParam(instance_, &tmpl, owner_, OwnerDrawProc, 0);
  ASSERT_TRUE(dlg);
  HWND list = GetDlgItem(dlg, 156);
  // The focus is moved away and the record cleared first, so that giving it to the list is a real
  // change and the focus request found below stems from it.
  SetFocus(GetDlgItem(dlg, IDOK));
  h_.Pump();
  drawn.clear();
  SetFocus(list);
  h_.Pump();
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), std::make_pair(-1, static_cast<UINT>(ODA_FOCUS))), drawn.end());
  EXPECT_FALSE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL);  // nothing to scroll yet

  // The numbers 1 to 30 are item values, not pointers to text. Thirty rows are more than the
  // list's 40 units of height can show, so the scroll bar appears.
  for (int i = 0; i < 30; ++i) SendMessage(list, LB_ADDSTRING, 0, i + 1);
  EXPECT_TRUE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL);
  int lo = 0, hi = 0;
  GetScrollRange(list, SB_VERT, &lo, &hi);
  EXPECT_GT(hi, 0);
  // Emptying the list must take the scroll bar away again, not just its range.
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  EXPECT_FALSE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL);
  // Cleared before the window is destroyed, since the vector is local and a late draw request must
  // not reach it.
  g_drawn = nullptr;
  DestroyWindow(dlg);
}

TEST_F(UserDialogTest, AComboBoxShowsNoScrollBarOfItsOwn) {
  // WS_VSCROLL of a combo box is its list's: the field beside the drop-down button keeps
  // its whole width.
  HWND combo = CreateWindow("COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL, 10, 10, 120, 80,
                            owner_, nullptr, nullptr, nullptr);
  ASSERT_TRUE(combo);
  RECT outer, client;
  GetWindowRect(combo, &outer);
  GetClientRect(combo, &client);
  // The client area is as wide as the whole window, which leaves no room for a scroll bar. The
  // outer size is measured because a drop-down list's creation height of 80 includes its list.
  EXPECT_EQ(client.right, outer.right - outer.left);
  EXPECT_EQ(client.bottom, outer.bottom - outer.top);
}

TEST(UserClipboardTest, PrivateFormatRoundTrip) {
  // This test has no fixture, so it brings its own harness.
  WinHarness h;
  UINT fmt = RegisterClipboardFormat("Brisle Map Object");
  // Registered formats have numbers from 0xC000 up, clear of the predefined ones such as CF_TEXT.
  EXPECT_GE(fmt, 0xC000u);
  // Names are matched without regard to case, yet the spelling of the first registration is the
  // one reported below.
  EXPECT_EQ(RegisterClipboardFormat("brisle map object"), fmt);
  char name[64];
  GetClipboardFormatName(fmt, name, sizeof name);
  EXPECT_STREQ(name, "Brisle Map Object");
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_FALSE(OpenClipboard(nullptr));  // open once at a time
  // Removes what was there before, so that only the private format is offered afterwards.
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 6);
  // The data has a zero in the middle, so anything that treated it as text would lose the last two
  // bytes.
  memcpy(GlobalLock(block), "\x01\x02\x03\x00\x05\x06", 6);
  GlobalUnlock(block);
  // From here on the block belongs to the clipboard, so the test must not free it. It was unlocked
  // beforehand, as a block handed over has to be.
  SetClipboardData(fmt, block);
  CloseClipboard();
  EXPECT_TRUE(IsClipboardFormatAvailable(fmt));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE got = GetClipboardData(fmt);
  ASSERT_TRUE(got);
  EXPECT_EQ(GlobalSize(got), 6u);
  EXPECT_EQ(memcmp(GlobalLock(got), "\x01\x02\x03\x00\x05\x06", 6), 0);
  // Unlocked before the clipboard is emptied, because emptying frees the block; the pointer and
  // handle must not be used after that.
  GlobalUnlock(got);
  EmptyClipboard();
  CloseClipboard();
  EXPECT_FALSE(IsClipboardFormatAvailable(fmt));
}

}  // namespace
