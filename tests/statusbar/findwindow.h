// The visible top-level window of a class (the last one listed), or nullptr.
#pragma once

#include <string>

#include "windows.h"

inline HWND VisibleWindowOfClass(const char* className) {
  struct Search {
    std::string name;
    HWND found = nullptr;
  } search{className};
  EnumWindows(
      [](HWND w, LPARAM p) {
        auto* s = reinterpret_cast<Search*>(p);
        char cls[64];
        GetClassName(w, cls, sizeof cls);
        if (lstrcmpi(cls, s->name.c_str()) == 0 && IsWindowVisible(w)) s->found = w;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}
