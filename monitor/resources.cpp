// The program's resources as compiled-in tables.
#include "monitor/resource.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "afxwin.h"
#include "dblayer/core/hostres.h"
#include "dblayer/foreign/foreignres.h"
#include "monitor/maps/mapres.h"
#include "monitor/settings.h"
#include "monitor/statusres.h"
#include "notify/notifyres.h"
#include "stats/dialogs/dlgres.h"

namespace {

// The rows are not sorted by id, so look for an id in the whole table before adding one. The texts
// from 1120 on follow the cause numbers of CFileException: cause 3, a bad path, gives 1123, and a
// row out of step would report the wrong error. Texts with %1 need the directory put in before
// they are shown. A string that shares its id with a command, such as 32940 for New Map, is the
// prompt MFC shows for that command in the status bar.
const WinStringEntry kStrings[] = {
    {IDR_MAINFRAME, "Brisle View"},
    {IDR_MAPTYPE, "Brisle View\nMap "},
    // Status names, labels of the object types and the texts of error codes that the
    // statistics items, the notification alerts and the alert box show.
    {48, "Normal"},
    {49, "Warning"},
    {50, "Error"},
    {63, ""},
    {64, "Unknown connection error code"},
    {65, "Data connection lost"},
    {66, "Connection terminated from keyboard"},
    {67, "Brisle address not available"},
    {68, "Destination post office temporarily shut down"},
    {69, "Serial port not available"},
    {70, "Specified transport not available"},
    {71, "Data connection not made"},
    {72, "Packet system connection not made"},
    {73, "Brisle protocol connection not made"},
    {74, "Destination name incorrect"},
    {75, "Connection refused -- no r/o allowed"},
    {76, "Connection refused -- USR file missing"},
    {77, "Connection refused -- account locked"},
    {78, "Connection refused -- incorrect password"},
    {79, "Connection refused -- no password set for non-home post office user"},
    {80, "Connection refused -- password too short"},
    {81, "Connection refused -- pre-expired password"},
    {82, "Connection refused -- password expired"},
    {160, "???"},
    {260, "No permission for update/synch"},
    {261, "Incorrectly formatted update(s)"},
    {262, "Disallowed update(s)"},
    {263, "Synch process terminated due to incorrectly formatted updates"},
    {264, "Update to delete post office administrator was disallowed"},
    {265, "Locked entry that would be changed is \"KYV_Updates\""},
    {266, "Entry (not \"KYV_Updates\") would be changed but is locked"},
    {267, "Duplicate name created"},
    {268, "Not all entries were deleted in synchronization process"},
    {528, "Post Office:"},
    {529, "Router Queue:"},
    {530, "Brisle Gateway:"},
    {531, "Fax Gateway:"},
    {532, "Host Gateway:"},
    {533, "Remote Gateway:"},
    {534, "Message Gateway:"},
    {535, "Directory Gateway:"},
    {536, "Pager Gateway:"},
    {537, "Mobile User:"},
    {538, "External Queue:"},
    {539, "X400 Gateway:"},
    {540, "Dayrune Agent:"},
    {541, "Queue:"},
    {542, "From:"},
    {543, "to:"},
    {544, "on:"},
    {545, "SMTP Gateway:"},
    {546, "UUCP Gateway:"},
    {560, "Notification: Unable to display alert box"},
    {758, "Unable to update the status of an object"},
    {IDS_NOT_SUPPORTED, "Internal Error: Feature Not Supported"},
    {IDS_ARCHIVE_EXCEPTION, "Internal Error: Archive Exception"},
    {IDS_RESOURCE_EXCEPTION, "Internal Error: Resource Exception"},
    {IDS_INTERNAL_ERROR, "Internal Application Error"},
    {IDS_NO_DATABASE_PATH,
     "The [Database]Path parameter in talwiew.ini is not set.  You must set this properly so that Brisle View "
     "can find the database files.  Re-install Brisle View or set the Path parameter."},
    {IDS_DATABASE_CLOSED, "This operation is not allowed because the database is closed"},
    {734, "The database cannot be opened. No database operations will be allowed.  After the problem is corrected, "
          "restart TALWIEW."},
    {769, "Loading object information..."},
    {770, "Loading connection information..."},
    {772, "Creating database..."},
    {759, "Unable to delete old statistic records"},
    {760, "Unable to perform maintentance work"},
    {763, "Unable to log into the VOSK mailbox.  New statistic messages will not be processed until you login "
          "successfully using the File-Login command."},
    {764, "A mail error occurred during message processing.  New statistic messages will not be processed.  Please "
          "correct the problem and then restart TALWIEW to continue message processing."},
    {766, "The database could not be found in directory %1.  Do you want to create a new database in this directory?"},
    {767, "One or more database tables could not be found in directory %1.  The database needs to be recreated and any "
          "existing topology maps will need to be rebuilt afterwards.  Do you want to create a new database in this "
          "directory?"},
    {768, "Cannot initialize the database; Disabling data collection and all database operations."},
    {773, "The installed VIM library is not the one of the mail system.  The mailbox cannot be used."},
    {896, "Message processing is now on"},
    {897, "Message processing is now off"},
    {898, "Notification is now enabled"},
    {899, "Notification is now disabled"},
    {912, "Unable to create or delete a file in the database directory (%1).  Make sure that the directory exists "
          "and you have the proper permissions to create and delete files in it."},
    {1120, "No error occurred"},
    {1121, "Unspecified error"},
    {1122, "File not found"},
    {1123, "All or part of the path is invalid"},
    {1124, "Too many open files"},
    {1125, "File could not be accessed"},
    {1126, "Invalid file handle"},
    {1127, "Cannot remove current working directory"},
    {1128, "No more directory entries"},
    {1129, "Error trying to set the file pointer"},
    {1130, "Hardware error"},
    {1131, "SHARE.EXE is not loaded, or a shared region was locked"},
    {1132, "Attempt to lock a region that is already locked"},
    {1133, "Disk is full"},
    {1134, "End of file was reached"},
    {1216, "Mail: Read Contention warning -- retrying operation..."},
    {32940, "Create a new message routing map"},
    {32941, "Create a new KYV message map"},
    {IDS_MEMORY_EXCEPTION, "Insufficient memory to perform operation."},
    {61216, "Display Map menu items"},
    {61217, "Display Edit menu items"},
    {61218, "Display Object menu items "},
    {61219, "Display Notification menu items"},
    {61220, "Display Tools menu items"},
    {61221, "Display Window menu items"},
    {61222, "Display Help menu items"},
    {61226, "Display File menu items"},
};

// Menus 2 (no map open) and 3 (a map open) hold the same items; menu 2 grays the map
// commands and its Print item has no accelerator text. One table serves both.
constexpr UINT kGrayInMain = 1;
// One row describes an item for both menus. The last column is read only while menu 2 is built and
// never reaches the finished template.
struct MenuRow {
  UINT flags;
  UINT id;
  const char* text;
  UINT main;  // kGrayInMain: grayed in menu 2
};
// The table is a tree written flat. A row with MF_POPUP opens a submenu, the rows after it are its
// items, and the row with MF_END is the last of its level: Exit closes File, and MF_END on the
// Help popup marks the last entry of the menu bar. When an item is added at the end of a popup,
// MF_END has to move to it. The text after a tab is only shown; the keys themselves work through
// the accelerator tables below.
constexpr MenuRow kMenuRows[] = {
    {MF_POPUP, 0, "&File", 0},
    {0, 32940, "&New Map...", 0},
    {0, 32943, "&Close", kGrayInMain},
    {0, 32912, "&Delete Map", kGrayInMain},
    {MF_SEPARATOR, 0, nullptr, 0},
    {0, 32920, "&Login...", 0},
    {MF_SEPARATOR, 0, nullptr, 0},
    {0, 57607, "&Print...\tCtrl+P", kGrayInMain},
    {0, 57606, "P&rint Setup...", 0},
    {MF_SEPARATOR, 0, nullptr, 0},
    {MF_END, 57665, "E&xit", 0},
    {MF_POPUP, 0, "&Edit", 0},
    {0, 57643, "&Undo\tCtrl+Z", kGrayInMain},
    {MF_SEPARATOR, 0, nullptr, 0},
    {0, 57635, "Cu&t\tCtrl+X", kGrayInMain},
    {0, 57634, "&Copy\tCtrl+C", kGrayInMain},
    {0, 57637, "&Paste\tCtrl+V", kGrayInMain},
    {0, 32850, "&Delete", kGrayInMain},
    {MF_SEPARATOR, 0, nullptr, 0},
    {MF_END, 32887, "S&elect All", kGrayInMain},
    {MF_POPUP, 0, "&Map", 0},
    {0, 32939, "&Show Message Routing", kGrayInMain},
    {0, 32938, "Show &KYV Messages", kGrayInMain},
    {MF_SEPARATOR, 0, nullptr, 0},
    {0, 32871, "&Properties...", kGrayInMain},
    {0, 32849, "&Manage Map...", kGrayInMain},
    {MF_SEPARATOR, 0, nullptr, 0},
    {0, 32931, "Zoom &In", kGrayInMain},
    {MF_END, 32932, "Zoom &Out", kGrayInMain},
    {MF_POPUP, 0, "&Object", 0},
    {0, 32840, "&Information...\tCtrl+I", kGrayInMain},
    {0, 32913, "K&YV Information...\tCtrl+D", kGrayInMain},
    {0, 32893, "C&onnections...\tCtrl+O", kGrayInMain},
    {MF_END, 32855, "Notific&ation Status...\tCtrl+A", kGrayInMain},
    {MF_POPUP, 0, "&Notification", 0},
    {0, 32922, "&Post Offices...", 0},
    {0, 32929, "&KYV Post Offices...", 0},
    {0, 32928, "&Router Connections...", 0},
    {0, 32924, "&Message Queues...", 0},
    {MF_SEPARATOR, 0, nullptr, 0},
    {MF_END, 32930, "&Enable Notification", 0},
    {MF_POPUP, 0, "&Tools", 0},
    {0, 32897, "&Process Statistics Messages", 0},
    {MF_SEPARATOR, 0, nullptr, 0},
    {0, 32842, "System &Options...", 0},
    {0, 32843, "&Glinttray...", 0},
    {MF_SEPARATOR, 0, nullptr, 0},
    {MF_END, 32846, "&Run Reports", 0},
    {MF_POPUP, 0, "&Window", 0},
    {0, 57650, "&Cascade", kGrayInMain},
    {0, 57651, "&Tile", kGrayInMain},
    {MF_END, 57649, "&Arrange Icons", kGrayInMain},
    {MF_POPUP | MF_END, 0, "&Help", 0},
    {0, 57666, "&Contents\tF1", 0},
    {0, 57667, "&Using Help", 0},
    {MF_SEPARATOR, 0, nullptr, 0},
    {MF_END, 57664, "&About Brisle View...", 0},
};
// Taken from the table, so both menus grow with it and no count has to be kept by hand.
constexpr size_t kMenuSize = sizeof kMenuRows / sizeof kMenuRows[0];

// Turns the shared rows into one finished menu at compile time. The Print row shows both
// differences: for menu 2 it becomes grayed with the text "&Print...", while for menu 3 it keeps
// its flags and the text with Ctrl+P.
constexpr std::array<WinMenuTemplateItem, kMenuSize> MakeMenu(bool main) {
  // The braces give every element a value first, which a constexpr function needs for a local
  // before C++20.
  std::array<WinMenuTemplateItem, kMenuSize> items{};
  for (size_t i = 0; i < kMenuSize; ++i) {
    const MenuRow& r = kMenuRows[i];
    const bool gray = main && (r.main & kGrayInMain);
    // The row is recognised by its command id, so a change of the Print id in the table must be
    // made here as well.
    const char* text = main && r.id == 57607 ? "&Print..." : r.text;
    // Graying is added with OR, so the flags that shape the tree survive: Select All ends the Edit
    // popup in both menus and is also grayed in menu 2.
    items[i] = WinMenuTemplateItem{r.flags | (gray ? static_cast<UINT>(MF_GRAYED) : 0u), r.id, text};
  }
  return items;
}
// Both arrays have static storage, because the resource table below keeps pointers to their items.
constexpr auto kMainMenu = MakeMenu(true);
constexpr auto kMapMenu = MakeMenu(false);


// Menu 283: the developers' "Test" popup. Start-up removes a last top-level item that
// reads exactly "Test" from the main window's menu.
const WinMenuTemplateItem kTestMenu[] = {
    {MF_POPUP | MF_END, 0, "Test"},
    {0, 32948, "Delete Old Statistics Now"},
    {MF_END, 32949, "Check for PODOWN"},
};

// Accelerators of the main frame (2) and of the map windows (3, with the Object commands).
#define COMMON_ACCELERATORS                                                                   \
  {FVIRTKEY | FCONTROL, 'C', 57634}, {FVIRTKEY | FCONTROL, 'P', 57607},                        \
      {FVIRTKEY | FCONTROL, 'V', 57637}, {FVIRTKEY | FALT, VK_BACK, 57643},                    \
      {FVIRTKEY, VK_DELETE, 32850}, {FVIRTKEY | FSHIFT, VK_DELETE, 57635}, {FVIRTKEY, VK_F1, 57669}, \
      {FVIRTKEY, VK_F6, 57680}, {FVIRTKEY | FSHIFT, VK_F6, 57681},                             \
      {FVIRTKEY | FCONTROL, VK_INSERT, 57634}, {FVIRTKEY | FSHIFT, VK_INSERT, 57637},          \
      {FVIRTKEY | FCONTROL, 'X', 57635}, {FVIRTKEY | FCONTROL, 'Z', 57643}
// With FVIRTKEY the key is a virtual-key code, and those of the letters equal the capitals; a
// small 'c' would name a different key. Several commands have two keys: Ctrl+C and Ctrl+Insert
// both send 57634, and Ctrl+Z and Alt+Backspace both send 57643.
const ACCEL kMainAccel[] = {COMMON_ACCELERATORS};
// The four added keys send the commands of the Object popup and must agree with the key names in
// its menu texts. Menu 2 grays these commands, and its accelerator table leaves their keys out.
const ACCEL kMapAccel[] = {COMMON_ACCELERATORS,
                           {FVIRTKEY | FCONTROL, 'A', 32855},
                           {FVIRTKEY | FCONTROL, 'D', 32913},
                           {FVIRTKEY | FCONTROL, 'I', 32840},
                           {FVIRTKEY | FCONTROL, 'O', 32893}};
#undef COMMON_ACCELERATORS

// Controls with this style can be reached with the Tab key. The labels take only WS_VISIBLE, so
// Tab passes them by.
const DWORD kTab = WS_TABSTOP | WS_VISIBLE;
// A row gives the window class, id, text, position, size and style of a control, measured in
// dialog units. The order of the rows is also the Tab order. The mnemonic of a label moves the
// focus to the control after it, so "&Retain" has to stand directly before the days field and
// "&Check" before the interval field.
const WinDialogItemTemplate kSystemOptionsItems[] = {
    {"BUTTON", IDC_DELETE_OLD, "&Delete old statistics data from database", 10, 8, 180, 12,
     BS_AUTOCHECKBOX | kTab},
    {"STATIC", IDC_RETAIN_LABEL, "&Retain statistics history for ", 20, 26, 110, 10, SS_LEFT | WS_VISIBLE},
    {"EDIT", IDC_DAYS, "", 132, 24, 30, 12, ES_AUTOHSCROLL | WS_BORDER | kTab},
    {"STATIC", IDC_DAYS_LABEL, "days", 166, 26, 30, 10, SS_LEFT | WS_VISIBLE},
    {"STATIC", IDC_CHECK_LABEL, "&Check for new statistic messages every", 10, 46, 140, 10,
     SS_LEFT | WS_VISIBLE},
    {"EDIT", IDC_INTERVAL, "", 152, 44, 24, 12, ES_AUTOHSCROLL | WS_BORDER | kTab},
    {"STATIC", IDC_MINUTES_LABEL, "minutes", 180, 46, 30, 10, SS_LEFT | WS_VISIBLE},
    {"BUTTON", IDC_CACHE_PASSWORD,
     "Remember &password for VOSK mailbox \n(to skip login prompt at program startup)", 10, 64, 200, 20,
     BS_AUTOCHECKBOX | kTab},
    {"BUTTON", IDOK, "OK", 60, 92, 44, 14, BS_DEFPUSHBUTTON | kTab},
    {"BUTTON", IDCANCEL, "Cancel", 116, 92, 44, 14, BS_PUSHBUTTON | kTab},
};
// DS_SETFONT makes the point size and face name part of the template, and the dialog units, and so
// the real size of the window, follow from that font. The item count is computed from the array,
// so a new control needs no change here unless the window must grow: the buttons end at 92 + 14 =
// 106 of 114 units.
const WinDialogTemplate kSystemOptions = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 20, 20, 220, 114, "System Options",
    nullptr, nullptr, 8, "MS Sans Serif", kSystemOptionsItems,
    static_cast<int>(sizeof kSystemOptionsItems / sizeof kSystemOptionsItems[0])};

