// Inside the icon manager stand-in: one manager per "MgrKVR05" window, with the icon table
// it read, the icon library it loaded and its one bar.
//
// The bar is a window of class "BarKVR05": a child of the owner while docked, and the child
// of a small captioned popup ("FloatKVR05", owned by the owner) while floating, so that its
// handle stays the same whatever its place. Its buttons are cells of the icon size in a
// row (docked at the top or bottom, floating) or a column (docked left or right); a
// command 0 in a set is a gap.
#pragma once

#include <string>
#include <vector>

#include "maker/iconmgr.h"

namespace icn {

struct TableButton {
  WORD command = 0;
  std::string picture;  // bitmap name in the icon libraries
  std::string help;     // hover help
};

struct IconSet {
  std::string name;
  std::vector<WORD> commands;  // 0: a gap
};

// The icon table file: buttons and sets.
struct IconTable {
  std::vector<TableButton> buttons;
  std::vector<IconSet> sets;
  const TableButton* Find(WORD command) const;
};
// Reads the table at a Linux path; false when the file cannot be read.
bool ReadIconTable(const char* hostPath, IconTable* table);

class Manager;

struct Bar {
  Manager* manager = nullptr;
  HWND hwnd = nullptr;
  WORD id = 1;
  HWND owner = nullptr;
  HWND frame = nullptr;  // the floating frame, while floating
  int position = IMP_TOP;
  bool visible = false;
  RECT rect{};             // as set by IM_SETRECT
  RECT floatRect{};        // the floating frame's place on the screen
  bool hasFloatRect = false;
  int appliedSet = -1;     // the set it shows
  HGLOBAL slots = nullptr;  // WORD commands, through the program's memory procedures
  int slotCount = 0;
  int pressed = -1;        // the cell pressed with the mouse
  bool pressedIn = false;
  int hot = -1;            // the cell under the resting mouse
  bool saved = false;      // the settings were saved (at destruction)

  WORD Command(int i) const;
  bool Docked() const { return position != IMP_FLOATING; }
  bool Vertical() const { return position == IMP_LEFT || position == IMP_RIGHT; }
  // Cell i's rectangle in the bar's client area (empty for a gap).
  RECT Cell(int i) const;
  // The size the bar needs for its cells, within a width (floating bars wrap).
  SIZE Natural(int maxWidth) const;
  int CellAt(POINT pt) const;
};

class Manager {
 public:
  HWND hwnd = nullptr;
  FARPROC procs[7] = {};
  std::string tablePath;  // DOS form, as the program gives it
  std::string iconDir;
  IconTable table;
  int cursor = -1;  // the current set of the set list (the selected one)
  HINSTANCE icons = nullptr;
  int iconPixels = 24;
  std::vector<HBITMAP> pictures;  // per table button, from the loaded icon library
  bool hover = true;
  WORD pressedCommand = 0;
  int found = -1;                  // the cell IM_HASBUTTON found
  std::vector<std::pair<WORD, WORD>> swaps;  // shown instead of: (looked for, shown)
  Bar* bar = nullptr;
  HWND tip = nullptr;

  LRESULT Notify(HWND sender, WORD code, LPARAM value, RECT* rect);
  SIZE CellSize() const { return SIZE{iconPixels + 4, iconPixels + 4}; }
  HBITMAP Picture(WORD command) const;
  // Fills the bar's cells from a set, with the swaps applied.
  void Apply(Bar* b, int set);
  // Sizes and places a bar after a change; docked bars ask the program for the client area.
  void LayOut(Bar* b);
  void Save(Bar* b);
  BOOL LoadIcons(LPCSTR path);
  void FreeIcons();
};

Manager* ManagerOf(HWND hwnd);
Bar* BarOf(HWND hwnd);
extern HINSTANCE g_instance;
extern const WinDialogTemplate kCustomizeTemplate;  // "IcnCustomize"

// Creates a bar for owner (hidden); nullptr on failure.
Bar* CreateBar(Manager* m, HWND owner);
void DestroyBarData(Bar* b);
// Moves the bar between docked and floating for a new position.
void SetPosition(Bar* b, int position);
void ShowBar(Bar* b, bool show);
LRESULT BarMessage(Bar* b, UINT msg, WPARAM wParam, LPARAM lParam);
void HideTip(Manager* m);
// The modal customise dialog; 1 when something changed.
int RunCustomize(Bar* b);

void RegisterBarClasses();
void UnregisterBarClasses();
LRESULT ManagerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace icn
