// The resources of the layer's own boxes (layout and meaning in hostres.h).
#include "hostres.h"

namespace {

const DWORD kTab = WS_TABSTOP | WS_VISIBLE;

// The question takes the width of the three buttons and four lines; the buttons are wide
// enough for a word such as "Overwrite" or "Don't Save".
const WinDialogItemTemplate kQuestionItems[] = {
    {"STATIC", IDC_QUESTION_TEXT, "", 10, 8, 212, 40, SS_LEFT | SS_NOPREFIX | WS_VISIBLE},
    {"BUTTON", IDC_QUESTION_FIRST, "", 10, 56, 64, 14, BS_DEFPUSHBUTTON | kTab},
    {"BUTTON", IDC_QUESTION_FIRST + 1, "", 84, 56, 64, 14, BS_PUSHBUTTON | kTab},
    {"BUTTON", IDC_QUESTION_FIRST + 2, "", 158, 56, 64, 14, BS_PUSHBUTTON | kTab},
};

}  // namespace

const WinDialogTemplate kQuestionDialog = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    40,
    40,
    232,
    78,
    "Question",
    nullptr,
    nullptr,
    8,
    "MS Sans Serif",
    kQuestionItems,
    static_cast<int>(sizeof kQuestionItems / sizeof kQuestionItems[0])};
