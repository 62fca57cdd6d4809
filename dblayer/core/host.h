// What the layer needs of its host: message boxes, the Retry/Cancel question, settings
// named by string ids, and the memory helpers. In this system the layer shows nothing: its
// question and caption texts have no string, so every box answers IDCANCEL.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dblayer.h"

enum : int16_t { DB_IDCANCEL = 2, DB_IDRETRY = 4, DB_IDYES = 6 };

// Shows the text of string id (formatted with the arguments) in a box of the style and
// returns the answer; 2 (IDCANCEL) when the text or the caption 32768 has no string.
int16_t DbMessageBox(uint16_t id, uint16_t style, ...);
// A korvane.ini setting whose section and key names are string ids; the default when
// either name has no string. Returns the characters copied.
int16_t GetCfgString(uint16_t section, uint16_t key, const char* defaultValue, char* buffer,
                     uint16_t size);
// The layer's settings of the program: every one answers -1.
int16_t GetCfgInt(uint16_t section, uint16_t key, int16_t defaultValue);

