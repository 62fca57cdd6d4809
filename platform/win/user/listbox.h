// What the combo box needs of the list box it drops down.
#pragma once

#include "user/internal.h"

namespace user {

// Sends the list's notifications and owner-draw messages to notify (as ctlType items)
// instead of its parent.
void ListBoxSetNotify(HWND list, HWND notify, UINT ctlType);
// The private notification of a drop-down list: the user let go of the mouse on it.
constexpr UINT kListPicked = 0x7F01;
// ... or pressed it outside the list.
constexpr UINT kListCancel = 0x7F02;

}  // namespace user