// The labels carry 0xFFFF, the usual id for a control the program does not address. The Browse
// button has id 3, and unlike OK and Cancel it has no default handler in CDialog, so the dialog
// class must handle its click itself.
const WinDialogItemTemplate kRunReportsItems[] = {
    {"STATIC", 0xFFFF, "No valid application path is available for running reports. ", 8, 6, 210, 10,
     SS_LEFT | WS_VISIBLE},
    {"STATIC", 0xFFFF, "Please specify the execution path below.", 8, 18, 210, 10, SS_LEFT | WS_VISIBLE},
    {"STATIC", 0xFFFF, "Command Line :", 8, 34, 60, 10, SS_LEFT | WS_VISIBLE},
    {"EDIT", 132, "", 8, 46, 210, 12, ES_AUTOHSCROLL | WS_BORDER | kTab},
    {"BUTTON", IDOK, "OK", 24, 66, 50, 14, BS_DEFPUSHBUTTON | kTab},
    {"BUTTON", IDCANCEL, "Cancel", 86, 66, 50, 14, BS_PUSHBUTTON | kTab},
    {"BUTTON", 3, "Browse...", 148, 66, 50, 14, BS_PUSHBUTTON | kTab},
};
// The three buttons end at 66 + 14 = 80 of the 88 units of height.
const WinDialogTemplate kRunReports = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 30, 30, 226, 88, "Run Reports", nullptr,
    nullptr, 8, "MS Sans Serif", kRunReportsItems,
    static_cast<int>(sizeof kRunReportsItems / sizeof kRunReportsItems[0])};


