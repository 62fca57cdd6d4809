// The status bar's pictures in the program's module: the activity picture of the icon
// object ("STATUSBAR_x_ICONBMP", a database drum with a red light) and the icon-bar picture
// of the chooser ("STATUSBAR_x_SIDEBMP", a row of small buttons), each in three sizes for
// the icon cell heights: E below 23, V up to 39 and S from 40.
#include "monitor/statusres.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char kKey[] = ".kwgrby";
const COLORREF kPalette[] = {RGB(192, 192, 192), RGB(0, 0, 0),   RGB(255, 255, 255), RGB(128, 128, 128),
                             RGB(255, 0, 0),     RGB(0, 0, 128), RGB(255, 255, 0)};

struct Picture {
  std::vector<std::string> rows;
  std::vector<const char*> pointers;
  WinBitmapResource resource{};

  Picture(int w, int h, bool activity) {
    rows.assign(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.'));
    if (activity)
      DrawDrum(w, h);
    else
      DrawBar(w, h);
    for (const std::string& r : rows) pointers.push_back(r.c_str());
    resource = {w, h, kKey, kPalette, pointers.data()};
  }
  void Put(int x, int y, char c) {
    if (y >= 0 && y < static_cast<int>(rows.size()) && x >= 0 && x < static_cast<int>(rows[0].size()))
      rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = c;
  }
  // A drum of stacked navy disks with a red light to its right.
  void DrawDrum(int w, int h) {
    const int dw = w * 2 / 3;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < dw; ++x) {
        const bool edge = x == 0 || x == dw - 1 || y == 0 || y == h - 1;
        Put(x, y, edge ? 'k' : (y % 4 == 0 ? 'w' : 'b'));
      }
    const int lx = dw + 2, ly = h / 2 - 1, ls = std::max(2, h / 4);
    for (int y = ly; y < ly + ls; ++y)
      for (int x = lx; x < lx + ls && x < w; ++x) Put(x, y, 'r');
  }
  // Three raised buttons in a row, the middle one with a yellow mark.
  void DrawBar(int w, int h) {
    const int bw = w / 3;
    for (int b = 0; b < 3; ++b) {
      const int l = b * bw, r = l + bw - 1;
      for (int y = 0; y < h; ++y)
        for (int x = l; x <= r; ++x) {
          char c = '.';
          if (y == 0 || x == l) c = 'w';
          if (y == h - 1 || x == r) c = 'g';
          Put(x, y, c);
        }
      if (b == 1)
        for (int y = h / 3; y < h - h / 3; ++y)
          for (int x = l + bw / 3; x < r - bw / 3 + 1; ++x) Put(x, y, 'y');
    }
  }
};

struct Pictures {
  Picture vIcon{24, 12, true}, vSide{24, 12, false};
  Picture eIcon{16, 9, true}, eSide{18, 9, false};
  Picture sIcon{40, 22, true}, sSide{42, 22, false};
  WinResourceEntry entries[6] = {
      {RT_BITMAP, "STATUSBAR_V_ICONBMP", &vIcon.resource, sizeof(WinBitmapResource)},
      {RT_BITMAP, "STATUSBAR_V_SIDEBMP", &vSide.resource, sizeof(WinBitmapResource)},
      {RT_BITMAP, "STATUSBAR_E_ICONBMP", &eIcon.resource, sizeof(WinBitmapResource)},
      {RT_BITMAP, "STATUSBAR_E_SIDEBMP", &eSide.resource, sizeof(WinBitmapResource)},
      {RT_BITMAP, "STATUSBAR_S_ICONBMP", &sIcon.resource, sizeof(WinBitmapResource)},
      {RT_BITMAP, "STATUSBAR_S_SIDEBMP", &sSide.resource, sizeof(WinBitmapResource)},
  };
};

}  // namespace

const WinStringEntry* StatusBarStrings(size_t* count) {
  *count = 0;
  return nullptr;
}

const WinResourceEntry* StatusBarResources(size_t* count) {
  static const Pictures pictures;
  *count = sizeof pictures.entries / sizeof pictures.entries[0];
  return pictures.entries;
}
