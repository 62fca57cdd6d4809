// The pictures of the icon bar's buttons, shared by the two icon libraries.
#pragma once

#include <cstddef>

#include "windows.h"

struct IconArt {
  const char* name;     // the bitmap's resource name in the icon libraries
  const char* rows[16];  // 16 rows of 16 characters (iconart.cpp gives the colours)
};

// The picture named name, or nullptr.
const IconArt* FindIconArt(const char* name);
// The i-th picture, nullptr past the last.
const IconArt* IconArtAt(size_t i);
// The colour of a picture character.
COLORREF IconArtColour(char c);
