// The state of an open menu: the bar (when the loop started from a menu bar) and the
// popups open above it, and the painting of popups.
#pragma once

#include <vector>

#include "user/internal.h"

namespace user {

struct MenuLoop;

struct MenuLevel {
  HMENU menu = nullptr;
  HWND window = nullptr;     // the popup's window; none for the bar
  int sel = -1;              // the highlighted item
  std::vector<RECT> rects;   // items: popup client coordinates, or the bar's window coordinates
  POINT origin{0, 0};        // the popup's screen position
  SIZE size{0, 0};
  MenuLoop* loop = nullptr;
};

struct MenuLoop {
  HWND owner = nullptr;
  bool sys = false;          // the system menu
  bool hasBar = false;
  bool keyboard = false;     // opened or moved by keys: popups open with their first item lit
  bool buttonDown = false;
  bool done = false;
  bool hookCalled = false;
  UINT flags = 0;            // TPM_
  UINT result = 0;           // the chosen command
  MenuLevel bar;
  std::vector<MenuLevel*> popups;
};

// The menu that an open popup menu window shows; nullptr for any other window.
HMENU OpenMenuOf(HWND popupWindow);
// Lays the menu bar of w out (window coordinates); answers its height.
int LayoutMenuBar(Window* w, std::vector<RECT>* rects);
// Paints a popup's items into its client DC (menupaint.cpp).
void PaintPopup(const MenuLevel& level, HDC hdc);

// Without a person: gives the test's modal hook (see win/harness.h) the open modal window
// of a kind ("dialog", "box", "menu"); TRUE when a hook ran.
bool RunModalHook(HWND modal, const char* kind);

}  // namespace user
