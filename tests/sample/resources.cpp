// The sample program's resources: strings, menus, accelerators, dialogs.
#include "resource.h"
#include "windows.h"

namespace {

// Holds the sample's strings, menus and dialogs as constant tables instead of a compiled resource
// script. The item tables feed the dialog templates, kResources files menus and dialogs under type
// and id, and g_sampleModule joins that list with the strings. main registers this descriptor
// before AfxWinMain, since the frame and dialogs are created by these ids.
const WinStringEntry kStrings[] = {
    {IDR_MAIN, "Brisle Sample"},
    {IDR_SHEET, "Brisle Sample\nSheet "},
    {ID_FILE_NEW, "Open another sheet"},
};

// The tree is stored flat: MF_POPUP opens a submenu and MF_END marks the last item of its level.
// Here MF_END on E&xit closes File, so &Window is back on the bar; &Help carries both flags
// because it ends the bar itself.
const WinMenuTemplateItem kMainMenu[] = {
    {MF_POPUP, 0, "&File"},
    {0, ID_FILE_NEW, "&New"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_END, ID_APP_EXIT, "E&xit"},
    {MF_POPUP, 0, "&Window"},
    {MF_END, ID_WINDOW_ARRANGE, "&Arrange Icons"},
    {MF_POPUP | MF_END, 0, "&Help"},
    {MF_END, ID_APP_ABOUT, "&About Brisle Sample..."},
};

const WinMenuTemplateItem kSheetMenu[] = {
    {MF_POPUP, 0, "&File"},
    {0, ID_FILE_NEW, "&New"},
    {0, ID_FILE_CLOSE, "&Close"},
    {MF_SEPARATOR, 0, nullptr},
    {0, ID_FILE_PRINT, "&Print..."},
    {MF_SEPARATOR, 0, nullptr},
    {MF_END, ID_APP_EXIT, "E&xit"},
    {MF_POPUP, 0, "&Edit"},
    {0, ID_EDIT_UNDO, "&Undo\tCtrl+Z"},
    {MF_END, ID_EDIT_COPY, "&Copy\tCtrl+C"},
    {MF_POPUP, 0, "&Window"},
    {0, ID_WINDOW_CASCADE, "&Cascade"},
    {0, ID_WINDOW_TILE_HORZ, "&Tile"},
    {MF_END, ID_WINDOW_ARRANGE, "&Arrange Icons"},
    {MF_POPUP | MF_END, 0, "&Help"},
    {MF_END, ID_APP_ABOUT, "&About Brisle Sample..."},
};

const DWORD kTab = WS_TABSTOP | WS_VISIBLE;

const WinDialogItemTemplate kAboutItems[] = {
    {"STATIC", 0xFFFF, "Brisle Sample for Windows", 10, 10, 140, 9, SS_CENTER | WS_VISIBLE},
    {"STATIC", 0xFFFF, "Release 1.0", 10, 22, 140, 9, SS_CENTER | WS_VISIBLE},
    {"BUTTON", IDOK, "OK", 55, 38, 50, 14, BS_DEFPUSHBUTTON | kTab},
};
const WinDialogTemplate kAbout = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 40, 40, 160, 60, "About Brisle Sample",
    nullptr, nullptr, 8, "MS Sans Serif", kAboutItems, static_cast<int>(sizeof kAboutItems / sizeof kAboutItems[0])};

// Array order is tab order, and each label stands right before its edit field so that its mnemonic
// (Alt+N, Alt+S) moves the focus there.
const WinDialogItemTemplate kShapesItems[] = {
    {"STATIC", 0xFFFF, "&Name:", 6, 8, 40, 9, SS_LEFT | WS_VISIBLE},
    {"EDIT", IDC_NAME, "", 48, 6, 90, 12, ES_AUTOHSCROLL | WS_BORDER | kTab},
    {"STATIC", 0xFFFF, "&Shapes:", 6, 24, 40, 9, SS_LEFT | WS_VISIBLE},
    {"EDIT", IDC_SHAPES, "", 48, 22, 30, 12, ES_AUTOHSCROLL | WS_BORDER | kTab},
    {"BUTTON", IDC_FILLED, "&Filled", 48, 40, 60, 12, BS_AUTOCHECKBOX | kTab},
    {"BUTTON", IDOK, "OK", 148, 6, 50, 14, BS_DEFPUSHBUTTON | kTab},
    {"BUTTON", IDCANCEL, "Cancel", 148, 24, 50, 14, BS_PUSHBUTTON | kTab},
};
// WS_VISIBLE matters here: the dialog is created modeless, and nothing shows it afterwards.
const WinDialogTemplate kShapes = {
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 204, 58, "Sheet Properties",
    nullptr, nullptr, 8, "MS Sans Serif", kShapesItems, static_cast<int>(sizeof kShapesItems / sizeof kShapesItems[0])};

// Menu sizes cover whole item arrays in bytes; dialog sizes cover only the template, which points
// to its items.
const WinResourceEntry kResources[] = {
    {RT_MENU, MAKEINTRESOURCE(IDR_MAIN), kMainMenu, sizeof kMainMenu},
    {RT_MENU, MAKEINTRESOURCE(IDR_SHEET), kSheetMenu, sizeof kSheetMenu},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_ABOUT), &kAbout, sizeof kAbout},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_SHAPES), &kShapes, sizeof kShapes},
};

}  // namespace

// Without extern, a namespace-scope const has internal linkage and sample.cpp could not link to
// it.
extern const WinModuleDescriptor g_sampleModule = {
    "BRISAMPL", kStrings, sizeof kStrings / sizeof kStrings[0], kResources, sizeof kResources / sizeof kResources[0],
    nullptr, 0};
