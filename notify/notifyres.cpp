// The resources of the notifications in the program's module: the alert box (dialog
// 169) and its icon (148), the rule dialogs (165 to 168), the action dialog (164) and the
// recipient dialogs (170, 171).
#include "notify/notifyres.h"

namespace {

// The constants below build on one another, so a style added to kVisible or kTab reaches the check
// boxes, edit fields and buttons made from them.
const DWORD kVisible = WS_VISIBLE;
const DWORD kTab = WS_TABSTOP | WS_VISIBLE;
// WS_GROUP makes each check box start a new group. In the action dialog this ends the
// Warning/Error radio pair at the Beep box; without it the arrow keys would run on from the radio
// buttons into the check boxes.
const DWORD kCheck = BS_AUTOCHECKBOX | WS_GROUP | kTab;
const DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | kTab;
const DWORD kLabel = SS_LEFT | kVisible;
const DWORD kButton = BS_PUSHBUTTON | kTab;
// WS_VISIBLE is left out because the dialog manager shows a modal dialog itself. DS_SETFONT makes
// the font size and name in the templates count; positions are in dialog units and scale with that
// font.
const DWORD kDialog = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// Captions are right-aligned up to x 58 (4 + 54) and the values start at 62, so the pairs line up.
// The description wraps: at 8 units a line its height of 33 holds four lines and ends at 89, above
// the button at 94. The icon control lacks WS_VISIBLE and stays hidden until something shows it.
const WinDialogItemTemplate kAlertItems[] = {
    {"STATIC", 160, "type", 4, 8, 54, 10, SS_RIGHT | kVisible},
    {"STATIC", 130, "name", 62, 8, 124, 10, SS_LEFT | kVisible},
    {"STATIC", 161, "on", 4, 20, 54, 10, SS_RIGHT | kVisible},
    {"STATIC", 131, "name2", 62, 20, 124, 10, SS_LEFT | kVisible},
    {"STATIC", 162, "", 10, 36, 20, 20, SS_ICON},
    {"STATIC", 163, "date", 62, 36, 124, 10, SS_LEFT | kVisible},
    {"STATIC", 159, "desc", 8, 56, 178, 33, SS_LEFT | kVisible},
    {"BUTTON", IDOK, "OK", 72, 94, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | kVisible},
};

// A warning triangle; blanks are transparent.
const char kIconKey[] = "#o";
// In the order of kIconKey: '#' is entry 0, black, and 'o' is entry 1, yellow. A new colour needs
// a character there and an entry here at the same position.
const COLORREF kIconPalette[] = {RGB(0, 0, 0), RGB(255, 255, 0)};
// 32 rows of 32 characters, one per pixel. The inner black column in rows 12 to 22 is the stroke
// of the exclamation mark, and in rows 25 to 27 its dot.
const char* const kIconRows[] = {
    "                                ",
    "                                ",
    "               ##               ",
    "               ##               ",
    "              ####              ",
    "              ####              ",
    "             ##oo##             ",
    "             ##oo##             ",
    "            ##oooo##            ",
    "            ##oooo##            ",
    "           ##oooooo##           ",
    "           ##oo##oo##           ",
    "          ##ooo##ooo##          ",
    "          ##ooo##ooo##          ",
    "         ##oooo##oooo##         ",
    "         ##oooo##oooo##         ",
    "        ##ooooo##ooooo##        ",
    "       ##oooooo##oooooo##       ",
    "       ##oooooo##oooooo##       ",
    "      ##ooooooo##ooooooo##      ",
    "      ##ooooooo##ooooooo##      ",
    "     ##oooooooo##oooooooo##     ",
    "     ##oooooooooooooooooo##     ",
    "    ##oooooooooooooooooooo##    ",
    "    ##ooooooooo##ooooooooo##    ",
    "   ##oooooooooo##oooooooooo##   ",
    "   ##oooooooooo##oooooooooo##   ",
    "  ##oooooooooooooooooooooooo##  ",
    "  ############################  ",
    " ############################## ",
    "                                ",
    "                                ",
};

}  // namespace

// This has external linkage only because the header declares it extern; a const at namespace scope
// is otherwise local to its file. Unlike kDialog, the style includes WS_VISIBLE, so the box shows
// on creation even when it is not run modally.
const WinDialogTemplate kAlertBoxTemplate = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | WS_VISIBLE, 40, 40, 193, 114,
    "TALWIEW - Notification Alert", nullptr, nullptr, 8, "MS Sans Serif", kAlertItems,
    static_cast<int>(sizeof kAlertItems / sizeof kAlertItems[0])};

