// The resources of the maps: their strings (undo texts, the dialogs' texts and
// messages, the view's menu texts), dialogs 113 (Map Properties / Create New Map) and
// 114 (Manage Map), the view's pop-up menus 106 and 110, and the pictures
// (mapbitmaps.h).
#include "monitor/maps/mapres.h"

#include <iterator>
#include <vector>

#include "monitor/maps/mapbitmaps.h"
#include "monitor/maps/mapdlgs.h"
#include "monitor/maps/vframe.h"

namespace {

// The ids are not in ascending order. Numbers 39 to 42 are written out in undo.h, undo.cpp and
// vdoc.cpp, so renumbering here means changing them there, and 32888 is also ID_MAP_DESELECT_ALL.
// Keep the placeholders: '%1' in 42 takes the map's name, and each %s needs one string argument,
// two for 676.
const WinStringEntry kStrings[] = {
    {39, "&Undo Add Node\tCtrl+Z"},
    {40, "&Undo Delete Node\tCtrl+Z"},
    {41, "&Undo\tCtrl+Z"},
    {42, "Permanently delete map '%1'?"},
    {32888, "Deselect all objects in the current map"},
    {512, "Create New Map"},
    {513, "Brisle View has not detected any mail system objects.  Make sure that you have configured your routers "
          "to send statistics messages.\n\nDuring data collection, Brisle View becomes aware of objects.  To add "
          "objects to a map, choose Map-Manage Map."},
    {640, "Mail Objects &not in Map:"},
    {641, "Post Offices &not in Map:"},
    {642, "Queues &not in Map:"},
    {643, "Gateways &not in Map:"},
    {644, "Mobile Users &not in Map:"},
    // Menu texts of the map view's commands that name the selected objects: the menu
    // bar's form, then the pop-up menus'.
    {672, "Post Office &Information (%s)...\tCtrl+I"},
    {675, "&Information...\tCtrl+I"},
    {676, "Queue &Information (%s to %s)...\tCtrl+I"},
    {677, "Post Office Information (%s)..."},
    {678, "Information..."},
    {679, "Queue Information (%s to %s)..."},
    {680, "C&onnections...\tCtrl+O"},
    {681, "C&onnections (%s <--> %s)...\tCtrl+O"},
    {682, "Connections..."},
    {683, "Connections (%s <--> %s)..."},
    {771, "Information for an object in the current map is missing from the database.  Delete the map and recreate "
          "it."},
};

const DWORD kTab = WS_TABSTOP | WS_VISIBLE;
const DWORD kLabel = SS_LEFT | WS_VISIBLE;
const DWORD kCheck = BS_AUTOCHECKBOX | kTab;
// LBS_SORT orders the rows by text, so a row's index need not follow the order of adding.
// LBS_EXTENDEDSEL lets several rows be selected at once.
const DWORD kList = LBS_EXTENDEDSEL | LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | kTab;

// The order of the rows is the tab order, and it ties the &Name label to the edit field after it:
// a control put between them would take Alt+N. The two buttons are centred in the width of 250: OK
// starts at 66, and Cancel ends at 130 + 54 = 184, leaving 66.
const WinDialogItemTemplate kPropertiesItems[] = {
    {"STATIC", 0xFFFF, "&Name:", 8, 10, 30, 10, kLabel},
    {"EDIT", IDC_MAP_NAME, "", 42, 8, 200, 12, ES_AUTOHSCROLL | WS_BORDER | kTab},
    {"BUTTON", IDC_MAP_QUEUE_COUNTS, "Show number of messages in queues (Message map)", 8, 28, 234, 12, kCheck},
    {"BUTTON", IDC_MAP_KYV_COUNTS, "Show number of unapplied KYV messages (KYV map)", 8, 42, 234, 12, kCheck},
    {"BUTTON", IDC_MAP_AUTO_ADD_POS, "Automatically add new post offices", 8, 56, 234, 12, kCheck},
    {"BUTTON", IDC_MAP_AUTO_ADD_MOBILE, "Automatically add new Mobile Users", 8, 70, 234, 12, kCheck},
    {"BUTTON", IDOK, "OK", 66, 92, 54, 14, BS_DEFPUSHBUTTON | kTab},
    {"BUTTON", IDCANCEL, "Cancel", 130, 92, 54, 14, BS_PUSHBUTTON | kTab},
};

// The label over the left list has an id, unlike the other labels, so its text can be changed at
// run time; it starts with the text of string 640. The combo box's height of 80 includes its
// dropped-down list.
const WinDialogItemTemplate kManageItems[] = {
    {"STATIC", 0xFFFF, "Mail Object &Type:", 8, 10, 72, 10, kLabel},
    {"COMBOBOX", IDC_MANAGE_TYPE, "", 82, 8, 110, 80, CBS_DROPDOWNLIST | WS_VSCROLL | kTab},
    {"STATIC", IDC_MANAGE_NOT_IN_MAP_LABEL, "Mail Objects &not in Map:", 8, 30, 132, 10, kLabel},
    {"LISTBOX", IDC_MANAGE_NOT_IN_MAP, "", 8, 42, 132, 122, kList},
    {"BUTTON", IDC_MANAGE_ADD, "&Add >>", 148, 58, 58, 14, BS_PUSHBUTTON | kTab},
    {"BUTTON", IDC_MANAGE_ADD_ALL, "A&dd All >>", 148, 78, 58, 14, BS_PUSHBUTTON | kTab},
    {"BUTTON", IDC_MANAGE_REMOVE, "<< &Remove", 148, 98, 58, 14, BS_PUSHBUTTON | kTab},
    {"STATIC", 0xFFFF, "&Mail Objects in Map:", 214, 30, 116, 10, kLabel},
    {"LISTBOX", IDC_MANAGE_IN_MAP, "", 214, 42, 116, 122, kList},
    {"BUTTON", IDOK, "OK", 110, 174, 54, 14, BS_DEFPUSHBUTTON | kTab},
    {"BUTTON", IDCANCEL, "Cancel", 174, 174, 54, 14, BS_PUSHBUTTON | kTab},
};

// The map view's pop-up menus: the map's (106) and one per object type (110, sub-menu
// type - 1).
const WinMenuTemplateItem kMapPopup[] = {
    {MF_POPUP | MF_END, 0, "_Map_"},
    {0, ID_MAP_SHOW_ROUTING, "Show Message Routing"},
    {0, ID_MAP_SHOW_KYV, "Show KYV Messages"},
    {0, ID_MAP_PROPERTIES, "Properties..."},
    {0, ID_MAP_MANAGE, "Manage Map..."},
    {0, ID_MAP_ZOOM_IN, "Zoom In"},
    {0, ID_MAP_ZOOM_OUT, "Zoom Out"},
    {0, ID_MAP_SELECT_ALL, "Select All"},
    {0, ID_MAP_CLOSE, "Close"},
    {0, ID_MAP_DELETE_MAP, "Delete Map"},
    {MF_END, ID_FILE_PRINT, "Print..."},
};

// The rows after an MF_POPUP row fill its sub-menu up to the row with MF_END; MF_POPUP | MF_END
// marks the last sub-menu of the top level. Type 3 takes sub-menu 2, _RouterConn_. A sub-menu
// inserted in the middle would shift the types behind it; one added at the end must take over the
// MF_END.
const WinMenuTemplateItem kObjectPopups[] = {
    {MF_POPUP, 0, "_PO_"},
    {0, ID_OBJECT_INFORMATION, "Information..."},
    {0, ID_OBJECT_KYV_INFORMATION, "KYV Information..."},
    {0, ID_OBJECT_STATUS, "Notification Status..."},
    {MF_END, ID_MAP_DELETE, "Delete"},
    {MF_POPUP, 0, "_Group_"},
    {0, ID_OBJECT_STATUS, "Status..."},
    {0, ID_GROUP_RENAME, "Rename..."},
    {0, ID_GROUP_COLLAPSE, "Collapse"},
    {0, ID_GROUP_EXPAND, "Expand"},
    {MF_END, ID_MAP_DELETE, "Delete"},
    {MF_POPUP, 0, "_RouterConn_"},
    {0, ID_OBJECT_INFORMATION, "Queue Information..."},
    {0, ID_OBJECT_CONNECTIONS, "Connections..."},
    {MF_END, ID_OBJECT_STATUS, "Notification Status..."},
    {MF_POPUP, 0, "_RouterQueue_"},
    {0, ID_OBJECT_STATUS, "Notification Status..."},
    {MF_END, ID_MAP_DELETE, "Delete"},
    {MF_POPUP, 0, "_MobileUser_"},
    {MF_END, ID_MAP_DELETE, "Delete"},
    {MF_POPUP | MF_END, 0, "_ExternalQueue_"},
    {0, ID_OBJECT_STATUS, "Notification Status..."},
    {MF_END, ID_MAP_DELETE, "Delete"},
};

}  // namespace

