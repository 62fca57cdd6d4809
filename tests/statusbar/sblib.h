// The status bar library loaded from the program directory and bound by ordinal, a
// recording callback table, and an owner window on the headless screen.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kvrsb04.h"
#include "win/harness.h"

// The exports, bound by ordinal as a caller does.
struct StatusLibrary {
  HINSTANCE module = nullptr;
  PFN_CREATESTATUSAREA CreateArea = nullptr;
  PFN_SETSTATUSAREA SetArea = nullptr;
  PFN_SHOWSTATUSAREA ShowArea = nullptr;
  PFN_DESTROYSTATUSAREA DestroyArea = nullptr;
  PFN_GETSTATUSAREA GetArea = nullptr;
  PFN_INVALIDATESTATUSAREA InvalidateArea = nullptr;
  PFN_GETSTATUSSTRINGWIDTH StringWidth = nullptr;
  PFN_GETSTATUSBARHEIGHT BarHeight = nullptr;
  PFN_CREATEOBJECT CreateObject = nullptr;
  PFN_SETOBJECTTEXT SetText = nullptr;
  PFN_STATUSDELETEOBJECT DeleteObject = nullptr;
  PFN_SETOBJECTSTATE SetState = nullptr;
  PFN_SETOBJECTGRAPHIC SetGraphic = nullptr;
  PFN_ACTIVATEBUTTON Activate = nullptr;
  PFN_ACTIVATEBUTTONRIGHT ActivateRight = nullptr;
  PFN_WHEREIS WhereIs = nullptr;

  // Loads "kvrsb04.dll" from the program directory; FALSE when it cannot be loaded.
  bool Load();
  void Free();
  int16_t Height() const;
};

// What the callbacks were asked and did, in order.
struct StatusEvent {
  int slot;
  DWORD id;
  int index;         // slot 6: the chosen index
  std::string text;  // slot 6: the chosen text
  bool operator==(const StatusEvent&) const = default;
};

struct StatusRecorder {
  std::map<DWORD, std::string> texts;   // slot 0 answers
  std::map<DWORD, WORD> styles;
  std::map<DWORD, COLORREF> bitmaps;    // slot 1: a 10 x 6 bitmap of this colour
  std::vector<std::string> items;       // slot 4 and 5: the popup's items
  int16_t current = 0;
  std::vector<StatusEvent> events;      // slots 2, 3, 6, 8
  int textCalls = 0;
  LRESULT hitTest = 0;  // slot 7's answer; 0: the default answer, not recorded
  StatusCallbackTable table{};
  // A table with every slot filled.
  StatusRecorder();
  // Events of one slot.
  std::vector<StatusEvent> Of(int slot) const;
};

// A fresh Windows directory and the virtual clock; the owner window at (0, 0), 600 x 200
// (client area), shown. The library is loaded by Load(), after WIN.INI has been written.
class StatusLibTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void WriteWinIni(const std::string& text);
  void Load();
  // A shown area across the owner's client area at y 100 with the recorder's table.
  DWORD MakeArea(WORD tableSize = kStatusCallbackTableBytes);
  HWND AreaWindow(DWORD area);
  // The rectangle of an object (WHEREIS by object id).
  RECT Where(DWORD area, DWORD object);

  WinHarness h_;
  std::string dir_;
  HWND owner_ = nullptr;
  StatusLibrary lib_;
  StatusRecorder rec_;
};
