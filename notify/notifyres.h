// The resources of the notifications; the program's module lists them (dialog 169 and
// icon 148).
#pragma once

#include "windows.h"

extern const WinDialogTemplate kAlertBoxTemplate;
extern const WinIconResource kAlertIcon;
