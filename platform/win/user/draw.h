// Small drawing helpers of the window manager and the controls, on top of GDI.
#pragma once

#include <string>

#include "user/internal.h"

namespace user {

// Fills r with a system colour.
void FillSys(HDC hdc, const RECT& r, int color);
// A one-pixel frame of a system colour around the inside of r.
void FrameSys(HDC hdc, const RECT& r, int color);
// A raised button face: white top-left, shadow bottom-right (depth 1 or 2), face filled.
void DrawRaised(HDC hdc, const RECT& r, int depth);
// The same face pushed in: shadow top-left only.
void DrawPushed(HDC hdc, const RECT& r);
// A filled triangle pointing up (dir 0), down (1), left (2) or right (3), centred in r.
void DrawArrow(HDC hdc, const RECT& r, int dir, int color);
// Text with '&' mnemonics underlined (unless noPrefix), in the DC's font and colours, with
// DrawText's format flags.
void DrawLabel(HDC hdc, const std::string& text, RECT r, UINT format);
// The brush a class background names: a brush, or (HBRUSH)(COLOR_x + 1).
HBRUSH BrushOf(HBRUSH brush);
// Sends WM_CTLCOLOR for a control to its parent and answers the brush to paint with.
HBRUSH ControlColors(Window* control, HDC hdc, UINT kind);
// The font a control draws with (WM_SETFONT), or the system font.
HFONT ControlFont(Window* control);

}  // namespace user
