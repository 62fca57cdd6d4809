// A test harness for programs and windows on the headless backend and the virtual clock:
// post input, pump until idle, let time pass, read what windows show.
//
//   WinHarness h;                         // virtual clock, headless, no windows left over
//   HWND w = CreateWindow(...);
//   h.Click(button, 5, 5);                // input, then pumped until idle
//   EXPECT_EQ(h.Text(edit), "...");
//   h.Advance(1000);                      // timers due within a second fire, in order
//
// Modal loops (DialogBox, MessageBox, TrackPopupMenu) run inside the call that opens
// them; OnModal gives a function that drives them when they wait for a person.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "win/types.h"
#include "win/user.h"

class WinHarness {
 public:
  // Starts from a clean window system: virtual clock, headless, answers and records cleared.
  WinHarness();
  // Destroys every window left, removes hooks.
  ~WinHarness();
  WinHarness(const WinHarness&) = delete;
  WinHarness& operator=(const WinHarness&) = delete;

  // Dispatches everything that is there now; answers the number of messages.
  int Pump();
  // Lets ms milliseconds of virtual time pass, dispatching what comes due on the way.
  void Advance(DWORD ms);

  // Input at a point in the client area of hwnd (pumped afterwards).
  void Click(HWND hwnd, int x, int y);
  void DoubleClick(HWND hwnd, int x, int y);
  void RightClick(HWND hwnd, int x, int y);
  void MouseDown(HWND hwnd, int x, int y, UINT msg = WM_LBUTTONDOWN);
  void MouseUp(HWND hwnd, int x, int y, UINT msg = WM_LBUTTONUP);
  void MouseMove(HWND hwnd, int x, int y);
  // Screen points, not pumped: for drags inside modal loops.
  void InjectScreen(UINT msg, POINT pt);
  // A key pressed and released, with modifiers held (VK_SHIFT, VK_CONTROL, VK_MENU).
  void Key(UINT vk, std::vector<UINT> modifiers = {});
  void Type(const std::string& text);
  // Sends WM_COMMAND with a menu command (as a menu would post it) and pumps.
  void Command(HWND hwnd, UINT id);

  // What windows show.
  static std::string Text(HWND hwnd);
  static std::string ItemText(HWND dlg, int id);
  static std::vector<std::string> ListItems(HWND listbox);
  static std::vector<std::string> ComboItems(HWND combo);
  static UINT Checked(HWND dlg, int id);
  // The pixel of the screen image at a client point of hwnd.
  static COLORREF Pixel(HWND hwnd, int x, int y);
  // Where a button or a static control draws its caption, in the control's client
  // coordinates: area is the rectangle the caption is drawn in and clipped to, text the
  // rectangle the drawn caption takes (reaching past area when it does not fit). FALSE
  // for a control without a caption (edits, lists, owner-drawn buttons, icons, frames).
  static BOOL CaptionLayout(HWND control, RECT* area, RECT* text);

  // The lines written for message boxes and unattended dialogs.
  static const std::vector<std::string>& Lines();

  // Called (with the modal window and its kind: "dialog", "box", "menu") whenever a modal
  // loop waits for a person. Pumping inside is allowed.
  void OnModal(std::function<void(HWND, const std::string&)> driver);

 private:
  std::function<void(HWND, const std::string&)> driver_;
};
