// Shared parts of the standard controls: class registration and the helpers they all use.
#pragma once

#include <string>

#include "user/draw.h"
#include "user/internal.h"

namespace user {

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT MdiClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The state object of a control, made on first use.
template <typename T>
T* StateOf(Window* w) {
  if (!w) return nullptr;
  if (!w->state) w->state = std::make_unique<T>();
  return static_cast<T*>(w->state.get());
}

// The mnemonic of a label ("&File" gives 'F'), upper case, or 0.
int LabelMnemonic(const std::string& text);
// A click on a button as the mouse or the space bar would make it (auto check boxes and
// radio buttons change, BN_CLICKED goes to the parent).
void ClickButton(HWND button);
// A push button's default look on or off (BM_SETSTYLE with a redraw).
void SetDefaultLook(HWND button, bool on);
// The text metrics of the font a control draws with.
TEXTMETRIC ControlMetrics(Window* control);
// Copies text into a caller's buffer of size bytes; answers the length copied.
int CopyOut(const std::string& text, char* buf, int size);
// Where a button or a static control lays out its caption, in client coordinates, with
// the control's font selected into hdc: area is the rectangle the caption is drawn in
// (and clipped to), text the rectangle the drawn text takes (reaching past area when the
// caption does not fit), format its DrawText flags. False for a control without a
// caption (owner-drawn buttons, icons, frames and rectangles).
bool ButtonCaptionLayout(Window* w, HDC hdc, RECT* area, RECT* text, UINT* format);
bool StaticCaptionLayout(Window* w, HDC hdc, RECT* area, RECT* text, UINT* format);
// Answers WM_PAINT for a control that draws itself whole with paint(w, hdc).
LRESULT PaintControl(HWND hwnd, Window* w, void (*paint)(Window*, HDC));

}  // namespace user
