// The window manager's geometry, shared by its hit testing and its painting.
#pragma once

#include <functional>

#include "user/internal.h"

namespace user {

// The parts of a window's non-client area in window coordinates; empty rectangles for
// parts the style does not give.
struct FrameLayout {
  RECT window;
  int frame;   // width of the frame on each side
  bool thick;  // a sizing frame
  RECT caption;
  RECT sysBox;
  RECT minBox;
  RECT maxBox;
  RECT menuBar;
  RECT client;
  RECT vscroll;
  RECT hscroll;
  RECT grow;   // the corner between the scroll bars
};
FrameLayout Layout(const Window* w);

// A scroll bar (window or control) in r; the thumb's place for a state on a track.
void DrawScrollBar(HDC hdc, const RECT& r, bool vertical, const ScrollBarState& s, bool enabled);
bool ThumbRect(const RECT& track, bool vertical, const ScrollBarState& s, RECT* thumb);

// Follows the mouse with the capture on w until the left button goes up, calling move
// with every screen position; answers the last one.
POINT TrackMouse(Window* w, POINT start, const std::function<void(POINT)>& move);

}  // namespace user
