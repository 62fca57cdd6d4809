// The main frame on the headless screen, with the status bar library, the icon manager and
// the icon libraries loaded as the program loads them.
//
// Each test gets a fresh Windows directory and a program directory of its own, which holds
// the icon table (a small one of the test's, unless it writes another) and links to the
// built icon libraries; korvane.ini points at the build's bin/ for the status bar library
// and the icon manager.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kvrsb04.h"
#include "maker/iconmgr.h"
#include "monitor/mainframe.h"
#include "win/harness.h"

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void WriteWinFile(const char* name, const std::string& text);
  std::string ReadWinFile(const char* name);
  void WriteTable(const std::string& text);
  // Links an icon library of bin/ into the program directory (SetUp links both).
  void LinkIconLibrary(const char* name);  // "talwicnv" or "talwicns"
  // Creates and shows the main frame (client area 700 x 400 at least).
  CMainFrame* Open();
  void Close();
  // WHEREIS of an object of the status bar: its rectangle in the bar.
  RECT Where(DWORD object);
  // The status window.
  HWND StatusWindow();
  // A window's rectangle in the frame's client coordinates.
  RECT InFrame(HWND hwnd);
  LRESULT ToBar(UINT msg, LPARAM lParam = 0);
  LRESULT ToManager(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  // The texts a callback slot gives, as the library asks for them.
  std::string SlotText(DWORD object, WORD* flags = nullptr);
  std::vector<std::string> PopupItems(DWORD object, int16_t* current = nullptr);
  void Choose(DWORD object, int16_t index);

  WinHarness h_;
  std::string bin_, windir_, progdir_;
  CMainFrame* frame_ = nullptr;
};