// Each label stands directly before its field, so Alt+L, Alt+P and Alt+O lead to the name, the
// password and the path. ES_PASSWORD hides the typed password on the screen. Control 158 starts
// without text but has an id of its own, so code can fill it in while the dialog is open. The
// notice about deleted messages tells the user what logging in does to the account and has to stay
// true to the message processing.
const WinDialogItemTemplate kLoginItems[] = {
    {"STATIC", 0xFFFF, "Log in to the mail account which receives VOSK messages.", 8, 6, 220, 10, SS_LEFT | WS_VISIBLE},
    {"STATIC", 0xFFFF, "&Log-in Name:", 8, 24, 56, 10, SS_LEFT | WS_VISIBLE},
    {"EDIT", 130, "", 70, 22, 150, 12, ES_AUTOHSCROLL | WS_BORDER | kTab},
    {"STATIC", 0xFFFF, "&Password:", 8, 40, 56, 10, SS_LEFT | WS_VISIBLE},
    {"EDIT", 131, "", 70, 38, 150, 12, ES_AUTOHSCROLL | ES_PASSWORD | WS_BORDER | kTab},
    {"STATIC", 0xFFFF, "P&O Path:", 8, 56, 56, 10, SS_LEFT | WS_VISIBLE},
    {"EDIT", 132, "", 70, 54, 150, 12, ES_AUTOHSCROLL | WS_BORDER | kTab},
    {"STATIC", 0xFFFF, "IMPORTANT!", 8, 74, 60, 10, SS_LEFT | WS_VISIBLE},
    {"STATIC", 0xFFFF,
     "All non-VOSK messages will be deleted from this account.  Do not specify the name of a personal mail account.",
     8, 86, 220, 20, SS_LEFT | WS_VISIBLE},
    {"STATIC", 158, "", 8, 110, 150, 10, SS_LEFT | WS_VISIBLE},
    {"BUTTON", IDOK, "OK", 120, 124, 50, 14, BS_DEFPUSHBUTTON | kTab},
    {"BUTTON", IDCANCEL, "Cancel", 176, 124, 50, 14, BS_PUSHBUTTON | kTab},
};
// Stored under dialog id 129 in the resource table; a dialog class that opens it relies on the
// control ids 130, 131, 132 and 158 above.
const WinDialogTemplate kLogin = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 30, 30, 236, 146, "Brisle View Login",
    nullptr, nullptr, 8, "MS Sans Serif", kLoginItems, static_cast<int>(sizeof kLoginItems / sizeof kLoginItems[0])};

