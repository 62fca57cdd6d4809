// Icons: the system's own (drawn here as pixel art) and the modules' compiled-in ones.
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "user/internal.h"
#include "win/gdi_host.h"

namespace {

// Pixel art of 32 x 32: ' ' transparent, 'k' black, 'w' white, and a colour per icon.
struct Art {
  std::vector<std::string> rows;
  std::vector<const char*> pointers;
  COLORREF palette[5];
  WinIconResource resource;
};

void Disc(std::vector<std::string>& g, char fill) {
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      double d = std::hypot(x - 15.5, y - 15.5);
      if (d <= 13.5) g[y][x] = fill;
      else if (d <= 14.8) g[y][x] = 'k';
    }
}

void Block(std::vector<std::string>& g, int x0, int y0, int x1, int y1, char c) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) g[y][x] = c;
}

Art* MakeArt(int id) {
  auto* a = new Art;
  std::vector<std::string>& g = a->rows;
  g.assign(32, std::string(32, ' '));
  COLORREF accent = RGB(255, 0, 0);
  switch (id) {
    case 32513:  // the hand: a red stop disc with a white bar
      Disc(g, 'c');
      Block(g, 7, 13, 25, 19, 'w');
      break;
    case 32514:  // the question
      Disc(g, 'w');
      accent = RGB(0, 128, 0);
      Block(g, 11, 8, 21, 11, 'c');
      Block(g, 19, 10, 22, 16, 'c');
      Block(g, 14, 15, 20, 18, 'c');
      Block(g, 14, 17, 17, 21, 'c');
      Block(g, 14, 23, 17, 26, 'c');
      break;
    case 32515:  // the exclamation: a black mark on a yellow disc
      accent = RGB(255, 255, 0);
      Disc(g, 'c');
      Block(g, 14, 7, 18, 20, 'k');
      Block(g, 14, 22, 18, 26, 'k');
      break;
    case 32516:  // the asterisk: a blue "i" on a white disc
      accent = RGB(0, 0, 255);
      Disc(g, 'w');
      Block(g, 14, 7, 18, 11, 'c');
      Block(g, 13, 13, 18, 25, 'c');
      Block(g, 12, 24, 20, 26, 'c');
      break;
    default:  // the application: a window with a caption
      accent = RGB(0, 0, 128);
      Block(g, 2, 4, 30, 28, 'k');
      Block(g, 3, 5, 29, 9, 'c');
      Block(g, 3, 10, 29, 27, 'w');
      break;
  }
  a->palette[0] = RGB(0, 0, 0);
  a->palette[1] = RGB(255, 255, 255);
  a->palette[2] = accent;
  for (const std::string& row : g) a->pointers.push_back(row.c_str());
  a->resource = WinIconResource{32, 32, "kwc", a->palette, a->pointers.data()};
  return a;
}

// Loaded icons live as long as the process: the cache is never destroyed, so that the
// icons stay reachable to the end instead of going before the windows that draw them.
std::map<std::string, HICON>& Cache() {
  static auto* cache = new std::map<std::string, HICON>;
  return *cache;
}

}  // namespace

HICON LoadIcon(HINSTANCE instance, LPCSTR name) {
  if (!name) return nullptr;
  std::string key = std::to_string(reinterpret_cast<uintptr_t>(instance)) + "/" + user::ResourceKey(name);
  auto& cache = Cache();
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  HICON icon = nullptr;
  if (!instance) {
    if (!IS_INTRESOURCE(name)) return nullptr;
    int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
    if (id < 32512 || id > 32516) return nullptr;
    // The icon copies the pixels: the art goes once it is made.
    std::unique_ptr<Art> art(MakeArt(id));
    icon = GdiCreateIcon(&art->resource);
  } else {
    HRSRC res = FindResource(instance, name, RT_ICON);
    if (!res) return nullptr;
    auto* data = static_cast<const WinIconResource*>(LockResource(LoadResource(instance, res)));
    if (data) icon = GdiCreateIcon(data);
  }
  if (icon) cache[key] = icon;
  return icon;
}

// Loaded icons are shared by everyone who loads them; they stay until the process ends.
BOOL DestroyIcon(HICON icon) { return icon != nullptr; }
