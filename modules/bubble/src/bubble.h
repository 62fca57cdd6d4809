// Inside the bubble library: the registrations and what the layout and the painting
// share.
#pragma once

#include "kvrbub01.h"

namespace bubble {

// One registration, a zeroed block of the local heap; the records form one list, newest
// first, linked by the handle of the next block.
struct BubbleOwner {
  HLOCAL next;            // the next record, NULL after the last
  HWND owner;             // the registered window
  HFONT font;             // NULL: the default font of the bubble's DC
  HWND bubble;            // NULL while it has no bubble window
  WORD placement;         // BUBBLE_LEFT, BUBBLE_ABOVE: as asked, then as placed
  WORD shape;             // BUBBLE_RECTANGLE, BUBBLE_ROUNDRECT, BUBBLE_ELLIPSE
  WORD unused[3];
  COLORREF bubbleColor;
  COLORREF textColor;
  WORD unused2;
};

constexpr int kStartHeight = 60;
constexpr int kShadow = 3;         // the shadow lies 3 pixels left and 3 down
constexpr int kBubbleId = 12345;   // the bubble window's id
extern const char kClassName[];    // "VqBubble"

HINSTANCE LibraryInstance();
// The first record of the owner, or of the bubble window; NULL when there is none.
BubbleOwner* FindOwner(HWND owner);
BubbleOwner* FindBubble(HWND bubble);
// Lets every window but the bubble process its pending paint.
void RepaintBeneath(HWND bubble);

// The body of a bubble of size w x h placed as the flags say: the rectangle less the
// room of the shadow, narrowed by a tenth on the pointer's sides.
RECT BodyRect(int w, int h, WORD placement);
// The text's room inside the body for the shape (an unknown shape: the whole body).
RECT TextRect(const RECT& body, int w, int h, WORD shape);
// Sizes the bubble to its window text and places it beside the screen point pt: moves
// it there, above all windows, and stores the flags as placed. 1, 3 no memory for the
// text, 4 no DC.
int16_t BubbleLayout(BubbleOwner* rec, POINT pt);
// Draws the bubble of rec into dc (the bubble window's client area): over a copy of the
// screen beneath, in one piece.
void DrawBubble(const BubbleOwner& rec, HWND hwnd, HDC dc, LPCSTR text);

}  // namespace bubble
