// The resources of the maps, which the program's module lists: their strings, the Map
// Properties (113) and Manage Map (114) dialogs, the map view's pop-up menus (106, 110)
// and the maps' pictures (mapbitmaps.h).
#pragma once

#include <cstddef>

#include "windows.h"

// The string table and the other resources, for the program's module. They live as long
// as the program.
const WinStringEntry* MapStrings(size_t* count);
const WinResourceEntry* MapResources(size_t* count);
