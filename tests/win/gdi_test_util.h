// A small memory-bitmap canvas for the graphics tests.
#pragma once

#include <string>
#include <vector>

#include "windows.h"

// A memory DC with a width x height colour bitmap, white at first.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height) {
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateBitmap(width, height, 1, 24, nullptr);
    old_ = SelectObject(dc_, bitmap_);
    RECT all{0, 0, width, height};
    FillRect(dc_, &all, static_cast<HBRUSH>(static_cast<void*>(GetStockObject(WHITE_BRUSH))));
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }

  // The canvas as rows of characters: '.' white, '#' black, '?' any other colour.
  std::vector<std::string> Picture() const {
    std::vector<std::string> rows;
    for (int y = 0; y < height_; ++y) {
      std::string row;
      for (int x = 0; x < width_; ++x) {
        COLORREF c = At(x, y);
        row.push_back(c == RGB(255, 255, 255) ? '.' : c == RGB(0, 0, 0) ? '#' : '?');
      }
      rows.push_back(row);
    }
    return rows;
  }

  // Pixels that are not white, counted.
  int Ink() const {
    int n = 0;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) n += At(x, y) != RGB(255, 255, 255);
    return n;
  }

  // The box around the pixels that are not white ((0,0,0,0) when none).
  RECT InkBox() const {
    RECT box{width_, height_, 0, 0};
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        if (At(x, y) != RGB(255, 255, 255)) {
          box.left = std::min<LONG>(box.left, x);
          box.top = std::min<LONG>(box.top, y);
          box.right = std::max<LONG>(box.right, x + 1);
          box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    if (box.right == 0) box = RECT{0, 0, 0, 0};
    return box;
  }

 private:
  int width_;
  int height_;
  HDC dc_;
  HBITMAP bitmap_;
  HBITMAP old_;
};

inline HBRUSH StockBrush(int index) { return reinterpret_cast<HBRUSH>(GetStockObject(index)); }
inline HPEN StockPen(int index) { return reinterpret_cast<HPEN>(GetStockObject(index)); }
