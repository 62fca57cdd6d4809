// The resources of the notifications in the program's module: the alert box (dialog
// 169) and its icon (148).
#include "notify/notifyres.h"

namespace {

const DWORD kVisible = WS_VISIBLE;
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
const COLORREF kIconPalette[] = {RGB(0, 0, 0), RGB(255, 255, 0)};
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

const WinDialogTemplate kAlertBoxTemplate = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | WS_VISIBLE, 40, 40, 193, 114,
    "TALWIEW - Notification Alert", nullptr, nullptr, 8, "MS Sans Serif", kAlertItems,
    static_cast<int>(sizeof kAlertItems / sizeof kAlertItems[0])};

const WinIconResource kAlertIcon = {32, 32, kIconKey, kIconPalette, kIconRows};
