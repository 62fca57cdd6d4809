// The resources of the notifications; the program's module lists them (dialogs 164 to
// 171, icon 148).
#pragma once

#include "windows.h"

extern const WinDialogTemplate kAlertBoxTemplate;
extern const WinIconResource kAlertIcon;
extern const WinDialogTemplate kNotifyActionTemplate;   // 164
extern const WinDialogTemplate kPONotifyTemplate;       // 165
extern const WinDialogTemplate kKYVPONotifyTemplate;    // 166
extern const WinDialogTemplate kRouterConnNotifyTemplate;  // 167
extern const WinDialogTemplate kMsgQueueNotifyTemplate;  // 168
extern const WinDialogTemplate kMailRecipientTemplate;  // 170
extern const WinDialogTemplate kPageRecipientTemplate;  // 171