// Here Go Back is the default button, so pressing Enter does not start the login, whose result is
// that messages are deleted. Controls 130 and 132 hold placeholder texts to be replaced by the
// name and path, under the same ids as the matching fields of the login dialog. Control 254 lacks
// WS_VISIBLE and stays hidden until code shows it.
const WinDialogItemTemplate kConfirmItems[] = {
    {"STATIC", 254, "", 8, 8, 20, 20, SS_LEFT},
    {"STATIC", 0xFFFF, "You are about to log into the following mail account to retrieve VOSK messages:", 36, 8,
     190, 20, SS_LEFT | WS_VISIBLE},
    {"STATIC", 0xFFFF, "Log-in Name:", 36, 32, 56, 10, SS_LEFT | WS_VISIBLE},
    {"STATIC", 130, "<set at runtime>", 96, 32, 130, 10, SS_LEFT | WS_VISIBLE},
    {"STATIC", 0xFFFF, "PO Path:", 36, 44, 56, 10, SS_LEFT | WS_VISIBLE},
    {"STATIC", 132, "<set at runtime>", 96, 44, 130, 10, SS_LEFT | WS_VISIBLE},
    {"STATIC", 0xFFFF, "IMPORTANT!", 36, 60, 60, 10, SS_LEFT | WS_VISIBLE},
    {"STATIC", 0xFFFF,
     "All non-VOSK messages will be deleted from this account.  Do not specify the name of a personal mail account.",
     36, 72, 190, 20, SS_LEFT | WS_VISIBLE},
    {"BUTTON", IDOK, "&Proceed", 110, 98, 54, 14, BS_PUSHBUTTON | kTab},
    {"BUTTON", IDCANCEL, "&Go Back", 170, 98, 54, 14, BS_DEFPUSHBUTTON | kTab},
};
// The caption and the modal frame match the login dialog, but the window starts 10 units further
// right and down.
const WinDialogTemplate kConfirm = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 40, 40, 234, 120,
    "Brisle View Login Confirmation", nullptr, nullptr, 8, "MS Sans Serif", kConfirmItems,
    static_cast<int>(sizeof kConfirmItems / sizeof kConfirmItems[0])};