// The size must be kept in step with kIconRows by hand, since the rows are passed as a bare
// pointer without a count.
const WinIconResource kAlertIcon = {32, 32, kIconKey, kIconPalette, kIconRows};

// ---- The rule dialogs: per rule a check box, its threshold and label, its Action button ----

namespace {

// The ids must match kPORules in ruledlg.cpp, which finds the controls by number. Rule lines are
// 20 units apart, with edit fields placed 1 unit and buttons 2 units above the check box to centre
// them: on the first line the box (y 10, height 10), the field (9, 12) and the button (8, 14) all
// centre on 15. The order of the entries is the tab order.
const WinDialogItemTemplate kPOItems[] = {
    {"BUTTON", 176, "&More than   ", 8, 10, 66, 10, kCheck},
    {"EDIT", 177, "", 76, 9, 40, 12, kEdit},
    {"STATIC", 231, "entries in the directory", 120, 11, 100, 10, kLabel},
    {"BUTTON", 175, "&1. Action...", 300, 8, 60, 14, kButton},
    {"BUTTON", 219, "Message &store size exceeds ", 8, 30, 124, 10, kCheck},
    {"EDIT", 220, "", 134, 29, 32, 12, kEdit},
    {"STATIC", 233, "MB", 170, 31, 20, 10, kLabel},
    {"BUTTON", 170, "&2. Action...", 300, 28, 60, 14, kButton},
    {"BUTTON", 221, "&Post office needs reclaim", 8, 50, 120, 10, kCheck},
    {"BUTTON", 171, "&3. Action...", 300, 48, 60, 14, kButton},
    {"BUTTON", 166, "&Expected status info from a PO is late by more than ", 8, 70, 206, 10, kCheck},
    {"EDIT", 167, "", 216, 69, 32, 12, kEdit},
    {"STATIC", 235, "minutes", 252, 71, 40, 10, kLabel},
    {"BUTTON", 173, "&4. Action...", 300, 68, 60, 14, kButton},
    {"BUTTON", IDOK, "OK", 126, 96, 50, 14, BS_DEFPUSHBUTTON | WS_GROUP | kTab},
    {"BUTTON", IDCANCEL, "Cancel", 192, 96, 50, 14, kButton},
};

// The ids must match kKYVPORules. They need to be unique only within one dialog: 184 is an Action
// button here and a check box in the router dialog.
const WinDialogItemTemplate kKYVPOItems[] = {
    {"BUTTON", 222, "An &KYV error occurred", 8, 10, 110, 10, kCheck},
    {"BUTTON", 183, "&1. Action...", 300, 8, 60, 14, kButton},
    {"BUTTON", 223, "KYV &error rate exceeds ", 8, 30, 108, 10, kCheck},
    {"EDIT", 181, "", 118, 29, 32, 12, kEdit},
    {"STATIC", 237, "per day", 154, 31, 40, 10, kLabel},
    {"BUTTON", 184, "&2. Action...", 300, 28, 60, 14, kButton},
    {"BUTTON", 178, "An KYV &operation lasted more than", 8, 50, 146, 10, kCheck},
    {"EDIT", 180, "", 156, 49, 32, 12, kEdit},
    {"STATIC", 238, "minutes", 192, 51, 40, 10, kLabel},
    {"BUTTON", 185, "&3. Action...", 300, 48, 60, 14, kButton},
    {"BUTTON", 179, "&There are more than", 8, 70, 94, 10, kCheck},
    {"EDIT", 182, "", 104, 69, 32, 12, kEdit},
    {"STATIC", 239, "outstanding directory updates for one PO", 140, 71, 156, 10, kLabel},
    {"BUTTON", 186, "&4. Action...", 300, 68, 60, 14, kButton},
    {"BUTTON", IDOK, "OK", 126, 96, 50, 14, BS_DEFPUSHBUTTON | WS_GROUP | kTab},
    {"BUTTON", IDCANCEL, "Cancel", 192, 96, 50, 14, kButton},
};

// The ids must match kRouterConnRules. The percentage fields are 24 units wide, for the two digits
// of at most 99; the minute fields are 32, for values up to 65535.
const WinDialogItemTemplate kRouterConnItems[] = {
    {"BUTTON", 184, "The transmission &error rate exceeds", 8, 10, 152, 10, kCheck},
    {"EDIT", 189, "", 162, 9, 24, 12, kEdit},
    {"STATIC", 241, "percent", 190, 11, 40, 10, kLabel},
    {"BUTTON", 193, "&1. Action...", 300, 8, 60, 14, kButton},
    {"BUTTON", 185, "A &connection attempt failed", 8, 30, 120, 10, kCheck},
    {"BUTTON", 194, "&2. Action...", 300, 28, 60, 14, kButton},
    {"BUTTON", 186, "A &LAN call lasted more than ", 8, 50, 118, 10, kCheck},
    {"EDIT", 190, "", 128, 49, 32, 12, kEdit},
    {"STATIC", 242, "minutes", 164, 51, 40, 10, kLabel},
    {"BUTTON", 195, "&3. Action...", 300, 48, 60, 14, kButton},
    {"BUTTON", 187, "A &telecom call lasted more than", 8, 70, 130, 10, kCheck},
    {"EDIT", 191, "", 140, 69, 32, 12, kEdit},
    {"STATIC", 243, "minutes", 176, 71, 40, 10, kLabel},
    {"BUTTON", 196, "&4. Action...", 300, 68, 60, 14, kButton},
    {"BUTTON", 188, "A &router failed to send more than", 8, 90, 136, 10, kCheck},
    {"EDIT", 192, "", 146, 89, 24, 12, kEdit},
    {"STATIC", 244, "percent of its messages", 174, 91, 100, 10, kLabel},
    {"BUTTON", 197, "&5. Action...", 300, 88, 60, 14, kButton},
    {"BUTTON", IDOK, "OK", 126, 116, 50, 14, BS_DEFPUSHBUTTON | WS_GROUP | kTab},
    {"BUTTON", IDCANCEL, "Cancel", 192, 116, 50, 14, kButton},
};

const WinDialogItemTemplate kMsgQueueItems[] = {
    {"BUTTON", 194, "The &message queue has more than", 8, 10, 144, 10, kCheck},
    {"EDIT", 195, "", 154, 9, 32, 12, kEdit},
    {"STATIC", 240, "entries", 190, 11, 40, 10, kLabel},
    {"BUTTON", 196, "&1. Action...", 300, 8, 60, 14, kButton},
    {"BUTTON", IDOK, "OK", 126, 36, 50, 14, BS_DEFPUSHBUTTON | WS_GROUP | kTab},
    {"BUTTON", IDCANCEL, "Cancel", 192, 36, 50, 14, kButton},
};

// ---- The action dialog and the recipient dialogs ----

const WinDialogItemTemplate kActionItems[] = {
    {"BUTTON", 197, "&Display object in ", 8, 10, 76, 10, kCheck},
    {"STATIC", 232, "highlight color", 86, 11, 62, 10, kLabel},
    {"BUTTON", 224, "&Warning", 156, 10, 48, 10, BS_AUTORADIOBUTTON | WS_GROUP | kTab},
    {"BUTTON", 225, "&Error", 208, 10, 40, 10, BS_AUTORADIOBUTTON | kVisible},
    {"BUTTON", 199, "&Beep", 8, 28, 60, 10, kCheck},
    {"BUTTON", 200, "Display &alert box", 8, 46, 90, 10, kCheck},
    {"BUTTON", 205, "Add &object to map", 8, 64, 86, 10, kCheck},
    {"COMBOBOX", 207, "", 114, 62, 134, 80, CBS_DROPDOWNLIST | CBS_SORT | WS_DISABLED | kTab},
    {"BUTTON", 201, "&Send mail message to", 8, 84, 104, 10, kCheck},
    {"BUTTON", 208, "&Recipient...", 114, 82, 60, 14, WS_DISABLED | kButton},
    {"BUTTON", 202, "&Page", 8, 104, 60, 10, kCheck},
    {"BUTTON", 206, "Re&cipient...", 114, 102, 60, 14, WS_DISABLED | kButton},
    {"BUTTON", IDOK, "OK", 72, 128, 50, 14, BS_DEFPUSHBUTTON | WS_GROUP | kTab},
    {"BUTTON", IDCANCEL, "Cancel", 136, 128, 50, 14, kButton},
};

// Add, not Done, is the default button, so Enter in the name field presses Add. The Name label
// must stay directly before its edit field: a static control cannot take the focus, so Alt+N
// passes it to the next control. Without LBS_NOTIFY the list box does not tell the dialog about
// selection changes.
const WinDialogItemTemplate kMailRecipientItems[] = {
    {"STATIC", 0xFFFF, "&Name:", 8, 8, 60, 10, kLabel},
    {"EDIT", 209, "", 8, 19, 150, 12, kEdit},
    {"BUTTON", 211, "&Add", 166, 18, 50, 14, BS_DEFPUSHBUTTON | kTab},
    {"STATIC", 0xFFFF, "Recipients:", 8, 38, 60, 10, kLabel},
    {"LISTBOX", 213, "", 8, 49, 150, 72, LBS_SORT | LBS_EXTENDEDSEL | WS_VSCROLL | WS_BORDER | kTab},
    {"BUTTON", 212, "&Delete", 166, 48, 50, 14, kButton},
    {"BUTTON", 210, "D&one", 166, 88, 50, 14, kButton},
    {"BUTTON", IDCANCEL, "Cancel", 166, 106, 50, 14, kButton},
};

// Laid out like the mail dialog, but apart from IDCANCEL with ids of its own. The check box takes
// an extra line at the bottom, so Done and Cancel sit 18 units lower.
const WinDialogItemTemplate kPageRecipientItems[] = {
    {"STATIC", 0xFFFF, "&Name:", 8, 8, 60, 10, kLabel},
    {"EDIT", 214, "", 8, 19, 150, 12, kEdit},
    {"BUTTON", 216, "&Add", 166, 18, 50, 14, BS_DEFPUSHBUTTON | kTab},
    {"STATIC", 0xFFFF, "Recipients:", 8, 38, 60, 10, kLabel},
    {"LISTBOX", 228, "", 8, 49, 150, 72, LBS_SORT | LBS_EXTENDEDSEL | WS_VSCROLL | WS_BORDER | kTab},
    {"BUTTON", 217, "&Delete", 166, 48, 50, 14, kButton},
    {"BUTTON", 218, "&Short message (32 characters)", 8, 126, 150, 10, kCheck},
    {"BUTTON", 215, "D&one", 166, 106, 50, 14, kButton},
    {"BUTTON", IDCANCEL, "Cancel", 166, 124, 50, 14, kButton},
};

// Yields two initialisers, the array and its entry count, which is 6 for kMsgQueueItems. The
// argument must be the array itself, as sizeof on a pointer would give a wrong count.
#define ITEMS(a) a, static_cast<int>(sizeof a / sizeof a[0])

}  // namespace

