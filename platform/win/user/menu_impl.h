// Internals of menus shared between menus as data (menu.cpp) and the menu loop and its
// windows (menuloop.cpp).
#pragma once

#include "user/internal.h"

namespace user {

// A menu's items changed, or it is going away: open menu windows showing it follow.
void MenuChanged(Menu* m);
void MenuDestroyed(Menu* m);
// Greys and enables the system menu's items for the window's state.
void UpdateSystemMenu(Window* w);

// The extent of text in the system font (menus, captions). The mnemonic '&' does not count.
SIZE SystemTextSize(const std::string& text);

}  // namespace user