// There is no Cancel button, yet Escape still closes the dialog, because Windows sends IDCANCEL
// for that key whether or not such a button exists.
const WinDialogItemTemplate kAboutItems[] = {
    {"STATIC", 0xFFFF, "Korvane Brisle View for Windows", 40, 10, 140, 10, SS_LEFT | WS_VISIBLE},
    {"STATIC", 0xFFFF, "Release 1.02", 40, 24, 140, 10, SS_LEFT | WS_VISIBLE},
    {"BUTTON", IDOK, "OK", 80, 44, 40, 14, BS_DEFPUSHBUTTON | kTab},
};
const WinDialogTemplate kAbout = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 40, 40, 200, 66, "About Korvane Brisle View",
    nullptr, nullptr, 8, "MS Sans Serif", kAboutItems, static_cast<int>(sizeof kAboutItems / sizeof kAboutItems[0])};

// Control ids count only within their own dialog, so the name field can be 130 although the login
// dialog uses 130 too.
const WinDialogItemTemplate kGroupItems[] = {
    {"STATIC", 0xFFFF, "Group Name: ", 8, 10, 50, 10, SS_LEFT | WS_VISIBLE},
    {"EDIT", 130, "", 60, 8, 120, 12, ES_AUTOHSCROLL | WS_BORDER | kTab},
    {"BUTTON", IDOK, "OK", 70, 30, 50, 14, BS_DEFPUSHBUTTON | kTab},
    {"BUTTON", IDCANCEL, "Cancel", 128, 30, 50, 14, BS_PUSHBUTTON | kTab},
};
// The title speaks of creating a group, and the template asks for nothing but its name.
const WinDialogTemplate kGroup = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 40, 40, 190, 52, "Create Group", nullptr,
    nullptr, 8, "MS Sans Serif", kGroupItems, static_cast<int>(sizeof kGroupItems / sizeof kGroupItems[0])};