// Dialog units are scaled by the font given here, so another face or size changes the whole
// layout.
const WinDialogTemplate kMapPropertiesTemplate = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 30, 30, 250, 114, "Map Properties", nullptr,
    nullptr, 8, "MS Sans Serif", kPropertiesItems,
    static_cast<int>(sizeof kPropertiesItems / sizeof kPropertiesItems[0])};

// The buttons end at 174 + 14 = 188, 8 units above the bottom edge.
const WinDialogTemplate kManageMapTemplate = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 20, 20, 338, 196, "Manage Map", nullptr,
    nullptr, 8, "MS Sans Serif", kManageItems, static_cast<int>(sizeof kManageItems / sizeof kManageItems[0])};

const WinStringEntry* MapStrings(size_t* count) {
  *count = std::size(kStrings);
  return kStrings;
}

const WinResourceEntry* MapResources(size_t* count) {
  // Built once, on the first call; later calls hand out the same list.
  static const std::vector<WinResourceEntry> resources = [] {
    // The last value is the table's size in bytes, not its number of rows.
    std::vector<WinResourceEntry> out = {
        {RT_DIALOG, MAKEINTRESOURCE(IDD_MAP_PROPERTIES), &kMapPropertiesTemplate, sizeof kMapPropertiesTemplate},
        {RT_DIALOG, MAKEINTRESOURCE(IDD_MANAGE_MAP), &kManageMapTemplate, sizeof kManageMapTemplate},
        {RT_MENU, MAKEINTRESOURCE(IDR_MAP_POPUP), kMapPopup, sizeof kMapPopup},
        {RT_MENU, MAKEINTRESOURCE(IDR_OBJECT_POPUPS), kObjectPopups, sizeof kObjectPopups},
    };
    size_t n = 0;
    const WinResourceEntry* bitmaps = MapBitmapResources(&n);
    // The picture entries are copied behind the four above: with n = 3 the count becomes 7.
    out.insert(out.end(), bitmaps, bitmaps + n);
    return out;
  }();
  *count = resources.size();
  // The vector is const once built, so this pointer stays valid between calls.
  return resources.data();
}
