// The program's resources as compiled-in tables.
#include "monitor/resource.h"

#include "afxwin.h"
#include "monitor/settings.h"

namespace {

const WinStringEntry kStrings[] = {
    {IDR_MAINFRAME, "Brisle View"},
    {IDR_MAPTYPE, "Brisle View\nMap "},
    {IDS_NOT_SUPPORTED, "Internal Error: Feature Not Supported"},
    {IDS_ARCHIVE_EXCEPTION, "Internal Error: Archive Exception"},
    {IDS_RESOURCE_EXCEPTION, "Internal Error: Resource Exception"},
    {IDS_INTERNAL_ERROR, "Internal Application Error"},
    {IDS_DATABASE_CLOSED, "This operation is not allowed because the database is closed"},
    {896, "Message processing is now on"},
    {897, "Message processing is now off"},
    {898, "Notification is now enabled"},
    {899, "Notification is now disabled"},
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
    {IDS_MEMORY_EXCEPTION, "Insufficient memory to perform operation."},
};

const DWORD kTab = WS_TABSTOP | WS_VISIBLE;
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
const WinDialogTemplate kSystemOptions = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 20, 20, 220, 114, "System Options",
    nullptr, nullptr, 8, "MS Sans Serif", kSystemOptionsItems,
    static_cast<int>(sizeof kSystemOptionsItems / sizeof kSystemOptionsItems[0])};

const WinResourceEntry kResources[] = {
    {RT_DIALOG, MAKEINTRESOURCE(IDD_SYSTEM_OPTIONS), &kSystemOptions, sizeof kSystemOptions},
};

const WinModuleDescriptor kModule = {"TALWIEW", kStrings, sizeof kStrings / sizeof kStrings[0], kResources,
                                     sizeof kResources / sizeof kResources[0], nullptr, 0};

}  // namespace

const WinModuleDescriptor* TalwiewModule() { return &kModule; }