// A bare bordered window with no caption and no controls. It has no DS_SETFONT, so the font size
// is 0 and the face name is null.
const WinDialogTemplate kSplash = {WS_POPUP | WS_BORDER, 0, 0, 100, 60, nullptr, nullptr, nullptr, 0, nullptr,
                                   nullptr, 0};

// The start-up picture: a small network of post offices on the program's blue, drawn
// at start (a grid of nodes joined by lines).
constexpr int kSplashW = 320, kSplashH = 160;
// The place of a character in the key picks the colour at the same place in the palette: '.' is
// the dark blue ground, '#' white, 'o' yellow and '-' light blue. A new colour has to be added to
// both at the same position. The program icon uses the pair as well.
const char kSplashKey[] = ".#o-";
const COLORREF kSplashPalette[] = {RGB(0, 0, 128), RGB(255, 255, 255), RGB(255, 255, 0), RGB(0, 160, 255)};
// Draws the picture as rows of key characters, in layers where the later covers the earlier:
// ground and border, then the links, then the nodes. Drawing the nodes last hides the line ends
// that run to their centres.
const char* const* SplashRows() {
  // The arrays are static because the returned pointers go into kSplashBitmap and must outlive the
  // call. The extra column holds the end of each string.
  static char pixels[kSplashH][kSplashW + 1];
  static const char* rows[kSplashH];
  // Centres as x, y. A node box reaches 8 pixels to each side and 6 up and down, and nothing
  // checks the bounds while drawing, so a centre must keep at least that distance from the edges
  // of the 320 x 160 picture.
  const int nodes[][2] = {{60, 50}, {160, 40}, {260, 55}, {100, 115}, {220, 115}};
  // Pairs of indices into nodes; inserting a node anywhere but at the end shifts the numbers used
  // here.
  const int links[][2] = {{0, 1}, {1, 2}, {0, 3}, {1, 3}, {1, 4}, {2, 4}, {3, 4}};
  for (int y = 0; y < kSplashH; ++y) {
    for (int x = 0; x < kSplashW; ++x) {
      // The frame is three pixels thick: columns 0 to 2 and 317 to 319, rows 0 to 2 and 157 to
      // 159.
      const bool border = x < 3 || y < 3 || x >= kSplashW - 3 || y >= kSplashH - 3;
      pixels[y][x] = border ? '#' : '.';
    }
    pixels[y][kSplashW] = '\0';
    rows[y] = pixels[y];
  }
  for (const auto& l : links) {
    const int x0 = nodes[l[0]][0], y0 = nodes[l[0]][1], x1 = nodes[l[1]][0], y1 = nodes[l[1]][1];
    // Counting along the longer axis moves each coordinate by at most one pixel per step, so the
    // line has no gaps. The count is also the divisor below, so the two ends of a link must not be
    // the same point.
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    // The link from (60, 50) to (100, 115) takes max(40, 65) = 65 steps; at step 13 it sets the
    // pixel x = 60 + 40 * 13 / 65 = 68, y = 50 + 13 = 63. The multiplication comes before the
    // division, since the other order would truncate the slope to 0. With <= both end points are
    // drawn.
    for (int i = 0; i <= steps; ++i) pixels[y0 + (y1 - y0) * i / steps][x0 + (x1 - x0) * i / steps] = '-';
  }
  for (const auto& n : nodes) {
    // Each node is a box 17 pixels wide and 13 high with a white rim one pixel thick and a yellow
    // inside.
    for (int dy = -6; dy <= 6; ++dy)
      for (int dx = -8; dx <= 8; ++dx) pixels[n[1] + dy][n[0] + dx] = (std::abs(dy) == 6 || std::abs(dx) == 8) ? '#' : 'o';
  }
  return rows;
}
// The rows are drawn once, when this object is initialised; the key and the palette stand above it
// because they are part of its value.
const WinBitmapResource kSplashBitmap = {kSplashW, kSplashH, kSplashKey, kSplashPalette, SplashRows()};

