// The test program's module (strings, menus, accelerators, dialog templates) and helpers.
#pragma once

#include <string>

#include "afxwin.h"

// Ids of the test resources.
enum : UINT {
  IDR_MAIN = 2,        // frame menu, accelerators and title "Test App"
  IDR_DOC = 3,         // document template "Test App\nDoc "
  IDD_FIELDS = 200,    // the data-exchange dialog
  IDC_NAME = 1001,     // edit
  IDC_COUNT = 1002,    // edit, a number
  IDC_LIMIT = 1003,    // edit, an unsigned number
  IDC_RATIO = 1004,    // edit, a real number
  IDC_CHECK = 1005,    // check box
  IDC_RADIO1 = 1006,   // first of three radio buttons
  IDC_RADIO2 = 1007,
  IDC_RADIO3 = 1008,
  IDC_COMBO = 1009,    // drop-down list
  IDC_LIST = 1010,     // list box
  ID_TEST_ONE = 40001, // menu commands of the test menus
  ID_TEST_TWO = 40002,
  ID_TEST_THREE = 40003,
  ID_TEST_NONE = 40004,  // nobody handles it
};

// Registers the test module as the program (once); every test calls it first.
void UseTestModule();

// Whether the window system already has these parts (they are landing one by one);
// tests that need a part skip until it is there.
bool HasDialogs();
bool HasControls();
bool HasMessageBoxes();
bool HasScrollBars();
bool HasPainting();

// The last line written for a message box or dialog without a person, or "".
std::string LastHeadlessLine();
