// The status bar's pictures in the program's module (resources.cpp lists them under these
// names): V for the program's icon cell height of 30, E and S for smaller and larger cells.
#pragma once

#include "windows.h"

// STATUSBAR_V_ICONBMP, STATUSBAR_V_SIDEBMP, STATUSBAR_E_ICONBMP, STATUSBAR_E_SIDEBMP,
// STATUSBAR_S_ICONBMP, STATUSBAR_S_SIDEBMP, in that order; filled at start.
extern WinBitmapResource g_statusBarBitmaps[6];