// The program's icon (the main window's class icon, shown while it is minimised): the
// start-up picture's network in small, with the same colours.
const char* const kProgramIconRows[] = {
    "################################",
    "#..............................#",
    "#..............................#",
    "#..............................#",
    "#..............................#",
    "#....................#######...#",
    "#....#######.........#ooooo#...#",
    "#....#ooooo#---------#ooooo#...#",
    "#....#ooooo#.........#ooooo#...#",
    "#....#ooooo#.........#######...#",
    "#....#######.........-..-......#",
    "#.........-.........-...-......#",
    "#..........-........-...-......#",
    "#...........-......-....-......#",
    "#............-....-.....-......#",
    "#............#######....-......#",
    "#............#ooooo#....-......#",
    "#............#ooooo#....-......#",
    "#............#ooooo#....-......#",
    "#............#######....-......#",
    "#...........-.......--..-......#",
    "#..........-..........-.-......#",
    "#.........-...........#######..#",
    "#...#######...........#ooooo#..#",
    "#...#ooooo#-----------#ooooo#..#",
    "#...#ooooo#...........#ooooo#..#",
    "#...#ooooo#...........#######..#",
    "#...#######....................#",
    "#..............................#",
    "#..............................#",
    "#..............................#",
    "################################",
};
// The height and width stated here must match the drawing: 32 rows of 32 characters, using only
// characters of the shared key.
const WinIconResource kProgramIcon = {32, 32, kSplashKey, kSplashPalette, kProgramIconRows};

// The set-bit count of every byte value, which the expression library reads from its
// host program when the database layer starts.
struct BitCounts {
  // One byte for each index is enough, as a byte value has at most 8 bits set.
  uint8_t count[256];
  BitCounts() {
    // For example 13 is 1101 in binary, so count[13] becomes 3.
    for (int i = 0; i < 256; ++i) count[i] = static_cast<uint8_t>(__builtin_popcount(i));
  }
};
// A constant of static storage, since the resource table hands out the address of its array and
// not a copy.
const BitCounts kBitCounts;

