// An icon library of the icon bar: every picture of iconart.cpp as a bitmap resource of
// ICON_PIXELS x ICON_PIXELS pixels (scaled from 16 x 16, each pixel repeated), under the
// picture's name. Built twice: TALWICNV (normal icons, 24) and TALWICNS (large icons, 32).
#include <string>
#include <vector>

#include "iconart.h"

#ifndef ICON_PIXELS
#error "ICON_PIXELS and ICON_LIBRARY_NAME are set by the build"
#endif

namespace {

const char kKey[] = ".kwgrRbBcyoGl";

struct Library {
  COLORREF palette[sizeof kKey - 1];
  std::vector<std::vector<std::string>> rows;       // per picture, its rows
  std::vector<std::vector<const char*>> rowPointers;
  std::vector<WinBitmapResource> bitmaps;
  std::vector<WinResourceEntry> resources;
  WinModuleDescriptor module{};

  Library() {
    for (size_t i = 0; i + 1 < sizeof kKey; ++i) palette[i] = IconArtColour(kKey[i]);
    size_t count = 0;
    while (IconArtAt(count)) ++count;
    rows.resize(count);
    rowPointers.resize(count);
    bitmaps.reserve(count);
    for (size_t n = 0; n < count; ++n) {
      const IconArt* art = IconArtAt(n);
      for (int y = 0; y < ICON_PIXELS; ++y) {
        std::string row;
        for (int x = 0; x < ICON_PIXELS; ++x) row += art->rows[y * 16 / ICON_PIXELS][x * 16 / ICON_PIXELS];
        rows[n].push_back(row);
      }
      for (const std::string& r : rows[n]) rowPointers[n].push_back(r.c_str());
      bitmaps.push_back({ICON_PIXELS, ICON_PIXELS, kKey, palette, rowPointers[n].data()});
    }
    for (size_t n = 0; n < count; ++n)
      resources.push_back({RT_BITMAP, IconArtAt(n)->name, &bitmaps[n], sizeof(WinBitmapResource)});
    module = {ICON_LIBRARY_NAME, nullptr, 0, resources.data(), resources.size(), nullptr, 0};
  }
};

Library g_library;

}  // namespace

BRISLE_MODULE(g_library.module)
