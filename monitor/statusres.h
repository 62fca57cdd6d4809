// The status bar's pictures in the program's module: the activity picture of the icon
// object and the icon-bar picture of the chooser, named STATUSBAR_x_ICONBMP and
// STATUSBAR_x_SIDEBMP, with x V for the program's icon cell height of 30, E and S for
// smaller and larger cells.
#pragma once

#include <cstddef>

#include "windows.h"

// The string table (none) and the bitmap resources, for the program's module. They live as
// long as the program.
const WinStringEntry* StatusBarStrings(size_t* count);
const WinResourceEntry* StatusBarResources(size_t* count);