// Maps a type and a number to a block of data and its size. A number has to be unique only within
// its type, so IDR_MAINFRAME names a menu, an accelerator table and an icon together, which is how
// an MFC frame loads them by one id. For dialogs, bitmaps and icons the size is that of the
// descriptor, not of the items or rows it points to; for menus and accelerators it covers the
// whole array. The two macros at the end add the rows of the database layer and its foreign part.
const WinResourceEntry kResources[] = {
    {RT_RCDATA, MAKEINTRESOURCE(26996), kBitCounts.count, sizeof kBitCounts.count},
    {RT_DIALOG, MAKEINTRESOURCE(129), &kLogin, sizeof kLogin},
    {RT_DIALOG, MAKEINTRESOURCE(274), &kConfirm, sizeof kConfirm},
    {RT_DIALOG, MAKEINTRESOURCE(100), &kAbout, sizeof kAbout},
    {RT_DIALOG, MAKEINTRESOURCE(131), &kGroup, sizeof kGroup},
    {RT_DIALOG, MAKEINTRESOURCE(146), &kSplash, sizeof kSplash},
    {RT_BITMAP, MAKEINTRESOURCE(147), &kSplashBitmap, sizeof kSplashBitmap},
    {RT_DIALOG, MAKEINTRESOURCE(145), &kRunReports, sizeof kRunReports},
    {RT_MENU, MAKEINTRESOURCE(IDR_MAINFRAME), kMainMenu.data(), sizeof kMainMenu},
    {RT_MENU, MAKEINTRESOURCE(IDR_MAPTYPE), kMapMenu.data(), sizeof kMapMenu},
    {RT_MENU, MAKEINTRESOURCE(IDR_TEST), kTestMenu, sizeof kTestMenu},
    {RT_ACCELERATOR, MAKEINTRESOURCE(IDR_MAINFRAME), kMainAccel, sizeof kMainAccel},
    {RT_ACCELERATOR, MAKEINTRESOURCE(IDR_MAPTYPE), kMapAccel, sizeof kMapAccel},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_SYSTEM_OPTIONS), &kSystemOptions, sizeof kSystemOptions},
    {RT_DIALOG, MAKEINTRESOURCE(169), &kAlertBoxTemplate, sizeof kAlertBoxTemplate},
    {RT_ICON, MAKEINTRESOURCE(148), &kAlertIcon, sizeof kAlertIcon},
    {RT_ICON, MAKEINTRESOURCE(IDR_MAINFRAME), &kProgramIcon, sizeof kProgramIcon},
    {RT_DIALOG, MAKEINTRESOURCE(164), &kNotifyActionTemplate, sizeof kNotifyActionTemplate},
    {RT_DIALOG, MAKEINTRESOURCE(165), &kPONotifyTemplate, sizeof kPONotifyTemplate},
    {RT_DIALOG, MAKEINTRESOURCE(166), &kKYVPONotifyTemplate, sizeof kKYVPONotifyTemplate},
    {RT_DIALOG, MAKEINTRESOURCE(167), &kRouterConnNotifyTemplate, sizeof kRouterConnNotifyTemplate},
    {RT_DIALOG, MAKEINTRESOURCE(168), &kMsgQueueNotifyTemplate, sizeof kMsgQueueNotifyTemplate},
    {RT_DIALOG, MAKEINTRESOURCE(170), &kMailRecipientTemplate, sizeof kMailRecipientTemplate},
    {RT_DIALOG, MAKEINTRESOURCE(171), &kPageRecipientTemplate, sizeof kPageRecipientTemplate},
    BRISLE_FOREIGN_RESOURCES,
    BRISLE_DBHOST_RESOURCES,
};

// The subsystems that keep their resources in files of their own; their tables follow
// the program's.
struct ResourcePart {
  // Returns the first element of the subsystem's string table and writes the number of elements
  // through count.
  const WinStringEntry* (*strings)(size_t* count);
  // Works the same way for the resource rows.
  const WinResourceEntry* (*resources)(size_t* count);
};
// The parts are appended in this order. A further subsystem needs only a row here with its two
// functions, and its ids must not meet those already in use.
const ResourcePart kParts[] = {
    {InfoDialogStrings, InfoDialogResources},
    {MapStrings, MapResources},
    {StatusBarStrings, StatusBarResources},
};

// Joins the program's tables with those of the parts into two continuous arrays and describes them
// as one module.
WinModuleDescriptor MakeModule() {
  // The vectors are static because the descriptor returned below holds only pointers into them.
  // They start as copies, so the constant tables stay unchanged.
  static std::vector<WinStringEntry> strings(std::begin(kStrings), std::end(kStrings));
  static std::vector<WinResourceEntry> resources(std::begin(kResources), std::end(kResources));
  for (const ResourcePart& part : kParts) {
    // Both calls of a round share n: the strings are appended before the second call overwrites it
    // with the number of resources.
    size_t n = 0;
    const WinStringEntry* s = part.strings(&n);
    strings.insert(strings.end(), s, s + n);
    const WinResourceEntry* r = part.resources(&n);
    resources.insert(resources.end(), r, r + n);
  }
  // The pointers are taken after the last insertion, because a growing vector may move its
  // elements. Nothing may be added to either vector later for the same reason.
  return {"TALWIEW", strings.data(), strings.size(), resources.data(), resources.size(), nullptr, 0};
}

}  // namespace

const WinModuleDescriptor* TalwiewModule() {
  // Built on the first call and kept, so later calls return the same pointer and do not append the
  // parts a second time.
  static const WinModuleDescriptor module = MakeModule();
  return &module;
}