// The size leaves a margin of 8 units: the Action buttons end at x 360 (300 + 60) and the OK
// button at y 110 (96 + 14).
const WinDialogTemplate kPONotifyTemplate = {kDialog, 30, 30, 368, 118, "Post Office Notification", nullptr,
                                             nullptr, 8, "MS Sans Serif", ITEMS(kPOItems)};
const WinDialogTemplate kKYVPONotifyTemplate = {kDialog, 30, 30, 368, 118, "KYV Post Office Notification",
                                                nullptr, nullptr, 8, "MS Sans Serif", ITEMS(kKYVPOItems)};
const WinDialogTemplate kRouterConnNotifyTemplate = {kDialog, 30, 30, 368, 138, "Router Connections Notification",
                                                     nullptr, nullptr, 8, "MS Sans Serif", ITEMS(kRouterConnItems)};
// One rule line instead of four takes 3 * 20 units off the height: 118 - 60 = 58.
const WinDialogTemplate kMsgQueueNotifyTemplate = {kDialog, 30, 30, 368, 58, "Message Queue Notification", nullptr,
                                                   nullptr, 8, "MS Sans Serif", ITEMS(kMsgQueueItems)};
// The map list and both recipient buttons start with WS_DISABLED, so code has to enable them
// before they can be used.
const WinDialogTemplate kNotifyActionTemplate = {kDialog, 40, 40, 258, 150, "Notification Action", nullptr,
                                                 nullptr, 8, "MS Sans Serif", ITEMS(kActionItems)};
const WinDialogTemplate kMailRecipientTemplate = {kDialog, 50, 50, 224, 128, "Message Recipient", nullptr,
                                                  nullptr, 8, "MS Sans Serif", ITEMS(kMailRecipientItems)};
// 18 units higher than the mail dialog (146 against 128), for the line with the short message
// check box.
const WinDialogTemplate kPageRecipientTemplate = {kDialog, 50, 50, 224, 146, "Page Recipient", nullptr, nullptr,
                                                  8, "MS Sans Serif", ITEMS(kPageRecipientItems)};

#undef ITEMS
