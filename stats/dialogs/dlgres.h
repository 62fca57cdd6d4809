// The resources of the information and status dialogs, which the program's module lists:
// their strings (column titles, item labels, units, code texts, messages), the dialog
// templates 118, 120, 121, 123, 124, 132, 133 and 134, the fifteen status-button pictures
// BTN_<kind>_{NORMU,WARN,ERR} and the icons 102, 129, 143 and 147.
#pragma once

#include <cstddef>

#include "windows.h"

// The string table and the other resources, for the program's module. They live as long
// as the program.
const WinStringEntry* InfoDialogStrings(size_t* count);
const WinResourceEntry* InfoDialogResources(size_t* count);
