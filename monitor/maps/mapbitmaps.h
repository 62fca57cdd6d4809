// The pictures of the maps, which the program's module lists with the maps' other
// resources: for every kind of node a 32 x 32 icon per status (normal, warning, error),
// its mask and its monochrome images, the two group icons, and the arrow strips of
// directory-exchange connections (bitmaps 135, 224 and 270: eight 16 x 15 arrows side by
// side, arrow k pointing in the direction of octant k).
//
// The icons are drawn transparently: the mask is black where the icon is and white
// around it (copied with AND), the image black around the icon (copied with XOR), so
// the map's background shows through. The group icons have no mask: they are copied
// whole onto a white ground. The monochrome images serve two-colour devices (the
// printer): black on white, the status part white when normal, shaded for a warning and
// black for an error.
#pragma once

#include <cstddef>

#include "windows.h"

// The bitmap resources, for the program's module. They live as long as the program.
const WinResourceEntry* MapBitmapResources(size_t* count);
